// The NPC move-to action with a real body, steering, physics floor, wall net and
// search manager: it plans round a hole in the NPC's net, hands the waypoints to
// its move-to control (passing through them, arriving only at the last),
// completes on arrival, fails when no route exists or the NPC cannot move; and
// the movement limits a move type gives a control. Nets, templates and action
// records are written by the tools.
#include "Game/AI/zBTFactory.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringCollision.h"
#include "Game/Nav/zSearchManager.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/NPCMoverWorld.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zNPCBTMoveToTest {

constexpr uint64_t kNet = 0xA300000000000001ull;

// The fixture owns one action at a time: Begin stores it in `action` and TearDown cleans up just
// that one. A test therefore calls Begin once and gets further rounds by setting the same action
// up again.
class MoveToWorld : public Fixtures::SteeringWorld
{
protected:
    void SetUp() override
    {
        SteeringWorld::SetUp();
        // Actions come from this pool, so it must exist before Begin creates one. A failed
        // assertion here ends SetUp and skips the test body, yet TearDown still runs and has to
        // cope with a null `action`.
        ASSERT_TRUE(zBTFactory::SceneInit());
        xglobals->sceneCur = &scene;
        zWallNetSetNPCNetLookup(zNPCSteeringWallNetOf);
        Floor();
    }
    void TearDown() override
    {
        // The action goes first: its Cleanup and Destroy return blocks to the pool, so both have
        // to run before zBTFactory::SceneExit.
        if (action)
        {
            action->Cleanup();
            zBTFactory::Destroy(action);
        }
        gSearchManager.SceneExit();
        zWallNetSetNPCNetLookup(nullptr);
        for (xBase* object : filed)
            scene.baseInfo[object->typeID].Remove(object);
        xglobals->sceneCur = nullptr;
        zBTFactory::SceneExit();
        SteeringWorld::TearDown();
    }

    // A 6 x 6 net of unit cells whose middle 2 x 2 is a hole, in the scene, with
    // its search map built.
    void YardWithHole()
    {
        // The four cells left out cover x and z from 2 to 4, the square the tests compare
        // positions with. What remains is a ring two cells wide, ample for a walker of radius
        // 0.15.
        zWallNet* net = Net(kNet, Fixtures::NetGrid(6, 6, 1.0f, {{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
        ASSERT_NE(net, nullptr);
        // Filed before SceneSetup, so that the net is in the current scene when the search manager
        // sets up. If the assertion above fails, it ends this helper but not the test that called
        // it.
        scene.baseInfo[net->typeID].PushBack(net);
        filed.push_back(net);
        gSearchManager.SceneSetup();
    }

    // A slim walker (radius 0.15) on the net at `start`, walking at 2 units/s.
    zNPCBase* Walker(const xVec3& start)
    {
        const Sext::NPCTemplate& stored =
            Template({{"BoundScaleV", {{"x", 0.3}, {"y", 1.8}, {"z", 0.3}}},
                      {"WalkData", {{"MaxSpeed", 2}, {"MaxAcceleration", 8}, {"TurningRadius", 1}, {"TurnSpring", 4}}}});
        zNPCBase* npc = NPC(&stored, start);
        // The NPC keeps a raw pointer to its runtime template, so the template lives behind a
        // unique_ptr: when the vector grows, the template itself stays where it is.
        templates.push_back(std::make_unique<zNPCTemplate>());
        templates.back()->Setup(&stored);
        npc->npcTemplate = templates.back().get();
        Steer(npc, kNet);
        return npc;
    }

    // The action of a stored "Action_NPC_MoveTo" record, begun for the NPC with
    // `destination` on the blackboard.
    zNPCBTMoveToAction* Begin(zNPCBase* npc, const xVec3& destination, nlohmann::json fields = nlohmann::json::object())
    {
        // Defaults for a planned walk that stops at its goal. `fields` replaces whole top-level
        // entries and leaves the others, so passing an ArriveTolerance of 0.5 replaces the 0.1 and
        // the NPC still walks with path finding.
        nlohmann::json record = {{"MoveType", "eNPCMoveType_Walk"},
                                 {"Heading", "eHeadingCalcType_UseVel"},
                                 {"Arrive", true},
                                 {"ArriveTolerance", 0.1},
                                 {"UsePathFinding", true},
                                 {"CheckForWallNetEdges", true}};
        record.update(fields);
        blobs.emplace_back(std::make_unique<Fixtures::RecordBlob>("Action_NPC_MoveTo", record));
        EXPECT_TRUE(blobs.back()->Fix("Action_NPC_MoveTo"));
        client.SetUpBare();
        client.blackboard.Register<xVec3>(NPC_VAR_CURRENT_DESTINATION, destination, false);
        action = static_cast<zNPCBTMoveToAction*>(zNPCBTAction::Create<zNPCBTMoveToAction>());
        EXPECT_NE(action, nullptr);
        action->npcBase = npc;
        action->btClient = &client;
        action->Setup(&blobs.back()->As<Sext::EventAny>());
        action->Begin();
        return action;
    }

    // Frames as the NPC runs them (body, behaviour, steering, body; the search
    // manager in the game modules' step) until the action ends or `frames`
    // pass; its last answer. `each` sees every frame after the update.
    template <class F>
    eTaskState Run(zNPCBase* npc, int frames, F&& each)
    {
        // Running is also the answer when the frames run out, so a caller can tell a timeout from
        // an end. After a timeout End has not been called, and TearDown goes straight to Cleanup.
        eTaskState state = eTaskState_Running;
        for (int i = 0; i < frames && state == eTaskState_Running; ++i)
        {
            npc->npcEntity->PreUpdate(kDt);
            state = action->Update(kDt);
            // End comes in the frame that gives the final answer, and the rest of that frame still
            // runs, so `each` sees the NPC after End and one more step of steering and body.
            if (state != eTaskState_Running)
                action->End();
            npc->npcSteering->PostUpdate(kDt);
            npc->npcEntity->PostUpdate(kDt);
            // Last in the frame, so whatever a search achieves here reaches the action in the next
            // frame's Update at the earliest.
            gSearchManager.Timestep(kDt);
            each();
        }
        return state;
    }

    zScene scene;
    std::vector<xBase*> filed;
    Fixtures::TestClient client;
    zNPCBTMoveToAction* action = nullptr;
};

TEST_F(MoveToWorld, WalksRoundTheHoleItsNetLeavesAndStopsAtTheDestination)
{
    YardWithHole();
    const xVec3 start{3.0f, 0.0f, 0.5f}, goal{3.0f, 0.0f, 5.5f}; // straight across the hole
    zNPCBase* npc = Walker(start);
    Begin(npc, goal);

    int frames = 0, throughHole = 0, passing = 0, mostSteps = 0;
    // One frame of arriving at an intermediate waypoint turns this false for good. Without such
    // waypoints it would stay true untested, hence the separate check that `passing` is above
    // zero.
    bool arrivedOnlyOnTheLastLeg = true;
    const eTaskState state = Run(npc, 900, [&] {
        ++frames;
        mostSteps = std::max(mostSteps, action->pathFinder.wallNetEvaluator.totalSteps);
        const xVec3& p = Position(npc);
        if (p.x > 2.0f && p.x < 4.0f && p.z > 2.0f && p.z < 4.0f)
            ++throughHole;
        // Ok stands for a waypoint with more to follow, PathEnd for the last leg. While it is Ok,
        // arriveToDest must be 0, or the NPC would stop beside the hole.
        if (action->pathResult == ePathEvalResult_Ok)
        {
            ++passing;
            arrivedOnlyOnTheLastLeg = arrivedOnlyOnTheLastLeg && action->moveToControl.arriveToDest == 0;
        }
    });
    EXPECT_EQ(state, eTaskState_Complete) << "after " << frames << " frames at " << Position(npc).x << ", "
                                          << Position(npc).z;
    EXPECT_EQ(throughHole, 0) << "the route keeps to the net";
    EXPECT_GT(passing, 0) << "the route had waypoints before its last leg";
    EXPECT_TRUE(arrivedOnlyOnTheLastLeg) << "intermediate waypoints are passed through";
    EXPECT_GE(mostSteps, 2) << "a waypoint beside the hole, then the destination";
    EXPECT_EQ(action->pathResult, ePathEvalResult_PathEnd);
    EXPECT_EQ(action->moveToControl.arriveToDest, 1);
    const xVec3 end = Position(npc);
    // By the arrival rule tested further down, tolerance 0.1 and radius 0.15 give 0.01 + 0.0225 =
    // 0.0325, a distance of about 0.18; the bound of 0.2 leaves a little room above that.
    EXPECT_LT(xVec3::Distance(end, goal), 0.2f) << end.x << ", " << end.y << ", " << end.z;
    EXPECT_LT(std::hypot(Velocity(npc).x, Velocity(npc).z), 1e-3f) << "arriving stops the NPC";
    EXPECT_EQ(static_cast<zNPCSingleSteering*>(npc->npcSteering)->curControl, nullptr) << "the control left at End";
}

TEST_F(MoveToWorld, ADestinationOffTheNetHasNoRouteSoItHeadsStraightForItUntilStuck)
{
    YardWithHole();
    const xVec3 start{0.5f, 0.0f, 0.5f};
    zNPCBase* npc = Walker(start);
    Begin(npc, xVec3{20.0f, 0.0f, 20.0f});
    // The frames have to cover the walk and then the standing still before an NPC counts as stuck,
    // about nine and a half seconds by the last test of this file. A budget below that would end
    // in Running.
    const eTaskState state = Run(npc, 900, [] {});
    EXPECT_EQ(action->pathResult, ePathEvalResult_NoPath_OutsideOfWallNet);
    EXPECT_EQ(state, eTaskState_Fail) << "held at the net's edge it is stuck at last";
    EXPECT_LT(xVec3::Distance(Position(npc), xVec3{5.5f, 0.0f, 5.5f}), 1.0f)
        << "no route: it went straight towards the destination, as far as the net's corner";
}

TEST_F(MoveToWorld, ANewDestinationStartsASearchAtMostEveryHalfSecond)
{
    YardWithHole();
    zNPCBase* npc = Walker(xVec3{0.5f, 0.0f, 0.5f});
    Begin(npc, xVec3{0.5f, 0.0f, 5.5f});
    std::vector<int> searches; // the frames at which the searched destination changed
    // A change in `finalDest` marks a new search. Comparing for equality is enough because z drops
    // by 0.01 every frame, so no two frames share a destination.
    xVec3 searched = action->finalDest;
    for (int frame = 0; frame < 90; ++frame)
    {
        // A destination that moves every frame.
        const xVec3 d{0.5f + 0.05f * float(frame % 2), 0.0f, 5.5f - 0.01f * float(frame)};
        // Frame 0 writes (0.5, 5.5) in x and z, frame 1 (0.55, 5.49), frame 2 (0.5, 5.48), so
        // searching on every change would start one search per frame.
        client.blackboard.Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        Run(npc, 1, [] {});
        if (!(action->finalDest == searched))
        {
            searches.push_back(frame);
            searched = action->finalDest;
        }
    }
    // With fewer than two searches the loop below would compare nothing. Searches at frames 10 and
    // 40 would pass, at 10 and 39 they would not.
    ASSERT_GE(searches.size(), 2u);
    for (size_t i = 1; i < searches.size(); ++i)
        EXPECT_GE(searches[i] - searches[i - 1], 30) << "searches at frames " << searches[i - 1] << " and "
                                                     << searches[i];
}

TEST_F(MoveToWorld, AnNPCThatCannotMoveFailsAtOnce)
{
    YardWithHole();
    zNPCBase* npc = Walker(xVec3{0.5f, 0.0f, 0.5f});
    // Kept and put back at the end, so that Cleanup in TearDown finds the NPC as it was built.
    // Begin has to get through without steering; the failure is the answer of the first Update.
    zNPCSteering* steering = npc->npcSteering;
    npc->npcSteering = nullptr; // no steering to hand a control to
    Begin(npc, xVec3{5.5f, 0.0f, 5.5f});
    EXPECT_EQ(action->Update(kDt), eTaskState_Fail);
    npc->npcSteering = steering;
}

TEST_F(MoveToWorld, TheRecordsMoveTypeHeadingAndToleranceConfigureTheControl)
{
    YardWithHole();
    zNPCBase* npc = Walker(xVec3{0.5f, 0.0f, 0.5f});
    // No Update is run, so everything checked below must be in place after Begin. Entries not
    // overridden stay: the move type is still Walk, with the limits of Walker's WalkData.
    Begin(npc, xVec3{5.5f, 0.0f, 0.5f}, {{"Heading", "eHeadingCalcType_UseVelAcc"}, {"ArriveTolerance", 0.5}});
    const zNPCSteeringMoveToControl& control = action->moveToControl;
    EXPECT_FLOAT_EQ(control.speedLimitXZ, 2.0f) << "Walk: the template's speed";
    EXPECT_FLOAT_EQ(control.maxAcc, 8.0f);
    EXPECT_FLOAT_EQ(control.accLimiter.limitV.x, 4.0f) << "2² / turning radius 1";
    EXPECT_FLOAT_EQ(npc->npcSteering->turnSpringK, 4.0f);
    EXPECT_EQ(control.headingCalcType, eHeadingCalcType_UseVelAcc);
    EXPECT_FLOAT_EQ(control.arriveTolerance2, 0.25f);
    EXPECT_EQ(static_cast<zNPCSingleSteering*>(npc->npcSteering)->curControl, &action->moveToControl);
}

TEST_F(MoveToWorld, WithoutPathFindingOrTheNetsEdgesItHeadsStraightOverTheHole)
{
    YardWithHole();
    const xVec3 start{3.0f, 0.0f, 0.5f}, goal{3.0f, 0.0f, 5.5f}; // straight across the hole
    zNPCBase* npc = Walker(start);
    // Both switches are turned off, since with the edge check still on the NPC would be kept on
    // its net even without a planned route.
    Begin(npc, goal, {{"UsePathFinding", false}, {"CheckForWallNetEdges", false}});
    zNPCSteering* steering = npc->npcSteering;
    EXPECT_FALSE(action->pathFinderSetupDone) << "no route is planned";
    EXPECT_FALSE(steering->steeringCollisionListener->checkForWallnetEdges) << "the net's edges are let go";
    EXPECT_FALSE(action->moveToControl.useWallNet);
    bool overTheHole = false;
    const eTaskState state = Run(npc, 900, [&] {
        const xVec3& p = Position(npc);
        overTheHole = overTheHole || (p.x > 2.0f && p.x < 4.0f && p.z > 2.0f && p.z < 4.0f);
    });
    EXPECT_EQ(state, eTaskState_Complete);
    EXPECT_TRUE(overTheHole) << "straight across, off its net";
    EXPECT_LT(std::hypot(Position(npc).x - goal.x, Position(npc).z - goal.z), 0.2f);
    // Run called End when the walk completed, and End turns the edge check back on. Without that,
    // later actions of this NPC could walk it off the net.
    EXPECT_TRUE(steering->steeringCollisionListener->checkForWallnetEdges) << "kept on its net again from its end";
}

// Blocks the behaviour-tree pool has handed out and not had back.
unsigned PoolBlocksInUse()
{
    return zBTFactory::BlocksInUse();
}

TEST_F(MoveToWorld, CleanupGivesThePoolBackWhatThePathFindersSetUpGotBeforeThePoolRanShort)
{
    YardWithHole();
    zNPCBase* npc = Walker(xVec3{0.5f, 0.0f, 0.5f});
    // A straight walk along the net's edge: no search is started, so no search
    // entry holds pool memory between the set-up and the cleanup.
    Begin(npc, xVec3{0.5f, 0.0f, 5.5f});
    ASSERT_TRUE(action->pathFinderSetupDone) << "a full set-up with the pool to spare";
    // The rounds below set this same action up again, so Cleanup has to leave it ready for another
    // Setup.
    action->End();
    action->Cleanup();
    const Sext::EventAny* record = &blobs.back()->As<Sext::EventAny>();
    bool cutShortWithAStrategy = false;

    // The pool filled with its largest blocks, then `pages` of them given back:
    // with few pages the set-up stops at its strategy, its search nodes or its
    // waypoints, with enough it completes; every block it took goes back.
    for (int pages = 0; pages <= 8; ++pages)
    {
        std::vector<void*> filler;
        while (void* block = zBTFactory::Allocate(zBTFactory::kPageSize))
            filler.push_back(block);
        // The loop below takes from the back of the vector, which is undefined once it is empty.
        ASSERT_GE(filler.size(), static_cast<size_t>(pages));
        for (int i = 0; i < pages; ++i)
        {
            zBTFactory::Destroy(filler.back());
            filler.pop_back();
        }
        // Counted after the pages went back, so the filler still held is in both numbers and a
        // difference can come just from the action.
        const unsigned before = PoolBlocksInUse();
        action->Setup(record);
        action->Begin();
        const bool setUp = action->pathFinderSetupDone;
        // Marks a round that stopped after the strategy but before the end, when a partly built
        // path finder has something to give back. If no page count led there, the loop would have
        // missed the case it is for.
        cutShortWithAStrategy = cutShortWithAStrategy || (!setUp && action->pathFinder.strategy);
        EXPECT_EQ(setUp, action->pathFinder.strategy && action->pathFinder.wallNetGroupEvaluator.steps)
            << pages << " free pages";
        EXPECT_EQ(action->Update(kDt) == eTaskState_Fail, !setUp) << pages << " free pages";
        action->End();
        action->Cleanup();
        EXPECT_EQ(PoolBlocksInUse(), before) << pages << " free pages: " << (setUp ? "set up" : "cut short");
        EXPECT_EQ(action->pathFinder.strategy, nullptr);
        EXPECT_EQ(action->pathFinder.wallNetEvaluator.steps, nullptr);
        // The filler goes back in every round, so the next one can fill the pool afresh.
        for (void* block : filler)
            zBTFactory::Destroy(block);
    }
    EXPECT_TRUE(cutShortWithAStrategy) << "some set-up got its strategy and then ran short";
}

// --- Movement limits ------------------------------------------------------------------

class MovementLimits : public Fixtures::SteeringWorld
{
};

TEST_F(MovementLimits, AMoveTypeTakesTheTemplatesLimitsAndCustomTakesItsOwn)
{
    const Sext::NPCTemplate& stored = Template({{"RunData", {{"MaxSpeed", 6}, {"MaxAcceleration", 0},
                                                             {"TurningRadius", 3}, {"TurnSpring", -1}}},
                                                {"WalkData", {{"MaxSpeed", 3}, {"MaxAcceleration", 0},
                                                              {"TurningRadius", 0}, {"TurnSpring", -1}}}});
    zNPCTemplate withTemplate;
    withTemplate.Setup(&stored);
    const struct
    {
        const char* what;
        bool hasTemplate;
        Sext::eNPCMoveType type;
        // Speed, acceleration, turning radius and turn spring, in the order SetMovementLimits
        // takes them.
        float custom[4];
        float speed, maxAcc;
        xVec3 limiter;
        float turnSpringK;
    } cases[] = {
        // The acceleration limit stays; the side limit is 6² / 3.
        {"run", true, Sext::eNPCMoveType::eNPCMoveType_Run, {}, 6.0f, 16.0f, {12.0f, 16.0f, 16.0f}, 10.0f},
        {"walk, no template", false, Sext::eNPCMoveType::eNPCMoveType_Walk, {}, 8.0f, 16.0f, {16.0f, 16.0f, 16.0f},
         10.0f},
        // A stored move type past Custom reads the walk entry.
        {"past custom", true, static_cast<Sext::eNPCMoveType>(9), {}, 3.0f, 16.0f, {16.0f, 16.0f, 16.0f}, 10.0f},
        {"custom", false, Sext::eNPCMoveType::eNPCMoveType_Custom, {4.0f, 10.0f, 0.0f, 0.5f}, 4.0f, 10.0f,
         {10.0f, 10.0f, 10.0f}, 0.5f},
    };
    // Template values of zero or below leave what the control and steering start with. Run has
    // acceleration 0 and spring -1, so 16 and 10 stay, while 6² / 3 sets the side limit to 12. The
    // case past Custom reads WalkData with radius 0, so no side limit is derived and 16 stays.
    // Custom with radius 0 puts its own acceleration, 10, on all three axes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBase* npc = NPC(nullptr, xVec3{});
        npc->npcTemplate = c.hasTemplate ? &withTemplate : nullptr;
        // New for each case, so a limit the call leaves alone shows its starting value and not one
        // from the case before.
        zNPCSingleSteering steering;
        zNPCSteeringMoveToControl control;
        BT_Utility::SetMovementLimits(npc, &steering, &control, c.type, c.custom[0], c.custom[1], c.custom[2],
                                      c.custom[3]);
        EXPECT_FLOAT_EQ(control.speedLimitXZ, c.speed);
        EXPECT_FLOAT_EQ(control.maxAcc, c.maxAcc);
        const float got[] = {control.accLimiter.limitV.x, control.accLimiter.limitV.y, control.accLimiter.limitV.z};
        const float want[] = {c.limiter.x, c.limiter.y, c.limiter.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(got[i], want[i]) << "limiter axis " << i;
        EXPECT_FLOAT_EQ(steering.turnSpringK, c.turnSpringK);
        // `withTemplate` is a local and is gone before the fixture's TearDown, so the NPC must not
        // keep its address.
        npc->npcTemplate = nullptr;
    }
}

// --- Arrival, animation exits and move types --------------------------------------------

class MoveToAnimated : public Fixtures::NPCMoverWorld
{
protected:
    // A straight move-to (no path finding) of the NPC to `d`, begun.
    zNPCBTMoveToAction& Start(zNPCBase* npc, const xVec3& d, nlohmann::json fields = nlohmann::json::object())
    {
        Board(npc).Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
        auto& action = Build<zNPCBTMoveToAction>(npc, "Action_NPC_MoveTo", MoveRecord(fields));
        action.Begin();
        return action;
    }
};

TEST_F(MoveToAnimated, ABoundOfRadiusHalfWithToleranceOneArrivesWithinOnePointTwoFiveSquared)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    ASSERT_FLOAT_EQ(npc->npcEntity->npcBound.GetBoundMinRadiusXZ(), 0.5f);
    // The limit is tolerance² + radius² = 1 + 0.25 = 1.25. Adding the lengths first would give
    // 1.5² = 2.25, and the 1.3 and 2.0 cases would arrive too. The last case repeats 1.2 with the
    // destination 5 higher, to show that height does not count.
    const struct
    {
        float d2; // squared horizontal distance to the destination
        float dy; // the destination's height above the NPC
        bool arrived;
    } cases[] = {{1.2f, 0.0f, true}, {1.3f, 0.0f, false}, {2.0f, 0.0f, false}, {1.2f, 5.0f, true}};
    for (const auto& c : cases)
    {
        zNPCBTMoveToAction& action = Start(npc, xVec3{std::sqrt(c.d2), c.dy, 0.0f}, {{"ArriveTolerance", 1.0}});
        EXPECT_EQ(action.IsArrived(), c.arrived) << "d² " << c.d2 << ", dy " << c.dy;
        action.End();
    }
}

TEST_F(MoveToAnimated, ExitWhenAnimationIsDoneCompletesFarFromTheDestinationAndStopsAtExit)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    // At 3 units/s the 30 units take about ten seconds, so a completion after some thirty frames
    // cannot be an arrival.
    zNPCBTMoveToAction& action = Start(npc, xVec3{0.0f, 0.0f, 30.0f},
                                       {{"MoveType", "eNPCMoveType_Custom"},
                                        {"Custom", {{"MaxSpeed", 3}, {"AnimationName", "STRIDE"}}},
                                        {"ExitWhenAnimationIsDone", true},
                                        {"StopAtExit", true}});
    EXPECT_STREQ(Layer(npc).State->Name, "STRIDE") << "the custom move type's animation";
    EXPECT_EQ(Run(npc, action, 30), eTaskState_Running);
    EXPECT_GT(Velocity(npc).length2(), 0.1f) << "it is under way";
    PlayOut(npc);
    // Stepped by hand and without End, so the velocity of exactly zero below is what Update itself
    // left.
    npc->npcEntity->PreUpdate(kDt);
    EXPECT_EQ(action.Update(kDt), eTaskState_Complete);
    EXPECT_GT(xVec3::Distance(Position(npc), xVec3{0.0f, 0.0f, 30.0f}), 20.0f);
    EXPECT_EQ(Velocity(npc).length2(), 0.0f) << "StopAtExit";
}

TEST_F(MoveToAnimated, DontExitBeforeAnimationIsDoneKeepsAnArrivedNPCRunningUntilItsAnimationStops)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    const nlohmann::json custom = {{"MoveType", "eNPCMoveType_Custom"},
                                   {"Custom", {{"MaxSpeed", 3}, {"AnimationName", "STRIDE"}}},
                                   {"Arrive", true},
                                   {"ArriveTolerance", 0.5}};
    nlohmann::json waiting = custom;
    waiting["DontExitBeforeAnimationIsDone"] = true;
    // The comparison run: 0.1 away with tolerance 0.5, it completes in its first frame. The second
    // action differs by the waiting flag alone, so the flag must be what keeps it running.
    EXPECT_EQ(Run(npc, Start(npc, xVec3{0.1f, 0.0f, 0.0f}, custom), 1), eTaskState_Complete) << "arrived at once";
    zNPCBTMoveToAction& action = Start(npc, xVec3{0.1f, 0.0f, 0.0f}, waiting);
    EXPECT_EQ(Run(npc, action, 20), eTaskState_Running);
    EXPECT_TRUE(action.IsArrived());
    PlayOut(npc);
    EXPECT_EQ(Run(npc, action, 1), eTaskState_Complete);
}

TEST_F(MoveToAnimated, AStoredMoveTypePastCustomWalks)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    nlohmann::json record = MoveRecord();
    zNPCBTMoveToAction& action = Build<zNPCBTMoveToAction>(npc, "Action_NPC_MoveTo", record);
    // The record as stored, with a move type no writer would write.
    auto* stored = const_cast<Sext::Action_NPC_MoveTo*>(action.asset);
    // Changed after Build and before Begin, so the test relies on Begin being what reads the move
    // type.
    stored->MoveType = static_cast<Sext::eNPCMoveType>(12);
    // Cleared so that the WALK found below was set by this Begin. A state still null there is
    // compared as an empty name and fails the check instead of crashing.
    Layer(npc).State = nullptr;
    action.Begin();
    EXPECT_FLOAT_EQ(action.moveToControl.speedLimitXZ, 2.0f) << "the template's walk";
    EXPECT_STREQ(Layer(npc).State ? Layer(npc).State->Name : "", "WALK");
}

TEST_F(MoveToAnimated, AnNPCStandingStillFarFromItsDestinationIsStuckAfterNineAndAHalfSeconds)
{
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    zNPCBTMoveToAction& action = Start(npc, xVec3{0.0f, 0.0f, 10.0f});
    const struct
    {
        float seconds;
        bool stuck;
    } cases[] = {{0.0f, false}, {5.0f, false}, {9.4f, false}, {9.6f, true}};
    for (const auto& c : cases)
    {
        // Each case starts again from multiplier 1 and feeds it updates without movement; the body
        // itself is not stepped. The loop can run up to one step past the given time, so the cases
        // keep 0.1 s away from 9.5 on either side.
        action.stuckRangeMultiplier.curMultiplier = 1.0f;
        for (float t = 0.0f; t < c.seconds; t += kDt)
            action.stuckRangeMultiplier.Update(xVec3{}, kDt);
        EXPECT_EQ(action.IsStuck(), c.stuck) << c.seconds << " s standing still";
    }
}

} // namespace zNPCBTMoveToTest
