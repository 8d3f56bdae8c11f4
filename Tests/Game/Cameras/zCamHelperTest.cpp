// The camera helpers: blends and angle differences across the wrap, the stick
// limits, points and angles along camera rays, the camera's collision ray
// through the physics world, the interpolators and the player target.
#include "Core/x/xMath.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/zCamHelper.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zCamHelperTest {

using namespace zCamHelperNS;
using CameraFixtures::TestPlayers;

TEST(zCamHelper, BlendsAndAnglesAcrossTheWrap)
{
    EXPECT_NEAR(calcAngleDiff(0.1f, 6.2f), 6.1f - 2 * PI, 1e-5f);
    EXPECT_NEAR(calcAngleDiff(6.2f, 0.1f), 2 * PI - 6.1f, 1e-5f);
    EXPECT_NEAR(calcAngleDiff(0.0f, -PI), PI, 1e-6f) << "-pi becomes pi: one correction, into (-pi, pi]";
    const float across = blendThetaAngle(6.2f, 0.1f, 0.5f);
    EXPECT_LT(std::min(across, 2 * PI - across), 0.01f) << across;
    EXPECT_GE(across, 0.0f);
    EXPECT_EQ(blend2(2.0f, 6.0f, 0.25f), 3.0f);
    const struct
    {
        float a, b, c, factor;
    } factors[] = {{1, 0, 2, 0}, {1, 3, 2, 1}, {0, 1, 4, 0.25f}, {2, 5, 2, 1}, {2, 1, 2, 0}};
    for (const auto& f : factors)
        EXPECT_EQ(calcBlendFactor(f.a, f.b, f.c), f.factor) << f.a << " " << f.b << " " << f.c;
}

TEST(zCamHelper, StickSpeedsIntoAReachedLimitStop)
{
    const struct
    {
        float current, limit, theta, autoTheta;
        float thetaAfter, autoAfter;
        bool stopped, moving;
    } thetas[] = {
        {1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f, false, false}, // at the limit: nothing
        {1.0f, 1.5f, -1.0f, -2.0f, 0.0f, 0.0f, true, false},    // limit less than pi ahead: negative pushes in
        {1.0f, 1.5f, 1.0f, 2.0f, 1.0f, 2.0f, false, true},
        {1.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, true, false}, // more than pi round: positive pushes in
        {1.5f, 1.0f, 0.0f, -0.5f, 0.0f, -0.5f, false, false},
    };
    for (const auto& t : thetas)
    {
        zCamVelocity v;
        v.theta = t.theta;
        v.auto_theta = t.autoTheta;
        bool stopped = false, moving = false;
        adjustInputTheta(t.current, t.limit, v, stopped, moving);
        EXPECT_EQ(v.theta, t.thetaAfter) << t.current << " to " << t.limit;
        EXPECT_EQ(v.auto_theta, t.autoAfter) << t.current << " to " << t.limit;
        EXPECT_EQ(stopped, t.stopped) << t.current << " to " << t.limit;
        EXPECT_EQ(moving, t.moving) << t.current << " to " << t.limit;
    }
    const struct
    {
        float current, limit, phi;
        bool atFloorBefore;
        float phiAfter;
        bool stopped, moving, atFloor;
    } phis[] = {
        {0.5f, 0.2f, 1.0f, true, 0.0f, true, false, false},    // limit below: up pushes in
        {0.2f, 0.5f, -1.0f, true, 0.0f, true, false, false},   // limit above: down pushes in
        {0.2f, 0.5f, 0.5f, true, 0.5f, false, true, true},     // at the floor while above it
        {0.2f, 0.5f, -0.2f, true, 0.0f, true, false, true},    // not below -0.25 yet
        {0.3f, 0.3f, -1.0f, true, -1.0f, false, false, false}, // at the limit
    };
    for (const auto& p : phis)
    {
        zCamVelocity v;
        v.phi = p.phi;
        bool stopped = false, moving = false, atFloor = p.atFloorBefore;
        adjustInputPhi(p.current, p.limit, v, stopped, moving, atFloor);
        EXPECT_EQ(v.phi, p.phiAfter) << p.current << " to " << p.limit;
        EXPECT_EQ(stopped, p.stopped) << p.current << " to " << p.limit;
        EXPECT_EQ(moving, p.moving) << p.current << " to " << p.limit;
        EXPECT_EQ(atFloor, p.atFloor) << p.current << " to " << p.limit;
    }
    zCamRestConfig rest;
    adjustRestDist(7.5f, rest);
    EXPECT_EQ(rest.dist, 7.5f);
    EXPECT_TRUE(rest.overrideDist);
}

TEST(zCamHelper, PointsAndAnglesAlongRays)
{
    zCamRayHelper::rayInfo ray;
    ray.endpoint = {0, 0, 10};
    ray.hitDist = 4.0f;
    EXPECT_EQ(calcRayIntersection({0, 0, 0}, ray), (xVec3{0, 0, 4}));
    // A quarter turn about y between +z and +x, whatever their heights.
    const xVec3 up = {0, 1, 0};
    EXPECT_NEAR(calcConeAngleOffset({0, 0, 0}, up, {0, 3, 5}, {2, -1, 0}), PI / 2, 1e-5f);
    float a = 0.0f, b = 0.0f;
    calcAngleDepenetration(true, false, {0, 0, 0}, up, {1, 0, 0}, {0, 0, 5}, {5, 0, 5}, &a, &b);
    EXPECT_NEAR(a, PI / 4, 1e-5f) << "around axis A, positive";
    EXPECT_NEAR(b, 0.0f, 1e-5f) << "around axis B the two agree";
    calcAngleDepenetration(false, true, {0, 0, 0}, up, up, {0, 0, 5}, {5, 0, 5}, &a, nullptr);
    EXPECT_NEAR(a, -PI / 4, 1e-5f) << "negated without its sign";
    xVec3 sum = {0, 0, 0};
    calcApproachDir({3, 0, 0}, {1, 0, 0}, &sum);
    calcApproachDir({1, 0, 0}, {1, 0, 0}, &sum);
    EXPECT_EQ(sum, (xVec3{1, 0, 0}));
}

TEST(zCamDriver, InterpolatorsStepTowardsTheGoalWithinTheirLimits)
{
    float x = 0.0f;
    zCamDriver::pc_interp1d(x, 10.0f, 0.0f, 0.5f);
    EXPECT_EQ(x, 0.0f) << "no time, no move";
    zCamDriver::pc_interp1d(x, 10.0f, 1.0f / 60, 0.5f);
    EXPECT_NEAR(x, 5.0f, 1e-5f);
    zCamDriver::pc_interp1d(x, 10.0f, 1.0f / 30, 1.0f);
    EXPECT_EQ(x, 10.0f) << "60 scale dt of 1 or more reaches the goal";
    x = 0.0f;
    zCamDriver::pc_interp1d(x, 10.0f, 1.0f / 60, 1.0f, 2.0f);
    EXPECT_NEAR(x, 2.0f, 1e-5f) << "limited to 60 vmax dt";
    xVec3 v = {0, 0, 0};
    zCamDriver::pc_interp3d(v, {30, 40, 0}, 1.0f / 60, 1.0f, 5.0f);
    EXPECT_NEAR(v.length(), 5.0f, 1e-5f);
    EXPECT_NEAR(v.x / v.y, 0.75f, 1e-5f) << "towards the goal";
    v = {0, 1, 0};
    zCamDriver::pc_interpxy(v, {4, 9, 0}, 1.0f / 60, 1.0f, 100.0f);
    EXPECT_EQ(v, (xVec3{4, 1, 0})) << "the height never moves";
}

TEST(zCamPlayerTarget, FollowsThePlayersAimPointAndSnapsOnATeleport)
{
    TestPlayers players;
    players.Place(1, {0, 0, 0});
    zCamBlendValues bv{};
    bv.target.pos_scale = 1.0f;
    bv.target.teleport_dist = 5.0f;
    zCamPlayerTarget target;
    target.playerIdx = 1;
    target.reset();
    EXPECT_EQ(target.loc, (xVec3{0, 0, 0}));
    // The base follows by 0.4 a frame, the blended point reaches it at once.
    players.players[1].aim = {1, 0, 0};
    EXPECT_FALSE(target.update(1.0f / 60, &bv));
    EXPECT_NEAR(target.loc_base.x, 0.4f, 1e-6f);
    EXPECT_NEAR(target.loc.x, 0.4f, 1e-6f);
    EXPECT_NEAR(target.loc_motion.x, 0.4f, 1e-6f);
    EXPECT_EQ(target.loc_unrooted, target.loc);
    // Beyond the snap distance: reset onto the player in one step.
    players.players[1].aim = {20, 0, 0};
    EXPECT_TRUE(target.update(1.0f / 60, &bv));
    EXPECT_EQ(target.loc_base, (xVec3{20, 0, 0}));
    EXPECT_EQ(target.loc, (xVec3{20, 0, 0}));
    EXPECT_EQ(target.blended_loc, (xVec3{20, 0, 0}));
    // Without the player nothing changes.
    players.players[1].present = false;
    EXPECT_FALSE(target.update(1.0f / 60, &bv));
    EXPECT_EQ(target.loc, (xVec3{20, 0, 0}));
}

class zCamRays : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        Fixtures::PhysicsWorld::SetUp();
        // A wall across z = 5 that the camera collides with.
        AddBox(hkVector4(0, 0, 5), hkVector4(10, 10, 0.5f), hkpMotion::MOTION_FIXED, eFixedLayer);
        xHavok_UpdateSimWorld(1.0f / 60);
    }
};

TEST_F(zCamRays, TheCameraRayStopsAtTheNearestWallPastItsMinimumDistance)
{
    const xVec3 from = {0, 0, 0}, to = {0, 0, 10};
    float hit = -1.0f;
    ASSERT_TRUE(zCamDriver::CastCameraRay(&from, &to, hit, 0.0f));
    EXPECT_NEAR(hit, 4.5f, 1e-3f);
    // Hits within the minimum distance do not count.
    hit = -1.0f;
    EXPECT_FALSE(zCamDriver::CastCameraRay(&from, &to, hit, 6.0f));
    EXPECT_EQ(hit, -1.0f);
    // Points closer than 1e-5 report nothing and leave the distance.
    EXPECT_FALSE(zCamDriver::CastCameraRay(&from, &from, hit, 0.0f));
    EXPECT_EQ(hit, -1.0f);
}

TEST_F(zCamRays, AnObstacleTurnsIntoAnglesAroundThePivot)
{
    // The pivot at the origin wants the camera at (0, 0, 10), past the wall;
    // the pivot-to-camera ray stopped at 4.5.
    zCamBasis basis;
    basis.origin = {0, 0, 0};
    zCamRayHelper::rayInfo ray;
    ray.endpoint = {0, 0, 10};
    ray.hitDist = 4.5f;
    const xVec3 target = {3, 0, 0};
    xVec3 approach = {0, 0, 0};
    float yaw = 0.0f, pitch = 0.0f;
    accumulateAngleDepenetration(true, true, false, basis, target, ray, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, &approach,
                                 &yaw, &pitch);
    // The first probe, from the target to the stop point, meets the wall
    // between them.
    EXPECT_GT(yaw, 0.0f);
    EXPECT_GT(approach.length(), 0.99f);
    // Nothing in the way: a nudge, or the target's angles when asked.
    zCamRayHelper::rayInfo free;
    free.endpoint = {0, 0, -10};
    free.hitDist = 10.0f;
    accumulateAngleDepenetration(false, true, false, basis, target, free, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, nullptr,
                                 &yaw, &pitch);
    EXPECT_EQ(yaw, -1e-5f);
    EXPECT_EQ(pitch, 1e-5f);
    accumulateAngleDepenetration(true, true, true, basis, target, free, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, nullptr,
                                 &yaw, nullptr);
    EXPECT_NEAR(yaw, PI / 2, 1e-5f) << "from the target (3, 0, 0) to the endpoint (0, 0, -10) about y";
}

} // namespace zCamHelperTest
