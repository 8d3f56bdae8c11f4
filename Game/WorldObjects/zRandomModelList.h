// The random model list (type RandomModelList): a placed object offering a
// weighted list of model placements and the sum of their weights.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct zRandomModelListAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

class zRandomModelList : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 120;

    explicit zRandomModelList(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zRandomModelListAsset* asset);
    // Base state and links from the record; totalWeight the entries' sum.
    void Init(Sext::zRandomModelListAsset* asset);
    // DebugReset finds the record again by the object's id and relinks (the
    // sum stays); both it and "Reset" restore the base state.
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // "totalWeight".
    void DumpState(System::JsonWriter& json) const override;

    Sext::zRandomModelListAsset* asset = nullptr;
    float totalWeight = 0.0f;
};
