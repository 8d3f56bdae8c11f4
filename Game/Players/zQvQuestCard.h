// The quest-card object: the live object of a "Qv Quest Card" asset. It keeps
// nothing of the asset and takes no events; it exists so that the asset type
// has a live object.
#pragma once

#include "Core/x/xBase.h"

class zQvQuestCardDummy : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 192; // "Qv Quest Card"

    explicit zQvQuestCardDummy(World::EntityHandleBase* handle) : xOGEntity(handle) {}
};
