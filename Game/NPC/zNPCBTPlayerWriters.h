// The NPC actions that choose which player an NPC deals with and copy its
// combat status into the blackboard: the scored target player (kept up to date
// over time, telling players when they become or stop being the target), the
// closest human player as the current or the locked player, no current player,
// the NPC's current or maximum hit points, and the two combat clean-up flags.
// All but the target player finish in their first update.
#pragma once

#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

namespace Sext {
struct Action_NPC_Write_TargetPlayer;
struct NPC_Action_VariableName;
struct NPC_Action_IntValue;
} // namespace Sext

// "Action_NPC_Write_TargetPlayer": scores every player (the characters 2 and
// 3 never; with CheckInWallNet only those on the NPC's net) by distance and by
// being human, and writes the best one scoring above 0 to
// NPC_VAR_CURRENT_PLAYER every UpdatePeriod seconds (once for a negative
// period, then Complete). With CheckSwitch an unchanged choice is not written
// again; with NotifyPlayer the players hear "Combat Targeting Enemy Exit" and
// "Combat Targeting Enemy Enter". Fail when no player scores above 0.
class zNPCBTWriteTargetPlayerAction : public zNPCBTAction
{
public:
    static constexpr uint32_t kEventTargetingEnemyEnter = 0x9659DB59;
    static constexpr uint32_t kEventTargetingEnemyExit = 0xBACE84F5;

    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    void Begin() override { timer = -1.0f; }
    eTaskState Update(float dt) override;

    // The terms of player `index`'s score (the squared distance d2 from the
    // NPC): -1 when excluded, else the weight times what is left of the range
    // (1 - d2/MaxDistance², clamped to 0..1; 0 for a range of 0) ...
    float FindWeightedDistance(float d2) const;
    // ... and -1 for an excluded AI player, else the weight for a human, 0 for an AI.
    float FindWeightedPlayerStatus(int index) const;

    const Sext::Action_NPC_Write_TargetPlayer* asset = nullptr;
    float timer = -1.0f; // seconds until the next choice
};

// "Action_NPC_Write_ClosestPlayer" and "Action_NPC_Write_LockedPlayer": the
// human player nearest to the NPC into NPC_VAR_CURRENT_PLAYER or
// NPC_VAR_LOCKED_PLAYER; Fail without one.
class zNPCBTWriteClosestPlayerAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

class zNPCBTWriteLockedPlayerAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Reset_CurrentPlayer": no current player.
class zNPCBTResetCurrentPlayerAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Write_CurHitPoints" and "Action_NPC_Write_MaxHitPoints": the
// NPC's hit points into the record's float variable; Fail without combat.
class zNPCBTWriteCurHitPointsAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    // The current or the maximum hit points into the variable.
    eTaskState WriteHitPoints(bool maximum) const;

    const Sext::NPC_Action_VariableName* asset = nullptr;
};

class zNPCBTWriteMaxHitPointsAction : public zNPCBTWriteCurHitPointsAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};

// "Action_NPC_Set_NeedCombatCleanup" and
// "Action_NPC_Set_NeedCombatTargetingCleanup": the record's value into
// NPC_VAR_NEED_COMBAT_CLEANUP or NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP.
class zNPCBTSetNeedCombatCleanupAction : public zNPCBTAction
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    // The record's value into the flag `key`.
    eTaskState WriteFlag(uint32_t key) const;

    const Sext::NPC_Action_IntValue* asset = nullptr;
};

class zNPCBTSetNeedCombatTargetingCleanupAction : public zNPCBTSetNeedCombatCleanupAction
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float dt) override;
};
