// NPC groups: a scene object naming a set of the level's NPCs. At the scene's
// set-up it resolves the names to the scene's NPCs, and the NPC manager marks
// each member with its group. A group has no behaviour of its own: every hook
// the manager calls on it does nothing, and events sent to it are ignored. The
// two registered kinds, circle and space invaders, are the base and nothing
// more.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

class zNPCBase;
class zNPCGroupType;
namespace Sext {
struct NPCGroupAsset;
}

class zNPCGroupBase : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 58; // "NPC_Group_Base"

    explicit zNPCGroupBase(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}

    // Type and record; enabled, not persistent, the record's links.
    virtual void Load(const zNPCGroupType* groupType, Sext::NPCGroupAsset* groupAsset, unsigned int recordSize);
    // Nothing: events sent to a group are ignored.
    virtual int HandleEvent(xBase* /*from*/, xBase* /*to*/, uint32_t /*event*/, Sext::EventAny* /*params*/)
    {
        return 0;
    }
    virtual void SceneReset() {}
    virtual void PostLoad() {}
    virtual void SceneExit() {}
    // Once every object of the scene exists: the members are the listed NPCs
    // found in the scene, in the record's order, without gaps. Ids of 0, ids
    // that name nothing and objects that are no NPC are left out.
    virtual void Setup();
    virtual void Update(float /*dt*/) {}

    // The group's event function: the receiver's HandleEvent.
    static int EventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    const zNPCGroupType* type = nullptr;
    Sext::NPCGroupAsset* asset = nullptr; // read in place
    // The members, in the record's order, from the scene's memory level; null
    // without any listed.
    zNPCBase** npcs = nullptr;
    uint32_t npcsNum = 0;
};

class zNPCGroupCircle final : public zNPCGroupBase
{
public:
    using zNPCGroupBase::zNPCGroupBase;
};

class zNPCGroupSpaceInvaders final : public zNPCGroupBase
{
public:
    using zNPCGroupBase::zNPCGroupBase;
};
