// The hero's 45 actions, filed by id in its creation order: its own actions
// where they are built, the common action of the same id or a disabled
// placeholder where they are not.
#pragma once

#include "Game/Hero/zPlayerIdleQX.h"
#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Hero/zQXPlayerAirActions.h"
#include "Game/Hero/zQXPlayerGroundActions.h"
#include "Game/Hero/zQXPlayerGooActions.h"
#include "Game/Hero/zQXPlayerPowerupActions.h"
#include "Game/Hero/zQXPlayerPowerupAttacks.h"
#include "Game/Hero/zQXPlayerSlamActions.h"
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
    zQXPlayerAttackPlaceholder spinAttack;
    zQXPlayerAttackPlaceholder hammerAttack;
    zQXPlayerPlaceholder puckAttack{QX_ACTION_PUCK_ATTACK};
    zQXPlayerPlaceholder springboard{QX_ACTION_SPRINGBOARD};
    zQXPlayerFillWithGoo fillWithGoo;
    zQXPlayerDrainGoo drainGoo;
    zQXPlayerGainPowerup gainPowerup;
    zQXPlayerSpinPowerupAttack spinPowerupAttack;
    zQXPlayerHammerPowerupAttack hammerPowerupAttack;
    zQXPlayerPuckPowerupAttack puckPowerupAttack;
    zQXPlayerLosePowerup losePowerup;
    zQXPlayerAttackPlaceholder candy;
    zQXPlayerPlaceholder quicksandJump{QX_ACTION_QUICKSAND_JUMP};
    zQXPlayerPlaceholder quicksandStuck{QX_ACTION_QUICKSAND_STUCK};
    zQXPlayerAttackPlaceholder bungeeBall;
    zQXPlayerPlaceholder bombRoll{QX_ACTION_BOMB_ROLL};
    zQXPlayerPlaceholder kelpTrap{QX_ACTION_KELP_TRAP};
    zPlayerSlamStartQX slamStart;
    zPlayerSlamFallQX slamFall;
    zPlayerSlamLandQX slamLand;
    zPlayerFluidSprayQX fluidSpray;
    zPlayerFluidBurstQX fluidBurst;
    zQXPlayerPlaceholder celebration{QX_ACTION_CELEBRATION};
    zPlayerCheat cheat;
};
