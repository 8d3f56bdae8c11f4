// The player's action framework on a test player with two actions: the
// current action and its switches, the enable bits, ids out of range, the
// frame's phases with and without a current action, and transitions that
// switch the action when the animation player fires them.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"

namespace PlayerTests {
namespace {

using Log = std::vector<std::string>;

// Drives zPlayerActionManager through a test player whose two actions, idle with id 0 and walk
// with id 1, write each call they get into player->log. MakePlayer leaves idle current, so a test
// usually clears the log after it and then compares the whole list, which pins both the calls and
// their order. Two tests use a bare manager with a table of two instead. The animation tests fire
// transitions by hand and look at the state and the current action separately, because a
// transition's callback decides whether the action follows the state.
class zPlayerActionTest : public PlayerWorld
{
};

TEST_F(zPlayerActionTest, AManagerWithoutACurrentActionAnswersMinusOne)
{
    // Only Init has run here, with no Setup or Reset, so nothing could have become current;
    // 0xFFFFFFFF is -1 seen as an unsigned id.
    zPlayerActionManager manager;
    ASSERT_TRUE(manager.Init(2));
    EXPECT_EQ(manager.GetCurrentActionID(), 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetCurrentAction(), nullptr);
}

TEST_F(zPlayerActionTest, ResetEndsTheCurrentActionResetsEachAndEnablesThemAll)
{
    zTestPlayer* player = MakePlayer(0);
    zPlayerActionManager& manager = player->actionManager;
    manager.SetCurrentAction(&player->walk);
    // Every word of enable bits is cleared, so the enabled answers after Reset can only come from
    // Reset itself.
    for (uint32_t i = 0; i < manager.enableFlagsCount; ++i)
        manager.enableFlags[i] = 0;
    EXPECT_FALSE(player->walk.IsEnabled());
    player->log.clear();

    manager.Reset();
    // The old action ends before any action is reset. Idle begins inside its own reset, so Walk is
    // reset while Idle is already current. The "next 0" is the resting value of the id, not an
    // announcement of Idle.
    EXPECT_EQ(player->log, (Log{"Walk: end, next 0", "Idle: reset", "Idle: begin", "Walk: reset"}));
    EXPECT_EQ(manager.GetCurrentActionID(), 0u) << "the idle action made itself current";
    EXPECT_TRUE(player->idle.IsEnabled());
    EXPECT_TRUE(player->walk.IsEnabled());
}

TEST_F(zPlayerActionTest, IdsAtOrPastTheTableAreRefused)
{
    zPlayerActionManager manager;
    ASSERT_TRUE(manager.Init(2));
    Log log;
    // With a table of two the valid ids are 0 and 1. Id 2 is the first one past the end and 40
    // lies far past it; Add returns the id it stored, or -1 when it refuses.
    TestAction inside(1, "In", &log), outside(2, "Out", &log), far(40, "Far", &log);
    EXPECT_EQ(manager.Add(nullptr, &inside), 1);
    EXPECT_EQ(manager.Add(nullptr, &outside), -1);
    EXPECT_EQ(manager.Add(nullptr, &far), -1);
    EXPECT_EQ(manager.GetAction(1), &inside);
    EXPECT_EQ(manager.GetAction(2), nullptr);
    manager.Reset();
    EXPECT_TRUE(manager.IsEnabled(1));
    // Ids 31 and 32 sit on both sides of a 32-bit boundary, so a check that only kept the id
    // inside a word of bits would not pass for both the small and the large ids.
    for (uint32_t id : {2u, 31u, 32u, 1000u, 0xFFFFFFFFu})
        EXPECT_FALSE(manager.IsEnabled(id)) << id;
}

TEST_F(zPlayerActionTest, SwitchingToTheCurrentActionEndsAndBeginsItAgain)
{
    zTestPlayer* player = MakePlayer(0);
    zPlayerActionManager& manager = player->actionManager;
    ASSERT_EQ(manager.GetCurrentAction(), &player->idle);
    // No action has id 7, so the 0 expected below shows that the switch wrote the previous id even
    // though the action stayed the same.
    manager.prevActionID = 7;
    player->log.clear();

    manager.SetCurrentAction(&player->idle);
    EXPECT_EQ(player->log, (Log{"Idle: end, next 0", "Idle: begin"}));
    EXPECT_EQ(manager.prevActionID, 0u) << "its own id";
    EXPECT_EQ(manager.GetCurrentAction(), &player->idle);
}

TEST_F(zPlayerActionTest, TheNextIdIsSeenOnlyInsideTheOldActionsEnd)
{
    zTestPlayer* player = MakePlayer(0);
    zPlayerActionManager& manager = player->actionManager;
    player->log.clear();

    // The id of the coming action is 1 while Idle ends and back at 0 once the switch is done. As 0
    // is also Idle's id, the field means something only during that End.
    manager.SetCurrentAction(&player->walk);
    EXPECT_EQ(player->log, (Log{"Idle: end, next 1", "Walk: begin"}));
    EXPECT_EQ(manager.nextActionID, 0u);
    EXPECT_EQ(manager.prevActionID, 0u);
    EXPECT_EQ(manager.GetCurrentActionID(), 1u);
}

TEST_F(zPlayerActionTest, SetupAndExitLeaveNoCurrentAction)
{
    zTestPlayer* player = MakePlayer(0);
    zPlayerActionManager& manager = player->actionManager;
    player->log.clear();
    manager.Setup();
    EXPECT_EQ(manager.GetCurrentAction(), nullptr);
    EXPECT_EQ(player->log, (Log{"Idle: setup", "Walk: setup"}));
    // Reset makes Idle current again, so that Exit has an action to forget; otherwise the missing
    // End in the log would prove nothing.
    manager.Reset();
    player->log.clear();
    manager.Exit();
    EXPECT_EQ(manager.GetCurrentAction(), nullptr);
    EXPECT_EQ(player->log, (Log{"Idle: exit", "Walk: exit"})) << "no End: the exit only forgets the action";
}

TEST_F(zPlayerActionTest, TheFrameRunsEveryTimestepThenTheCurrentActionsBeginUpdate)
{
    zTestPlayer* player = MakePlayer(0);
    player->log.clear();
    // Both actions get their timestep, current or not, while the begin-update goes to the current
    // one alone.
    player->actionManager.BeginUpdate(player, 1.0f / 60);
    EXPECT_EQ(player->log, (Log{"Idle: timestep", "Walk: timestep", "Idle: begin update"}));
}

TEST_F(zPlayerActionTest, PhasesBeforeAnyCurrentActionRunThePlayersDefaults)
{
    zTestPlayer* player = MakePlayer(0);
    player->actionManager.Exit();
    ASSERT_EQ(player->actionManager.GetCurrentAction(), nullptr);
    // Without floor contact the default fall counts time: fallingTime goes from 0 to 0.25 in one
    // frame of 0.25, and controlOffTimer from 1 down to 0.75.
    player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    player->fallingTime = 0.0f;
    player->update_dt = 0.0f;
    player->controlOffTimer = 1.0f;

    zPlayerUpdate(player, &scene, 0.25f);
    EXPECT_FLOAT_EQ(player->update_dt, 0.25f) << "the default begin-update ran";
    EXPECT_FLOAT_EQ(player->fallingTime, 0.25f) << "the default update and fall ran";
    EXPECT_FLOAT_EQ(player->controlOffTimer, 0.75f);
}

TEST_F(zPlayerActionTest, TheUpdatesCallbackRunsAfterTheActionsUpdate)
{
    zTestPlayer* player = MakePlayer(0);
    // A static can be used in the lambda without a capture. It is cleared by a separate assignment
    // because its initializer runs only once.
    static zPlayerAction* s_calledWith = nullptr;
    s_calledWith = nullptr;
    player->idle.cbFunc = [](zPlayerAction* action) { s_calledWith = action; };
    player->actionManager.Update(player, 1.0f / 60);
    EXPECT_EQ(s_calledWith, &player->idle);
}

// A transition's own callback, which does not switch the action.
uint32_t OwnCallback(xAnimTransition*, xAnimSingle*, void*)
{
    return 0;
}

TEST_F(zPlayerActionTest, ATransitionWithoutACallbackSwitchesTheActionWhenItFires)
{
    zTestPlayer* player = MakePlayer(0);
    xAnimTable* table = player->playerAnimTable;
    ASSERT_NE(table, nullptr);
    // The transition is given no callback, so it gets ActionChange, which makes the destination's
    // action current; the second one keeps the callback passed in.
    xAnimTransition* switching =
        player->walk.AddActionTransition(table, "Idle", "Walk", nullptr, nullptr, nullptr, 10, 0.0f, 0, 0);
    xAnimTransition* own =
        player->idle.AddActionTransition(table, "Walk", "Idle", nullptr, nullptr, OwnCallback, 10, 0.0f, 0, 0);
    ASSERT_NE(switching, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(switching->Callback, &zPlayerAction::ActionChange);

    xAnimPlay* play = player->Model()->Anim;
    ASSERT_NE(play, nullptr);
    // Both transitions are started directly, without waiting for a condition, so the animation
    // must first stand in the source state, Idle.
    xAnimPlaySetState(&play->Single[0], xAnimTableGetState(table, "Idle"), 0.0f);
    xAnimPlayStartTransition(play, switching);
    EXPECT_EQ(play->Single[0].State->Name, std::string("Walk"));
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), 1u) << "the destination's action is current";

    // Now the animation is in Idle while Walk is still the current action: state and action part
    // when a callback does not switch.
    xAnimPlayStartTransition(play, own);
    EXPECT_EQ(play->Single[0].State->Name, std::string("Idle"));
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), 1u) << "its own callback switched nothing";
}

TEST_F(zPlayerActionTest, TheStatesAnActionMakesCarryIt)
{
    zTestPlayer* player = MakePlayer(0);
    for (TestAction* action : {&player->idle, &player->walk})
    {
        xAnimState* state = xAnimTableGetState(player->playerAnimTable, action->StateName());
        ASSERT_NE(state, nullptr) << action->StateName();
        EXPECT_EQ(state->CallbackData, action);
        EXPECT_EQ(state->UID, 0u);
    }
}

TEST_F(zPlayerActionTest, TransitionsAddedByIdGoToThatAction)
{
    zTestPlayer* player = MakePlayer(0);
    xAnimTable* table = player->playerAnimTable;
    zPlayerActionManager& manager = player->actionManager;
    // New transitions go to the head of the table's list, so a changed head shows that one was
    // added and an unchanged head that none was.
    const xAnimTransition* before = table->TransitionList;
    manager.AddStandardTransitionsTo(1, table, "Idle");
    const xAnimTransition* standard = table->TransitionList;
    ASSERT_NE(standard, before);
    EXPECT_EQ(standard->Dest, xAnimTableGetState(table, "Walk"));
    EXPECT_EQ(standard->Priority, 1000);
    // The blend time is kept as its reciprocal: 0.15 is stored as about 6.67.
    EXPECT_FLOAT_EQ(standard->BlendRecip, 1.0f / 0.15f);
    EXPECT_EQ(standard->Flags & AnimTran_Default, 0u);
    manager.AddDefaultTransitionsTo(0, table, "Walk");
    EXPECT_EQ(table->TransitionList->Dest, xAnimTableGetState(table, "Idle"));
    EXPECT_NE(table->TransitionList->Flags & AnimTran_Default, 0u);
    const xAnimTransition* last = table->TransitionList;
    manager.AddStandardTransitionsTo(5, table, "Idle");
    EXPECT_EQ(table->TransitionList, last) << "no action has id 5";
}

} // namespace
} // namespace PlayerTests
