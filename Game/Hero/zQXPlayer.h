// The hero on foot (zQXPlayer, character 6): the common player with the
// hero's goo and power-up state machines and their HUD reports, the model
// looks of the power-ups, the rock-paper-scissors attack state, the
// nearby-enemy and happiness states, the puck ammunition and the spin and
// puck cooldowns, the 22-entry attack table, the hose, the links to the rides
// and traps the level offers, its effect and music-cue links, its movement
// tuning and its 45 actions. Other subsystems find it through zPlayerHero().
#pragma once

#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Hero/zQXPlayerActions.h"
#include "Game/Hero/zQXHeroCommon.h"
#include "Game/Hero/zQXPlayerHoseMode.h"
#include "Game/Combat/zCombat.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Schema/Sext/NPC.h"

#include <cstdint>

class hkpAabbPhantom;
class xCounter;
class zProjectile;
class zQXPlayerCharacterProxyCollisionListener;
struct zCombatDamageInfo;
namespace FX {
class zFXSpawn;
}

enum QXHappinessState : int32_t
{
    eHappy_Normal = 0,
    eHappy_Happy = 1,
    eHappy_Happier = 2,
    eHappy_Count = 3,
};

// The reference names of the music cues: the buffed form's, the sidekick
// power-ups' (named for the sidekick who hands each over) and invincibility's.
inline constexpr const char* kQXCueBuff = "UID_A_BOOT_MusicHappy";
inline constexpr const char* kQXCueHammer = "UID_A_BOOT_Music_powerup_Hambone";
inline constexpr const char* kQXCueSpin = "UID_A_BOOT_Music_powerup_Whirly";
inline constexpr const char* kQXCuePuck = "UID_A_BOOT_Music_powerup_Pucky";
inline constexpr const char* kQXCueInvincible = "UID_A_BOOT_Music_invincible";

class zQXPlayer : public zQXHeroCommon
{
public:
    static constexpr int kActions = 45;
    static constexpr float kPowerupTime = 15.0f;          // seconds of a timed power-up
    static constexpr float kBuffInvincibilityTime = 1.0f; // seconds of the buffed form's grace
    static constexpr float kSpinCooldown = 0.2f;          // seconds
    static constexpr float kEnemyCheckPeriod = 0.25f;     // seconds
    static constexpr float kEnemyCheckRadius = 10.0f;
    static constexpr float kSuccessAnimTime = 3.0f; // seconds
    static constexpr int kBuffKillAchievement = 30; // kills in the buffed form that award eAchievementType_30
    // The bones the hero's code names: the jaw, the jaw's effect bone, and the
    // highest the attack table uses.
    static constexpr int kJawBone = 16;
    static constexpr int kJawEffectBone = 23;
    static constexpr int kHighestNamedBone = 82;

    explicit zQXPlayer(World::EntityHandleBase* handle);
    ~zQXPlayer() override;

    // --- Of zPlayer and zCommonPlayer -------------------------------------------------
    void Init(const Sext::xEntPlayerAsset* asset) override;
    void InitActions() override;
    void ParseIni() override;
    void SceneSetup() override;
    void Reset() override;
    void Exit() override;
    void ShowPlayer() override;
    void ResetHealth() override;
    void SetCurrentHitPoints(float hp) override;
    void SetMaximumHitPoints(float hp) override;
    xVec3 GetPositionToTarget() override;
    bool IsUsingPhysicsDrive(zPlatform* floor) override;
    bool IsGooFilled() override;
    void ResetInvincibilityTimer() override;
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    float GetCapsuleHeight() override;
    void ClearInteractions() override;
    float GetStartingHitPoints() override { return HP_START; }

    // --- Added by the hero, in slot order (the shared movement: zQXHeroCommon) ----------
    virtual void UpdateHook(float) {}
    // The automatic walk of "MoveToTarget": the dampened stick of the walk's
    // curve through the hero's control, then the final turn and slide onto
    // the target, which ends the walk with "Arrive" (zQXPlayerMovement.cpp).
    void AutoMoveControl(float dt);
    float GetCapsuleRadius() override;

    // --- Character proxy and ground support (zQXPlayerPhysics.cpp) ---------------------
    // The capsule proxy of the goo state on the player layer with the hero's
    // listener, and the box phantom of the ground test; nothing when the
    // controller exists already.
    void HavokSetup() override;
    // The push down a sloped teeter platform, then whether the floor contact
    // holds the hero up: not too steep, wedged between slopes, or found by
    // five short rays under the hero (a step down only while it deepens).
    bool CheckGroundSupport() override;
    // The listener off the proxy and released, the box phantom out of the world.
    void ReleasePhysics();
    // Whether the hero rides the floor object by physics drive (platforms,
    // simple objects, buttons, tikis and inflatable platforms).
    static bool RidesByPhysicsDrive(const xBase* floor);

    // --- Update, events, damage (zQXPlayerUpdate.cpp, zQXPlayerEffects.cpp,
    // zQXPlayerEvents.cpp) -----------------------------------------------------------------
    // The steps of the middle update, in their order: the hit blink, the look
    // put on late, damaging ground, the spin power-up's hover, quicksand,
    // candy and bungee balls, the common player's update and the hook, the
    // power-up timers and cooldowns, the nearby-enemy state, the hose, the
    // trampoline's end, bomb mounting and the low-health sound.
    void DefaultUpdate(float dt) override;
    // The common end-update, the proxy's velocity read back (not in cheat
    // mode), the ridden ball's and bomb's tolerances and the continuous effects.
    void DefaultEndUpdate(float dt) override;
    // During the spin attack the spinning bone turns on against the body's
    // turn; then the common player's head and jaw.
    void AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                           Math::Vector* scales, Math::Vector* translations, int bones) override;
    // The middle update's steps (DefaultUpdate runs them).
    void UpdateHitBlink(float dt);
    // Damaging ground under the hero: knocked to safety once with the ground's
    // damage (none while invincible) and a goo or acid splash; again, or when
    // it would kill, every hit point. Light ground leaves a hit reaction alone.
    void UpdateDamagingGround();
    // The splash of goo or acid ground at the hero's model.
    void PlayGroundSplashFX();
    void UpdateQuicksand(float dt);
    void UpdateCandyAndBungeeBall();
    void UpdateTrampoline();
    void UpdateBombMount(float dt);
    void UpdateNearDeathSound();
    // The end-update's steps: the ridden ball's fling and hold tolerances, the
    // mounted bomb's, and the continuous effects started and returned.
    void UpdateBungeeBallTolerance();
    void UpdateBombTolerance();
    void UpdateContinuousFX();
    // The hero's events: power-ups, goo, celebration, kills, happiness, the
    // kill notifications, story moments, look-at, control, the smoke trail,
    // cold areas, the attacks' switches, the spin's null attack, the single
    // custom animation and the bungee ball; the others go on to the common
    // player's.
    void HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params) override;
    // Whether a hit hurts: damaging ground (which costs the buffed form), the
    // rubber band and kill events always; nothing while a sidekick power-up or
    // invincibility is in force, while a power-up changes hands or during a hit
    // reaction; not what the hero's attack blocks (a spin against a spin also
    // pushes the two apart, once a second); and not while buffed, the buff
    // lost unless within its grace.
    bool ShouldDamage(const zCombatDamageInfo* info) override;
    void PlayerDiedSceneReset();
    // One-shot effects: a pooled copy of the placed script on the hero's model
    // (the null attack's unattached at `pos`), back in its pool when it ends;
    // nothing without the script or a free copy.
    void PlayBungeeBallBreakFreeFX();
    void PlayBungeeBallHitObjectFX();
    void PlayNullAttackFX(xVec3 pos);
    void PlayLosePowerupFX();
    // The continuous effects' wishes cleared and their copies returned.
    void StopSmokeTrailFX();
    void StopBreathFX();
    // Bone 80 turned about its own up axis by the spin attack's rotationOffset
    // less the frame's turn; the angle is kept for the next frame.
    void ApplySpinBoneModification(xAnimPlay* play, Math::Matrix43* bones, Math::Quaternion* rotations,
                                   Math::Vector* scales, Math::Vector* translations, int count);
    // Turns the hero toward the viewport camera, `angle` radians about y off
    // facing it, through the frame's delta rotation.
    void SetFaceCamera(float angle);

    // --- State machines -------------------------------------------------------------
    // The goo state: HUD meter, capsule size, the controller's maximum slope and
    // the hose's refill. The current state again changes nothing.
    void SetGooState(QXGooFilledState s) override;
    void SetPowerupState(QXPowerupState s);
    // -1 (no limit) with a 1 s grace for the buffed form, 15 s for the others;
    // the HUD's timer follows.
    void SetPowerupTimerToMax(QXPowerupState s);
    // The model of powerupModelState, its costume or buffed texture, and the
    // invincibility effect's wish.
    void SwapToCurrentPowerupModel();
    // A new capsule from the proxy origin up to `height`. False, the old shape
    // kept and reported, when the shape cannot be made or there is no controller.
    // The power-up timer, the buffed form's grace and the cooldowns, one frame.
    void UpdatePowerupTimers(float dt);
    // The nearby-enemy query every 0.25 s and the success animation's time.
    void UpdateNearbyEnemyState(float dt);
    // A kill notification: with no generic NPC left nearby, all are defeated.
    void NoteEnemyKilled();

    void DecrementPuckAmmo();
    void ForceRunSuccessAnim();
    void IncreaseBuffKillCounter();
    void UpdateMinibossVospenVortexFX(xVec3 dir);
    void StopMinibossVospenVortexFX();

    // --- Queries ----------------------------------------------------------------------
    bool IsGooFilledState() const;
    // Absorbing, a filled level or draining.
    bool IsInAnyGooState() const;
    bool IsOnSlipperySurface(float t) const;
    int GetPuckAmmo() const;
    float GetSpinCooldownTimerPercent() const;
    bool IsAiming() override;
    bool IsFluidSpray() override;
    bool IsInBungeeBall() const override;
    bool OnActiveTrampoline() const override { return activeTrampoline; }
    float LastTrampolineBounceY() const override { return lastTrampolineBounceY; }
    int PowerupState() const override { return powerupState; }
    int AttackID() const override { return attackID; }
    // A state outside the power-up states is ignored.
    void SetPowerup(int state) override;
    float GetWalkStartMag() const;
    float GetRunStartMag() const;
    // The hero's action of an id as its class; null when another class is filed there.
    template <class T>
    T* Action(uint32_t id) const
    {
        return dynamic_cast<T*>(actionManager.GetAction(id));
    }

    // Keeps the hero's maximum hit points across scenes (the player services'
    // hero save part writes and reads it).
    static float MAXplayerHP;

    // --- Fields -----------------------------------------------------------------------
    QXGooFilledState lastGooState = eGoo_NoGoo;
    bool returnToBuff = false;
    float buffInvincibilityTimer = 0.0f; // seconds
    xCounter* puckAmmoCounter = nullptr;
    bool spinEnabled = true, hammerEnabled = true, puckEnabled = true;
    QXHappinessState happinessState = eHappy_Normal;
    // Placed effect scripts (templates of pooled copies); null: never played.
    FX::zFXSpawn* acidSplashFXScript = nullptr;
    FX::zFXSpawn* bungeeBallBreakFreeFXScript = nullptr;
    FX::zFXSpawn* bungeeBallHitObjectFXScript = nullptr;
    FX::zFXSpawn* smokeTrailFXScript = nullptr;
    FX::zFXSpawn* losePowerupFXScript = nullptr;
    FX::zFXSpawn* nullAttackFXScript = nullptr;
    FX::zFXSpawn* breathFXScript = nullptr;
    // Running pooled copies; null when not running.
    FX::zFXSpawn* smokeTrailFXSpawnPt = nullptr;
    FX::zFXSpawn* minibossVospenVortexFXSpawnPt = nullptr;
    FX::zFXSpawn* breathFXSpawnPt = nullptr;
    xBase* nearDeathSound = nullptr; // the low-health loop
    // Music cues: the buffed form's and the power-ups'.
    xBase* scBuff = nullptr;
    xBase* scHammer = nullptr;
    xBase* scSpin = nullptr;
    xBase* scPuck = nullptr;
    xBase* scInvincible = nullptr;
    bool smokeTrailFXEnabled = false, breathFXEnabled = false;
    bool coldArea = false;
    float hitBlinkTimer = 0.0f; // seconds
    bool hitBlinkRed = false;
    xVec3 frozenGooVentMoveDir{};
    int32_t attackID = 0;
    xBase* prevTrampoline = nullptr;
    float lastTrampolineBounceY = 0.0f;
    bool activeTrampoline = false;
    zProjectile* bombLink = nullptr; // the mounted rolling bomb
    xVec3 bombRollOffset{};
    float bombMountTimer = 0.0f; // seconds
    bool floorSupportOnBothSides = false;
    int32_t npcsKilled = 0;
    float candyRunSpeed = 0.0f;
    zQXPlayerCharacterProxyCollisionListener* pCharacterProxyListener = nullptr; // holds a reference
    hkpAabbPhantom* floorSupportPhantom = nullptr;
    int32_t buffKillCounter = 0;

    // --- Actions, filed by id -----------------------------------------------------------
    zQXPlayerActions actions;

protected:
    bool ControlTakenOver(float dt) override;
    float RunSpeedLimit() override;
    float& LeanValue(uint32_t) override { return leanLerp; }
    zQXHeroProxyListener* ProxyListener() const override;
    bool FrictionInCheatMode() const override { return false; }

private:
    // The hard-coded bones the model lacks are reported once a model.
    void CheckNamedBones();
};

// Builds a hero (its memory from the player tag); null when memory is short.
zPlayer* zQXPlayerCreate();
// The hero of the scene's players; null when there is none.
zQXPlayer* zQXPlayerGet();
// The object as the hero; null for anything else.
zQXPlayer* zQXPlayerFrom(xBase* object);

// Makes the roster's hero kinds (0 and 3) create the hero and installs what
// combat asks of it; Remove undoes both.
void zQXPlayerInstall();
void zQXPlayerRemove();
