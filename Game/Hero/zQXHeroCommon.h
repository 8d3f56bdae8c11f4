// What the two heroes share (the hero on foot, zQXPlayer, and the hero on the
// balance board, zBoardPlayer; both are character 6): the goo and power-up
// state they carry, the movement they are driven by (the stick or the board's
// centre of balance made camera-relative, an acceleration in the floor plane
// up to a speed limit, the turn at a fixed rate, slope gravity and friction
// with the friction boost, the floor's spin and the read-back of the
// character proxy's velocity: zQXHeroMovement.cpp), the capsule, the small
// queries and operations every hero look-up may ask of either
// (zQXHeroCommon.cpp), and the tuning fields each class's Reset fills with its
// own table.
#pragma once

#include "Game/Combat/zCombat.h"
#include "Game/Hero/zQXPlayerHoseMode.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Schema/Sext/NPC.h"

#include <cstdint>

class zBungeeBall;
class zPlantTrap;
class zQXHeroProxyListener;
struct zCombatDamageInfo;
namespace FX {
class zFXSpawn;
}

// The power-up in force (powerupState) and the look the model wears
// (powerupModelState): 1 to 5 are power-ups and looks, 6, 7, 8, 12 and 13
// looks only, 9 to 11 the sidekick power-ups while they are handed over. The
// board hero uses 0 to 11.
enum QXPowerupState : int32_t
{
    ePowerup_None = 0,
    ePowerup_Tumbelbuff = 1,
    ePowerup_Spin = 2,
    ePowerup_Hammer = 3,
    ePowerup_Puck = 4,
    ePowerup_Invincibility = 5,
    ePowerup_DefeatedIce = 6,
    ePowerup_Gravestone = 7,
    ePowerup_HitByHammer = 8,
    ePowerup_SpinIn = 9,
    ePowerup_HammerIn = 10,
    ePowerup_PuckIn = 11,
    ePowerup_DeathBones = 12,
    ePowerup_FragZunt = 13,
    ePowerup_Count = 14,
};

enum QXEnemyState : int32_t
{
    eEnemy_None = 0,
    eEnemy_Nearby = 1,
    eEnemy_AllDefeated = 2,
    eEnemy_ForcedSuccess = 3,
};

// The hero's surface types (SurfaceGamePlay::SurfaceType).
enum : uint32_t
{
    QX_SURFACE_QUICKSAND = 7,
    QX_SURFACE_CANDY = 8,
    QX_SURFACE_GOO = 9,
    QX_SURFACE_ACID = 11,
};

// The RTTIDs the heroes tell apart.
enum : uint32_t
{
    QX_RTTID_NPC_ENTITY = 56,
    QX_RTTID_NPC_BASE = 57,
    QX_RTTID_PLAYER = 85,
    QX_RTTID_PLATFORM = 86,
    QX_RTTID_PROJECTILE_ASSET = 87,
    QX_RTTID_SIMPLE_OBJECT = 90,
    QX_RTTID_BUTTON = 154,
    QX_RTTID_TRAMPOLINE = 155,
    QX_RTTID_SPINNER = 157,
    QX_RTTID_TIKI = 161,
    QX_RTTID_INFLATABLE_PLATFORM = 163,
    QX_RTTID_HUD = 219, // "QX HUD Settings": the hero HUD
};

// The ids of the actions the shared movement asks about; the heroes number
// most of their actions alike (the fall 6, the spin attack 20, the spin
// power-up attack 28), but not the slam and the fluid burst.
struct zQXHeroMoveIDs
{
    uint32_t slamStart, slamFall, slamLand, fluidBurst;
};

class zQXHeroCommon : public zCommonPlayer
{
public:
    static constexpr int kAttackStates = 22;
    static constexpr float kPuckCooldownBuffed = 0.15f; // seconds
    static constexpr float kPuckCooldown = 0.3f;        // seconds
    static constexpr float kCapsuleYOffset = 0.05f;     // metres

    zQXHeroCommon(World::EntityHandleBase* handle, const zQXHeroMoveIDs& ids);

    // --- Of zPlayer and zCommonPlayer -----------------------------------------------
    void AbsControl(float stickX, float stickY, float dt) override;
    void HandleMovement(xScene* scene, float dt, xEntFrame* frame) override;
    float GetCharacterProxyYOffset() override;
    // The frame's momentumless velocity and speed cap cleared, the common
    // begin-update with the proxy listener told the step and that the support
    // checks run, and no stair step remembered off the floor.
    void DefaultBeginUpdate(float dt) override;
    uint32_t GetBehaviorSetRefHash() override;
    void GetInteractionTestPos(uint32_t kind, xVec3& out) override;

    // --- Movement (zQXHeroMovement.cpp) -------------------------------------------
    // The control step: flag 0x10 cleared, the input made camera-relative and
    // unit, the stick's magnitude (none during a slam), the flick tracking,
    // then the cheat's or the default control.
    virtual void RelativeControl(float x, float y, float dt);
    // The speed limit, walk and run starts and turn rate of the moment; the
    // turn by the side of the input; the acceleration in the floor plane.
    virtual void DefaultControl(float stickMag, const xVec3& dir, float dt);
    // The fly cheat: 10 units a second (40 with turbo) along the input.
    virtual void CheatControl(float stickMag, const xVec3& dir, float dt);
    // Moves the lean value `axis` toward `target` at leanBlendSpeed and gives
    // it to the lean states (user flag 0x10) of the first layer and its blend.
    virtual void UpdateLean(float dt, float target, uint32_t axis);
    void UpdateLean(float dt, float target) { UpdateLean(dt, target, 0); }
    // Input may turn a hero already over `limit` but never speeds it up; a
    // slower one is capped at `limit`. The floor's own motion is kept out.
    virtual void ApplyInputAcceleration(float limit, float dt);
    virtual void ApplyDynamicFriction(xVec3* vel, float limit, float friction, float dt);
    // The slope pull down the fall line, with the scene's gravity as the
    // signed downward acceleration.
    virtual void ApplyGravity(xVec3* vel, const xVec3& normal, float friction, float dt);
    void GetCameraRelativeInput(float x, float y, xVec3* out);
    void GetSurfaceRelativeInput(xVec3* v, const xVec3& normal) const;
    void ApplyPhysics(float dt);
    // The velocity the physics step achieved, never faster on any axis than
    // the frame's own (except on a trampoline).
    void FeedbackMotion(float dt);
    virtual float GetCapsuleRadius() = 0;
    // Whether the input direction is held at the last one; neither hero's is.
    virtual bool IsInputLocked(float, float) { return false; }

    // --- Shared operations (zQXHeroCommon.cpp) --------------------------------------
    // The reset both heroes share after the common player's: the movement
    // tuning of their common table (each then sets its own lean, goo turn
    // rate and run speed, and floor ray), the input lock, the links, the
    // surface motion, the capsule offset with the proxy back at the model,
    // the jump and glide permissions, the power-up timer, the enemy and
    // success timers, the celebration wish, the defeating surface and the
    // invincibility effects.
    void ResetHeroCommon();
    // The hit and knock-back test of both heroes (ShouldDamage), then the
    // common player's damage.
    bool Damage(const zCombatDamageInfo& info) override;
    // Whether a hit hurts this hero (each hero's own rules).
    virtual bool ShouldDamage(const zCombatDamageInfo* info) = 0;
    // Whether a hit comes from in front of the model (the blow runs against
    // the facing, or across it).
    bool HitFromFront(const zCombatDamageInfo& info) const;
    // The goo state with its HUD meter, capsule, steepest floor and refill
    // (each hero's own sizes); the current state again changes nothing.
    virtual void SetGooState(QXGooFilledState state) = 0;
    // A new capsule from the proxy origin up to `height`. False, the old shape
    // kept and reported, when the shape cannot be made or there is no controller.
    bool SetCapsuleSize(float radius, float height);
    // Damage dealt by touching `target` while invincible: entities and tikis.
    void ApplyInvincibilityDamage(xBase* target);
    // Where a hit comes from: the attacker's model when it is an entity, else
    // the hit's location; and the unit direction from there to `at`.
    static xVec3 HitOrigin(const zCombatDamageInfo& info);
    static xVec3 FromHitOriginTo(const zCombatDamageInfo& info, const xVec3& at);
    // The rock-paper-scissors knock-back, once a second (RPSKnockbackTimer):
    // the hit's own knock-back when `useHitKnockback` and it is not zero,
    // else 7.5 units a second away from the hit's origin and up; the hero
    // takes it, an NPC attacker the opposite.
    void ApplyRPSKnockback(const zCombatDamageInfo& info, bool useHitKnockback);
    // Whether a generic NPC is within `radius` of the middle of the capsule.
    bool CheckForNearbyNPCs(float radius);
    void ResetPuckCooldownTimer();
    // The knock-back lockout and the spin and puck cooldowns, each counted
    // down by `dt` seconds while above 0.
    void CountDownCooldowns(float dt);
    // 1 when the puck is ready, 0 just after a shot.
    float GetPuckCooldownTimerPercent() const;
    // Tells the proxy listener the step's time (seconds) and whether the
    // support checks run; nothing while the hero has no listener.
    void SetProxyListenerStep(float dt, bool inCheckSupport);
    // The spin power-up's hover height: nothing raises it, it only eases back
    // to 0 (down by 0.5 a second during the spin power-up attack, else up by 2).
    void UpdateSpinPowerupHover(float dt);
    // The continuous invincibility effects' wish cleared and their copies returned.
    void StopInvincibilityFX();
    // While wished for, the invincibility effect on the model, and its moving
    // variant while the speed is at least 1 unit a second.
    void UpdateInvincibilityFX();
    // A one-shot goo splash at the model.
    void PlayGooSplashFX();

    // Pooled copies of placed effect scripts: on an entity's model (null
    // without the script or a free copy; a one-shot copy goes back to its
    // pool by itself), one-shot at a placement, and a running copy given back.
    static FX::zFXSpawn* StartFXOnModel(xEnt& ent, FX::zFXSpawn* script, const char* pool, bool oneShot);
    static void StartFXAt(FX::zFXSpawn* script, const char* pool, const xMat4x3& placement);
    static void ReturnFXToPool(FX::zFXSpawn*& running);

    // --- Queries ------------------------------------------------------------------
    bool HasNoPowerup() const { return powerupState == ePowerup_None && powerupModelState == ePowerup_None; }
    uint32_t SurfaceType() const;
    bool IsOnQuicksand() const;
    bool IsOnCandy() const;
    bool IsOnGoo() const;
    uint32_t CurrentActionID() const { return actionManager.GetCurrentActionID(); }

    // --- Fields -------------------------------------------------------------------
    QXGooFilledState gooState = eGoo_NoGoo;
    bool FillWithGooShouldTurn = false;
    xVec3 FillWithGooTurnTarget{}; // unit, in the ground plane
    QXPowerupState powerupState = ePowerup_None;
    QXPowerupState powerupModelState = ePowerup_None;
    bool powerupPerformDeferredModelSwap = false;
    float powerupTimer = 0.0f; // seconds; -1: no limit (the buffed form)
    float CapsuleYOffset = kCapsuleYOffset;
    Sext::eRPSAttackTypes attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
    float RPSKnockbackTimer = 0.0f; // seconds
    float spinCooldownTimer = 0.0f; // seconds
    float puckCooldownTimer = 0.0f; // seconds
    QXEnemyState nearbyEnemyState = eEnemy_None;
    float enemyProximityCheckTimer = 0.0f; // seconds
    float successAnimTimer = 0.0f;         // seconds
    // Placed effect scripts (templates of pooled copies); null: never played.
    FX::zFXSpawn* gooSplashFXScript = nullptr;
    FX::zFXSpawn* invincibilityFXScript = nullptr;
    FX::zFXSpawn* invincibilityMovingFXScript = nullptr;
    // Running pooled copies; null when not running.
    FX::zFXSpawn* invincibilityFXSpawnPt = nullptr;
    FX::zFXSpawn* invincibilityMovingFXSpawnPt = nullptr;
    bool invincibilityFXEnabled = false;
    zQXPlayerHoseMode hoseMode;
    float maxSpeed = 0.0f; // m/s, chosen by each control step
    xBase* trampolineLink = nullptr;
    bool canDoubleJump = false, canSpinGlide = true, inRubberBand = false;
    xVec3 surfaceVelocity{};
    float surfaceAngularVelocity = 0.0f; // radians a second
    float quicksandSinkDistance = 0.0f;  // metres, 0 to 0.5
    float spinPowerupFloatHeight = 0.0f; // metres
    zBungeeBall* bungeeBallLink = nullptr;
    zBungeeBall* bungeeBallActiveLink = nullptr;
    xVec3 bungeeBallOffset{};
    zPlantTrap* kelpTrapLink = nullptr;
    bool performCelebration = false;
    uint32_t surfaceDefeatedByType = 0;
    bool lockInput = false;
    xVec2 lastStickInput{};
    xVec3 lastCamRelativeInput{};
    // Movement tuning (each hero's Reset sets it from its own table).
    float leanBlendSpeed = 0.0f; // 1/s
    xVec3 inputAcceleration{};
    float maxInputAcceleration = 0.0f; // m/s²
    float spinPowerupInputAcceleration = 0.0f, spinPowerupInputFriction = 0.0f;
    float airResistance = 0.0f;
    float dynamicFrictionDeceleration = 0.0f, spinPowerupConstDecelFric = 0.0f, staticFrictionDeceleration = 0.0f;
    xBase* frictionBoostLastFloor = nullptr;
    bool frictionBoostActive = false, frictionBoostEnabled = true;
    float frictionBoostMaxSpeed = 0.0f, frictionBoostMinFriction = 0.0f, frictionBoostPerpVelThreshold = 0.0f;
    float normalTurnRate = 0.0f, airTurnRate = 0.0f; // radians a second
    float normalWalkStartSpeed = 0.0f, normalWalkSpeed = 0.0f, normalRunSpeed = 0.0f;
    float normalRunStart = 0.0f, normalWalkStart = 0.0f; // input magnitudes
    float jumpRunSpeed = 0.0f, jumpRunStart = 0.0f, jumpWalkStart = 0.0f;
    float spinAttackRunSpeed = 0.0f, spinGlideRunSpeed = 0.0f;
    float spinTumbelbuffRunSpeed = 0.0f, spinTumbelbuffGlideRunSpeed = 0.0f;
    float spinPowerupRunSpeed = 0.0f, spinPowerupGlideRunSpeed = 0.0f;
    float gooTurnRate = 0.0f, gooRunSpeed = 0.0f, gooJumpSpeed = 0.0f, gooRunStart = 0.0f, gooWalkStart = 0.0f;
    float maxSlopeCosine = 0.0f; // of the ground-support test; the controller keeps its own
    float floorRayCastDistanceUp = 0.0f, floorRayCastDistanceDown = 0.0f;
    float stairDetectionTolerance = 0.0f, stairClimbEpsilon = 0.0f, stairClimbLastHeight = 0.0f;
    hkVector4 halfExtents{};
    zCombatAttack QXAttackStates[kAttackStates];

protected:
    // The hero on foot's automatic walk takes the control step over; true
    // when it did.
    virtual bool ControlTakenOver(float /*dt*/) { return false; }
    // The speed limit of the general case (neither walking nor in the air)
    // outside the attacks and the walk start.
    virtual float RunSpeedLimit() { return normalRunSpeed; }
    // The lean value of an axis the lean states play by.
    virtual float& LeanValue(uint32_t axis) = 0;
    // The hero's proxy listener; null before HavokSetup and after Exit.
    virtual zQXHeroProxyListener* ProxyListener() const = 0;
    // Whether the friction step still acts under the fly cheat.
    virtual bool FrictionInCheatMode() const { return true; }

    const zQXHeroMoveIDs moveIDs;
};

// An event to every hero HUD (RTTID 219), delivered only to enabled ones,
// without or with one value.
void zQXHudEvent(xBase* from, uint32_t event);
void zQXHudEvent(xBase* from, uint32_t event, float value);
void zQXHudEvent(xBase* from, uint32_t event, uint8_t value);
void zQXHudEvent(xBase* from, uint32_t event, int16_t value);

// The object as either hero; null for anything else.
zQXHeroCommon* zQXHeroFrom(xBase* object);
// The hero of the scene's players: the first player named 6 (the hero on
// foot or the board hero), as either hero; null when there is none.
zQXHeroCommon* zQXHeroGet();
