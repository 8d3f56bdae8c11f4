// The common actions run together on the hero's stand-in: the extra idles, the
// walk start and what follows it, the slip ahead of walking, the jump, the
// high fall and its landing, the fall to death, the double jump's physics,
// the triggered animation, the ledge climb's gravity, the cheat pose and the
// dash amount, the hit reactions and the defeat.
#include "Tests/Game/Players/CommonActionsFixture.h"

#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/StringHash.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zStandInHero.h"
#include "Game/Frame/zScene.h"

#include <cmath>
#include <tuple>
#include <set>

namespace PlayerTests {
namespace {

// One 60 Hz frame. The tests use it where a single evaluation of the transitions matters. Where a
// clip has to run out they pass longer steps chosen against the number given to Give, which counts
// tenths of a second: 10 is a 1.0 s clip, 3 a 0.3 s one.
constexpr float kStep = 1.0f / 60.0f;
constexpr uint32_t kTriggeredDoneEvent = 0x7543E2E6;
constexpr uint32_t kTriggeredRequestEvent = 0x6C062701;
constexpr uint32_t kLedgeGrabEvent = 0xCE238D9D;

class zCommonPlayerActionsTest : public CommonActionsWorld
{
protected:
    // Runs after each test of this fixture, so the framework's removal has to tolerate both a test
    // that never installed it and one that already removed it at its end. It comes before the base
    // teardown, which destroys the players.
    void TearDown() override
    {
        zPlayerFrameworkRemove(); // after a test that installed it, whatever failed
        CommonActionsWorld::TearDown();
    }
};

TEST_F(zCommonPlayerActionsTest, AHealthyIdlePlayerPlaysExtraIdlesNeverTheSameTwiceRunning)
{
    // A fixed seed makes the choice of extra idles repeat from run to run, so the check for more
    // than two different ones over 24 rounds cannot fail by chance.
    init_genrand(1234);
    zActionTestPlayer* player = MakeActor();
    ASSERT_EQ(StateName(player), "Idle01");
    ASSERT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_IDLE);
    // Lengths fit the steps below: the basic idle lasts 1.0 s and is passed by a step of 1.05 s,
    // the extra ones last 0.5 s and are passed by a step of 0.5 s. Changing one side without the
    // other leaves the loop in the wrong state.
    Give(player, "Idle01", 10);
    for (const char* extra : {"Idle02", "Idle03", "Idle04", "Idle05"})
        Give(player, extra, 5);

    std::vector<int> played;
    for (int round = 0; round < 24; ++round)
    {
        player->extraIdleTimer = 1.5f; // past the scene's ExtraIdleDelay of 1 s
        Step(player, 1.05f);           // Idle01 ends
        const std::string name = StateName(player);
        ASSERT_EQ(name.substr(0, 5), "Idle0");
        // The state name's last digit identifies the extra idle, so "Idle03" is recorded as 3.
        // This holds only while the names keep a single digit at index 5.
        const int extra = name[5] - '0';
        ASSERT_GE(extra, 2);
        ASSERT_LE(extra, 5);
        EXPECT_EQ(player->extraIdleTimer, 0.0f) << "the idle time starts again";
        played.push_back(extra);
        Step(player, 0.5f); // the extra idle ends
        ASSERT_EQ(StateName(player), "Idle01");
    }
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_NE(played[i], played[i - 1]) << "round " << i;
    EXPECT_GT(std::set<int>(played.begin(), played.end()).size(), 2u);

    // Too little time, or a quarter of the health or less: the basic idle loops.
    for (const auto& [timer, hitPoints] : {std::pair{0.5f, 4.0f}, std::pair{1.5f, 1.0f}})
    {
        // Each pair breaks just one condition. With 4 hit points the 0.5 s timer is short of the 1
        // s delay; with 1.5 s the delay is met but a single hit point is too few.
        player->combatRecord.currentHitPoints = hitPoints;
        player->extraIdleTimer = timer;
        Step(player, 1.05f);
        EXPECT_EQ(StateName(player), "Idle01") << timer << " s, " << hitPoints << " hit points";
    }
}

TEST_F(zCommonPlayerActionsTest, PushingTheStickEntersWalkStartWithAShortBlendThenTheSpeedsAction)
{
    const struct
    {
        int8_t speed;
        const char* state;
        uint32_t action;
    } cases[] = {
        {0, "Idle01", PLAYER_ACTION_IDLE},
        {1, "Walk01", PLAYER_ACTION_WALK},
        {2, "Run01", PLAYER_ACTION_RUN},
    };
    zActionTestPlayer* player = MakeActor();
    Give(player, "StartWalk01", 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        Restart(player);
        // The walk start is entered on the change from standing to moving, so the previous speed
        // has to be 0 while the new one is 1. With both at 1 the player would be walking already.
        player->lastSpeed = 0;
        player->speed = 1;
        Step(player, kStep);
        ASSERT_EQ(StateName(player), "StartWalk01");
        EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_WALK_START);
        ASSERT_NE(Layer(player).Tran, nullptr);
        // BlendRecip is one over the blend time: 1 / 0.05 s = 20.
        EXPECT_FLOAT_EQ(Layer(player).Tran->BlendRecip, 20.0f) << "0.05 s whatever the caller asked";

        // From here the speed no longer counts as just pushed, so the step after the start
        // animation is chosen by the speed alone. The first 0.2 s leaves the 0.3 s clip
        // unfinished; the second carries it past its end, where speed 0, 1 or 2 gives idle, walk
        // or run.
        player->lastSpeed = 1;
        player->speed = c.speed;
        Step(player, 0.2f);
        EXPECT_EQ(StateName(player), "StartWalk01") << "the start animation still plays";
        Step(player, 0.2f);
        EXPECT_EQ(StateName(player), c.state);
        EXPECT_EQ(player->actionManager.GetCurrentActionID(), c.action);
    }
}

TEST_F(zCommonPlayerActionsTest, ASlippingPlayerSlipsAheadOfWalkingAndRunning)
{
    zActionTestPlayer* player = MakeActor();
    for (const char* from : {"Idle01", "Walk01", "Run01"})
    {
        SCOPED_TRACE(from);
        Restart(player);
        // Puts the layer straight into the starting state with no blend, so the next step tests
        // the slip transition out of that state alone.
        xAnimPlaySetState(&Layer(player), xAnimTableGetState(player->playerAnimTable, from), 0.0f);
        player->speed = 1;
        // With the previous speed also 1 the walk start is not due, while ordinary walking is. The
        // slip therefore has to win against a real rival rather than be the only choice.
        player->lastSpeed = 1;
        player->slip.slipping = 1;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), "Slip01");
        EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_SLIP);
    }
    Restart(player);
    player->slip.slipping = 1;
    player->speed = 0;
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01") << "standing still does not slip";
}

// An input whose context button reads as pressed while `held`.
class JumpButton : public zPlayerInput
{
public:
    // Answers for the context action alone and ignores the two flags, so a held button cannot set
    // off an action that listens to another input.
    bool Pressed(uint32_t action, bool, bool) override
    {
        return held && action == zPlayerInputNS::GAMEACTION_CONTEXT;
    }
    bool held = false;
};

TEST_F(zCommonPlayerActionsTest, AJumpNeedsTheFloorAtThePressAndHoldingDoesNotJumpAgainUntilItEnds)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "JumpStart01", 5);
    JumpButton button;
    // The player's own input is kept and given back at the end, because the button lives on this
    // test's stack and the player is destroyed only in teardown.
    zPlayerInput* own = player->playerInput;
    player->playerInput = &button;

    button.held = true;
    // The button is already held when the floor is missing. The same held button then starts the
    // jump once the floor flag is set, which shows that floor contact was the one condition
    // lacking.
    player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01") << "no floor under the press";

    player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "JumpStart01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_JUMP);
    EXPECT_TRUE(player->jump.jumped);
    EXPECT_FALSE(player->jump.JumpCheck()) << "held: no second jump before End";
    // Changing the current action runs the jump's End, which clears the mark. The button is still
    // held and the floor flag still set, so JumpCheck allows a new jump again.
    player->actionManager.SetCurrentAction(&player->idle);
    EXPECT_FALSE(player->jump.jumped) << "End clears the mark";
    EXPECT_TRUE(player->jump.JumpCheck());
    player->ignoreInputThisFrame = 1;
    // The mark is cleared by hand so that the ignored-input flag is the only thing left that can
    // refuse the jump.
    player->jump.jumped = false;
    EXPECT_FALSE(player->jump.JumpCheck()) << "input ignored this frame";
    player->playerInput = own;
}

TEST_F(zCommonPlayerActionsTest, ADropOfMoreThanTwelveSwitchesToTheHighFallAndLandsHigh)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "LandIdle01", 5);
    Give(player, "LandHighIdle01", 5);
    for (const auto& [drop, fallState, landState] :
         {std::tuple{11.5f, "FallIdle01", "LandIdle01"}, std::tuple{12.5f, "FallHighIdle01", "LandHighIdle01"}})
    {
        SCOPED_TRACE(drop);
        Restart(player);
        // The drop is measured from the height at which the fall began, which the first step
        // stores in fallYPos. Starting at 20, a drop of 11.5 puts the model at 8.5 and keeps the
        // ordinary fall, while 12.5 puts it at 7.5 and passes the limit of twelve.
        player->Model()->Mat.pos = {0.0f, 20.0f, 0.0f};
        player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
        player->fallingTime = 0.2f;
        Step(player, kStep);
        ASSERT_EQ(StateName(player), "FallIdle01");
        EXPECT_FLOAT_EQ(player->fall.fallYPos, 20.0f);
        player->Model()->Mat.pos.y = 20.0f - drop;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), fallState);
        EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_FALL);

        // Touching the floor with no vertical speed ends the fall. The landing depends on which
        // fall state the player was in, so the high landing appears only after the high fall.
        player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
        player->frame->vel.y = 0.0f;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), landState);
        EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_LAND);
    }
}

TEST_F(zCommonPlayerActionsTest, FarBelowTheFloorTheFallToDeathKillsEveryPlayerAndRestartsTheSceneAfterTwoSeconds)
{
    zActionTestPlayer* other = MakeActor(1);
    zActionTestPlayer* player = MakeActor(0);
    player->floor_pos = {0.0f, 0.0f, 0.0f};
    player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    player->fallingTime = 0.2f;
    // The depth is counted from floor_pos, here at height 0. At -199.5 the player is half a unit
    // short of the limit of 200, and at -200.5 half a unit past it.
    player->Model()->Mat.pos = {0.0f, -199.5f, 0.0f};
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "FallIdle01");
    // The first step only enters the fall. This second one gives the fall its own chance to turn
    // into the fall to death, so the check on 199.5 means something.
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "FallIdle01") << "199.5 below: still falling";

    player->Model()->Mat.pos.y = -200.5f;
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "DeathFallFalling01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_FALL_TO_DEATH);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 0.0f);
    EXPECT_FLOAT_EQ(other->GetCurrentHitPoints(), 0.0f) << "every player is killed";

    // Resets are compared with the count taken here. Update is called directly with chosen times:
    // 1.9 s stays below the two seconds, and the further 0.2 s makes 2.1 s and asks for the
    // restart. The action does not remember having asked, so a further update asks again.
    const int resets = numResets;
    player->fallToDeath.Update(1.9f);
    EXPECT_EQ(numResets, resets) << "not before 2 s";
    player->fallToDeath.Update(0.2f);
    EXPECT_EQ(numResets, resets + 1);
    player->fallToDeath.Update(kStep);
    EXPECT_EQ(numResets, resets + 2) << "every frame from then on";
}

TEST_F(zCommonPlayerActionsTest, TheDoubleJumpTakesOffAtItsSpeedAndFallsHarderTheFasterItMoves)
{
    zActionTestPlayer* player = MakeActor();
    // This action is not added to the player's action manager, so its two back pointers are filled
    // in by hand and Begin, Move and End are called directly in the order the manager would use.
    zPlayerDoubleJump doubleJump;
    doubleJump.manager = &player->actionManager;
    doubleJump.player = player;
    // Set beforehand so that Begin's clearing of it can be seen.
    player->fall.beginFall = 1;
    doubleJump.Begin();
    EXPECT_NEAR(player->frame->vel.y, 15.126f, 0.001f);
    EXPECT_TRUE(doubleJump.doubleJumped);
    EXPECT_EQ(player->fall.beginFall, 0);

    // a = min(-|130 vy / sqrt(228.8)|, -25): the speed's share above 25.
    const struct
    {
        // Worked from the formula: sqrt(228.8) is about 15.126, so the take-off speed gives -130.
        // A speed of 1 gives only -8.6, which the limit turns into -25. A speed of -6 gives
        // -51.566, so moving down counts as much as moving up.
        float vy, acceleration;
    } cases[] = {{15.126f, -130.0f}, {1.0f, -25.0f}, {-6.0f, -51.566f}};
    for (const auto& c : cases)
    {
        player->frame->vel.y = c.vy;
        // A short time step keeps the change in speed close to acceleration times time. The
        // smallest expected change is 0.025, fifty times the tolerance below, so a wrong
        // acceleration still shows.
        const float dt = 0.001f;
        player->frame->dpos = 0.0f;
        doubleJump.Move(&scene, dt, player->frame);
        EXPECT_NEAR(player->frame->vel.y, c.vy + dt * c.acceleration, 0.0005f) << c.vy;
        EXPECT_TRUE(player->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) << "no scene gravity on top";
    }
    doubleJump.End();
    EXPECT_FALSE(player->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
}

TEST_F(zCommonPlayerActionsTest, ATriggeredAnimationPlaysTheRequestedStateAndAnswersTheRequester)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "Triggered03", 5);
    xBase* requester = Object(0x30, 0x9001);
    Sext::EventActionOneUnsignedInt request{};
    request.param0 = 4;
    SendRecord(requester, player, kTriggeredRequestEvent, request);
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01") << "index 4 enters nothing";

    // Indices count from 0 and state names from 01, so index 2 asks for "Triggered03".
    request.param0 = 2;
    SendRecord(requester, player, kTriggeredRequestEvent, request);
    EXPECT_EQ(player->triggered.triggeredAnimSender, requester);
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "Triggered03");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_TRIGGERED);
    // Drops what was heard up to here, the requests among it, so the loop below sees only what the
    // end of the 0.5 s clip brings.
    HeardEvents().clear();
    Step(player, 0.6f);
    EXPECT_EQ(StateName(player), "Idle01");
    // The done event is recorded with the requester as its sender and the player as its receiver,
    // so it has to be looked for among the events sent to the player.
    bool answered = false;
    for (const Heard& h : HeardEvents())
        answered |= h.event == kTriggeredDoneEvent && h.from == requester && h.to == player;
    EXPECT_TRUE(answered) << "TriggeredAnimDone from the requester";
    EXPECT_EQ(player->triggered.triggeredAnimIndex, zPlayerTriggered::kNone);
}

TEST_F(zCommonPlayerActionsTest, TheTriggeredAnimDoneCarriesTheIndex)
{
    zActionTestPlayer* player = MakeActor();
    // Static because the lambda below must have no captures to become a plain function pointer.
    // The start value differs from the requested index, so an event that never came cannot pass
    // for a 2.
    static uint32_t index = 0xFFFFFFFF;
    // Takes the place of the recording handler Bind installed. It copies the index out of the
    // event's parameters and then still passes the event on, so the player reacts as usual.
    player->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
        if (event == kTriggeredDoneEvent)
            zEntEventParam(params, offsetof(Sext::EventNotifyTriggeredAnimDone, param0), index);
        return zPlayerEventCB(from, to, event, params);
    };
    player->triggered.Request(2, nullptr);
    player->actionManager.SetCurrentAction(&player->triggered);
    // Leaving the triggered action is what sends the done event; no animation has to play for it.
    player->actionManager.SetCurrentAction(&player->idle);
    EXPECT_EQ(index, 2u);
}

TEST_F(zCommonPlayerActionsTest, TheLedgeClimbHasNoGravityBeforeEightyFivePercentAndAnnouncesTheFirstGrabOnce)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "LedgeGrab01", 5);
    Give(player, "LedgeUp01", 10);
    // Falling when the ledge move reaches the grab.
    xAnimPlaySetState(&Layer(player), xAnimTableGetState(player->playerAnimTable, "FallIdle01"), 0.0f);
    // The layer's state and the manager's current action are set separately, so both are put to
    // falling here. Otherwise the grab would leave one action while the animation leaves another.
    player->actionManager.SetCurrentAction(&player->fall);
    player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    // Set on purpose so that the climb's clearing of the flag, and its return after 85 percent,
    // can both be seen.
    player->zPlayerFlags |= PLAYER_FLAG_ENABLED;
    player->ledge.state = LedgeState_Grab;
    HeardEvents().clear();
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "LedgeGrab01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_LEDGE);
    EXPECT_EQ(EventsTo(player), std::vector<uint32_t>{kLedgeGrabEvent});
    EXPECT_TRUE(player->ledge.flags & 0x80);

    Step(player, 0.55f); // the grab ends: the climb
    ASSERT_EQ(StateName(player), "LedgeUp01");
    EXPECT_EQ(player->ledge.state, LedgeState_None);
    // LedgeUp01 is 1.0 s long, so its time equals the played share: 0.84 is 84 percent and still
    // without gravity, 0.86 is past the mark. Update gets 0 seconds and judges only the time
    // written into the layer.
    for (const auto& [time, gravity] : {std::pair{0.5f, false}, std::pair{0.84f, false}, std::pair{0.86f, true}})
    {
        Layer(player).Time = time;
        player->ledgeAction.Update(0.0f);
        EXPECT_EQ((player->zPlayerFlags & PLAYER_FLAG_ENABLED) != 0, gravity) << time;
        EXPECT_EQ((player->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) == 0, gravity) << time;
    }

    // A second grab before a reset is not announced; after one it is.
    HeardEvents().clear();
    // Leaving for idle and coming back begins the ledge action anew without a reset in between,
    // which separates "once per reset" from "once per grab".
    player->actionManager.SetCurrentAction(&player->idle);
    player->actionManager.SetCurrentAction(&player->ledgeAction);
    EXPECT_TRUE(EventsTo(player).empty());
    player->Reset();
    player->actionManager.SetCurrentAction(&player->ledgeAction);
    EXPECT_EQ(EventsTo(player), std::vector<uint32_t>{kLedgeGrabEvent});
}

TEST_F(zCommonPlayerActionsTest, TheFlyCheatEntersItsPoseAtOnceAndLeavesByTheStick)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "Walk01", 10);
    xAnimPlaySetState(&Layer(player), xAnimTableGetState(player->playerAnimTable, "Walk01"), 0.0f);
    player->speed = 1;
    player->lastSpeed = 1;
    player->cheatMode = true;
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "Cheat01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_CHEAT);
    EXPECT_EQ(Layer(player).Tran, nullptr) << "a cut, no blend";
    // Walking is still due at speed 1, so this second step shows that the pose holds against it
    // while the cheat is on.
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Cheat01");

    player->cheatMode = false;
    player->speed = 2;
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Run01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_RUN);
}

TEST_F(zCommonPlayerActionsTest, TheDashAmountDrainsOnlyWhileDashingAndRefills)
{
    zActionTestPlayer* player = MakeActor();
    EXPECT_FLOAT_EQ(player->dash.dashAmount, 1.0f);
    player->dash.Timestep(0.5f);
    EXPECT_FLOAT_EQ(player->dash.dashAmount, 1.0f) << "full while not dashing";
    player->actionManager.SetCurrentAction(&player->dash);
    // Dashing drains a third per second: 1.5 s takes the amount from 1 to 0.5. The next 3 s would
    // take it to -0.5, but it stops at 0. Refilling runs at one per second, so 0.25 s gives 0.25,
    // and it stops at 1.
    player->dash.Timestep(1.5f);
    EXPECT_FLOAT_EQ(player->dash.dashAmount, 0.5f);
    player->dash.Timestep(3.0f);
    EXPECT_FLOAT_EQ(player->dash.dashAmount, 0.0f);
    player->actionManager.SetCurrentAction(&player->idle);
    player->dash.Timestep(0.25f);
    EXPECT_FLOAT_EQ(player->dash.dashAmount, 0.25f);
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01") << "the table never starts a dash";
}

TEST_F(zCommonPlayerActionsTest, ALightHitFlinchesWhileHitPointsRemainAndALastOneDefeats)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "Hit01", 3);
    player->currentHitType = eHitType_Light;
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "Hit01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_HIT);
    Step(player, 0.35f);
    EXPECT_EQ(StateName(player), "Idle01") << "the flinch ends in idle";
    EXPECT_EQ(player->currentHitType, eHitType_None);
    EXPECT_GT(player->hitTimer, 0.0f) << "the invulnerability starts again";

    const struct
    {
        HitType type;
        const char* state; // "Idle01": no defeated state
    } defeats[] = {
        {eHitType_Light, "DefeatedBeginStand01"},
        {eHitType_Drown, "DefeatedBeginLiquid01"},
        {eHitType_InfiniteFall, "Idle01"},
    };
    for (const auto& d : defeats)
    {
        SCOPED_TRACE(d.state);
        Restart(player);
        // With no hit points left the same hit leads to a defeat instead of a flinch, and the hit
        // type picks the defeated state. The infinite fall has none in this table, so the player
        // stays in idle.
        player->combatRecord.currentHitPoints = 0.0f;
        player->currentHitType = d.type;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), d.state);
        // Given back so that the next round's Restart does not begin with a player who has no hit
        // points.
        player->combatRecord.currentHitPoints = 4.0f;
    }
}

TEST_F(zCommonPlayerActionsTest, AFrontOrBackHitLaunchesAheadOfOrdinaryTransitionsAndStopsUnlessItFalls)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "Launch01", 5);
    for (HitType type : {eHitType_FrontPlayerHit, eHitType_BackPlayerHit})
    {
        Restart(player);
        player->speed = player->lastSpeed = 1; // walk (1000) is due as well
        player->currentHitType = type;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), "Launch01") << type;
    }
    // Relies on the loop's last round having left the launch as the current action. Its End looks
    // at what comes next: a fall keeps the velocity written here, while the change to idle further
    // down zeroes it.
    player->frame->vel = {1.0f, 2.0f, 3.0f};
    player->actionManager.SetCurrentAction(&player->fall);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 2.0f) << "the fall keeps the launch's velocity";
    EXPECT_EQ(player->currentHitType, eHitType_None);

    player->actionManager.SetCurrentAction(&player->launch);
    player->actionManager.SetCurrentAction(&player->idle);
    EXPECT_FLOAT_EQ(player->frame->vel.x, 0.0f) << "anything else stops the player dead";
    EXPECT_FLOAT_EQ(player->frame->vel.y, 0.0f);
}

TEST_F(zCommonPlayerActionsTest, TheSceneRestartsWhenTheDefeatHasPlayedToItsEnd)
{
    zActionTestPlayer* player = MakeActor();
    Give(player, "DefeatedBeginStand01", 10);
    player->combatRecord.currentHitPoints = 0.0f;
    player->currentHitType = eHitType_Light;
    const int defeats = player->playStats.timesDefeated;
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "DefeatedBeginStand01");
    EXPECT_EQ(player->playStats.timesDefeated, defeats + 1);
    EXPECT_TRUE(player->zPlayerFlags & PLAYER_FLAG_RESET_CLEARS) << "the defeat mark";

    const int resets = numResets;
    // The defeat clip is 1.0 s long, so 0.9 is just before its end and 1.0 is the end. Updating by
    // 0 seconds tests the position alone.
    Layer(player).Time = 0.9f;
    player->defeated.Update(0.0f);
    EXPECT_EQ(numResets, resets) << "not before the end";
    Layer(player).Time = 1.0f;
    player->defeated.Update(0.0f);
    EXPECT_EQ(numResets, resets + 1);
}

TEST_F(zCommonPlayerActionsTest, TheHitStateTakesTheNormalFileOfItsListAndKeepsItsOwnWithAnEmptyList)
{
    zActionTestPlayer* player = MakeActor();
    xAnimState* hit = xAnimTableGetState(player->playerAnimTable, "Hit01");
    ASSERT_NE(hit, nullptr);
    xAnimFile* own = File(3);
    xAnimFile* other = File(4);
    xAnimFile* normal = File(5);
    // The list lives on this test's stack while the state belongs to the player's table, which is
    // why the pointer is cleared again at the end.
    xAnimMultiFile list{};
    hit->MultiFile = &list;
    hit->Data = own;
    zPlayerHit::zHitBE(nullptr, hit, player);
    EXPECT_EQ(hit->Data, own) << "an empty list";

    list.Count = 2;
    // The normal file is deliberately the second entry, so simply taking the first would be
    // noticed. Entries are matched by the hash of their name; once "Normal" is renamed to "Other"
    // nothing matches and the first entry is used.
    list.Files[0] = {xStrHash("Heavy"), other};
    list.Files[1] = {xStrHash("Normal"), normal};
    zPlayerHit::zHitBE(nullptr, hit, player);
    EXPECT_EQ(hit->Data, normal);
    list.Files[1].ID = xStrHash("Other");
    zPlayerHit::zHitBE(nullptr, hit, player);
    EXPECT_EQ(hit->Data, other) << "no Normal entry: the first";
    hit->MultiFile = nullptr;
}

TEST_F(zCommonPlayerActionsTest, TheStateDumpGivesTheActionsIdleTimerDashTriggeredIndexAndFallHeight)
{
    // Installed before the dump is built, because the test reads its values from the "players"
    // section, whose first entry is this player.
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zActionTestPlayer* player = MakeActor();
    player->extraIdleTimer = 0.5f;
    player->fall.fallYPos = 3.0f;
    const nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0];
    EXPECT_FLOAT_EQ(entry["extraIdleTimer"].get<float>(), 0.5f);
    EXPECT_FLOAT_EQ(entry["dashAmount"].get<float>(), 1.0f);
    EXPECT_EQ(entry["triggeredAnimIndex"], zPlayerTriggered::kNone);
    EXPECT_FLOAT_EQ(entry["fallYPos"].get<float>(), 3.0f);
    EXPECT_EQ(entry["customEntry"], -1) << "no sequence runs";
    zPlayerFrameworkRemove();
}

// Custom sequences of animations written by the tools: one-shot and looping
// entries, their blends and the events that run them.
class zPlayerCustomAnimTest : public CommonActionsWorld
{
protected:
    static constexpr uint64_t kShort = 0xA100; // 0.5 s
    static constexpr uint64_t kLong = 0xA101;  // 1.0 s
    static constexpr uint32_t kStart = 0x50EDF701;
    static constexpr uint32_t kStop = 0x5156FF3B;
    static constexpr uint32_t kDone = 0x4F53236B;

    zActionTestPlayer* MakeSequencer()
    {
        assets.Register(kShort, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        assets.Register(kLong, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
        zActionTestPlayer* player = MakeActor();
        // Play-once entries use the CustomTran states and looping ones the CustomLoop states. Two
        // of each let consecutive entries alternate, so the next one can blend in from a different
        // state than the one still showing.
        for (const char* state : {"CustomTran01", "CustomTran02", "CustomLoop01", "CustomLoop02"})
            Give(player, state, 1); // the states' own files, which a sequence's entries replace
        return player;
    }
    // A sequence under `uid`: entries of {animation, blend, loop time, play once}.
    void Sequence(uint64_t uid, std::initializer_list<std::tuple<uint64_t, float, float, int>> entries, bool loop)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [animation, blend, loopTime, once] : entries)
            list.push_back({{"Animation", animation},
                            {"BlendTime", blend},
                            {"Speed", 1.0},
                            {"LoopTime", loopTime},
                            {"PlayOnce", once}});
        assets.Record(uid, "PlayerAnimSeq", {{"Options", {{"LoopSeq", loop}}}, {"Entries", list}});
    }
    // Sends the start event with no sender and the sequence's uid as its parameter. The event only
    // prepares the sequence; the animation changes at the next step, so the tests step before they
    // look at the state.
    static void Start(zPlayer* player, uint64_t sequence)
    {
        Sext::EventActionEnt record{};
        record.paramWidgetAssetID.Set(sequence);
        SendRecord(nullptr, player, kStart, record);
    }
};

TEST_F(zPlayerCustomAnimTest, AOneShotEntryPlaysReturnsToIdleAndSaysDone)
{
    zActionTestPlayer* player = MakeSequencer();
    Sequence(0xB000, {{kShort, -1.0f, 0.0f, 1}}, false);
    Start(player, 0xB000);
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "CustomTran01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_CUSTOM_ANIM);
    ASSERT_NE(Layer(player).Tran, nullptr);
    EXPECT_NEAR(Layer(player).Tran->BlendRecip, 1.0f / 0.15f, 1e-4f) << "blend -1: the default";
    // Clears the start event out of the record, so the exact comparison at the end proves that one
    // done event came and nothing else.
    HeardEvents().clear();
    Step(player, 0.3f);
    EXPECT_EQ(StateName(player), "CustomTran01");
    Step(player, 0.3f);
    EXPECT_EQ(StateName(player), "Idle01");
    EXPECT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_IDLE);
    EXPECT_EQ(EventsTo(player), std::vector<uint32_t>{kDone});
}

TEST_F(zPlayerCustomAnimTest, LoopingEntriesRunForTheirTimesInTurnThenStop)
{
    zActionTestPlayer* player = MakeSequencer();
    Sequence(0xB001, {{kShort, 0.0f, 1.0f, 0}, {kLong, 0.2f, 2.0f, 0}}, false);
    Start(player, 0xB001);
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "CustomLoop01");
    EXPECT_EQ(Layer(player).Tran, nullptr) << "blend 0: a cut";
    EXPECT_FLOAT_EQ(player->custom.loopTime, 1.0f);
    float t = 0.0f;
    while (StateName(player) == "CustomLoop01" && t < 3.0f)
    {
        // Update measures the entry's loop time while Step plays the animation, so both get the
        // same 0.1 s and t counts the pair once. The 0.5 s clip has to repeat to fill its 1.0 s.
        // The bound on t ends the loop if the state never changes.
        player->custom.Update(0.1f);
        Step(player, 0.1f);
        t += 0.1f;
    }
    EXPECT_NEAR(t, 1.0f, 0.15f);
    ASSERT_EQ(StateName(player), "CustomLoop02");
    ASSERT_NE(Layer(player).Tran, nullptr);
    EXPECT_NEAR(Layer(player).Tran->BlendRecip, 5.0f, 1e-4f) << "the entry's own 0.2 s";
    t = 0.0f;
    while (StateName(player) == "CustomLoop02" && t < 4.0f)
    {
        player->custom.Update(0.1f);
        Step(player, 0.1f);
        t += 0.1f;
    }
    EXPECT_NEAR(t, 2.0f, 0.15f);
    EXPECT_EQ(StateName(player), "Idle01") << "the last entry's time is up: the sequence stops";
}

TEST_F(zPlayerCustomAnimTest, ALoopedSequenceEndsOnlyByStopOrAControlChange)
{
    zActionTestPlayer* player = MakeSequencer();
    Sequence(0xB002, {{kShort, 0.0f, 0.0f, 1}}, true);
    Start(player, 0xB002);
    // Forty rounds of 0.1 s make 4 s, eight times the length of the only entry, so a sequence that
    // failed to start over would have ended long before.
    for (int i = 0; i < 40; ++i)
    {
        player->custom.Update(0.1f);
        Step(player, 0.1f);
        ASSERT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_CUSTOM_ANIM) << i;
    }
    zEntEvent(nullptr, 0, player, kStop, nullptr, 0, FE_NO);
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01");

    Start(player, 0xB002);
    Step(player, kStep);
    ASSERT_EQ(player->actionManager.GetCurrentActionID(), PLAYER_ACTION_CUSTOM_ANIM);
    // The sequence remembers which side, human or AI, controlled the player. Making that memory
    // disagree with the player has the same effect as a real switch: Update notices it and the
    // next step leaves the sequence.
    player->custom.aiState = !player->IsAI(); // control went to the other side
    player->custom.Update(kStep);
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01");
}

TEST_F(zPlayerCustomAnimTest, UnknownEmptyOrStatelessSequencesStartNothing)
{
    zActionTestPlayer* player = MakeSequencer();
    Sequence(0xB003, {}, false);
    // The first uid has no record at all, the second has a record without entries. Both have to
    // leave currSeq null, and the step shows that no half-prepared entry is played either.
    for (uint64_t id : {uint64_t{0xBEEF}, uint64_t{0xB003}})
    {
        Start(player, id);
        EXPECT_EQ(player->custom.currSeq, nullptr) << std::hex << id;
        Step(player, kStep);
        EXPECT_EQ(StateName(player), "Idle01");
    }
    Sequence(0xB004, {{kShort, 0.0f, 0.0f, 1}}, false);
    // The sequence itself is playable here. With a state slot emptied and no table to look it up
    // in, StartSequence has to refuse it. It is called directly, and the table is put back before
    // anything steps the player.
    player->custom.tranStates[1] = nullptr;
    xAnimTable* const table = player->playerAnimTable;
    player->playerAnimTable = nullptr; // the table has no custom states to find
    player->custom.StartSequence(0xB004);
    EXPECT_EQ(player->custom.currSeq, nullptr);
    player->playerAnimTable = table;
}

TEST_F(zCommonPlayerActionsTest, TheHerosKindCreatesAStandInThatRunsTheCommonActionsAsAHeroAtRest)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    // Setting a create function returns the one it replaces, so the registered one is read by
    // swapping in null and is then put back at once.
    const zPlayerRoster::CreateFn create = zPlayerRoster::SetCreateFunction(0, nullptr);
    zPlayerRoster::SetCreateFunction(0, create);
    ASSERT_EQ(create, &zStandInHeroCreate);
    auto* hero = dynamic_cast<zCommonPlayer*>(Bind(create(), 0));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->eName, PLAYER_TUMBELZUNT);
    // The action stored under an id has to report that same id, and no common id may be left
    // without an action. The cast is needed because GetID is not const.
    for (uint32_t id = 0; id < PLAYER_ACTION_COMMON_COUNT; ++id)
    {
        const zPlayerAction* action = hero->actionManager.GetAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(const_cast<zPlayerAction*>(action)->GetID(), id);
    }
    EXPECT_EQ(hero->actionManager.GetCurrentActionID(), PLAYER_ACTION_IDLE);
    EXPECT_FLOAT_EQ(hero->moveSpeedNormal[2], 5.0f) << "the hero's tuning";
    EXPECT_FLOAT_EQ(hero->LEAN_MAX_ANGLE, 0.6981f);
    EXPECT_FLOAT_EQ(hero->GetMaximumHitPoints(), zCommonPlayer::HP_START);
    EXPECT_FALSE(hero->IsGooFilled()) << "no goo";

    // The character's own entries: walk start from idle, the custom sequences.
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    hero->lastSpeed = 0;
    hero->speed = 1;
    Step(hero, kStep);
    EXPECT_EQ(StateName(hero), "StartWalk01");
    auto* custom = dynamic_cast<zPlayerCustomAnim*>(hero->actionManager.GetAction(PLAYER_ACTION_CUSTOM_ANIM));
    ASSERT_NE(custom, nullptr);
    hero->Reset();
    // The floor flags are set again after the reset, so the next step finds the hero standing.
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    EXPECT_EQ(StateName(hero), "Idle01");
    Give(hero, "CustomTran01", 3);
    // Writes the action's fields directly, as a started sequence would leave them, so the
    // character's transition into the custom state can be tested without any sequence record.
    custom->startNewState = true; // a prepared one-shot entry
    custom->looping = false;
    custom->blend = 0.0f;
    Step(hero, kStep);
    EXPECT_EQ(StateName(hero), "CustomTran01");
    custom->Reset();
    zPlayerFrameworkRemove();
}

TEST_F(zPlayerCustomAnimTest, NextMovesOnBeforeTheEntryEndsAndStopsAfterTheLast)
{
    zActionTestPlayer* player = MakeSequencer();
    constexpr uint32_t kNext = 0xEFF8C154;
    // Both entries last 1.0 s and the test steps only single frames, so a change of state can come
    // only from the Next event and not from a clip running out.
    Sequence(0xB005, {{kLong, 0.0f, 0.0f, 1}, {kLong, 0.0f, 0.0f, 1}}, false);
    Start(player, 0xB005);
    Step(player, kStep);
    ASSERT_EQ(StateName(player), "CustomTran01");
    zEntEvent(nullptr, 0, player, kNext, nullptr, 0, FE_NO);
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "CustomTran02") << "the second entry at once";
    zEntEvent(nullptr, 0, player, kNext, nullptr, 0, FE_NO);
    // With no second entry to follow, Next marks the stop while the event is handled; the return
    // to idle waits for the step after it.
    EXPECT_TRUE(player->custom.stop) << "no entry left: Next stops";
    Step(player, kStep);
    EXPECT_EQ(StateName(player), "Idle01");
}

} // namespace
} // namespace PlayerTests
