#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Cameras/zCamHelper.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zLockOnTargets.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zCamFollowTest {

constexpr float kDeg = PI / 180.0f;
constexpr float kFrame = 1.0f / 60.0f;

// A scripted player 0 in viewport 0: it stands or moves where the test puts
// it, faces where it is told and answers the hero's states it is given.
class PlayerDouble : public zPlayerQueriesNone
{
public:
    // Only compared and handed back: any address stands for the player.
    xBase* Player(int index) const override { return index == 0 ? reinterpret_cast<xBase*>(&self) : nullptr; }
    bool IsHidden(int index) const override { return index != 0; }
    int ViewportIndex(int index) const override { return index == 0 ? 0 : -1; }
    bool PositionToTarget(int index, xVec3& p) const override
    {
        p = position;
        return index == 0;
    }
    bool ModelPosition(int index, xVec3& p) const override
    {
        p = position;
        return index == 0;
    }
    bool ModelMatrix(int index, xMat4x3& m) const override
    {
        m = {};
        m.at = facing;
        m.up = {0, 1, 0};
        m.left = xVec3::cross(m.up, m.at);
        m.pos = position;
        return index == 0;
    }
    bool CombatHitPoints(int index, float& current, float& maximum) const override
    {
        current = hitPoints;
        maximum = 10.0f;
        return index == 0;
    }
    int CurrentActionID(const xBase*) const override { return action; }
    bool IsFloorColliding(int) const override { return onFloor; }
    bool IsAiming(int) const override { return aiming; }
    bool IsFluidSpray(int) const override { return spraying; }
    bool IsInBungeeBall(int) const override { return bungee; }

    mutable int self = 0;
    xVec3 position{};
    xVec3 facing{0, 0, 1};
    float hitPoints = 10.0f;
    int action = 0;
    bool onFloor = true;
    bool aiming = false, spraying = false, bungee = false;
};

// Living NPCs at set places, by uid.
class NPCDouble : public zLockOnTargetsStandIn
{
public:
    void ForEachLiving(const std::function<void(uint64_t, const xVec3&)>& fn) const override
    {
        for (size_t i = 0; i < at.size(); ++i)
            fn(i + 1, at[i]);
    }
    bool LivingPosition(uint64_t uid, xVec3& position) const override
    {
        if (uid == 0 || uid > at.size())
            return false;
        position = at[uid - 1];
        return true;
    }
    std::vector<xVec3> at;
};

// A physics world with the player double installed, and a follow camera of
// viewport 0 following player 0, reset behind it (looking along +z).
class zCamFollowWorld : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        zSetPlayerQueries(&player);
        camera.create();
        camera.viewportIndex = 0;
    }
    void TearDown() override
    {
        zSetLockOnTargets(nullptr);
        zSetPlayerQueries(nullptr);
        PhysicsWorld::TearDown();
    }
    // Follows player 0 from behind it.
    void Follow()
    {
        camera.mat = zCamFollow::StillPose();
        camera.mat.at = {0, 0, 1};
        camera.AddTarget(0);
        camera.reset(camera.targetLoc, camera.basis, camera.restConfig);
        camera.blendedGoalBasis = camera.basis;
        camera.lookLoc = camera.basis.origin;
    }
    void Run(float seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i)
            camera.update(scene, kFrame);
    }
    // A fixed box of the level.
    static void Wall(const xVec3& centre, const xVec3& half)
    {
        AddBox(hkVector4(centre.x, centre.y, centre.z), hkVector4(half.x, half.y, half.z), hkpMotion::MOTION_FIXED,
               eFixedLayer);
    }
    static void Settle() { xHavok_UpdateSimWorld(kFrame); }
    // A ring of posts 4 around the pivot (0, 1, 0), open only towards the
    // given camera directions (theta, degrees).
    static void RingOpenAt(const std::vector<float>& open);

    PlayerDouble player;
    zCamFollow camera;
    zScene scene;
};

TEST(zCamFollow, TheVerticalOffsetSetsElevationAndDistanceAndTheElevationGivesItBack)
{
    struct Case
    {
        float v, degrees, dist;
    };
    for (const Case& c : {Case{1, 69, 8.5f}, Case{0, 18, 5.5f}, Case{-1, -7, 3.5f}, Case{0.5f, 43.5f, 7.0f},
                          Case{-0.5f, 5.5f, 4.5f}})
    {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(zCamFollowNS::getRestPhi(c.v), c.degrees * kDeg, 1e-5f);
        zCamRestConfig rest;
        rest.vOffset = c.v;
        EXPECT_NEAR(zCamFollowNS::getCurrentDefaultDistance(rest), c.dist, 1e-5f);
        zCamRestConfig back;
        zCamFollowNS::adjustRestPosition(c.degrees * kDeg, back);
        EXPECT_NEAR(back.vOffset, c.v, 1e-5f);
        EXPECT_TRUE(back.holdStill);
    }
}

TEST_F(zCamFollowWorld, ResetPlacesTheCameraAtTheRestBehindThePlayer)
{
    player.position = {2, 0, 3};
    Follow();
    EXPECT_EQ(camera.targetCount, 1);
    EXPECT_NEAR(camera.basis.dist, 5.5f, 1e-5f);
    EXPECT_NEAR(camera.basis.phi, 18.0f * kDeg, 1e-5f);
    EXPECT_NEAR(camera.basis.theta, PI, 1e-5f);
    // The pivot: the aim point raised by 0.1 and the pivot height 0.6.
    EXPECT_NEAR(camera.basis.origin.y, 0.7f, 1e-5f);
    EXPECT_TRUE(camera.flags & XCAM_DRIVING);
    EXPECT_EQ(camera.lastCollisionMult, 1.0f);
    // The same player twice is one target; removing it leaves none.
    camera.AddTarget(0);
    EXPECT_EQ(camera.targetCount, 1);
    camera.RemoveTarget(0);
    EXPECT_EQ(camera.targetCount, 0);
}

TEST_F(zCamFollowWorld, ThePivotStaysNearTheOldFloorDuringAJump)
{
    zCamFollowTarget& target = zCamNS::playerFollowTargets[0];
    target.playerIdx = 0;
    target.reset();
    const float floor = target.floor_height;
    player.onFloor = false;
    const zCamBlendValues* bv = &zCamFollowNS::tweak::followBlendValues;
    bool dropLimited = false;
    bool pulledUp = false;
    // A jump 3 high and back down over a second and a half.
    for (int frame = 1; frame <= 90; ++frame)
    {
        const float t = frame / 90.0f;
        player.position.y = 12.0f * t * (1.0f - t);
        ASSERT_FALSE(target.update(kFrame, bv));
        SCOPED_TRACE(frame);
        EXPECT_LE(target.loc.y, target.loc_unrooted.y + 1e-5f) << "never above the player";
        EXPECT_GE(target.loc.y, target.loc_unrooted.y - zCamFollowTarget::kMaxMountDrop - 1e-5f);
        // Until the player rose 1.4 above it the mount stays on the old
        // floor; from then on it is pulled up behind the player.
        pulledUp = pulledUp || target.mount_offset == -zCamFollowTarget::kMaxMountDrop;
        if (!pulledUp)
        {
            EXPECT_NEAR(target.mount_height, floor, 1e-4f) << "the old floor height";
        }
        dropLimited = dropLimited || pulledUp;
    }
    EXPECT_TRUE(dropLimited) << "the jump went higher than the pivot may sink";
}

TEST_F(zCamFollowWorld, TheMountSpeedOfAFrameWithoutTimeIsZero)
{
    zCamFollowTarget& target = zCamNS::playerFollowTargets[0];
    target.playerIdx = 0;
    player.position = {0, 1, 0};
    player.onFloor = false; // the floor stays where the mount is
    target.reset();
    // The player drops by 1: the mount, above it, is pulled down to it.
    for (const float dt : {0.0f, kFrame})
    {
        SCOPED_TRACE(dt);
        target.reset();
        player.position.y -= 1.0f;
        target.update(dt, &zCamFollowNS::tweak::followBlendValues);
        EXPECT_EQ(target.mount_offset, 0.0f);
        EXPECT_TRUE(std::isfinite(target.mount_vel));
        EXPECT_NEAR(target.mount_vel, dt > 0.0f ? -0.4f / dt : 0.0f, 1e-3f);
    }
}

TEST_F(zCamFollowWorld, AFarJumpOfThePlayerResetsItsTarget)
{
    zCamFollowTarget& target = zCamNS::playerFollowTargets[0];
    target.playerIdx = 0;
    for (const float jump : {16.0f, 14.0f})
    {
        player.position = {};
        target.reset();
        player.position = {jump, 0, 0};
        EXPECT_EQ(target.update(kFrame, &zCamFollowNS::tweak::followBlendValues), jump > 15.0f) << jump;
    }
}

TEST_F(zCamFollowWorld, AnUntouchedStickReturnsTheOffsetToRestAfterTenSeconds)
{
    Follow();
    zCamRestConfig rest = camera.restConfig;
    rest.vOffset = 0.5f;
    const zCamTarget* list[] = {camera.targets[0]};
    const zCamVelocity still{};
    auto idle = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i)
            camera.update_rest(kFrame, list, 1, {}, camera.basis, camera.goalBasis, still, rest);
    };
    idle(9.9f);
    EXPECT_EQ(rest.vOffset, 0.5f) << "at 9.9 s nothing has returned";
    EXPECT_FALSE(rest.returnToCenter);
    idle(0.2f);
    EXPECT_TRUE(rest.returnToCenter);
    EXPECT_LT(rest.vOffset, 0.5f);
    idle(4.0f);
    EXPECT_NEAR(rest.vOffset, 0.0f, 0.01f);
    EXPECT_NEAR(rest.phi, 18.0f * kDeg, 0.51f * kDeg);
}

TEST_F(zCamFollowWorld, AimingPlacesTheCameraByTheHerosState)
{
    struct Case
    {
        const char* state;
        bool spraying, bungee;
        uint32_t mode;
        float dist, degrees, pivot;
    };
    for (const Case& c : {Case{"hose", true, false, zCamFollow::kAimFluidSpray, 6.0f, 40.0f, 0.4f},
                          Case{"bungee ball", false, true, zCamFollow::kAimBungeeBall, 4.0f, 14.0f, 0.7f},
                          Case{"weapon", false, false, zCamFollow::kAimWeapon, 1.6f, 7.0f, 0.4f}})
    {
        SCOPED_TRACE(c.state);
        player = PlayerDouble{};
        zSetPlayerQueries(&player);
        Follow();
        player.aiming = !c.spraying;
        player.spraying = c.spraying;
        player.bungee = c.bungee;
        Run(3.0f);
        EXPECT_EQ(camera.aimingMode, c.mode);
        EXPECT_NEAR(camera.goalBasis.origin.y, 0.7f + c.pivot, 1e-4f);
        EXPECT_NEAR(camera.basis.dist, c.dist, 0.05f);
        // The player faces +z: the camera behind, raised by the mode's angle.
        EXPECT_NEAR(camera.basis.theta, PI, 1e-3f);
        EXPECT_NEAR(camera.goalBasis.phi, c.degrees * kDeg, 1e-3f);
        EXPECT_TRUE(zCameraTweakGlobal_IsForcedDefault());
        // Letting go leaves aiming once its timer runs out.
        player.aiming = player.spraying = player.bungee = false;
        Run(1.5f);
        EXPECT_EQ(camera.aimingMode, zCamFollow::kAimNone);
        EXPECT_FALSE(zCameraTweakGlobal_IsForcedDefault());
    }
}

TEST_F(zCamFollowWorld, CentringTurnsTheCameraBehindThePlayersFacing)
{
    Follow();
    player.facing = {1, 0, 0};
    camera.CenterCamera();
    EXPECT_TRUE(camera.doCenter);
    Run(2.0f);
    EXPECT_FALSE(camera.doCenter) << "centring ends once reached";
    // Facing +x puts the camera at -x: theta 3 pi / 2.
    EXPECT_NEAR(camera.basis.theta, 1.5f * PI, 0.015f * 1.5f * PI);
}

TEST_F(zCamFollowWorld, CentringSwingsRoundThePlayerAtItsDistance)
{
    // The player faces the camera (straight at it, or half-way round); the
    // camera swings round to its back and never comes in on the way.
    for (const xVec3& facing : {xVec3{0, 0, -1}, xVec3{0.6f, 0, -0.8f}})
    {
        SCOPED_TRACE(facing.x);
        Follow();
        player.facing = facing;
        camera.CenterCamera();
        float nearest = 1e9f;
        for (int frame = 0; frame < 120; ++frame)
        {
            camera.update(scene, kFrame);
            nearest = std::min(nearest, (camera.basis.loc - camera.basis.origin).length());
        }
        EXPECT_FALSE(camera.doCenter);
        EXPECT_GT(nearest, 5.3f) << "the camera came in to " << nearest;
        const float behind = std::atan2(-facing.x, -facing.z);
        EXPECT_NEAR(std::remainder(camera.basis.theta - behind, 2 * PI), 0.0f, 0.02f);
        camera.RemoveTarget(0);
    }
}

TEST_F(zCamFollowWorld, LockOnTakesTheEnemyInFrontWithinReach)
{
    NPCDouble npcs;
    zSetLockOnTargets(&npcs);
    Follow(); // looking along +z
    struct Case
    {
        const char* name;
        std::vector<xVec3> at;
        uint64_t expected;
    };
    const Case cases[] = {
        {"behind listed first", {{0, 0, -5}, {0, 0, 8}}, 2},
        {"in front listed first", {{0, 0, 8}, {0, 0, -5}}, 1},
        {"too far in axis distances", {{20, 6, 5}}, 0},
        {"just within reach", {{20, 5, 5}}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        npcs.at = c.at;
        camera.LockOnNPC(false);
        camera.LockOnNPC(true);
        EXPECT_EQ(camera.lastNPCLocked, c.expected);
        EXPECT_EQ(camera.doNPCLock, c.expected != 0);
    }
    // A recent collision blocks lock-on and lets go of the enemy.
    npcs.at = {{0, 0, 8}};
    camera.collided = true;
    camera.LockOnNPC(true);
    EXPECT_FALSE(camera.doNPCLock);
    EXPECT_EQ(camera.lastNPCLocked, 0u);
    // A locked enemy that dies is let go of.
    camera.collided = false;
    camera.LockOnNPC(true);
    ASSERT_EQ(camera.lastNPCLocked, 1u);
    npcs.at.clear();
    camera.LockOnNPC(true);
    EXPECT_FALSE(camera.doNPCLock);
    // The stand-in knows no NPC.
    zSetLockOnTargets(nullptr);
    npcs.at = {{0, 0, 8}};
    camera.LockOnNPC(true);
    EXPECT_FALSE(camera.doNPCLock);
}

TEST_F(zCamFollowWorld, ARunningPlayerTurnsTheCameraBehindHimByTheCubeLaw)
{
    struct Case
    {
        float speed, degrees;
        bool turns;
    };
    for (const Case& c : {Case{7, 60, true}, Case{7, 10, false}, Case{5, 60, false}})
    {
        SCOPED_TRACE(testing::Message() << c.speed << " u/s at " << c.degrees);
        player = PlayerDouble{};
        zSetPlayerQueries(&player);
        Follow();
        const xVec3 dir{std::sin(c.degrees * kDeg), 0, std::cos(c.degrees * kDeg)};
        float strongest = 0.0f;
        for (int frame = 0; frame < 60; ++frame)
        {
            player.position += dir * (c.speed * kFrame);
            camera.update(scene, kFrame);
            strongest = std::max(strongest, std::fabs(camera.inputVel.auto_theta));
        }
        if (c.turns)
        {
            EXPECT_GT(strongest, 0.01f);
            // Running to the right of the view (+x) turns the camera round to -x.
            EXPECT_GT(camera.inputVel.auto_theta, 0.0f);
        }
        else
        {
            EXPECT_EQ(strongest, 0.0f);
        }
    }
}

TEST_F(zCamFollowWorld, MotionBlurFollowsTheTargetsSpeed)
{
    Follow();
    struct Case
    {
        float s;
        bool enabled;
        float maskScale;
    };
    for (const Case& c : {Case{0.5f, true, 3.15f}, Case{1.5f, true, 2.3f}, Case{0.0f, true, 4.0f},
                          Case{-0.1f, false, 0.0f}})
    {
        SCOPED_TRACE(c.s);
        zCamRestConfig rest;
        rest.dOffset = c.s;
        camera.post_process(camera.basis, camera.lookLoc, rest);
        const Graphics::MoBlurSettings& handed = zViewportGet3DViewport(0)->GetMoBlurSettings();
        EXPECT_EQ(handed.enabled, c.enabled);
        EXPECT_EQ(camera.moBlur.enabled, c.enabled);
        if (c.enabled)
        {
            EXPECT_NEAR(handed.blurMaskScale, c.maskScale, 1e-5f);
            EXPECT_EQ(handed.blurAmt, 0.5f);
            EXPECT_EQ(handed.zoomAmt, 1.0f);
        }
    }
}

TEST_F(zCamFollowWorld, ADeadOrFallingPlayerFreezesTheGoal)
{
    for (const bool dead : {true, false})
    {
        SCOPED_TRACE(dead ? "dead" : "falling to death");
        player = PlayerDouble{};
        zSetPlayerQueries(&player);
        Follow();
        Run(0.1f);
        const zCamBasis goal = camera.goalBasis;
        if (dead)
            player.hitPoints = 0.0f;
        else
            player.action = zCamFollow::kActionFallToDeath;
        player.position = {3, 0, 3};
        Run(0.5f);
        EXPECT_EQ(camera.goalBasis.origin, goal.origin);
        EXPECT_EQ(camera.goalBasis.theta, goal.theta);
    }
}

// --- Collision ---------------------------------------------------------------------

// A goal basis around pivot (0, 1, 0) at theta pi (behind, at -z).
zCamBasis GoalBehind(float dist, float degrees = 18.0f)
{
    zCamBasis b{};
    b.origin = {0, 1, 0};
    b.theta = PI;
    b.phi = degrees * kDeg;
    b.dist = dist;
    zCamDriver::polar_to_cart(b);
    return b;
}

TEST_F(zCamFollowWorld, AWallBehindKeepsTheCameraBetweenTheClosestAndTheWall)
{
    struct Case
    {
        float dist, h;
    };
    for (const Case& c : {Case{5.5f, 0.1f}, Case{5.5f, 0.3f}, Case{2.0f, 0.05f}, Case{8.0f, 0.2f}})
    {
        SCOPED_TRACE(testing::Message() << "dist " << c.dist << " wall " << c.h);
        PhysicsWorld::TearDown();
        PhysicsWorld::SetUp();
        Follow();
        zCamBasis goal = GoalBehind(c.dist);
        // A wall across z, h behind the camera along the behind probe.
        const float wallZ = goal.loc.z - c.h * std::cos(goal.phi);
        Wall({0, 0, wallZ - 0.5f}, {20, 20, 0.5f});
        Settle();
        zCamRayHelper::rayInfo pivotRay;
        pivotRay.endpoint = goal.loc;
        zCamVelocity vel{};
        bool snap = false;
        const zCamBasis current = goal;
        camera.update_collision(kFrame, current, pivotRay, camera.restConfig, goal, vel, snap);
        EXPECT_TRUE(camera.lastCollisionBitmap & zCamFollow::kHitBehind);
        const float k = 0.2f + std::fabs(std::tan(18.0f * kDeg));
        EXPECT_GE(goal.dist, zCamFollow::kMinDist - 1e-4f);
        EXPECT_LE(goal.dist, std::max(zCamFollow::kMinDist, 0.05f + c.dist + c.h - k) + 1e-3f);
    }
}

TEST_F(zCamFollowWorld, StickInputThatTurnsTheCameraIntoAWallIsCancelled)
{
    Follow();
    zCamBasis start = GoalBehind(5.5f);
    // A wall just to the camera's -x, where turning theta up takes it.
    Wall({start.loc.x - 0.7f - 0.5f, 0, start.loc.z}, {0.5f, 20, 3});
    Settle();
    struct Case
    {
        float theta;
        bool cancelled;
    };
    for (const Case& c : {Case{0.5f, true}, Case{-0.5f, false}})
    {
        SCOPED_TRACE(c.theta);
        zCamBasis goal = start;
        zCamRayHelper::rayInfo pivotRay;
        pivotRay.endpoint = goal.loc;
        zCamVelocity vel{};
        vel.theta = c.theta;
        bool snap = false;
        camera.update_collision(kFrame, start, pivotRay, camera.restConfig, goal, vel, snap);
        EXPECT_TRUE(camera.lastCollisionBitmap & zCamFollow::kHitSide);
        EXPECT_EQ(vel.theta == 0.0f, c.cancelled);
        EXPECT_TRUE(camera.collided) << "a probe hit latches the collision";
    }
}

TEST_F(zCamFollowWorld, HeldFarOutTheCameraCountsAsOccludedWithHysteresis)
{
    Follow();
    // The default distance is 5.5: on at 1.25 times it, off only at 1.05.
    struct Step
    {
        float dist;
        bool on;
    };
    for (const Step& s : {Step{6.8f, false}, Step{6.875f, true}, Step{6.0f, true}, Step{5.8f, true},
                          Step{5.77f, false}, Step{6.0f, false}})
    {
        SCOPED_TRACE(s.dist);
        zCamBasis goal = GoalBehind(s.dist);
        zCamRayHelper::rayInfo pivotRay;
        pivotRay.endpoint = goal.loc;
        zCamVelocity vel{};
        bool snap = false;
        camera.restConfig.vOffset = 0.0f;
        const bool occluded = camera.update_collision(kFrame, goal, pivotRay, camera.restConfig, goal, vel, snap);
        EXPECT_EQ(camera.distOccludeOn, s.on);
        EXPECT_EQ(occluded, s.on);
    }
}

// --- Cuts ---------------------------------------------------------------------------

void zCamFollowWorld::RingOpenAt(const std::vector<float>& open)
{
    for (int step = 0; step < 180; ++step)
    {
        const float degrees = step * 2.0f;
        bool gap = false;
        for (float o : open)
            gap = gap || std::fabs(zCamHelperNS::calcAngleDiff(degrees * kDeg, xrmod(o * kDeg))) < 3.0f * kDeg;
        if (gap)
            continue;
        const float a = degrees * kDeg;
        Wall({4.0f * std::sin(a), 5.0f, 4.0f * std::cos(a)}, {0.1f, 7.0f, 0.1f});
    }
    xHavok_UpdateSimWorld(kFrame);
}

TEST_F(zCamFollowWorld, CutsAreTriedThirtyEachSideWideningToNinetyThenFromBehindInwards)
{
    // The goal looks from theta 0 (+z); the open directions are relative to it.
    struct Case
    {
        std::vector<float> open;
        bool cuts;
        float expected;
    };
    const Case cases[] = {
        {{40, -30}, true, -30}, {{-40, 40}, true, 40},   {{90, 180}, true, 90}, {{170, 180}, true, 180},
        {{-170, 100}, true, -170}, {{-90, 160}, true, -90}, {{}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        PhysicsWorld::TearDown();
        PhysicsWorld::SetUp();
        RingOpenAt(c.open);
        zCamBasis goal = GoalBehind(8.0f);
        goal.theta = 0.0f;
        zCamDriver::polar_to_cart(goal);
        const zCamBasis before = goal;
        zCamRestConfig rest;
        rest.holdStill = true;
        EXPECT_EQ(camera.performCut(goal, goal, rest), c.cuts);
        if (!c.cuts)
        {
            EXPECT_EQ(goal.loc, before.loc) << "no cut, no change";
            EXPECT_TRUE(rest.holdStill);
            continue;
        }
        EXPECT_NEAR(camera.lastCutAngle, c.expected * kDeg, 1e-4f);
        EXPECT_NEAR(zCamHelperNS::calcAngleDiff(goal.theta, xrmod(c.expected * kDeg)), 0.0f, 1e-4f);
        EXPECT_FALSE(rest.holdStill);
    }
}

TEST_F(zCamFollowWorld, ACutTakesItsShareOfHalfATurnTowardsTheRestPlacement)
{
    struct Case
    {
        std::vector<float> open;
        float share;
    };
    for (const Case& c : {Case{{30}, 1.0f / 6.0f}, Case{{180}, 1.0f}, Case{{90}, 0.5f}})
    {
        SCOPED_TRACE(c.open[0]);
        PhysicsWorld::TearDown();
        PhysicsWorld::SetUp();
        RingOpenAt(c.open);
        zCamBasis goal = GoalBehind(8.5f, 40.0f);
        goal.theta = 0.0f;
        zCamDriver::polar_to_cart(goal);
        zCamRestConfig rest;
        ASSERT_TRUE(camera.performCut(goal, goal, rest));
        EXPECT_NEAR(goal.phi, 40.0f * kDeg + c.share * (18.0f - 40.0f) * kDeg, 1e-4f);
        EXPECT_NEAR(goal.dist, 8.5f + c.share * (5.5f - 8.5f), 1e-4f);
    }
}

// --- Occlusion ----------------------------------------------------------------------

TEST_F(zCamFollowWorld, APillarBetweenCameraAndPlayerStartsTheOcclusionWalkTheSameFrame)
{
    Follow(); // the camera at -z, the player at the origin
    // A wide pillar between them, hiding the pivot and all four probes.
    Wall({0, 1, -2.5f}, {2.5f, 3, 0.3f});
    Settle();
    ASSERT_EQ(zCamFollowNS::tweak::followBlendValues.occlude.restore_time, 0.0f);
    camera.update(scene, kFrame);
    EXPECT_GT(camera.occludeTimer, 0.0f);
    // The fresh trail holds no corner: the walk ends at once in a cut 50
    // degrees round, the first direction past the pillar's edge.
    EXPECT_NEAR(std::fabs(camera.lastCutAngle), 50.0f * kDeg, 1e-4f);
    EXPECT_LT((camera.basis.loc - camera.goalBasis.loc).length(), 1e-4f) << "a cut places the camera at once";
    float hit = 0.0f;
    EXPECT_FALSE(zCamDriver::CastCameraRay(&camera.basis.loc, &camera.basis.origin, hit, 0.0f));
}

TEST_F(zCamFollowWorld, TheOcclusionWalkFollowsTheTrailUntilAWallBreaksIt)
{
    for (const bool broken : {false, true})
    {
        SCOPED_TRACE(broken ? "broken" : "clear");
        PhysicsWorld::TearDown();
        PhysicsWorld::SetUp();
        Follow();
        // The player came up along z to the origin; then (when broken) a
        // wall rises across its trail.
        zCamTargetHistory& trail = camera.targetHistory;
        trail.reset({0, 0.7f, -6});
        for (float z = -5.0f; z <= 0.0f; z += 1.0f)
            trail.add({0, 0.7f, z});
        ASSERT_GT(trail.indexCount, 1);
        ASSERT_LT(trail.get(-1).z, -1.7f) << "a point beyond where the wall rises";
        if (broken)
            Wall({0, 1, -1.5f}, {1, 3, 0.2f});
        Settle();
        // The camera stands off to the side at +x, far from the trail.
        zCamBasis current{};
        current.origin = {0, 0.7f, 0};
        current.theta = 0.5f * PI;
        current.phi = 18.0f * kDeg;
        current.dist = 5.5f;
        zCamDriver::polar_to_cart(current);
        zCamBasis goal = current;
        xVec3 pivot{};
        camera.lastCutAngle = 0.0f;
        const bool cut = camera.update_occlude(kFrame, current, camera.restConfig, goal, pivot);
        EXPECT_EQ(cut, broken);
        if (broken)
        {
            EXPECT_EQ(pivot, trail.get(0)) << "the walk ended where the trail broke";
            EXPECT_NE(camera.lastCutAngle, 0.0f);
        }
        else
        {
            // The newest point is too close: the candidate looks from 5.7
            // along the trail, at the elevation of v 0.2 / 3, and the goal
            // takes a step of at most 0.5 towards it.
            EXPECT_EQ(pivot, trail.get(0));
            const float length = 5.7f;
            const xVec3 candidate{0, 0.7f + length * std::sin(zCamFollowNS::getRestPhi(0.2f / 3.0f)), -length};
            EXPECT_LT((goal.loc - candidate).length(), (current.loc - candidate).length());
            EXPECT_NEAR((goal.loc - current.loc).length(), 0.5f, 1e-3f) << "vmax 0.5 a frame";
            EXPECT_TRUE(camera.restConfig.holdStill);
        }
    }
}

// --- Whole frames along set paths -------------------------------------------------

TEST_F(zCamFollowWorld, UnderALowCeilingTheCameraStaysBelowIt)
{
    Wall({0, -0.5f, 0}, {40, 0.5f, 40}); // the floor, its top at 0
    Wall({0, 3.1f, 0}, {40, 0.5f, 40});  // the ceiling, its underside at 2.6
    Settle();
    player.position = {0, 0, -10};
    Follow();
    float lowest = camera.basis.loc.y;
    for (int frame = 0; frame < 240; ++frame)
    {
        player.position.z += 3.0f * kFrame; // walking on along +z
        camera.update(scene, kFrame);
        ASSERT_LT(camera.basis.loc.y, 2.6f) << frame;
        ASSERT_GT(camera.basis.loc.y, 0.0f) << frame;
        lowest = std::min(lowest, camera.basis.loc.y);
    }
    EXPECT_TRUE(camera.lastCollisionBitmap & zCamFollow::kHitUp) << "the upward probe finds the ceiling";
    EXPECT_LT(camera.restConfig.vOffset, 0.0f) << "the ceiling lowered the rest elevation";
    EXPECT_LT(lowest, 2.4f);
}

TEST_F(zCamFollowWorld, BackingTowardsAWallBringsTheCameraInFrontOfIt)
{
    Wall({0, -0.5f, 0}, {40, 0.5f, 40}); // the floor
    Wall({0, 20, -3.5f}, {20, 20, 0.5f}); // a wall too high to look over, its face at z -3
    Settle();
    player.position = {0, 0, 4};
    Follow();
    for (int frame = 0; frame < 180; ++frame)
    {
        player.position.z = std::max(0.0f, player.position.z - 2.0f * kFrame); // backing up to z 0
        camera.update(scene, kFrame);
    }
    Run(2.0f);
    EXPECT_GT(camera.basis.loc.z, -3.0f) << "the camera stays on the player's side of the wall";
    EXPECT_GE(camera.basis.dist, zCamFollow::kMinDist - 1e-3f);
    float hit = 0.0f;
    EXPECT_FALSE(zCamDriver::CastCameraRay(&camera.basis.origin, &camera.basis.loc, hit, 0.0f))
        << "the pivot sees the camera";
}

TEST_F(zCamFollowWorld, CentringIntoAWallClosesInThenGivesUp)
{
    Wall({0, -0.5f, 0}, {40, 0.5f, 40}); // the floor
    Wall({-2.5f, 2, 0}, {0.5f, 3, 20});  // a wall along the player's left, face at x -2
    Settle();
    Follow();
    // The player turns to face +x: centring wants the camera at -x, in the wall.
    player.facing = {1, 0, 0};
    camera.CenterCamera();
    bool closedIn = false;
    for (int frame = 0; frame < 300 && camera.doCenter; ++frame)
    {
        camera.update(scene, kFrame);
        closedIn = closedIn || camera.doCenterCloseIn;
    }
    EXPECT_TRUE(closedIn) << "the probes' hits move centring close in";
    EXPECT_FALSE(camera.doCenter) << "blocked close in, centring gives up";
    EXPECT_GT(camera.basis.loc.x, -2.0f) << "the camera never went into the wall";
}

} // namespace zCamFollowTest
