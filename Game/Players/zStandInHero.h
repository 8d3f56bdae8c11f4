// The stand-in for the hero on foot until the hero is built: a common player
// named as the hero that runs all eighteen common actions together (the one
// character in which the complete idle, walk, run, jump, fall, land, ledge and
// defeated actions play), enters them as a character would (walk start from
// idle; the jump, hits and custom sequences from the ground states; the fall
// to death and the ledge from the fall), reads the hero's movement tuning and
// answers the hero-only queries as a hero at rest (no goo, no power-up); it
// stands in the physics world as the hero's capsule proxy. The
// roster's first kind ("PLYS") creates it; the hero replaces the create
// function.
#pragma once

#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

// The transitions a character adds into the common actions.
class zStandInHeroEntries : public zCommonPlayerAction
{
public:
    static constexpr uint32_t kID = PLAYER_ACTION_COMMON_COUNT; // after the common actions

    uint32_t GetID() override { return kID; }
    void AddStates(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void AddActionTransitions(xAnimTable* table) override;
};

class zStandInHero : public zCommonPlayer
{
public:
    explicit zStandInHero(World::EntityHandleBase* handle);

    void InitActions() override;
    // The common player's, then the hero's tuning and its combat object.
    void Init(const Sext::xEntPlayerAsset* asset) override;
    float GetStartingHitPoints() override { return HP_START; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    // The template's capsule height (the hero's 1.65 without one).
    float GetCapsuleHeight() override;
    // The hero's body in the physics world: a capsule character proxy with its
    // feet at the model's position (the hero's own listener, floor-support
    // rays and contact duties come with the hero).
    void HavokSetup() override;
    // The common player's; the body goes where the reset placed the model,
    // at rest.
    void Reset() override;

    static constexpr float kCapsuleRadius = 0.32f; // the hero's, without goo
    static constexpr float kCapsuleHeight = 1.65f;
    static constexpr float kMaxSlope = 1.0471975f; // radians (60 degrees)

    zPlayerIdle idle;
    zPlayerSkidStop skidStop;
    zPlayerWalk walk;
    zPlayerRun run;
    zPlayerSlip slip;
    zPlayerJump jump;
    zPlayerFall fall;
    zPlayerLand land;
    zPlayerTriggered triggered;
    zPlayerLedge ledgeAction;
    zPlayerCustomAnim custom;
    zPlayerHit hit;
    zPlayerHitLaunch launch;
    zPlayerDefeated defeated;
    zPlayerFallToDeath fallToDeath;
    zCommonPlayerDash dash;
    zPlayerWalkStart walkStart;
    zPlayerCheat cheat;
    zStandInHeroEntries entries;
};

// The transitions a character adds into the common actions: walk start from
// idle; the jump, hits and custom sequences from the ground states; the fall
// to death and the ledge from the fall.
void zStandInHeroAddEntries(zPlayerActionManager* manager, xAnimTable* table);

// Creates the stand-in (its memory from the player tag); null when memory is short.
zPlayer* zStandInHeroCreate();
