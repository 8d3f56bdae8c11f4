// The hero's idle action: its states and their variant groups, the stance and
// extra-idle checks, the shuffle to the camera, the aging and its crumble, and
// the hand-overs to the other actions.
#include "Game/Hero/zPlayerIdleQX.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zViewport.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/UI/zAchievementsMgr.h"

#include <cfloat>
#include <initializer_list>
#include <numbers>

namespace {

constexpr uint32_t kIdleState = 0x2000000;  // every idle state: the framework's idle timer runs
constexpr float kAgingBlend = 0.6f;         // seconds
constexpr float kMoveStartBlend = 0.1f;     // seconds
constexpr float kSlipperyAirTime = 0.13f;  // the falling time below which a slippery floor counts
constexpr float kLowHealthStance = 1.0f;          // hit points
constexpr float kSwingLength = 0.55f;       // of a swing that crumbles the bones
constexpr int kYoungSwing = 5;              // samples: a swing younger than this crumbles them
// This is 15 degrees, about 0.262 radians. TurnToFaceCamCheck multiplies it by a draw from 0 to
// below 1, so the offset goes one way only.
constexpr float kShuffleSpread = 15.0f * std::numbers::pi_v<float> / 180.0f; // radians

// These names go into variant group 2, kFaceCams into 4, kBuffExtras into 3 and kBuffFaceCams into
// 5. The group number ties a state to its row in extraIdleTable, so a name moved between the
// arrays also changes which check admits it.
const char* const kExtras[] = {"IdleExtra01", "IdleExtra02", "IdleExtra03",
                               "IdleExtra04", "IdleExtra05", "IdleExtra06"};
const char* const kFaceCams[] = {"IdleExtraFaceCam01", "IdleExtraFaceCam02", "IdleExtraFaceCam03",
                                 "IdleExtraFaceCam04", "IdleExtraFaceCam05", "IdleExtraFaceCam07",
                                 "IdleExtraFaceCam08", "IdleExtraFaceCam09", "IdleExtraFaceCam10",
                                 "IdleExtraFaceCam11", "IdleExtraFaceCam12", "IdleExtraFaceCam13",
                                 "IdleExtraFaceCam14"};
const char* const kBuffExtras[] = {"IdleExtraBuff01", "IdleExtraBuff02"};
const char* const kBuffFaceCams[] = {"IdleExtraBuffFaceCam01", "IdleExtraBuffFaceCam02"};

// The idle action that made the transition's destination; null for another
// action's state. `enabled` also requires the action to be enabled.
zPlayerIdleQX* IdleOf(xAnimTransition* tran, bool enabled)
{
    // CallbackData is taken to point to a zPlayerAction, which the static_cast does not verify.
    // The dynamic_cast then sorts out the states that belong to other actions.
    auto* action = tran && tran->Dest ? static_cast<zPlayerAction*>(tran->Dest->CallbackData) : nullptr;
    auto* idle = dynamic_cast<zPlayerIdleQX*>(action);
    // The checks reach the hero through player without testing it again, so an idle without a
    // player has to be turned away here.
    if (!idle || !idle->player || (enabled && !idle->IsEnabled()))
        return nullptr;
    return idle;
}

// A conditional answering the idle's check `Check`.
template <bool (zPlayerIdleQX::*Check)(xAnimTransition*, xAnimSingle*), bool Enabled>
uint32_t IdleAnswer(xAnimTransition* tran, xAnimSingle* single)
{
    // The idle is found through the transition's destination, not its source. These conditionals
    // therefore work only on transitions that lead into an idle state; on others they answer 0.
    zPlayerIdleQX* idle = IdleOf(tran, Enabled);
    return idle && (idle->*Check)(tran, single) ? 1u : 0u;
}

// The seconds a state's animation lasts; 0 without one.
float IdleStateSeconds(const xAnimState* state)
{
    return state && state->Data ? state->Data->Duration : 0.0f;
}

} // namespace

// --- States and transitions -------------------------------------------------------------

void zPlayerIdleQX::AddStates(xAnimTable* table)
{
    // The rows are cleared first, so building the table again does not append to the variants of
    // an earlier build or keep pointers to its states.
    for (ExtraIdleTableEntry& group : extraIdleTable)
        group = ExtraIdleTableEntry{};
    // Makes one state and enters it in its variant group. The group number is passed along with
    // the state because ExtraIdleCB reads it back from UserData to find the row.
    const auto state = [&](const char* name, uint32_t flags, uint32_t userFlags, int group, StateCB beforeEnter) {
        xAnimState* made = NewState(table, name, flags, userFlags, 1.0f, nullptr, nullptr, 0.0f, nullptr, beforeEnter,
                                    nullptr, nullptr, nullptr, static_cast<uint32_t>(group));
        // Group 0 stands for no group here. A state that finds its row full is still created, but
        // it is not a variant, never gets kChosenNext, and so cannot pass ExtraIdleCheck.
        if (group > 0 && made && extraIdleTable[group].numVariants < ExtraIdleTableEntry::kMaxVariants)
            extraIdleTable[group].variants[extraIdleTable[group].numVariants++] = made;
        return made;
    };
    // Update counts extraIdleTimer down only in states with kWaitingStance. The low-health and
    // slippery stances go without it below, so the time to the next extra idle stands still while
    // they play.
    constexpr uint32_t waiting = kIdleState | kWaitingStance;
    // Move turns the hero only while a state with kShuffleTurn plays, so the turn starts and stops
    // with the shuffle animation.
    constexpr uint32_t shuffle = kIdleState | kShuffleTurn;
    xAnimState* idle = state("Idle01", AnimState_EndTranToSelf, waiting, 0, zQXAnimPackageBE);
    // Rows 0 and 1 both hold Idle01 as their only variant. If the state could not be made they
    // stay empty, and the loops over numVariants pass over them.
    for (int entry : {0, 1})
    {
        extraIdleTable[entry].variants[0] = idle;
        extraIdleTable[entry].numVariants = idle ? 1 : 0;
    }
    for (const char* name : kExtras)
        state(name, AnimState_EndTranToSelf, kIdleState, 2, nullptr);
    for (const char* name : kFaceCams)
        state(name, AnimState_EndTranToSelf, kIdleState, 4, nullptr);
    for (const char* name : kBuffExtras)
        state(name, AnimState_EndTranToSelf, kIdleState, 3, nullptr);
    for (const char* name : kBuffFaceCams)
        state(name, AnimState_EndTranToSelf, kIdleState, 5, nullptr);
    // With noRepeats set, ExtraIdleCB leaves the variant just entered out of the next draw. It is
    // set after the rows were cleared above, which would have wiped it.
    for (int entry = 2; entry < kGroups; ++entry)
        extraIdleTable[entry].noRepeats = true;

    state("IdleShuffleLeft01", AnimState_EndTransition, shuffle, 0, zQXAnimPackageBE);
    state("IdleShuffleRight01", AnimState_EndTransition, shuffle, 0, zQXAnimPackageBE);
    state("IdleAgingIn01", AnimState_EndTransition, kIdleState, 0, nullptr);
    state("IdleAgingPhase01", AnimState_EndLoop, kIdleState, 0, nullptr);
    state("IdleAgingPhase02", AnimState_EndLoop, kIdleState, 0, nullptr);
    state("IdleAgingPhase03Trans", AnimState_EndTransition, kIdleState, 0, nullptr);
    state("IdleAgingPhase03", AnimState_EndLoop, kIdleState, 0, nullptr);
    state("IdleAgingPhase04", AnimState_EndLoop, kIdleState, 0, nullptr);
    // This name and the next two begin with AgingIdle and not with Idle, so the Idle* and
    // IdleAging* rows do not cover them. From here the way on is the crumble, then the pop-out,
    // then Idle01.
    state("AgingIdlePhase05", AnimState_EndLoop, kIdleState, 0, zQXAgingIdleBE);
    state("AgingIdleCrumble01", AnimState_EndTransition, kIdleState, 0, zQXAnimPackageBE);
    state("AgingIdlePopOut01", AnimState_EndTransition, kIdleState, 0, zQXAgingIdlePopOutBE);
    state("IdleHappy01", AnimState_EndLoop, waiting, 0, nullptr);
    state("IdleHappier01", AnimState_EndLoop, waiting, 0, nullptr);
    state("IdleMoveStart01", AnimState_EndTransition, kIdleState, 0, zQXAnimPackageBE);
    state("IdleSlippery01", AnimState_EndLoop, kIdleState, 0, zQXAnimPackageBE);
    state("IdleSlipperyMoveStart01", AnimState_EndTransition, kIdleState, 0, zQXAnimPackageBE);
    state("IdleLowHealth01", AnimState_EndLoop, kIdleState, 0, nullptr);
    state("IdleCold01", AnimState_EndTranToSelf, waiting, 0, nullptr);
}

void zPlayerIdleQX::AddInternalTransitions(xAnimTable* table)
{
    const char* const plain = GetIdleString();
    const auto add = [&](const char* from, const char* to, Conditional check, Conditional callback, uint16_t priority,
                         float blend, uint32_t flags = 0) {
        AddInternal(table, from, to, check, callback, priority, blend, flags);
    };
    // Adds one transition per variant, all with the same check. ExtraIdleCheck lets through only
    // the one whose destination carries kChosenNext, and anExtraIdleCB then marks the variant for
    // the next time.
    const auto intoAll = [&](const char* from, const auto& names, Conditional check) {
        for (const char* to : names)
            add(from, to, check, anExtraIdleCB, kPriority, kBlend);
    };

    // The stances among themselves; rows 2 to 7 wait for a running blend.
    add("Idle#", "Idle01", anIdleNormalHappyCheck, nullptr, 999, kBlend, AnimTran_Default);
    add("Idle01", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);
    add("Idle01", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);
    add("IdleHappy01", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);
    add("IdleHappy01", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);
    add("IdleHappier01", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);
    add("IdleHappier01", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend, AnimTran_WaitForBlend);

    // Extra idles, plain and camera-facing, and back.
    intoAll(plain, kExtras, anExtraIdleDontFaceCamCheck);
    intoAll("Idle#", kBuffExtras, anExtraIdleDontFaceCamBuffCheck);
    intoAll(plain, kFaceCams, anExtraIdleFaceCamCheck);
    intoAll("Idle#", kBuffFaceCams, anExtraIdleFaceCamBuffCheck);
    // When an extra idle gives way, the hero's happiness picks the stance. The three checks
    // exclude one another, so no more than one of these rows can pass.
    add("IdleExtra*", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend, AnimTran_Default);
    add("IdleExtra*", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend, AnimTran_Default);
    add("IdleExtra*", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend, AnimTran_Default);
    // The way out when extra idles are switched off while one plays. Unlike the rows above, its
    // check does not ask for a fitting stance.
    add("IdleExtra*", "Idle01", anIdleExtraInterruptCheck, nullptr, kPriority, kBlend);

    // The shuffle to the camera.
    add(plain, "IdleShuffleLeft01", anTurnLeftCheck, nullptr, kPriority, kBlend);
    add(plain, "IdleShuffleRight01", anTurnRightCheck, nullptr, kPriority, kBlend);
    // Leaving the shuffle for a stance is what moves the cycle on: the callback sets facing to
    // eIdle_FacingCamera, without which no camera-facing extra idle can pass its check.
    add("IdleShuffle*", "Idle01", anIdleNormalHappyCheck, anTurnToFaceCameraCB, kPriority, kBlend, AnimTran_Default);
    add("IdleShuffle*", "IdleHappy01", anIdleHappyCheck, anTurnToFaceCameraCB, kPriority, kBlend, AnimTran_Default);
    add("IdleShuffle*", "IdleHappier01", anIdleHappierCheck, anTurnToFaceCameraCB, kPriority, kBlend,
        AnimTran_Default);
    add("IdleShuffle*", "IdleCold01", anIdleColdCheck, anTurnToFaceCameraCB, kPriority, kBlend, AnimTran_Default);

    // Aging into bones, the crumble and the way out.
    add(plain, "IdleAgingIn01", anIdleAgingStartCheck, nullptr, kPriority, kBlend);
    add("IdleAgingIn01", "IdleAgingPhase01", nullptr, nullptr, kPriority, kAgingBlend, AnimTran_Default);
    add("IdleAgingPhase01", "IdleAgingPhase02", anIdleAgingNextCheck, nullptr, kPriority, kAgingBlend);
    add("IdleAgingPhase02", "IdleAgingPhase03Trans", anIdleAgingNextCheck, nullptr, kPriority, kAgingBlend);
    add("IdleAgingPhase03Trans", "IdleAgingPhase03", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    add("IdleAgingPhase03", "IdleAgingPhase04", anIdleAgingNextCheck, nullptr, kPriority, kAgingBlend);
    // Entering the last phase gives the achievement. The blend time is 0, so the change into this
    // state is a cut, and the same holds for the pop-out below.
    add("IdleAgingPhase04", "AgingIdlePhase05", anIdleAgingNextCheck, anAgingIdleAchievementCB, kPriority, 0.0f);
    add("AgingIdlePhase05", "AgingIdleCrumble01", anIdleAgingCrumbleCheck, nullptr, kPriority, kBlend);
    add("AgingIdleCrumble01", "AgingIdlePopOut01", nullptr, nullptr, kPriority, 0.0f, AnimTran_Default);
    add("AgingIdlePopOut01", "Idle01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    add("IdleAging*", "Idle01", anIdleExtraInterruptCheck, nullptr, kPriority, kAgingBlend);
    add("IdleAging*", "Idle01", anIdleAgingOutCheck, nullptr, kPriority, kBlend);
    add("IdleAging*", "IdleCold01", anIdleAgingOutColdCheck, nullptr, kPriority, kBlend);

    // Starting to move.
    add("Idle*", "IdleMoveStart01", zQXPlayerAction::anQXMoveCheck, anResetExtraIdleVarsCB, kPriority, kBlend);
    add("IdleMoveStart01", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kMoveStartBlend);
    add("IdleMoveStart01", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kMoveStartBlend);
    add("IdleMoveStart01", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kMoveStartBlend);

    // Slippery floors.
    add(plain, "IdleSlippery01", anIdleSlipperyCheck, nullptr, kPriority, kBlend);
    add("IdleExtra*", "IdleSlippery01", anIdleSlipperyCheck, nullptr, kPriority, kBlend);
    add("IdleSlippery01", "IdleSlipperyMoveStart01", zCommonPlayerAction::anMoveCheck, nullptr, kPriority, kBlend);
    // The regular stances refuse a slippery floor, so these rows pass only once SlipperyFloor no
    // longer holds.
    add("IdleSlippery01", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend);
    add("IdleSlippery01", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend);
    add("IdleSlippery01", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend);

    // Low health.
    add(plain, "IdleLowHealth01", anIdleLowHealthCheck, nullptr, kPriority, kBlend);
    add("IdleExtra*", "IdleLowHealth01", anIdleLowHealthCheck, nullptr, kPriority, kBlend);
    add("IdleMoveStart01", "IdleLowHealth01", anIdleLowHealthCheck, nullptr, kPriority, kMoveStartBlend);
    add("IdleSlippery01", "IdleLowHealth01", anIdleLowHealthCheck, nullptr, kPriority, kBlend);
    add("IdleLowHealth01", "IdleMoveStart01", zQXPlayerAction::anQXMoveCheck, anResetExtraIdleVarsCB, kPriority,
        kBlend);
    add("IdleLowHealth01", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend);
    add("IdleLowHealth01", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend);
    add("IdleLowHealth01", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend);
    add("IdleLowHealth01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend);

    // The cold stance, which hands over to the extra idles itself.
    add("IdleCold01", "IdleCold01", anIdleColdCheck, nullptr, 999, kBlend, AnimTran_Default);
    add("IdleMoveStart01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kMoveStartBlend);
    add("IdleSlippery01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend);
    add("IdleCold01", "IdleMoveStart01", zQXPlayerAction::anQXMoveCheck, anResetExtraIdleVarsCB, kPriority, kBlend);
    add("IdleCold01", "IdleLowHealth01", anIdleLowHealthCheck, nullptr, kPriority, kBlend);
    intoAll("IdleCold#", kExtras, anExtraIdleDontFaceCamCheck);
    intoAll("IdleCold#", kFaceCams, anExtraIdleFaceCamCheck);
    add("IdleCold#", "IdleShuffleLeft01", anTurnLeftCheck, nullptr, kPriority, kBlend);
    add("IdleCold#", "IdleShuffleRight01", anTurnRightCheck, nullptr, kPriority, kBlend);
    add("IdleExtra*", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend, AnimTran_Default);
    add("IdleCold#", "IdleAgingIn01", anIdleAgingStartCheck, nullptr, kPriority, kBlend);
    add("IdleCold#", "Idle01", anIdleNormalHappyCheck, nullptr, kPriority, kBlend);
    add("IdleCold#", "IdleHappy01", anIdleHappyCheck, nullptr, kPriority, kBlend);
    add("IdleCold#", "IdleHappier01", anIdleHappierCheck, nullptr, kPriority, kBlend);
    add("Idle01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend);
    add("IdleHappy01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend);
    add("IdleHappier01", "IdleCold01", anIdleColdCheck, nullptr, kPriority, kBlend);
}

void zPlayerIdleQX::AddActionTransitions(xAnimTable* table)
{
    // The move-start states end into walking or running.
    for (uint32_t id : {QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "IdleMoveStart01 IdleSlipperyMoveStart01", nullptr, nullptr, kPriority,
                                  kBlend, AnimTran_Default, 0, DefaultAction);
    const char* const from = GetTransitionString();
    AddStandardInto(table, from, {QX_ACTION_TURN_180, QX_ACTION_JUMP, QX_ACTION_FALL});
    manager->AddTransitionsTo(QX_ACTION_SPRINGBOARD, table, from, nullptr, nullptr, kPriority, kBlend, 0, 0,
                              DefaultAction);
    AddStandardInto(table, from,
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP, QX_ACTION_CANDY,
                     QX_ACTION_QUICKSAND_STUCK, QX_ACTION_BUNGEE_BALL, QX_ACTION_BOMB_ROLL, QX_ACTION_KELP_TRAP,
                     QX_ACTION_FLUID_SPRAY, QX_ACTION_FLUID_BURST, QX_ACTION_CELEBRATION, QX_ACTION_CUSTOM_ANIM,
                     QX_ACTION_SINGLE_CUSTOM_ANIM});
}

// Lets other actions hand over to idling. One transition is added per stance, with the stance's
// own entry check next to the caller's check. Extra idles, the shuffle and the aging are not
// listed, so they are reached only from within the idle action.
void zPlayerIdleQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                       Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                       uint32_t userFlags, SpecialActions)
{
    // The entry checks are built to exclude one another: slippery comes first, then low health,
    // then cold, and the happiness stances take what is left. A new stance needs an entry here and
    // also a refusal in IdleRegularCheck, or two stances could pass together.
    const struct
    {
        const char* stance;
        Conditional entry;
    } stances[] = {
        {"Idle01", anIdleNormalHappyCheck},       {"IdleHappy01", anIdleHappyCheck},
        {"IdleHappier01", anIdleHappierCheck},    {"IdleSlippery01", anIdleSlipperyCheck},
        {"IdleLowHealth01", anIdleLowHealthCheck}, {"IdleCold01", anIdleColdCheck},
    };
    for (const auto& s : stances)
        AddActionTransition(table, fromName, s.stance, s.entry, check, callback, priority, blendTime, flags,
                            userFlags);
}

// --- Lifecycle --------------------------------------------------------------------------

float zPlayerIdleQX::ExtraIdleDelay()
{
    // Gives from 5 to just under 7 seconds; a draw of 0.5 gives 6.
    return 5.0f + 2.0f * xrand_GenRandFloatLessThanOne();
}

// Puts the cycle back to its start. It runs from eIdle_None through some plain extra idles to
// eIdle_TurnNextTime, then turning left or right, eIdle_FacingCamera, some camera-facing extra
// idles, and last eIdle_AgingIdle. The count until aging is not drawn here but in
// TurnToFaceCamCheck.
void zPlayerIdleQX::RestartCycle()
{
    facing = eIdle_None;
    extraIdleTimer = ExtraIdleDelay();
    numExtraIdlesUntilTurn = static_cast<int8_t>(xrand_RandomRange(1, 3));
}

// Marks one variant with kChosenNext and takes the mark from the others. It relies on numValid
// being the number of variants without kExcluded, so Reset must have brought both up to date.
void zPlayerIdleQX::ChooseAnyValid(ExtraIdleTableEntry& group)
{
    // Sixteen random bits are scaled to an index from 0 to numValid - 1. With 6 valid variants and
    // a draw of 40000, 240000 >> 16 gives 3, the fourth valid one.
    const uint32_t draw = xrand_GenRandInt32() & 0xFFFF;
    int n = static_cast<int>((static_cast<uint32_t>(group.numValid) * draw) >> 16);
    for (int i = 0; i < group.numVariants; ++i)
    {
        xAnimState* variant = group.variants[i];
        if (variant->UserData & kExcluded)
        {
            // An excluded variant loses an old mark and does not use up a step of n, because n
            // counts valid variants only.
            variant->UserData &= ~kChosenNext;
            continue;
        }
        if (n == 0)
            variant->UserData |= kChosenNext;
        else
            variant->UserData &= ~kChosenNext;
        // After the pick n turns negative, so the variants that follow fail the test for 0 and
        // have their mark cleared.
        --n;
    }
}

// Puts the hero into Idle01 from its first moment, makes idling the current action and works out
// which variants can play. It needs the states from AddStates, and has to run again when the
// loaded animations change, since the exclusions are decided only here.
void zPlayerIdleQX::Reset()
{
    if (xAnimSingle* layer = FirstLayer())
    {
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Idle01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    manager->SetCurrentAction(this);
    for (ExtraIdleTableEntry& group : extraIdleTable)
    {
        group.numValid = 0;
        for (int i = 0; i < group.numVariants; ++i)
        {
            xAnimState* variant = group.variants[i];
            // A variant whose animation the loaded set lacks is left out: the
            // set marks a state that only borrows the table's first file, and
            // a state without any file has nothing to play.
            const bool missing = (variant->UserFlags & kAnimMissing) || !variant->Data;
            // The first variant stays in even when its animation is missing, so a group with any
            // variants has numValid of at least 1 and something to choose. With six variants of
            // which the second and fifth are missing, numValid becomes 4.
            if (i > 0 && missing)
                variant->UserData |= kExcluded;
            else
            {
                variant->UserData &= ~kExcluded;
                ++group.numValid;
            }
        }
        // The draw has to follow the loop, as it uses the finished count and the exclusion marks.
        ChooseAnyValid(group);
    }
}

void zPlayerIdleQX::Begin()
{
    zQXPlayer* hero = Hero();
    // The jump abilities are set back only when the hero stands on a floor; an idle begun in the
    // air leaves them as they were.
    if (hero->IsFloorColliding())
    {
        hero->canDoubleJump = false;
        hero->canSpinGlide = true;
    }
    RestartCycle();
}

// The breath that the cold and slippery checks switch on is stopped here, so it does not carry on
// into the next action. The place in the cycle is left alone, since Begin resets it.
void zPlayerIdleQX::End()
{
    extraIdleTimer = ExtraIdleDelay();
    Hero()->StopBreathFX();
}

void zPlayerIdleQX::Update(float dt)
{
    zQXPlayer* hero = Hero();
    hero->DefaultUpdate(dt);
    // Outside a waiting stance, or with extra idles switched off, the timer keeps its value and is
    // not restarted. It may run below 0, which the checks read as due.
    if ((xEntGetAnimFlags(hero) & kWaitingStance) && globals.AllowIdleExtra)
        extraIdleTimer -= dt;
    if (facing == eIdle_FacingCamera)
    {
        const World::xOGModel* model = hero->Model();
        // A hero who faces a level camera looks against its direction, which gives -1. The limit
        // of -0.5 lets the two drift up to 60 degrees apart. A camera that looks steeply down has
        // a shorter ground part, so the limit is reached sooner.
        const xVec3 camForward = zViewportGetCamera(hero->viewportIndex).camGroup.mat.at;
        // The camera has swung away from the hero's front: plain extra idles again.
        if (model && camForward.dotXZ(model->Mat.at) >= -0.5f)
        {
            // The count until the turn was used up before the shuffle, so it is drawn anew. Left
            // at 0, the very next plain extra idle would ask for another turn.
            facing = eIdle_None;
            numExtraIdlesUntilTurn = static_cast<int8_t>(xrand_RandomRange(1, 3));
        }
    }
    // The phase timer runs only while the cycle stands at eIdle_AgingIdle. Setting facing to
    // anything else therefore also stops the aging.
    if (facing == eIdle_AgingIdle)
        agingIdleTimer -= dt;
}

void zPlayerIdleQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    // targetFacing and turnSpeed come from TurnToFaceCamCheck, which has to pass before a shuffle
    // state can be entered.
    if (xEntGetAnimFlags(hero) & kShuffleTurn)
        xEntTurnToFace(hero, &targetFacing, turnSpeed, dt);
    hero->HandleMovement(scene, dt, frame);
}

// --- Stance checks ----------------------------------------------------------------------

bool zPlayerIdleQX::StandingInput() const
{
    const zQXPlayer* hero = static_cast<const zQXPlayer*>(player);
    // While the plant trap lets go of the hero he counts as standing, whatever the stick does. The
    // link is tested first, so the world is asked only when there is one.
    if (hero->kelpTrapLink && g_heroWorld->PlantTrapReleasing(hero->kelpTrapLink))
        return true;
    // A stick exactly at the walk start magnitude already counts as moving.
    return StickMag() < hero->GetWalkStartMag();
}

bool zPlayerIdleQX::SlipperyFloor() const
{
    return static_cast<const zQXPlayer*>(player)->IsOnSlipperySurface(kSlipperyAirTime);
}

bool zPlayerIdleQX::IdleCheck(xAnimTransition*, xAnimSingle*)
{
    return StandingInput();
}

// Answers whether a stance may go on, which is false only when an extra idle is due: default
// state, timer run out and extra idles allowed. The stance checks then fail together and leave the
// way to the extra idles, the shuffle or the aging.
bool zPlayerIdleQX::DefaultIdleCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return !DefaultStateCheck(tran, single) || extraIdleTimer > 0.0f || !globals.AllowIdleExtra;
}

bool zPlayerIdleQX::IdleRegularCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // Each special stance is asked only while the ones before allowed the
    // regular stance (asking the cold one may switch the breath on).
    return IdleCheck(tran, single) && DefaultIdleCheck(tran, single) && !IdleSlipperyCheck(tran, single) &&
           !IdleLowHealthCheck(tran, single) && !IdleColdCheck(tran, single);
}

// Outside the default state this stance is taken whatever the happiness, because the happy and
// happier checks both demand the default state and would leave the hero without a stance.
bool zPlayerIdleQX::IdleNormalHappyCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return IdleRegularCheck(tran, single) &&
           (Hero()->happinessState == eHappy_Normal || !DefaultStateCheck(tran, single));
}

bool zPlayerIdleQX::IdleHappyCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return DefaultStateCheck(tran, single) && IdleRegularCheck(tran, single) && Hero()->happinessState == eHappy_Happy;
}

bool zPlayerIdleQX::IdleHappierCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return DefaultStateCheck(tran, single) && IdleRegularCheck(tran, single) &&
           Hero()->happinessState == eHappy_Happier;
}

// Passing changes the cycle: facing goes back to eIdle_None and a full delay starts. Both
// extra-idle counters keep their values. The same check ends the aging phases when extra idles are
// switched off.
bool zPlayerIdleQX::IdleExtraInterruptCheck(xAnimTransition*, xAnimSingle*)
{
    if (globals.AllowIdleExtra)
        return false;
    facing = eIdle_None;
    extraIdleTimer = ExtraIdleDelay();
    return true;
}

// The slippery stance is also open to the Tumbelbuff hero, unlike the low-health and cold ones.
// Asking has a side effect: in a cold area a positive answer switches the breath on, even when
// IdleRegularCheck asks only to rule this stance out.
bool zPlayerIdleQX::IdleSlipperyCheck(xAnimTransition* tran, xAnimSingle* single)
{
    zQXPlayer* hero = Hero();
    if (!(DefaultStateCheck(tran, single) || hero->powerupState == ePowerup_Tumbelbuff) || !StandingInput() ||
        !SlipperyFloor())
        return false;
    if (hero->coldArea)
        hero->breathFXEnabled = true;
    return true;
}

// A slippery floor goes before low health, so at 1 hit point on ice the hero takes the slippery
// stance.
bool zPlayerIdleQX::IdleLowHealthCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return DefaultStateCheck(tran, single) && StandingInput() && !SlipperyFloor() &&
           Hero()->GetCurrentHitPoints() <= kLowHealthStance;
}

// Cold gives way to a slippery floor and to low health. It also fails once extraIdleTimer has run
// out, so the stance stops renewing itself and an extra idle can take over. A positive answer
// switches the breath on.
bool zPlayerIdleQX::IdleColdCheck(xAnimTransition* tran, xAnimSingle* single)
{
    zQXPlayer* hero = Hero();
    if (!hero->coldArea || extraIdleTimer <= 0.0f || !DefaultStateCheck(tran, single) || !StandingInput() ||
        SlipperyFloor() || IdleLowHealthCheck(tran, single))
        return false;
    hero->breathFXEnabled = true;
    return true;
}

// --- Extra idles ------------------------------------------------------------------------

bool zPlayerIdleQX::ExtraIdleCheck(xAnimTransition* tran, xAnimSingle*)
{
    // Of the transitions into one group's states only the one into the chosen
    // variant passes.
    if (extraIdleTimer > 0.0f || !tran || !tran->Dest || !(tran->Dest->UserData & kChosenNext) ||
        !globals.AllowIdleExtra)
        return false;
    // Passing uses up the timer, so another extra idle asked straight afterwards is refused.
    // Callers must ask this check last, after their own conditions, or a refusal of theirs would
    // cost the hero a whole delay.
    extraIdleTimer = ExtraIdleDelay();
    return true;
}

bool zPlayerIdleQX::PlainExtraIdleCheck(xAnimTransition* tran, xAnimSingle* single)
{
    if (facing != eIdle_None || !ExtraIdleCheck(tran, single))
        return false;
    // With a count of 2 the first extra idle leaves 1 and the second leaves 0, which sets
    // eIdle_TurnNextTime. From then on plain extra idles are refused and the shuffle is next.
    if (--numExtraIdlesUntilTurn <= 0)
        facing = eIdle_TurnNextTime;
    return true;
}

bool zPlayerIdleQX::ExtraIdleDontFaceCamCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return DefaultStateCheck(tran, single) && PlainExtraIdleCheck(tran, single);
}

bool zPlayerIdleQX::ExtraIdleDontFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return Hero()->powerupState == ePowerup_Tumbelbuff && PlainExtraIdleCheck(tran, single);
}

bool zPlayerIdleQX::ExtraIdleFaceCamCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // facing is tested before ExtraIdleCheck, so the timer is not used up while the cycle stands
    // elsewhere.
    if (!DefaultStateCheck(tran, single) || facing != eIdle_FacingCamera || !ExtraIdleCheck(tran, single))
        return false;
    // With a count of 3 the third camera-facing extra idle moves the cycle to eIdle_AgingIdle. The
    // aging itself still waits for the timer that was just restarted.
    if (--numExtraIdlesUntilAging <= 0)
        facing = eIdle_AgingIdle;
    return true;
}

// The Tumbelbuff variants do not lower numExtraIdlesUntilAging, so they do not bring the aging
// nearer.
bool zPlayerIdleQX::ExtraIdleFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return Hero()->powerupState == ePowerup_Tumbelbuff && facing == eIdle_FacingCamera && ExtraIdleCheck(tran, single);
}

// Chooses the variant for the group's next turn. The state now in the layer is taken as the one
// just entered, so the callback has to run after the layer has changed its state.
void zPlayerIdleQX::ExtraIdleCB(xAnimTransition*, xAnimSingle* single)
{
    const xAnimState* entered = single ? single->State : nullptr;
    if (!entered)
        return;
    const uint32_t index = entered->UserData & kGroupMask;
    if (index >= static_cast<uint32_t>(kGroups))
        return;
    ExtraIdleTableEntry& group = extraIdleTable[index];
    // With a single valid variant there is no other to change to, so it is chosen again.
    if (!group.noRepeats || group.numValid <= 1)
    {
        ChooseAnyValid(group);
        return;
    }
    // Any valid variant but the one just entered.
    const uint32_t draw = xrand_GenRandInt32() & 0xFFFF;
    // The draw covers one variant fewer than are valid. With 6 valid and a draw of 40000, 200000
    // >> 16 gives 3; if the second variant was just entered, the remaining ones are 1, 3, 4, 5 and
    // 6, and the fifth is marked.
    int n = static_cast<int>((draw * static_cast<uint32_t>(group.numValid - 1)) >> 16);
    for (int i = 0; i < group.numVariants; ++i)
    {
        xAnimState* variant = group.variants[i];
        if (variant->UserData & kExcluded)
            continue;
        // The marked variant is the one just entered, as ExtraIdleCheck admits no other. It is
        // skipped without lowering n. A newly marked variant is not met again, because the loop
        // has already passed it.
        if (variant->UserData & kChosenNext)
        {
            variant->UserData &= ~kChosenNext;
            continue;
        }
        if (n == 0)
            variant->UserData |= kChosenNext;
        else
            variant->UserData &= ~kChosenNext;
        --n;
    }
}

void zPlayerIdleQX::ResetExtraIdleVarsCB(xAnimTransition*, xAnimSingle*)
{
    RestartCycle();
}

// --- The shuffle to the camera ----------------------------------------------------------

bool zPlayerIdleQX::TurnToFaceCamCheck(xAnimTransition* tran, xAnimSingle*)
{
    // Both direction checks come through here, and each call that gets past this test draws the
    // facing, the speed and the count until aging anew. The values in force are those of the last
    // call.
    if (facing != eIdle_TurnNextTime || extraIdleTimer > 0.0f)
        return false;
    zQXPlayer* hero = Hero();
    const World::xOGModel* model = hero->Model();
    const xVec3 position = model ? model->Mat.pos : xVec3{0.0f, 0.0f, 0.0f};
    xVec3 forward = model ? model->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
    forward.y = 0.0f;
    forward.safe_normalize({0.0f, 0.0f, 1.0f});
    // The hero turns about the vertical only, so the way to the camera is
    // taken in the ground plane: a camera above the hero would otherwise leave
    // a tilt that no turn about the vertical removes, and the turn would not end.
    xVec3 toCamera = zViewportGetCamera(hero->viewportIndex).camGroup.mat.pos - position;
    toCamera.y = 0.0f;
    // With the camera straight above or below, no direction is left in the ground plane, and the
    // hero's own forward is used instead.
    toCamera.safe_normalize(forward);
    const float spread = xrand_GenRandFloatLessThanOne() * kShuffleSpread;
    toCamera.rotateY(spread);
    targetFacing = toCamera;
    // Turns the cosine between the two directions into radians: 0 when they agree, half of pi at
    // 90 degrees and pi when they are opposite. Between these it follows the cosine and not the
    // angle. A full half turn over a 2 second animation gives about 1.57 radians a second.
    const float turn = (1.0f - targetFacing.dotXZ(forward)) * 0.5f * std::numbers::pi_v<float>;
    const float duration = IdleStateSeconds(tran ? tran->Dest : nullptr);
    // Without an animation the shuffle has no length: the turn is made at once.
    turnSpeed = duration > 0.0f ? turn / duration : FLT_MAX;
    numExtraIdlesUntilAging = static_cast<int8_t>(xrand_RandomRange(3, 5));
    return true;
}

bool zPlayerIdleQX::TurnLeftCheck(xAnimTransition* tran, xAnimSingle* single)
{
    if (!TurnToFaceCamCheck(tran, single))
        return false;
    const World::xOGModel* model = Hero()->Model();
    // A target dead ahead or dead behind gives 0 and counts as left; the right check takes only
    // values below 0. Without a model both refuse.
    if (!model || targetFacing.dotXZ(model->Mat.left) < 0.0f)
        return false;
    // Leaving eIdle_TurnNextTime keeps the other direction from passing as well. The new delay is
    // the wait before the first camera-facing extra idle.
    facing = eIdle_TurningLeft;
    extraIdleTimer = ExtraIdleDelay();
    return true;
}

bool zPlayerIdleQX::TurnRightCheck(xAnimTransition* tran, xAnimSingle* single)
{
    if (!TurnToFaceCamCheck(tran, single))
        return false;
    const World::xOGModel* model = Hero()->Model();
    if (!model || targetFacing.dotXZ(model->Mat.left) >= 0.0f)
        return false;
    facing = eIdle_TurningRight;
    extraIdleTimer = ExtraIdleDelay();
    return true;
}

// --- Aging ------------------------------------------------------------------------------

bool zPlayerIdleQX::IdleAgingStartCheck(xAnimTransition*, xAnimSingle*)
{
    if (facing != eIdle_AgingIdle || extraIdleTimer > 0.0f || !globals.AllowIdleExtra)
        return false;
    // Sets the length of the first phase. From here agingIdleTimer and not extraIdleTimer leads
    // from phase to phase.
    agingIdleTimer = kAgingPhaseTime;
    return true;
}

// One check serves the steps between the phases. Passing winds the timer up again, so a phase has
// to last kAgingPhaseTime before the next step can pass, and two steps cannot follow at once.
bool zPlayerIdleQX::IdleAgingNextCheck(xAnimTransition*, xAnimSingle*)
{
    if (agingIdleTimer > 0.0f)
        return false;
    agingIdleTimer = kAgingPhaseTime;
    return true;
}

bool zPlayerIdleQX::IdleAgingOutCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return (QXWalkCheck(tran, single) || QXRunCheck(tran, single)) && IdleRegularCheck(tran, single);
}

bool zPlayerIdleQX::IdleAgingOutColdCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return (QXWalkCheck(tran, single) || QXRunCheck(tran, single)) && IdleColdCheck(tran, single);
}

bool zPlayerIdleQX::IdleAgingCrumbleCheck(xAnimTransition* tran, xAnimSingle* single)
{
    zQXPlayer* hero = Hero();
    // Every source is asked, each in its turn, whatever the ones before said.
    bool crumble = hero->IsDead() || hero->currentHitType != eHitType_None;
    if (QXWalkCheck(tran, single) || QXRunCheck(tran, single))
        crumble = true;
    if (zPlayerInput* input = hero->playerInput)
    {
        // A press of any of these actions ends the bones, as do a hit, death and walking or
        // running.
        if (input->Pressed(zPlayerInputNS::MISCACTION_ALL, true, true))
            crumble = true;
        for (Sext::ePad pad : {Sext::ePad::ePad_Primary, Sext::ePad::ePad_Secondary})
        {
            int age = 0;
            const xVec2 swing = input->GetSwing2D(pad, age);
            // An age from 0 to 4 samples counts; a negative one is refused. Lengths are compared
            // squared, with a limit of 0.3025: a swing of (0.4, 0.4) gives 0.32 and passes, while
            // (0.3, 0.4) gives 0.25 and does not.
            if (age >= 0 && age < kYoungSwing && swing.x * swing.x + swing.y * swing.y >= kSwingLength * kSwingLength)
                crumble = true;
        }
    }
    // The cycle starts over before the crumble plays, so after the pop-out the hero is back at
    // plain extra idles with a full delay.
    if (crumble)
        RestartCycle();
    return crumble;
}

// --- Conditionals and callbacks ---------------------------------------------------------

uint32_t zPlayerIdleQX::anIdleNormalHappyCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The stance checks and the interrupt check pass true, so they answer 0 while the idle action
    // is disabled.
    return IdleAnswer<&zPlayerIdleQX::IdleNormalHappyCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleHappyCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleHappyCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleHappierCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleHappierCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleExtraInterruptCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleExtraInterruptCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleColdCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleColdCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleSlipperyCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleSlipperyCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleLowHealthCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleLowHealthCheck, true>(tran, single);
}

uint32_t zPlayerIdleQX::anExtraIdleDontFaceCamCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The extra idles, the shuffle and the aging pass false and so do not ask whether the action
    // is enabled. They still need an idle with a player.
    return IdleAnswer<&zPlayerIdleQX::ExtraIdleDontFaceCamCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anExtraIdleDontFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::ExtraIdleDontFaceCamBuffCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anExtraIdleFaceCamCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::ExtraIdleFaceCamCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anExtraIdleFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::ExtraIdleFaceCamBuffCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anTurnLeftCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::TurnLeftCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anTurnRightCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::TurnRightCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleAgingStartCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleAgingStartCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleAgingNextCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleAgingNextCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleAgingOutCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleAgingOutCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleAgingOutColdCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleAgingOutColdCheck, false>(tran, single);
}

uint32_t zPlayerIdleQX::anIdleAgingCrumbleCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return IdleAnswer<&zPlayerIdleQX::IdleAgingCrumbleCheck, false>(tran, single);
}

// Runs as the shuffle hands over to a stance and completes the turn in the cycle, from either
// turning state to eIdle_FacingCamera.
uint32_t zPlayerIdleQX::anTurnToFaceCameraCB(xAnimTransition* tran, xAnimSingle*, void*)
{
    if (zPlayerIdleQX* idle = IdleOf(tran, false))
        idle->facing = eIdle_FacingCamera;
    return 0;
}

uint32_t zPlayerIdleQX::anAgingIdleAchievementCB(xAnimTransition*, xAnimSingle*, void*)
{
    gAchievementsMgr._Award(kAgingAchievement, nullptr);
    return 1;
}

uint32_t zPlayerIdleQX::anExtraIdleCB(xAnimTransition* tran, xAnimSingle* single, void*)
{
    if (zPlayerIdleQX* idle = IdleOf(tran, false))
        idle->ExtraIdleCB(tran, single);
    return 0;
}

// Starting to move puts the cycle back to its start, so the hero has to wait out a full delay and
// the plain extra idles again after he stops.
uint32_t zPlayerIdleQX::anResetExtraIdleVarsCB(xAnimTransition* tran, xAnimSingle* single, void*)
{
    if (zPlayerIdleQX* idle = IdleOf(tran, false))
        idle->ResetExtraIdleVarsCB(tran, single);
    return 0;
}

// --- Before-enter callbacks of the aging ------------------------------------------------

void zQXAgingIdleBE(xAnimPlay* play, xAnimState* state, void* object)
{
    zQXPlayer* hero = zQXPlayerFrom(static_cast<xBase*>(object));
    if (!hero)
        return;
    // The aging can start from the cold stance, where the breath may be on, so it is stopped
    // before the state is passed on to zDefeatedDeathBonesBE.
    hero->StopBreathFX();
    zDefeatedDeathBonesBE(play, state, object);
}

void zQXAgingIdlePopOutBE(xAnimPlay*, xAnimState*, void* object)
{
    zQXPlayer* hero = zQXPlayerFrom(static_cast<xBase*>(object));
    if (!hero)
        return;
    // Only asks for the model without a powerup and raises the flag for the swap; the model is not
    // changed within this callback.
    hero->powerupModelState = ePowerup_None;
    hero->powerupPerformDeferredModelSwap = true;
}
