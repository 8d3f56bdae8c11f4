// Steering controls: the limiter, the budgeted accumulator, velocity correction
// in both movement styles, friction, the wall, wander and player
// contributions, and the stop, jump and float kinds, on NPC bodies steered by a
// single steering.
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using Fixtures::PlayersAt;
using Fixtures::PushControl;

// Compares each component on its own, so a failure names the axis. A tolerance of 0 demands exact
// equality, which the configuration test uses for limits that are only stored.
void ExpectNear(const xVec3& actual, const xVec3& expected, float tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Each test builds its control as a local and hands its address to the steering through Current,
// so the control has to stay alive for as long as it is current.
class SteeringControl : public Fixtures::SteeringWorld
{
protected:
    // An NPC at the origin facing +Z, moving at `velocity`, with `control` current.
    zNPCBase* Current(zNPCSteeringControl& control, const xVec3& velocity = {}, uint64_t wallNet = 0,
                      const xVec3& position = {})
    {
        zNPCBase* npc = NPC(nullptr, position);
        Steer(npc, wallNet)->SetControl(&control);
        Velocity(npc) = velocity;
        return npc;
    }
};

TEST(SteeringLimiter, AnEllipsoidGivesItsRadiusAlongTheDirection)
{
    xMat3x3 frame;
    frame.left = g_X3, frame.up = g_Y3, frame.at = g_Z3;
    // Left has to turn along with forward: up x at = Y x X = -Z. The limits then follow the body's
    // axes, so world X meets the forward limit of 5 instead of the sideways 3.
    xMat3x3 turned; // a quarter turn about Y: the body faces +X
    turned.left = {0, 0, -1}, turned.up = g_Y3, turned.at = g_X3;
    const float diagonal = std::sqrt(0.5f);
    struct Case
    {
        xVec3 limit;
        int sphere;
        xVec3 dir;
        const xMat3x3* frame;
        // The radius along unit direction d is 1 / sqrt(sum of (d_i / limit_i)^2) in body axes.
        // For limits 1, 1, 2 halfway between left and forward that is 1 / sqrt(0.5 + 0.125) =
        // 1.265, the last row's value in another form.
        float expected;
    } cases[] = {
        {{3, 4, 5}, 1, {0, 0, 1}, &frame, 3},  // a sphere: limitV.x every way
        {{3, 4, 5}, 0, {1, 0, 0}, &frame, 3},
        {{3, 4, 5}, 0, {0, 1, 0}, &frame, 4},
        {{3, 4, 5}, 0, {0, 0, 1}, &frame, 5},
        {{3, 4, 5}, 0, {1, 0, 0}, &turned, 5}, // world X is the body's forward
        {{2, 2, 2}, 0, {diagonal, diagonal, 0}, &frame, 2},
        {{1, 1, 2}, 0, {diagonal, 0, diagonal}, &frame, 2 / std::sqrt(0.5f * 4 + 0.5f * 1)},
    };
    for (const Case& c : cases)
    {
        zNPCSteeringVecLimiter limiter;
        limiter.limitV = c.limit;
        limiter.isSphere = c.sphere;
        EXPECT_NEAR(limiter.Get(&c.dir, c.frame), c.expected, 1e-5f);
    }
}

// The budget is spent on the magnitudes offered, not on the length of the resulting vector. In the
// second case 4 + 4 leaves 2 of 10, so the third offer gives only 2 along -X and the sum is (4 -
// 2, 0, 4).
TEST(SteeringAccumulator, SpendsABudgetOfMagnitudesInOrder)
{
    struct Case
    {
        const char* what;
        std::vector<zNPCSteeringVec> offered;
        xVec3 expectedVec;
        float expectedMag;
        // The answer of the last Accumulate call alone. It is true once the budget is used up,
        // even when that call added nothing, as with the third offer of the cancelling case.
        bool lastFull;
    } cases[] = {
        {"first above the budget is clipped, later ones add nothing",
         {{{1, 0, 0}, 15}, {{0, 0, 1}, 3}},
         {10, 0, 0},
         10,
         true},
        {"magnitudes add until the budget",
         {{{1, 0, 0}, 4}, {{0, 0, 1}, 4}, {{-1, 0, 0}, 4}},
         {2, 0, 4},
         10,
         true},
        {"opposite directions cancel but use budget in full",
         {{{1, 0, 0}, 5}, {{-1, 0, 0}, 5}, {{0, 1, 0}, 5}},
         {0, 0, 0},
         10,
         true},
        {"tiny magnitudes use no budget",
         {{{1, 0, 0}, 0.000005f}, {{0, 0, 1}, 2}},
         {0, 0, 2},
         2,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCSteeringAccumulator accumulator;
        bool full = false;
        for (const zNPCSteeringVec& v : c.offered)
            full = accumulator.Accumulate(10.0f, &v);
        ExpectNear(accumulator.curAccumulatedVec, c.expectedVec, 1e-5f);
        EXPECT_NEAR(accumulator.curAccumulatedMag, c.expectedMag, 1e-5f);
        EXPECT_EQ(full, c.lastFull);
    }
}

TEST(SteeringAccumulator, SumAsksEveryTermInOrderAndAddsOnlyWhatTheyWrite)
{
    zNPCSteeringAccumulator accumulator;
    // Left over from an earlier frame: Sum starts afresh.
    accumulator.curAccumulatedVec = {5, 5, 5};
    accumulator.curAccumulatedMag = 7;
    std::vector<int> asked;
    // Term n writes n along its own axis and answers `wrote`.
    const auto term = [&asked](int n, xVec3 dir, bool wrote) {
        // The term fills out even when it is about to answer false. Were Sum to go by the written
        // values instead of the answer, the 3 along Y would show up in the result and leave less
        // budget for the 8.
        return [&asked, n, dir, wrote](zNPCSteeringVec* out) {
            asked.push_back(n);
            out->dir = dir;
            out->mag = float(n);
            return wrote;
        };
    };
    const xVec3& sum = accumulator.Sum(10.0f, term(4, {1, 0, 0}, true), term(3, {0, 1, 0}, false),
                                       term(8, {0, 0, 1}, true), term(2, {-1, 0, 0}, true));
    // The second term's write is not added; the third meets the budget with 6
    // of its 8; the fourth is still asked but adds nothing.
    ExpectNear(sum, {4, 0, 6}, 1e-5f);
    EXPECT_NEAR(accumulator.curAccumulatedMag, 10.0f, 1e-5f);
    // C++ may build the term arguments in any order, but a number is recorded only when Sum calls
    // the term, so this list shows Sum's own order. It also shows that a spent budget does not cut
    // the asking short.
    EXPECT_EQ(asked, (std::vector<int>{4, 3, 8, 2}));
}

// Friction takes acc * dt off the horizontal speed and keeps its direction. At (3, 5, 4) that
// speed is 5: 0.1 s takes off 1 and leaves (2.4, 5, 3.2), while 0.6 s would take off 6, more than
// there is, so X and Z end at 0 instead of reversing.
TEST(SteeringFriction, SlowsHorizontallyAndStops)
{
    struct Case
    {
        xVec3 vel;
        float dt;
        bool answer;
        // When the answer is false, out does not receive the velocity, not even its Y of 5. A
        // caller must keep its own velocity in that case.
        xVec3 expected;
    } cases[] = {
        {{3, 5, 4}, 0.1f, true, {3 - 0.6f, 5, 4 - 0.8f}}, // 10 a second along -(0.6, 0, 0.8)
        {{3, 5, 4}, 0.6f, true, {0, 5, 0}},               // stops; Y is never touched
        {{0, 5, 0}, 0.1f, false, {0, 0, 0}},              // nothing to slow
    };
    for (const Case& c : cases)
    {
        xVec3 out{};
        EXPECT_EQ(zNPCSteeringControl::ApplyFrictionVel(10.0f, c.vel, c.dt, &out), c.answer);
        ExpectNear(out, c.expected, 1e-5f);
    }
}

TEST(SteeringControlConfiguration, SetMaxAccMakesAnEllipsoid)
{
    zNPCSteeringStopControl control;
    EXPECT_EQ(control.maxAcc, 10.0f);
    control.SetMaxAcc(7.0f);
    EXPECT_EQ(control.maxAcc, 7.0f);
    EXPECT_EQ(control.accLimiter.isSphere, 0);
    ExpectNear(control.accLimiter.limitV, {7, 7, 7}, 0);
    // With separate limits per axis the limiter keeps all three, while maxAcc becomes 9, the
    // largest of them.
    control.SetMaxAcc(xVec3{2, 9, 4});
    EXPECT_EQ(control.maxAcc, 9.0f);
    ExpectNear(control.accLimiter.limitV, {2, 9, 4}, 0);

    // The heading keeps the pointer to the target, not just a copy of its position, so the target
    // must outlive its use by the control.
    xVec3 target{1, 2, 3};
    zNPCSteeringDest dest;
    dest.pDest = &target;
    control.SetCustomHeading(dest);
    EXPECT_EQ(control.customHeading.pDest, &target);
}

// The first style heads straight for the desired velocity: the direction is that of the
// difference, the magnitude its length over dt, capped by the limiter. (0.3, 0, 0.4) in 0.1 s
// needs 5; (3, 0, 4) would need 50 and gets 16. With dt 0 the limiter's value stands in for the
// division.
TEST_F(SteeringControl, VelocityCorrectionOfTheFirstStyle)
{
    struct Case
    {
        const char* what;
        xVec3 velocity, desired;
        float dt;
        bool ignoreY, answer;
        xVec3 dir;
        float mag;
    } cases[] = {
        {"the difference over the frame time", {0, 0, 0}, {0.3f, 0, 0.4f}, 0.1f, true, true, {0.6f, 0, 0.8f}, 5},
        {"capped by the limiter", {0, 0, 0}, {3, 0, 4}, 0.1f, true, true, {0.6f, 0, 0.8f}, 16},
        {"no frame time: the limiter", {0, 0, 0}, {0, 0, 0.1f}, 0.0f, true, true, {0, 0, 1}, 16},
        {"Y ignored", {0, 0, 0}, {0, 5, 0}, 0.1f, true, false, {}, 0},
        {"Y kept", {0, 0, 0}, {0, 0.5f, 0}, 0.1f, false, true, {0, 1, 0}, 5},
        {"already there", {1, 0, 1}, {1, 0, 1.000001f}, 0.1f, true, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCSteeringStopControl control;
        // With equal limits on all axes the cap is 16 in every direction, whatever the body's
        // orientation and whether or not the limiter counts as a sphere.
        control.accLimiter.Set(16, 16, 16);
        Current(control, c.velocity);
        zNPCSteeringVec out;
        EXPECT_EQ(control.GetVelCorrectionAcc(c.desired, control.accLimiter, &out, c.dt, c.ignoreY), c.answer);
        // A false answer means there is nothing to correct, so direction and magnitude are checked
        // only for true.
        if (c.answer)
        {
            ExpectNear(out.dir, c.dir, 1e-5f);
            EXPECT_NEAR(out.mag, c.mag, 1e-4f);
        }
        // The control is a local of the loop body, so it is taken off the steering before it goes
        // out of scope.
        control.steering->SetControl(nullptr);
    }
}

TEST_F(SteeringControl, VelocityCorrectionOfTheSecondStyleTurnsAndSpeedsUp)
{
    // The body faces +Z (left is +X) and moves at 2 along it; the limiter's
    // sideways limit is 4.
    struct Case
    {
        const char* what;
        xVec3 desired;
        float dt;
        // S is the desired speed and s the current one, 2. Side is 1 for a target fully to the
        // left, and for one behind it is a full 1 or -1 whatever the angle: (-1, 0, -1) gives -4
        // sideways, not -2.8, and sqrt(2) - 2 = -0.59 forward.
        xVec3 change; // before normalising: left * 4 * side + at * (S - s), over dt
    } cases[] = {
        {"ahead, faster", {0, 0, 5}, 0.5f, xVec3{0, 0, 3} * 2},
        {"to the left", {2, 0, 0}, 0.5f, xVec3{4, 0, 0} * 2},
        {"behind on the right", {-1, 0, -1}, 0.5f, xVec3{-4, 0, std::sqrt(2.0f) - 2} * 2},
        {"exactly behind turns left", {0, 0, -2}, 0.5f, xVec3{4, 0, 0} * 2},
        {"no frame time", {2, 0, 0}, 0.0f, xVec3{4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCSteeringStopControl control;
        control.accLimiter.Set(4, 100, 100);
        // As a sphere the limiter would apply its X limit of 4 in every direction and cut the 6 of
        // the "ahead, faster" case. As an ellipsoid it leaves 100 for speeding up and 4 for
        // turning.
        control.accLimiter.isSphere = 0;
        Current(control, {0, 0, 2});
        control.movementStyle = 1;
        zNPCSteeringVec out;
        ASSERT_TRUE(control.GetVelCorrectionAcc(c.desired, control.accLimiter, &out, c.dt, true));
        xVec3 dir = c.change;
        dir.normalize();
        ExpectNear(out.dir, dir, 1e-4f);
        // The limit depends on direction, so it is taken along the expected direction in the
        // model's own frame. A pure left turn wants 4 / 0.5 = 8 and is held to 4; only speeding up
        // ahead, which wants 3 / 0.5 = 6, stays below its limit.
        const float limit = control.accLimiter.Get(&dir, &npcs.back()->npcEntity->Model()->Mat);
        const float expected = c.dt == 0.0f ? limit : std::min(c.change.length(), limit);
        EXPECT_NEAR(out.mag, expected, 1e-3f);
        EXPECT_TRUE(std::isfinite(out.mag));
        control.steering->SetControl(nullptr);
    }
}

TEST_F(SteeringControl, OtherMovementStylesAnswerWithoutAContribution)
{
    zNPCSteeringStopControl control;
    Current(control);
    control.movementStyle = 2;
    // Filled with a marker value to show that true does not promise a written result here. A
    // caller that goes on to use out must have initialised it.
    zNPCSteeringVec out{{7, 7, 7}, 7};
    EXPECT_TRUE(control.GetVelCorrectionAcc({1, 0, 0}, control.accLimiter, &out, 0.1f, true));
    EXPECT_EQ(out.mag, 7.0f) << "out is not written";
}

// Each player pushes with 20 / distance, measured in the floor plane and capped at 30: 10 at
// distance 2, even for a player 5 units up, and 30 instead of 40 at distance 0.5. At distance 0
// there is no direction to push in, so +X is used.
TEST_F(SteeringControl, PlayerAvoidancePushesAwayFromNearPlayers)
{
    struct Case
    {
        const char* what;
        std::vector<xVec3> players;
        xVec3 acc;
    } cases[] = {
        {"a player at the NPC pushes along +X", {{0, 0, 0}}, {30, 0, 0}},
        {"acc / distance", {{0, 5, -2}}, {0, 0, 10}},
        {"capped", {{0.5f, 0, 0}}, {-30, 0, 0}},
        {"beyond the distance", {{0, 0, 3}}, {0, 0, 0}},
        {"two players", {{2, 0, 0}, {-2, 0, 0}}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayersAt players(c.players);
        zNPCSteeringStopControl control;
        Current(control);
        zPlayerAvoidanceData data;
        zNPCSteeringVec out;
        EXPECT_FALSE(control.GetPlayerAvoidanceAcc(control.npcEntity, &data, &out, kDt)) << "off by default";
        data.enabled = true;
        // Once enabled, the answer is true even if no player is near or the pushes cancel; the
        // contribution is then simply zero.
        ASSERT_TRUE(control.GetPlayerAvoidanceAcc(control.npcEntity, &data, &out, kDt));
        // The product is compared because the direction means nothing when the magnitude is 0.
        ExpectNear(out.dir * out.mag, c.acc, 1e-4f);
        control.steering->SetControl(nullptr);
    }
}

TEST_F(SteeringControl, WanderPointsAheadAndJittersInTheFloorPlane)
{
    zNPCSteeringStopControl control;
    Current(control);
    zWanderData data;
    zNPCSteeringVec out;
    // No frame time: no jitter; the point lies wanderAcc (1 + FOV) ahead.
    ASSERT_TRUE(control.GetWanderAcc(control.npcEntity, &data, &out, 0.0f));
    ExpectNear(out.dir, {0, 0, 1}, 1e-5f);
    EXPECT_NEAR(out.mag, 5.0f * 1.5f, 1e-4f);
    // The wander direction is kept in data from call to call and each jitter starts from the last
    // one. Repeating the call shows that the direction stays flat and of unit length instead of
    // drifting as the jitters add up.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(control.GetWanderAcc(control.npcEntity, &data, &out, 0.1f));
        EXPECT_EQ(data.prevWanderDir.y, 0.0f);
        EXPECT_NEAR(data.prevWanderDir.length(), 1.0f, 1e-5f);
        EXPECT_EQ(out.dir.y, 0.0f);
        EXPECT_GT(out.dir.z, 0.0f) << "the point stays ahead of the NPC";
    }
    // Unlike player avoidance, wandering is on by default, so it has to be switched off to get the
    // false answer.
    data.enabled = false;
    EXPECT_FALSE(control.GetWanderAcc(control.npcEntity, &data, &out, 0.1f));
}

// The push depends on movement towards an edge, not on closeness alone: an NPC 1 unit from the +X
// edge and moving at it is pushed back, while one standing 0.1 from it is not.
TEST_F(SteeringControl, WallAvoidancePushesOffTheNetsBoundary)
{
    Net(0x500, Fixtures::NetGrid(4, 4, 1.0f)); // [0, 4] x [0, 4]
    struct Case
    {
        const char* what;
        xVec3 position, velocity;
        bool answer;
        xVec3 dir;
    } cases[] = {
        {"heading for the +X edge", {3, 0, 2}, {2, 0, 0}, true, {-1, 0, 0}},
        {"heading for the -Z edge", {2, 0, 0.8f}, {0, 0, -2}, true, {0, 0, 1}},
        {"heading inwards", {3, 0, 2}, {-2, 0, 0}, false, {}},
        {"standing still", {3.9f, 0, 2}, {0, 0, 0}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCSteeringStopControl control;
        zNPCBase* npc = Current(control, c.velocity, 0x500, c.position);
        // Without a position on the net there would be no walls, and the cases that expect false
        // would pass for the wrong reason.
        ASSERT_TRUE(npc->npcSteering->GetWallNetPosition()->IsOnWallNet());
        zWallAvoidanceData data;
        zNPCSteeringVec out;
        ASSERT_EQ(control.GetWallAvoidanceAcc(control.npcEntity, control.wallNetPosition, &data, &out, kDt), c.answer);
        if (c.answer)
        {
            ExpectNear(out.dir, c.dir, 1e-4f);
            EXPECT_GT(out.mag, 0.0f);
            // The strength is only bounded, above 0 and up to the configured maximum; just the
            // direction is checked exactly.
            EXPECT_LE(out.mag, data.avoidanceMaxAcc);
        }
        control.steering->SetControl(nullptr);
    }
    zNPCSteeringStopControl off;
    // Same position and velocity as the first case, which did push. Only the net id of 0 differs,
    // so the missing net alone accounts for the false answer.
    Current(off, {2, 0, 0}, 0, {3, 0, 2});
    zWallAvoidanceData data;
    zNPCSteeringVec out;
    EXPECT_FALSE(off.GetWallAvoidanceAcc(off.npcEntity, off.wallNetPosition, &data, &out, kDt)) << "no net, no walls";
}

TEST_F(SteeringControl, StopSlowsByMaxAccPerSecond)
{
    zNPCSteeringStopControl control;
    // There is no floor in this test, so gravity is turned off to keep the NPC from falling while
    // it brakes.
    control.gravityEnabled = false;
    zNPCBase* npc = Current(control, {4, 0, 0});
    // The default maxAcc of 10 takes 0.1 off the speed per frame, so 4 reaches 0 at frame 40. The
    // remaining 20 frames check that the NPC stays stopped and is not pushed backwards.
    for (int frame = 1; frame <= 60; ++frame)
    {
        Frame(npc, 0.01f);
        const float expected = std::max(4.0f - 10.0f * 0.01f * float(frame), 0.0f);
        ASSERT_NEAR(Velocity(npc).x, expected, 1e-4f) << "frame " << frame;
    }
}

TEST_F(SteeringControl, JumpLaunchVelocities)
{
    zNPCSteeringJumpControl control;
    struct Case
    {
        const char* what;
        xVec3 delta;
        bool useHeight;
        // The arc peaks apexHeight, 2, above the higher end. For a target 3 up it rises 5 and
        // drops 2, taking sqrt(10 / 19.6) + sqrt(4 / 19.6) = 1.166 s, so X needs 4 / 1.166 =
        // 3.430. Rising 5 would take 14 upwards, which is capped at 10 without changing the
        // horizontal speed.
        xVec3 launch;
    } cases[] = {
        {"higher point: the vertical cap", {4, 3, 0}, true, {3.430f, 10, 0}},
        {"no destination: rises apexHeight", {0, 0, 0}, true, {0, std::sqrt(2 * 19.6f * 2), 0}},
        {"lower point: rises apexHeight only", {0, -3, 4}, true,
         {0, std::sqrt(2 * 19.6f * 2), 4 / (std::sqrt(4 / 19.6f) + std::sqrt(10 / 19.6f))}},
        {"at launchVelXZ", {5, 0, 0}, false, {5, 0.5f * 19.6f, 0}},
        {"straight up in velocity mode: the height rule", {0, 1, 0}, false,
         {0, std::min(19.6f * std::sqrt(2 * 3 / 19.6f), 10.0f), 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        control.useHeight = c.useHeight;
        // A start away from the origin shows that only the difference between the two points
        // matters.
        const xVec3 start{1, 2, 3};
        // In velocity mode the horizontal speed is fixed at 5 and the height follows from the
        // flight time: 5 units take 1 s, so the upward speed is half of 19.6. With no horizontal
        // distance there is no such time, and the height rule takes over.
        const xVec3 launch = c.useHeight ? control.GetJumpVelFromHeight(start, start + c.delta)
                                         : control.GetJumpVelFromJumpVelXZ(start, start + c.delta);
        ExpectNear(launch, c.launch, 2e-3f);
    }
}

TEST_F(SteeringControl, JumpLaunchesOncePerEntryAndWaitsForAFrameTime)
{
    zNPCSteeringJumpControl control;
    const xVec3 target{4, 3, 0};
    control.SetDestination(&target);
    control.SetDestination(nullptr);
    // Clearing the destination makes the pointer refer to the control's own stored point. That
    // point still holds the last target, as the launch below aims at (4, 3, 0).
    ASSERT_EQ(control.destination.pDest, &control.destination.dest);
    zNPCBase* npc = Current(control, {1, 0, 0});

    xVec3 acc{};
    // The launch is a velocity change divided by the frame time, so it cannot be made with dt 0.
    // Leaving jumped false keeps the launch for the next frame that has a time.
    control.CalculateAcc(&acc, 0.0f);
    EXPECT_EQ(acc.length(), 0.0f) << "no launch without a frame time";
    EXPECT_FALSE(control.jumped);

    control.CalculateAcc(&acc, 0.1f);
    // The current velocity is subtracted so that one frame of this acceleration ends exactly at
    // the launch velocity: (3.43 - 1, 10, 0) / 0.1 = (24.3, 100, 0). The division also enlarges
    // the rounding of 3.430, hence the wider tolerance.
    ExpectNear(acc, (xVec3{3.430f, 10, 0} - xVec3{1, 0, 0}) * 10, 0.02f);
    EXPECT_TRUE(control.jumped);
    xVec3 after{};
    control.CalculateAcc(&after, 0.1f);
    EXPECT_EQ(after.length(), 0.0f) << "one launch";

    npc->npcSteering->SetControl(nullptr);
    npc->npcSteering->SetControl(&control);
    EXPECT_FALSE(control.jumped) << "entering again allows another";
}

TEST_F(SteeringControl, AJumpWithoutADestinationRisesToItsApexAndLands)
{
    Floor();
    zNPCSteeringJumpControl control;
    control.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
    zNPCBase* npc = NPC(&Template(), {0, 0.05f, 0});
    Steer(npc)->SetControl(&control);
    const float start = Position(npc).y;
    float apex = start;
    // Rising 2 units under 19.6 takes about 0.45 s and falling as long again. The loop must run on
    // past the landing because the checks after it read the final position.
    for (int frame = 0; frame < 120; ++frame)
    {
        Frame(npc);
        apex = std::max(apex, Position(npc).y);
    }
    // The launch step's own gravity and the frame steps take a little off the
    // 2 units.
    EXPECT_NEAR(apex - start, control.apexHeight, 0.25f);
    EXPECT_NEAR(Position(npc).y, start, 0.06f) << "back on the floor";
    EXPECT_NEAR(Position(npc).x, 0.0f, 0.01f) << "straight up";
    EXPECT_NEAR(Position(npc).z, 0.0f, 0.01f);
}

TEST_F(SteeringControl, FloatIgnoresGravityAndTheYFlag)
{
    zNPCSteeringFloatControl control;
    control.floatAcc.assign(0, 6, 0);
    zNPCBase* npc = Current(control);
    EXPECT_FALSE(control.gravityEnabled);
    EXPECT_FALSE(control.ignoreYComponent);
    // The long step makes the double use of dt visible: 6 * 0.5 = 3 as the acceleration, then 3 *
    // 0.5 = 1.5 as the velocity, where a single use would give 3.
    Frame(npc, 0.5f);
    // floatAcc dt as the acceleration, integrated over the frame.
    EXPECT_NEAR(Velocity(npc).y, 6 * 0.5f * 0.5f, 1e-5f);
}

} // namespace
