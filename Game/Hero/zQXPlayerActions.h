// The hero's 45 actions, filed by id in its creation order: its own actions,
// and the common player's action of the same id where the hero has none.
#pragma once

#include "Game/Hero/zPlayerIdleQX.h"
#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Hero/zQXPlayerAirActions.h"
#include "Game/Hero/zQXPlayerDefeatActions.h"
#include "Game/Hero/zQXPlayerGroundActions.h"
#include "Game/Hero/zQXPlayerRideActions.h"
#include "Game/Hero/zQXPlayerSurfaceActions.h"
#include "Game/Hero/zQXPlayerHitActions.h"
#include "Game/Hero/zQXPlayerSceneActions.h"
#include "Game/Hero/zQXPlayerSpringboardActions.h"
#include "Game/Hero/zQXPlayerGooActions.h"
#include "Game/Hero/zQXPlayerPowerupActions.h"
#include "Game/Hero/zQXPlayerPowerupAttacks.h"
#include "Game/Hero/zQXPlayerSlamActions.h"
#include "Game/Hero/zQXPlayerAttackActions.h"
#include "Game/Hero/zQXPlayerGroundActions.h"
#include "Game/Hero/zQXPlayerHammerAttack.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

// The hero's 45 actions in its creation order.
struct zQXPlayerActions
{
    // The actions are held by value, so they are built from top to bottom, destroyed in reverse,
    // and live exactly as long as this struct. A position here is not an action's id: the jump has
    // id 5 but is the seventh member, and the fall has id 6 but is the ninth.
    zPlayerIdleQX idle;
    zPlayerSkidStop skidStop;
    zPlayerWalkQX walk;
    zPlayerRunQX run;
    zPlayerTurn180QX turn180;
    zPlayerSlip slip;
    zPlayerJumpQX jump;
    // Shares canDoubleJump with the jump before it: beginning a jump sets it outside the goo
    // states, and beginning this action clears it.
    zPlayerDoubleJumpQX doubleJump;
    zPlayerFallQX fall;
    zPlayerFallToDeathQX fallToDeath;
    zPlayerLandQX land;
    // Its class derives from that of land, but this is a separate object with its own copy of any
    // state the base keeps.
    zPlayerLandHighQX landHigh;
    zPlayerTriggered triggered;
    zPlayerLedgeQX ledge;
    zPlayerHitQX hit;
    zPlayerHitLaunchQX hitLaunch;
    zPlayerDefeatedQX defeated;
    zCommonPlayerDash dash;
    zPlayerWalkStart walkStart;
    zPlayerCustomAnim customAnim;
    zPlayerSingleCustomAnimQX singleCustomAnim;
    zQXPlayerSpinAttack spinAttack;
    zQXPlayerHammerAttack hammerAttack;
    zQXPlayerPuckAttack puckAttack;
    zPlayerSpringboardQX springboard;
    zQXPlayerFillWithGoo fillWithGoo;
    zQXPlayerDrainGoo drainGoo;
    zQXPlayerGainPowerup gainPowerup;
    zQXPlayerSpinPowerupAttack spinPowerupAttack;
    zQXPlayerHammerPowerupAttack hammerPowerupAttack;
    zQXPlayerPuckPowerupAttack puckPowerupAttack;
    zQXPlayerLosePowerup losePowerup;
    // The fall enters this one with a blend of its own, a thirtieth of a second, instead of the
    // shared one.
    zQXPlayerCandy candy;
    zQXPlayerQuicksandJump quicksandJump;
    zQXPlayerQuicksandStuck quicksandStuck;
    zQXPlayerBungeeBall bungeeBall;
    zQXPlayerBombRoll bombRoll;
    zQXPlayerKelpTrap kelpTrap;
    // The jump and the fall hand over to this directly. The double jump does not list it, so from
    // there the way leads through the fall.
    zPlayerSlamStartQX slamStart;
    zPlayerSlamFallQX slamFall;
    zPlayerSlamLandQX slamLand;
    zPlayerFluidSprayQX fluidSpray;
    zPlayerFluidBurstQX fluidBurst;
    zPlayerCelebrationQX celebration;
    zPlayerCheatQX cheat;
};
