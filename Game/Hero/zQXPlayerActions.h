// The hero's 45 actions, filed by id in its creation order: its own actions
// where they are built, the common action of the same id or a disabled
// placeholder where they are not.
#pragma once

#include "Game/Hero/zPlayerIdleQX.h"
#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Hero/zQXPlayerAirActions.h"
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
    zPlayerFallToDeath fallToDeath;
    zPlayerLandQX land;
    zPlayerLandHighQX landHigh;
    zPlayerTriggered triggered;
    zPlayerLedge ledge;
    zPlayerHit hit;
    zPlayerHitLaunch hitLaunch;
    zPlayerDefeated defeated;
    zCommonPlayerDash dash;
    zPlayerWalkStart walkStart;
    zPlayerCustomAnim customAnim;
    zQXPlayerPlaceholder singleCustomAnim{QX_ACTION_SINGLE_CUSTOM_ANIM};
    zQXPlayerSpinAttack spinAttack;
    zQXPlayerHammerAttack hammerAttack;
    zQXPlayerPuckAttack puckAttack;
    zQXPlayerPlaceholder springboard{QX_ACTION_SPRINGBOARD};
    zQXPlayerPlaceholder fillWithGoo{QX_ACTION_FILL_WITH_GOO};
    zQXPlayerPlaceholder drainGoo{QX_ACTION_DRAIN_GOO};
    zQXPlayerPlaceholder gainPowerup{QX_ACTION_GAIN_POWERUP};
    zQXPlayerAttackPlaceholder spinPowerupAttack;
    zQXPlayerAttackPlaceholder hammerPowerupAttack;
    zQXPlayerPlaceholder puckPowerupAttack{QX_ACTION_PUCK_POWERUP_ATTACK};
    zQXPlayerPlaceholder losePowerup{QX_ACTION_LOSE_POWERUP};
    zQXPlayerAttackPlaceholder candy;
    zQXPlayerPlaceholder quicksandJump{QX_ACTION_QUICKSAND_JUMP};
    zQXPlayerPlaceholder quicksandStuck{QX_ACTION_QUICKSAND_STUCK};
    zQXPlayerAttackPlaceholder bungeeBall;
    zQXPlayerPlaceholder bombRoll{QX_ACTION_BOMB_ROLL};
    zQXPlayerPlaceholder kelpTrap{QX_ACTION_KELP_TRAP};
    zQXPlayerPlaceholder slamStart{QX_ACTION_SLAM_START};
    zQXPlayerPlaceholder slamFall{QX_ACTION_SLAM_FALL};
    zQXPlayerPlaceholder slamLand{QX_ACTION_SLAM_LAND};
    zQXPlayerPlaceholder fluidSpray{QX_ACTION_FLUID_SPRAY};
    zQXPlayerPlaceholder fluidBurst{QX_ACTION_FLUID_BURST};
    zQXPlayerPlaceholder celebration{QX_ACTION_CELEBRATION};
    zPlayerCheat cheat;
};
