// The hero's 45 actions, filed by id in its creation order: its own actions
// where they are built, the common action of the same id or a disabled
// placeholder where they are not.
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
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

// The hero's 45 actions in its creation order.
struct zQXPlayerActions
{
    zQXPlayerActions();

    zPlayerIdleQX idle;
    zPlayerSkidStop skidStop;
    zPlayerWalkQX walk;
    zPlayerRunQX run;
    zPlayerTurn180QX turn180;
    zPlayerSlip slip;
    zPlayerJumpQX jump;
    zPlayerDoubleJumpQX doubleJump;
    zPlayerFallQX fall;
    zPlayerFallToDeathQX fallToDeath;
    zPlayerLandQX land;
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
    zQXPlayerAttackPlaceholder spinAttack;
    zQXPlayerAttackPlaceholder hammerAttack;
    zQXPlayerPlaceholder puckAttack{QX_ACTION_PUCK_ATTACK};
    zPlayerSpringboardQX springboard;
    zQXPlayerPlaceholder fillWithGoo{QX_ACTION_FILL_WITH_GOO};
    zQXPlayerPlaceholder drainGoo{QX_ACTION_DRAIN_GOO};
    zQXPlayerPlaceholder gainPowerup{QX_ACTION_GAIN_POWERUP};
    zQXPlayerAttackPlaceholder spinPowerupAttack;
    zQXPlayerAttackPlaceholder hammerPowerupAttack;
    zQXPlayerPlaceholder puckPowerupAttack{QX_ACTION_PUCK_POWERUP_ATTACK};
    zQXPlayerPlaceholder losePowerup{QX_ACTION_LOSE_POWERUP};
    zQXPlayerCandy candy;
    zQXPlayerQuicksandJump quicksandJump;
    zQXPlayerQuicksandStuck quicksandStuck;
    zQXPlayerBungeeBall bungeeBall;
    zQXPlayerBombRoll bombRoll;
    zQXPlayerKelpTrap kelpTrap;
    zQXPlayerPlaceholder slamStart{QX_ACTION_SLAM_START};
    zQXPlayerPlaceholder slamFall{QX_ACTION_SLAM_FALL};
    zQXPlayerPlaceholder slamLand{QX_ACTION_SLAM_LAND};
    zQXPlayerPlaceholder fluidSpray{QX_ACTION_FLUID_SPRAY};
    zQXPlayerPlaceholder fluidBurst{QX_ACTION_FLUID_BURST};
    zPlayerCelebrationQX celebration;
    zPlayerCheatQX cheat;
};
