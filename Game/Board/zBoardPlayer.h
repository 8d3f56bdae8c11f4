// The hero steered with the balance board (zBoardPlayer, character 6 like the
// hero on foot, created for the roster's "PLYB" kind with the animation set
// 0x2F): the heroes' shared state and movement (zQXHeroCommon) driven by the
// board's centre of balance as the game stick, with its own fixed tuning, its
// 44 actions, its per-frame upkeep, events, damage gate, goo and power-up
// state changes (zBoardPlayerUpdate.cpp), its capsule proxy, ground test and
// contact listener (zBoardPlayerPhysics.cpp) and its animation packages.
#pragma once

#include "Game/Board/zBoardPlayerActions.h"
#include "Game/Hero/zQXHeroCommon.h"
#include "Game/Hero/zQXProjectileManager.h"

#include <cstdint>

class xAnimState;
class zSlope;
class zBoardPlayerCharacterProxyCollisionListener;

// The power-up in force (powerupState) and the look shown (powerupModelState)
// of the board hero: the first twelve of the heroes' power-up states.
using BoardPowerupState = QXPowerupState;
inline constexpr BoardPowerupState eBoardPowerup_None = ePowerup_None;
inline constexpr BoardPowerupState eBoardPowerup_Tumbelbuff = ePowerup_Tumbelbuff;
inline constexpr BoardPowerupState eBoardPowerup_Spin = ePowerup_Spin;
inline constexpr BoardPowerupState eBoardPowerup_Hammer = ePowerup_Hammer;
inline constexpr BoardPowerupState eBoardPowerup_Puck = ePowerup_Puck;
inline constexpr BoardPowerupState eBoardPowerup_Invincibility = ePowerup_Invincibility;
inline constexpr BoardPowerupState eBoardPowerup_DefeatedIce = ePowerup_DefeatedIce;
inline constexpr BoardPowerupState eBoardPowerup_Gravestone = ePowerup_Gravestone;
inline constexpr BoardPowerupState eBoardPowerup_HitByHammer = ePowerup_HitByHammer;
inline constexpr BoardPowerupState eBoardPowerup_SpinIn = ePowerup_SpinIn;
inline constexpr BoardPowerupState eBoardPowerup_HammerIn = ePowerup_HammerIn;
inline constexpr BoardPowerupState eBoardPowerup_PuckIn = ePowerup_PuckIn;
inline constexpr int eBoardPowerup_Count = 12;

class zBoardPlayer : public zQXHeroCommon
{
public:
    static constexpr float kPowerupTime = 10.0f;      // seconds of a timed power-up
    static constexpr float kEnemyCheckPeriod = 0.25f; // seconds
    static constexpr float kEnemyCheckRadius = 10.0f;
    static constexpr float kSuccessAnimTime = 3.0f; // seconds
    static constexpr float kQuicksandSinkRate = 0.78f; // metres a second
    static constexpr float kQuicksandRiseRate = 2.0f;  // metres a second
    static constexpr float kQuicksandMaxSink = 0.5f;   // metres
    static constexpr uint32_t kAnimSetType = 0x2F;     // PLAYER_TYPE_BOARD_TUMBELZUNT
    static constexpr int kAnimPackages = 8;
    // The packages FixAllAnimPackageEffects fixes up, in its order.
    static const char* const kAnimPackageNames[kAnimPackages];

    explicit zBoardPlayer(World::EntityHandleBase* handle);
    ~zBoardPlayer() override;

    // The board hero of the scene's players: the first player named 6 (the
    // one hero look-up; it finds the hero on foot as well). Null when none.
    static zQXHeroCommon* GetInstance();

    // --- Of zPlayer and zCommonPlayer (zBoardPlayer.cpp) -----------------------
    void Init(const Sext::xEntPlayerAsset* asset) override;
    void InitActions() override;
    void ParseIni() override;
    void Reset() override;
    void Exit() override;
    bool IsGooFilled() override { return gooState == eGoo_FilledWithGoo; }
    bool IsUsingPhysicsDrive(zPlatform* floor) override;
    // Whether the hero rides the floor object by physics drive: platforms,
    // simple objects, tikis and inflatable platforms.
    static bool RidesByPhysicsDrive(const xBase* floor);
    bool CanJoinDrop() override;
    bool GetGoodPos(zCommonPlayer*, int) override;
    float GetCapsuleHeight() override;
    float GetCapsuleRadius() override;
    float GetStartingHitPoints() override { return HP_START; }

    // --- Update, events, damage, goo and power-ups (zBoardPlayerUpdate.cpp) ----
    void DefaultUpdate(float dt) override;
    void DefaultEndUpdate(float dt) override;
    void HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params) override;
    // The damage gate: surface hits pass; invincibility, the power-up change
    // and the hit reactions refuse; the rock-paper-scissors stance blocks by
    // attack kind and blow direction (with its knock-back); the buff absorbs
    // a hit and ends.
    bool ShouldDamage(const zCombatDamageInfo* info) override;
    void SetCurrentHitPoints(float hp) override;
    void SetMaximumHitPoints(float hp) override;
    void ResetHealth() override;
    void SetGooState(QXGooFilledState state) override;
    void SetPowerupState(BoardPowerupState state);
    void SetPowerupTimerToMax(BoardPowerupState state);
    // The character model (or extra model powerupModelState - 1) of player
    // slot 0's character asset, and the invincibility effects' wish.
    void SwapToCurrentPowerupModel();

    // --- Body (zBoardPlayerPhysics.cpp) -----------------------------------------
    void HavokSetup() override;
    bool CheckGroundSupport() override;
    bool SkipCharacterProxyHavokUpdate() override;

    // --- Queries ----------------------------------------------------------------
    // Absorbing, filled or draining (not the 75, 50 and 25 levels).
    bool IsInAnyGooState() const;
    bool IsOnSlipperySurface(float t) const;
    float GetWalkStartMag() const;
    float GetRunStartMag() const;
    // IsFloorColliding for const callers: ground contact and floor collision enabled.
    bool FloorColliding() const
    {
        return (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && (zPlayerFlags & PLAYER_FLAG_ENABLED);
    }
    // The package a state entered now takes: by the look, else by the goo.
    const char* AnimPackageName() const;
    // Fills each of the eight packages' missing effects and sounds from the
    // default states of the animation table.
    void FixAllAnimPackageEffects();
    template <class T>
    T* Action(uint32_t id) const
    {
        return dynamic_cast<T*>(actionManager.GetAction(id));
    }

    // --- Fields -----------------------------------------------------------------
    float attackStateTimer = 0.0f; // seconds; -1 when no attack state runs
    zEnt* aimer = nullptr;         // "TumbelZunt_Puck_Aimer_Ref"
    zQXProjectileManager projectileManager;
    zSlope* slideSurface = nullptr;
    float slideCooldown = 0.0f; // seconds
    bool boardSnowboardStyle = true;
    // The lean of the two lean axes the lean states play by (1: upright).
    float leanLerp[2] = {1.0f, 1.0f};
    zBoardPlayerCharacterProxyCollisionListener* pCharacterProxyListener = nullptr; // holds a reference
    // A look past the character's extra models was reported (once a player).
    bool reportedMissingLook = false;

    zBoardPlayerActions actions;

protected:
    float& LeanValue(uint32_t axis) override { return leanLerp[axis & 1]; }
    zQXHeroProxyListener* ProxyListener() const override;

private:
    // The listener off the proxy and released.
    void ReleasePhysics();
    // The goo fill of the fill events: turn target given or none.
    void FillWithGoo(const xVec3* turnTarget, bool turnAsked);
    void DamageFromSurface();
    void UpdateTimers(float dt);
    void UpdateNearbyEnemies(float dt);
    void UpdateAimer();
    void UpdateBalanceBoard();
};

// Builds a board hero (its memory from the player tag); null when memory is short.
zPlayer* zBoardPlayerCreate();
// The object as the board hero; null for anything else.
zBoardPlayer* zBoardPlayerFrom(xBase* object);
// The state's before-enter: its animation, effects and sounds from the
// package of the board hero's look (the player is the callback's object).
void zBoardAnimPackageBE(xAnimPlay* play, xAnimState* state, void* object);

// Makes the roster's balance-board kind (3, "PLYB") create the board hero,
// lets the slopes ask it for its slide, and adds its "board" object to the
// state dump's player entry; Remove undoes them.
void zBoardPlayerInstall();
void zBoardPlayerRemove();
