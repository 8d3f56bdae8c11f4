// NPC actions through which an NPC takes and deals damage: the reactions that
// play a defeat, stun, hit or strike while the NPC is held still; hurting
// players on contact with its body or within a range of it (or of its
// members); shooting a projectile; dying and leaving; the switches of its
// combat component; the attack slots of the ninja manager; and the boss meter
// of the hero's heads-up display.
#pragma once

#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTAnimActions.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCEntity.h"

#include <cstdint>

class zPlayer;
class zNPCBTDamagePlayerOnContactAction;
namespace Sext {
struct Action_NPC_Shoot;
struct NPCGenericBase;
}

// The generic record of a generic NPC (types 240 to 242: generic, QX generic
// and spawner, whose records all begin as generic ones); null for any other
// NPC, whose record holds no variant.
const Sext::NPCGenericBase* zNPCGenericRecord(const zNPCBase* npc);

// --- Reactions ---------------------------------------------------------------------------

// A reaction: one animation (blend 0.2 s) played while the stop control holds
// the NPC.
class zNPCBTReactionAction : public zNPCBTStillAnimAction
{
public:
    // The stop control keeps the heading of the last frame.
    void Initialize() override;
    // Waits for the animation: Complete once it has stopped.
    eTaskState Update(float dt) override;
    void End() override { Release(); }

    zNPCBTActionAnim actionAnim;

protected:
    void Play(const char* name);
};

// "DEFEATED", then the NPC is killed and removed; with the record's byte set,
// at once on the first update without the animation.
class zNPCBTDefeatedAction final : public zNPCBTReactionAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Defeated");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;

    bool killAtOnce = false;
};

// "Stunned" to the body, its velocity killed, "STUN".
class zNPCBTStunAction final : public zNPCBTReactionAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Stun");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
};

// "HIT"; every End (completed or aborted) adds 1 to NPC_VAR_HIT_COUNT.
class zNPCBTHitAction final : public zNPCBTReactionAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Hit");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Initialize() override {}
    void Begin() override;
    void End() override;
};

class zNPCBTStrikeAction final : public zNPCBTReactionAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Strike");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
};

// --- Hurting players -----------------------------------------------------------------------

// The listener that the damage-on-contact action hangs on the NPC's body: a
// player's character proxy touching the body's is hurt.
class PlayerCollisionListener final : public zNPCCollisionListener
{
public:
    // Called during the physics step: when the other proxy's phantom stands
    // for a player (type 85), the action hurts that player.
    void characterInteractionCallback(hkpCharacterProxy* proxy, hkpCharacterProxy* other,
                                      const hkpContactPoint& contact) override;

    zNPCBTDamagePlayerOnContactAction* parentAction = nullptr;
};

class zNPCBTDamagePlayerOnContactAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_DamagePlayerOnContact");
    uint32_t GetTypeID() const override { return kTypeID; }
    // The listener from the NPC manager's factory, registered with the body;
    // none without a body.
    void Begin() override;
    eTaskState Update(float) override { return eTaskState_Running; }
    void Cleanup() override;
    // The damage event (0x07C60BE0) from the body to the player with the
    // record's damage and source; the player's own invincibility limits the rate.
    virtual void InflictPlayerDamage(xBase* player);

    zNPCCollisionListener* collisionListener = nullptr;
};

class zNPCBTDamagePlayerInRangeAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_DamagePlayerInRange");
    static constexpr int kPlayers = 4;
    static constexpr float kCoolDown = 0.2f; // seconds between hits of one player

    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
    // Timers run down; the NPC's body, or each member's, hurts the players in
    // range; Complete when the record's bit 0 is set.
    eTaskState Update(float dt) override;
    // Each player within the range whose timer has run out is hurt, pushed away
    // from the body, and waits 0.2 s; whether one was hurt. Players whose index
    // is 4 or more have no timer and are skipped.
    bool CheckNPCEntityAgainstPlayers(const zNPCEntity* entity);

    float damageTimers[kPlayers] = {};
};

// --- Shooting ------------------------------------------------------------------------------

// One projectile of the record's asset, from the launch bone (or the model)
// along the record's direction or at the first perception target; Fail when
// the asset is missing.
class zNPCBTShootAction : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Shoot");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;

    // The launch matrix and the direction of a shot by the record; false
    // without a body with a model.
    bool Aim(const Sext::Action_NPC_Shoot& record, xMat4x3& launch, xVec3& direction) const;

protected:
    const Sext::Action_NPC_Shoot* Record() const;
};

// As shoot, after the generic NPC's bomb fuse times (when it overrides them)
// are copied into the projectile asset's bomb parameters.
class zNPCBT_Bomb_Shoot_Action final : public zNPCBTShootAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Bomb_Shoot");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// --- Simple switches ---------------------------------------------------------------------

class zNPCBTKillAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Kill");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTRemoveAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Remove");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// Hits on the NPC off or on; Fail without a combat component.
class zNPCBTSetInvulnerableAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetInvulnerable");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// Damage to the NPC off or on; Fail without a combat component.
class zNPCBTSetUndamageableAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetUndamageable");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// Asks the ninja manager for the attack slot of the player a variable holds;
// Complete when granted, Fail when queued or without a player (or one whose
// index is 4 or more, which has no slot).
class zNPCBTRequestAttackAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_RequestAttack");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTReleaseAttackAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_ReleaseAttack");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// Current hit points to the maximum, a value or an integer variable.
class zNPCBTSetCurrentHitPointsAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Set_CombatCurHitPoints");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The combat's hit profile = the record's byte - 1 (0 gives 0xFFFF, none).
class zNPCBTSetHitProfileAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetHitProfile");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// --- The boss meter ------------------------------------------------------------------------
//
// Each sends its event to every hero HUD ("QX HUD Settings", type 219) and
// completes.

class zNPCBTActionBossMeterShow final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_BossMeterShow");
    static constexpr uint32_t kEvent = 0x18E5FFCB; // "Show Boss Meter"
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTActionBossMeterHide final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_BossMeterHide");
    static constexpr uint32_t kEvent = 0xA06364B2; // "Hide Boss Meter"
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The meter at the NPC's current / maximum hit points (1 without combat).
class zNPCBTActionBossMeterSet final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_BossMeterSet");
    static constexpr uint32_t kEvent = 0x765DDA2E; // "SetBossMeter"
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The type of the hero HUD that receives the boss meter's events.
constexpr uint32_t kTypeHudQX = 219;
// The event a player takes damage by: {damage, hit source, split flag}.
constexpr uint32_t kEventPlayerDamage = 0x07C60BE0;
