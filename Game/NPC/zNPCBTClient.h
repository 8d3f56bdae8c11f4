// The behaviour client of an NPC: its owner is the NPC, the scheduler's
// distances are measured from the NPC's position, and its builders bind NPC
// leaves to the NPC.
#pragma once

#include "Game/AI/zBTClient.h"

#include <cstdint>

class zNPCBase;
class zNPCGeneric;

class zNPCBTClientBase : public zBTClient
{
public:
    zNPCBase* owner = nullptr;
};

class zNPCBTClient final : public zNPCBTClientBase
{
public:
    // The NPC's own variables, before the set's: the destination the movement
    // actions steer to (NPC_VAR_CURRENT_DESTINATION, a vector).
    void RegisterVariables() override;
    xBase* GetOwner() const override;
    // Squared distance from the owner's position (0 without an owner).
    float CalcDistanceSquareFromPos(const xVec3& position) const override;

    // As the NPC's scene set-up makes it: the client of `npc` and its NPC action
    // and condition builders, bound to the client and the NPC, from the current
    // memory level (tag eMemMgrTag_Enemy), then set up with the behaviour set
    // `setID`. Null, reported, when the level has no room.
    static zNPCBTClient* Create(zNPCGeneric* npc, uint64_t setID);
};
