// Entity triggers (type TriggerEnt, "Trigger: Entity"): a shape trigger that
// watches the objects its record names instead of the players. Every frame it
// asks, for each watched object, whether the object's position is inside its
// shape, counts them and announces the changes to itself ("Enter Any", "Exit
// Any", the thresholds, "Exit All") and to the objects that crossed (its reply
// links). Watched groups are expanded into their members, and dynamic groups
// are followed as their members change.
#pragma once

#include "Game/WorldObjects/zTrigger.h"

#include <cstdint>

namespace Sext {
struct TriggerEntityAsset;
}

// One watched object and whether it is inside.
struct zTriggerEntityStatus
{
    enum : uint8_t
    {
        INSIDE = 0x80,
        CROSSED = 0x40,         // crossed the boundary in the last update
        DYNAMIC_GROUP = 0x20,   // the object is a dynamic group: member slots follow it
        STILL_IN_GROUP = 0x10,  // a member slot whose object is still in its group
    };

    // Inside: crossed when it was outside.
    void SetInside();
    // Outside: crossed when it was inside.
    void SetOutside();
    // The object (null: an empty slot), its dynamic-group mark; the low four
    // flag bits kept.
    void SetBase(xBase* object);
    bool Has(uint8_t bit) const { return (flags & bit) != 0; }

    xBase* basePtr = nullptr;
    uint8_t flags = 0;
};

class zTriggerEntity : public zTrigger
{
public:
    static constexpr uint32_t kType = 94;

    // Link flags.
    enum : uint8_t
    {
        HAS_REPLY_LINK = 0x80,
        HAS_ANY_LINK = 0x40,
        HAS_THRESHOLD_LINK = 0x20,
        HAS_DYNAMIC_GROUPS = 0x10,
    };

    explicit zTriggerEntity(World::EntityHandleBase* handle) : zTrigger(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::TriggerEntityAsset* asset);

    void Init(Sext::TriggerEntityAsset* asset);
    // The statuses of the watched objects (groups expanded, depth first) and
    // the link flags.
    void DoSetup();
    // The record again by uid, DoSetup, the count from 0.
    void DebugReset();
    // One frame's count and its events; nothing while the trigger is disabled.
    void Update();
    void SendReplyEvent(int j);
    // Members of dynamic groups taken into and out of their slots.
    void UpdateDynamicCollections();
    static int EventHandler(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    void DumpState(System::JsonWriter& json) const override;

    int threshold = 0;
    int numberOfEntitiesWasInside = 0; // the count of the previous update
    int numberOfBaseStatus = 0;
    zTriggerEntityStatus* baseStatus = nullptr; // tag eMemMgrTag_EntityTrigger
    Sext::TriggerEntityAsset* triggerEntAsset = nullptr;
    uint8_t linkFlags = 0;

private:
    // Whether the object (a status's, a template already replaced by its
    // primary member; no projectile asset) is inside.
    bool Inside(xBase* object);
    void FillBaseCheckRecursive(xBase* object, int& next, int depth);
    void SetStatusBase(int slot, xBase* object);
    void Reply(int j, uint32_t reply);
};

// Every entity trigger of the scene, in list order.
void zTriggerEntity_SceneUpdate();
