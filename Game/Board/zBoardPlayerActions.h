// The board hero's 44 actions, filed by id: the common player's actions of
// the ids it shares with every common player (skid stop, slip, triggered,
// custom animation, fall to death, dash, walk start), and a reserved action
// for each id whose board action is not built yet.
#pragma once

#include "Game/Players/zPlayerAction.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

#include <cstdint>

// The board hero's action ids. They number the actions it shares with the
// hero on foot the same way up to 35.
enum BoardActionID : uint32_t
{
    BOARD_ACTION_IDLE = 0,
    BOARD_ACTION_SKID_STOP = 1,
    BOARD_ACTION_WALK = 2,
    BOARD_ACTION_RUN = 3,
    BOARD_ACTION_SLIP = 4,
    BOARD_ACTION_JUMP = 5,
    BOARD_ACTION_FALL = 6,
    BOARD_ACTION_LAND = 7,
    BOARD_ACTION_TRIGGERED = 8,
    BOARD_ACTION_LEDGE = 9,
    BOARD_ACTION_CUSTOM_ANIM = 10,
    BOARD_ACTION_HIT = 11,
    BOARD_ACTION_HIT_LAUNCH = 12,
    BOARD_ACTION_DEFEATED = 13,
    BOARD_ACTION_FALL_TO_DEATH = 14,
    BOARD_ACTION_DASH = 15,
    BOARD_ACTION_WALK_START = 16,
    BOARD_ACTION_CHEAT = 17,
    BOARD_ACTION_LAND_HIGH = 18,
    BOARD_ACTION_TURN_180 = 19,
    BOARD_ACTION_SPIN_ATTACK = 20,
    BOARD_ACTION_HAMMER_ATTACK = 21,
    BOARD_ACTION_PUCK_ATTACK = 22,
    BOARD_ACTION_DOUBLE_JUMP = 23,
    BOARD_ACTION_SPRINGBOARD = 24,
    BOARD_ACTION_FILL_WITH_GOO = 25,
    BOARD_ACTION_DRAIN_GOO = 26,
    BOARD_ACTION_GAIN_POWERUP = 27,
    BOARD_ACTION_SPIN_POWERUP_ATTACK = 28,
    BOARD_ACTION_HAMMER_POWERUP_ATTACK = 29,
    BOARD_ACTION_PUCK_POWERUP_ATTACK = 30,
    BOARD_ACTION_LOSE_POWERUP = 31,
    BOARD_ACTION_CANDY = 32,
    BOARD_ACTION_QUICKSAND_JUMP = 33,
    BOARD_ACTION_QUICKSAND_STUCK = 34,
    BOARD_ACTION_BUNGEE_BALL = 35,
    BOARD_ACTION_KELP_TRAP = 36,
    BOARD_ACTION_SLAM_START = 37,
    BOARD_ACTION_SLAM_FALL = 38,
    BOARD_ACTION_SLAM_LAND = 39,
    BOARD_ACTION_FLUID_SPRAY = 40,
    BOARD_ACTION_FLUID_BURST = 41,
    BOARD_ACTION_CELEBRATION = 42,
    BOARD_ACTION_SLIDE = 43,
    BOARD_ACTION_COUNT = 44,
};

// An id whose board action is not built yet: it is filed under its id, adds
// no state and answers no transition, so the action never runs.
class zBoardReservedAction : public zPlayerAction
{
public:
    explicit zBoardReservedAction(uint32_t id = 0) : id_(id) {}

    uint32_t GetID() override { return id_; }
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void AddStates(xAnimTable*) override {}
    void AddActionTransitions(xAnimTable*) override {}

private:
    uint32_t id_;
};

// The board hero's actions: the common ones and a reserved action for each
// other id (reserved[id]; the common ids' slots stay unfiled).
struct zBoardPlayerActions
{
    zPlayerSkidStop skidStop;
    zPlayerSlip slip;
    zPlayerTriggered triggered;
    zPlayerCustomAnim customAnim;
    zPlayerFallToDeath fallToDeath;
    zCommonPlayerDash dash;
    zPlayerWalkStart walkStart;
    zBoardReservedAction reserved[BOARD_ACTION_COUNT];

    // The action filed under `id` (the common one for the common ids).
    zPlayerAction* ForID(uint32_t id);
};
