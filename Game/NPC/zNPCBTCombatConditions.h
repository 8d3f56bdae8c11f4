// NPC conditions on what the NPC's combat component received or blocked, its
// rock-paper-scissors attack state, pokes and the villain player's shake, the
// hero's powered-up form, what its perception reports of its targets, whether
// it or a target stands inside its wall net, projectiles near it, and two
// tests of one boss fight. A condition needing a part the NPC lacks (combat,
// perception, wall net, body) answers false; target slots are numbered 1 to 4
// in the records, and 0 or more than 4 names no slot (false).
#pragma once

#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

class hkpCylinderShape;
class xEnt;
class zNPCCombat;
class zNPCPerception;

// What these conditions share: the NPC's parts and its target slots.
class zNPCBTCombatCondition : public zNPCBTCondition
{
protected:
    zNPCCombat* Combat() const;
    zNPCPerception* Perception() const;
    // The entity in slot `slot` (0 to 3) of the perception; null without
    // perception, for an empty slot or a slot outside 0 to 3.
    xEnt* SlotEntity(uint32_t slot) const;
    // A record's 1-based slot byte, less one (0 becomes outside the slots).
    static uint32_t SlotOf(uint8_t target) { return static_cast<uint32_t>(target) - 1u; }
};

// --- Combat ------------------------------------------------------------------------------

class zNPCBTBlockedCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Blocked");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

class zNPCBTBlockedTypeCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_BlockedType");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t type = 0; // Sext::eHitSource
};

class zNPCBTInRPSAttackStateCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_InRPSAttackState");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    int32_t state = 0; // eRPSAttackTypes
};

// A hit in the damage list; with `nonzero`, one that did damage.
class zNPCBTDamagedCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Damaged");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    bool nonzero = false;
};

class zNPCBTDamagedByTypeCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_DamagedByType");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t type = 0;
};

class zNPCBTDamagedByKnockbackCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_DamagedByKnockback");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// --- The body and the players ---------------------------------------------------------------

// The body's poke flag A (0) or B (1).
class zNPCBTPokedCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_Poked");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t pokeType = 0;
};

class zNPCBTIsGrumwickShakingCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsGrumwickShaking");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// The first player is in the powered-up form (power-up state 1).
class zNPCBTQXPlayerIsBuff final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_QXPlayer_Is_Buff");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// --- Perception --------------------------------------------------------------------------

class zNPCBTCheckPerceptionCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CheckPerception");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t perceptionType = 0;
    uint32_t targets = 0;
    bool anded = false;
};

// Alive, dead, friendly (never) or hostile (always).
class zNPCBTCheckPerceptionTargetStatusCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CheckPerceptionTargetStatus");
    enum : uint32_t
    {
        TargetAlive = 0,
        TargetDead = 1,
        TargetFriendly = 2,
        TargetHostile = 3,
    };

    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;
    // The slot's entity lives: an NPC body's NPC is alive, a player has hit
    // points, a destructible platform or simple object has hit points left
    // (damage at or above its total counts as dead, one without a destructible
    // is dead); anything else, and an empty slot, is not alive.
    bool IsTargetAlive() const;

    uint32_t perceptionTargetStatusType = 0;
    uint32_t target = 0;
};

class zNPCBTCheckPerceptionTargetChangedCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CheckPerceptionTargetChanged");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    xEnt* originalTarget = nullptr;
};

// The NPC's facing within the tolerance of the direction to the target, in
// plan; the two angles are compared without wrapping at 0.
class zNPCBTFacingPerceptionTargetCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_FacingPerceptionTarget");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t target = 0;
    float tolerance = 0.0f; // radians
};

// --- Wall nets (generic NPCs only) ---------------------------------------------------------

class zNPCBTCheckPerceptionTargetInWallnetCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_CheckPerceptionTargetInWallnet");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t target = 0;
};

class zNPCBTIsInWallnetCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsInWallnet");
    enum CheckType : uint32_t
    {
        PerceptionTarget = 0,
        Self = 1,
    };

    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    uint32_t check = PerceptionTarget;
    uint32_t target = 0;
};

class zNPCBTIsInPuppetModeCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_IsInPuppetMode");
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// --- Projectiles -----------------------------------------------------------------------------

// A projectile of the record's kind overlaps an upright cylinder standing on
// the NPC's position; false without the cylinder.
class zNPCBTNearbyProjectileCondition final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_NearbyProjectile");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;
    void Deinitialize() override;

    hkpCylinderShape* collisionCheckShape = nullptr; // owned
};

// --- The boss ------------------------------------------------------------------------------

// The first player rides a bungee ball (action 35) and "DO_NOT_DISTURB" reads 0.
class zNPCBTBossFennickBlockPlayer final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_BossFennick_Block_Player");
    static constexpr int kBungeeBallAction = 35;
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};

// Something blocks the line from the boss's bone 19 to the first player.
class zNPCBTBossFennickDestroyCover final : public zNPCBTCombatCondition
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Condition_NPC_BossFennick_Destroy_Cover");
    static constexpr int kBone = 19;
    uint32_t GetTypeID() const override { return kTypeID; }
    bool Evaluate() const override;
};
