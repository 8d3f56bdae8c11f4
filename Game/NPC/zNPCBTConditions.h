// The common NPC conditions: tests of the flags the NPC's behaviour client keeps
// on its blackboard, of the players the NPC deals with, of the NPC's own state
// (active, alive, on the ground, moving, off screen, hit points, the outcome of
// its quick-time attack), and the conditions that always answer false (kept so
// that trees naming them build). A variable that cannot be read counts as 0 or
// null; a condition that needs a part the NPC lacks (its body, combat object,
// quick-time combat or wall net) answers false, except "alive", which an NPC
// without a combat object always is.
#pragma once

#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

class zPlayer;

// What every condition here shares: reads of its client's blackboard.
class zNPCBTBlackboardCondition : public zNPCBTCondition
{
protected:
    // The integer variable; 0 when it cannot be read.
    int ReadInt(uint32_t key) const;
    // The player variable; null when it cannot be read.
    zPlayer* ReadPlayer(uint32_t key) const;
    // The integer variable is exactly 1.
    bool FlagSet(uint32_t key) const { return ReadInt(key) == 1; }
    // The record's player variable (0: NPC_VAR_CURRENT_PLAYER).
    uint32_t PlayerVariable() const;
};

// --- Flags ------------------------------------------------------------------------

class zNPCBTHitCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Hit");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTEnteredTrapCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_EnteredTrap");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTExitedTrapCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_ExitedTrap");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTNeedCombatCleanupCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_NeedCombatCleanup");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTNeedCombatTargetingCleanupCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_NeedCombatTargetingCleanup");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// NPC_VAR_HIT_COUNT is at least 3.
class zNPCBTDefeatedCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Defeated");
    static constexpr int kDefeatHits = 3;
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// --- Players ------------------------------------------------------------------------

// The player a variable holds is played by a person (not the computer).
class zNPCBTLockedPlayerIsHumanCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_LockedPlayerIsHuman");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTCurrPlayerIsHumanCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CurrPlayerIsHuman");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTPlayerIsHumanCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_PlayerIsHuman");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The player a variable holds is a given character (ePlayerName).
class zNPCBTCurrPlayerIsPlayerCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CurrPlayerIsPlayer");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    int playerName = 13; // PLAYER_UNKNOWN
};

class zNPCBTPlayerIsPlayerCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_PlayerIsPlayer");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    int playerName = 13;
};

// The player a variable holds stands inside the NPC's wall net (in XZ).
class zNPCBTIsPlayerValidCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsPlayerValid");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// Where the NPC stands around the locked player: in front, behind, to either
// side, above or below (within about 45 degrees, 37 for above and below).
class zNPCBTIsToLockedPlayerSideCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsToLockedPlayerSide");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t side = 0;
};

// --- The NPC itself ---------------------------------------------------------------------

class zNPCBTActiveCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Active");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTAliveCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Alive");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTIsOnGroundCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsOnGround");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The body's frame moves faster than the record's speed.
class zNPCBTMovingCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Moving");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The NPC's position does not project into the viewport of the last human
// player (viewport 0 without one).
class zNPCBTOffScreenCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_OffScreen");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The combat object's current hit points against a value or an integer
// variable, by the record's operator (outside 0 to 5: false).
class zNPCBTHitPointCountCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_HitPointCount");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The outcome of the NPC's quick-time attack: the player's counter beat it
// (success for the player), did not (fail), or neither yet.
class zNPCBTCounterSuccessCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CounterSuccess");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTCounterFailCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CounterFail");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTCounterNoneCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CounterNone");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// --- Always false ------------------------------------------------------------------------

// Answer false whatever their player variable holds.
class zNPCBTPlayerIsTargetableCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_PlayerIsTargetable");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTPlayerIsBeingAttackedCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_PlayerIsBeingAttacked");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTCheckPlayerTypeCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CheckPlayerType");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override { return false; }

    uint32_t playerType = 0;
    uint32_t varID = 0;
};

class zNPCBTSpecialAbilityOnCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_SpecialAbilityOn");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override { return false; }

    uint32_t type = 0;
};

class zNPCBTSwarmKilledByPlayerCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Swarm_KilledByPlayer");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override { return false; }

    int32_t checkPlayer = 0;
};

class zNPCBTDistanceFromFloatingObjectCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_DistanceFromFloatingObject");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTInHearingAidRangeCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_InHearingAidRange");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTIsFloatingObjectActiveCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsFloatingObjectActive");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTIsFloatingObjectValidCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsFloatingObjectValid");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};

class zNPCBTLastLiveEnemyCondition final : public zNPCBTBlackboardCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_LastLiveEnemy");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override { return false; }
};
