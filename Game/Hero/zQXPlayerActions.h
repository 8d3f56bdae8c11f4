// The 45 actions the hero files by id, in its creation order: its own
// actions, the common actions of the same id where the hero's are still to
// come, and disabled placeholders for the others.
#pragma once

#include "Game/Hero/zPlayerIdleQX.h"
#include "Game/Hero/zQXPlayerAction.h"

// The hero's 45 actions in its creation order.
struct zQXPlayerActions
{
    zQXPlayerActions();

    zPlayerIdleQX idle;
    zPlayerSkidStop skidStop;
    zPlayerWalk walk;
    zPlayerRun run;
    zQXPlayerPlaceholder turn180{QX_ACTION_TURN_180};
    zPlayerSlip slip;
    zPlayerJump jump;
    zQXPlayerPlaceholder doubleJump{QX_ACTION_DOUBLE_JUMP};
    zPlayerFall fall;
    zPlayerFallToDeath fallToDeath;
    zPlayerLand land;
    zQXPlayerPlaceholder landHigh{QX_ACTION_LAND_HIGH};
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
