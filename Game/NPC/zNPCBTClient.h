// The behaviour client of an NPC: its owner is the NPC, the scheduler's
// distances are measured from the NPC's position, it registers the NPC
// blackboard variables the NPC leaves read and write, and its builders bind
// NPC leaves to the NPC.
#pragma once

#include "Game/AI/zBTClient.h"

#include <cstdint>

class zNPCBase;

// The NPC blackboard keys: each the xStrHash of its own name.
extern const uint32_t NPC_VAR_CURRENT_DESTINATION;
extern const uint32_t NPC_VAR_LOCKED_PLAYER;
extern const uint32_t NPC_VAR_SPECIAL_ABILITY_PLAYER;
extern const uint32_t NPC_VAR_MELEE_PLAYER;
extern const uint32_t NPC_VAR_TARGET_MP;
extern const uint32_t NPC_VAR_BADGE_POS;
extern const uint32_t NPC_VAR_TRAP_POS;
extern const uint32_t NPC_VAR_TRAP_TYPE;
extern const uint32_t NPC_VAR_FLEE_POS;
extern const uint32_t NPC_VAR_FLEE_DIR;
extern const uint32_t NPC_VAR_CURRENT_PLAYER;
extern const uint32_t NPC_VAR_HIT_EVENT_RECEIVED;
extern const uint32_t NPC_VAR_TRAP_ENTER_EVENT_RECEIVED;
extern const uint32_t NPC_VAR_TRAP_EXIT_EVENT_RECEIVED;
extern const uint32_t NPC_VAR_CURRENT_PROJECTILE_ID;
extern const uint32_t NPC_VAR_NEXT_TARGET_MP;
extern const uint32_t NPC_VAR_PATH_SHIFT_PERCENT;
extern const uint32_t NPC_VAR_NEED_COMBAT_CLEANUP;
extern const uint32_t NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP;
extern const uint32_t NPC_VAR_HIT_COUNT;
extern const uint32_t NPC_VAR_ROTATE_TO_FACE_POS;
extern const uint32_t NPC_VAR_SHAKE_COLLECTIBLES_1;
extern const uint32_t NPC_VAR_SHAKE_COLLECTIBLES_2;
extern const uint32_t NPC_VAR_TURRET_VARIANT_ROF_ENABLED;
extern const uint32_t NPC_VAR_TURRET_SHOOT_CYCLE_COUNT;
extern const uint32_t NPC_VAR_TURRET_SHOOT_CYCLE_DELAY;
extern const uint32_t NPC_VAR_TURRET_SHOOT_DELAY;
// Computed with the others; the client does not register it.
extern const uint32_t NPC_VAR_CURRENT_FLOATING_OBJECT;

// The name of an NPC blackboard key ("NPC_VAR_CURRENT_DESTINATION", ...);
// null for a key that is none of them.
const char* zNPCBTVariableName(uint32_t key);

class zNPCBTClientBase : public zBTClient
{
public:
    zNPCBase* owner = nullptr;
};

class zNPCBTClient final : public zNPCBTClientBase
{
public:
    // The 27 NPC variables, in their order, before the set's (each not
    // persistent): vectors at the origin, players and move points null,
    // integers 0 (the trap type -1), floats 0.
    void RegisterVariables() override;
    xBase* GetOwner() const override;
    // Squared distance from the owner's position (0 without an owner).
    float CalcDistanceSquareFromPos(const xVec3& position) const override;

    // As the NPC's scene set-up makes it: the client of `npc` and its NPC action
    // and condition builders, bound to the client and the NPC, from the current
    // memory level (tag eMemMgrTag_Enemy), then set up with the behaviour set
    // `setID`. Null, reported, when the level has no room.
    static zNPCBTClient* Create(zNPCBase* npc, uint64_t setID);
};
