// The live object of a "PlayerAICommandGroup" asset: it only holds the asset,
// whose commands are data for the behaviour code that reads it.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Navigation.h"

#include <cstdint>

class zPlayerAICommandGroup : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 182;

    explicit zPlayerAICommandGroup(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Init(Sext::PlayerAICommandGroup* groupAsset);

    Sext::PlayerAICommandGroup* asset = nullptr;
    uint32_t unused[2] = {};
};
