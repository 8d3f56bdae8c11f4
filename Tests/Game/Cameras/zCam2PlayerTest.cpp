// The two-player camera's framing of the players, its near-wall push, its
// secondary target's dead zone and its wall avoidance (with scripted walls,
// and its ray in a physics world, where platforms and simple objects whose
// records let the camera through are passed over), and the point-of-interest
// camera built on it: "Switch", its targets, and its
// pool.
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/zCam2Player.h"
#include "Game/Cameras/zCamPOI.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PhysicsWorld.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/RecordJson.h"
#include "Schema/RecordType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace zCam2PlayerTest {

using json = nlohmann::json;

// A two-player camera whose rays meet the walls the test scripts.
class Probe : public zCam2Player
{
public:
    // The arguments of one ray_clear call, kept so that a test can check which directions were
    // tried and in what order.
    struct Ray
    {
        float theta, phi, dist;
    };

    // The order counts: create() and the rest placement come first, then the goals are
    // overwritten, and the springs are snapped last so that the current values equal those goals
    // without any update.
    Probe()
    {
        create();
        fov = 1.0f;
        set_rest(get_rest_default());
        // The pivot at (0, 2, 0), the camera behind it at -z looking along +z.
        mBasis.origin.mGoal = {0, 2, 0};
        // A theta of PI points from the pivot towards -z, so with phi 0 and a distance of 9 the
        // camera stands at (0, 2, -9).
        mBasis.theta.mGoal = mBasis.thetaRestore.mGoal = PI;
        mBasis.phi.mGoal = 0.0f;
        mBasis.dist.mGoal = mBasis.distRestore.mGoal = 9.0f;
        mBasis.phiRestore.mGoal = rest.input_center_phi;
        mBasis.yaw.mGoal = 0.0f;
        mBasis.snap_springs();
    }

    // Replaces the physics ray. Each call is logged, which is why rays is mutable in a const
    // method, and hit is written whether or not the way is blocked.
    bool ray_clear(float theta, float phi, float dist, float& hit) const override
    {
        rays.push_back({theta, phi, dist});
        hit = hitFraction;
        // An empty wall means every ray is clear. It has to be tested before the call, as calling
        // an empty std::function throws.
        return !(wall && wall(theta, phi, dist));
    }

    using zCam2Player::avoid_walls;
    using zCam2Player::clamp_players_nearwall;
    using zCam2Player::clamp_players_yawoffset;
    using zCam2Player::clamp_secondary;

    // Returns true where the ray is blocked.
    std::function<bool(float theta, float phi, float dist)> wall;
    float hitFraction = 0.1f;
    mutable std::vector<Ray> rays;
};

// Exercises the framing steps one at a time on a Probe, without running a whole camera update, so
// the checks read the basis goals directly.
class TwoPlayerCamera : public ::testing::Test
{
protected:
    // The constraints are static and shared between tests, so they are set anew each time. The
    // near wall of 5 enters the distances expected below.
    void SetUp() override { zPlayerConstrainer::SetConstraints(5.0f, 30.0f); }

    Fixtures::LogicWorld world; // the memory the group's blend cameras come from
    CameraFixtures::TestPlayers players;
    CameraFixtures::GroupOnViewport cameras{0};
};

// The outer edges of the two players as seen from the camera (angle of the
// view axis less the player's direction, widened by its half-width).
void OuterEdges(const Probe& cam, const xVec3& p, const xVec3& q, float& left, float& right)
{
    // Uses the goals and not the sprung values, because the clamps under test move the goals and
    // no update follows.
    const xVec3 c = zCam2PlayerPolarToCart(cam.mBasis.origin.mGoal, cam.mBasis.theta.mGoal, cam.mBasis.phi.mGoal,
                                           cam.mBasis.dist.mGoal);
    auto edge = [&](const xVec3& x, float side) {
        // The angle is positive for a player on the -x side of the view axis. From (0, 2, -9) with
        // yaw 0, a player at x -20, z 0 lies at about 1.148 and one at x 10, z 0 at about -0.838.
        const float a = xClampAnglePI_PI(cam.mBasis.yaw.mGoal - xatan2(x.x - c.x, x.z - c.z));
        return a + side * xatan2(0.65f, (x - c).length());
    };
    // p has to be the player on the positive side and q the other. Swapped, the half-widths would
    // narrow the pair instead of widening it.
    left = edge(p, 1.0f);
    right = edge(q, -1.0f);
}

TEST_F(TwoPlayerCamera, PlayersOnOppositeSidesThatCannotFitRecentreTheYawOnTheirOuterEdges)
{
    const xVec3 p{-20, 0, 0}, q{10, 0, 0};
    players.Place(0, p);
    players.Place(1, q);
    Probe cam;
    float excess = 0.0f;
    // The outer edges lie at about 1.178 and -0.886, so their midpoint, the excess, is about
    // 0.146: the view axis has to turn by that much to have the pair centred.
    EXPECT_EQ(cam.yaw_past_limit(excess, 0.10472f), 2);
    float left = 0, right = 0;
    OuterEdges(cam, p, q, left, right);
    EXPECT_NEAR(excess, 0.5f * (left + right), 1e-5);
    EXPECT_GT(std::fabs(excess), 0.05f) << "the pair is off-centre";

    // Moves only the yaw goal; the edges are then measured again from the same camera position.
    cam.clamp_players_yawoffset();
    OuterEdges(cam, p, q, left, right);
    EXPECT_NEAR(left + right, 0.0f, 1e-4) << "the edges lie symmetric about the view axis";

    // Players that fit give 0; one out to a side gives 1.
    players.Place(0, {-1, 0, 0});
    // The camera keeps the yaw from the clamp above, and a pair one unit either side of the middle
    // still fits.
    players.Place(1, {1, 0, 0});
    EXPECT_EQ(cam.yaw_past_limit(excess, 0.10472f), 0);
    EXPECT_EQ(excess, 0.0f);
    players.Place(0, {1, 0, 0});
    // Both players are now on the +x side, so this is a matter of turning and not of a pair too
    // wide for the view.
    players.Place(1, {30, 0, 5});
    EXPECT_EQ(cam.yaw_past_limit(excess, 0.10472f), 1);
}

TEST_F(TwoPlayerCamera, APlayerNearTheCameraPushesItBackBetweenTheRestDistanceAnd15)
{
    // The distance is the player's distance from the pivot plus the near wall of 5, held between 9
    // and 15: 7 + 5 = 12 and 8.9 + 5 = 13.9, while 20 + 5 is cut to 15 and 0 + 5 is raised to 9.
    const struct
    {
        float playerZ;
        float dist;
    } cases[] = {{-7.0f, 12.0f}, {-8.9f, 13.9f}, {-20.0f, 15.0f}, {0.0f, 9.0f}};
    for (const auto& c : cases)
    {
        players.Place(0, {0, 2, c.playerZ});
        // A new camera for each case, since the clamp changes the goals it starts from.
        Probe cam;
        cam.clamp_players_nearwall();
        EXPECT_NEAR(cam.mBasis.dist.mGoal, c.dist, 1e-4) << c.playerZ;
        EXPECT_GE(cam.mBasis.distRestore.mGoal, cam.rest.dist) << c.playerZ;
    }
}

TEST_F(TwoPlayerCamera, ASecondaryTargetNearThePivotNeverTurnsTheCamera)
{
    players.Place(0, {0, 0, 0});
    // The target is level with the pivot, so its offset in x is the whole distance. The two values
    // lie either side of the 0.75 limit.
    for (float distance : {0.7f, 5.0f})
    {
        Probe cam;
        cam.set_secondary_target(xVec3{distance, 2, 0}, 50.0f, 0.0f); // too big to fit: turn towards it
        // Read after the target is set, so that any difference comes from clamp_secondary alone.
        const float yaw = cam.mBasis.yaw.mGoal;
        const float theta = cam.mBasis.thetaRestore.mGoal;
        cam.clamp_secondary();
        if (distance < 0.75f)
        {
            EXPECT_EQ(cam.mBasis.yaw.mGoal, yaw);
            EXPECT_EQ(cam.mBasis.thetaRestore.mGoal, theta);
        }
        else
            EXPECT_NE(cam.mBasis.thetaRestore.mGoal, theta) << "beyond 0.75 the camera turns";
    }
}

TEST_F(TwoPlayerCamera, AWallTriesEachSideAtALongerDistanceThenClimbs)
{
    players.Place(0, {0, 0, 0});
    Probe cam;
    const float theta = cam.mBasis.thetaRestore.mGoal;
    const float phi = cam.rest.input_center_phi;
    // The tolerance keeps the rounding of half PI from blocking the one ray meant to be clear.
    const float dist = cam.rest.dist;
    // Every ray is blocked but the one straight up.
    cam.wall = [](float, float p, float) { return p < 0.5f * PI - 1e-4f; };
    cam.avoid_walls();
    // The order is part of what is checked: the rest direction, then 0.5 rad to either side at 1.2
    // times the distance, then straight up at the plain distance.
    const Probe::Ray expected[] = {
        {theta, phi, dist}, {theta + 0.5f, phi, 1.2f * dist}, {theta - 0.5f, phi, 1.2f * dist}, {theta, 0.5f * PI, dist}};
    ASSERT_EQ(cam.rays.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_NEAR(cam.rays[i].theta, expected[i].theta, 1e-5) << i;
        EXPECT_NEAR(cam.rays[i].phi, expected[i].phi, 1e-5) << i;
        EXPECT_NEAR(cam.rays[i].dist, expected[i].dist, 1e-5) << i;
    }
    EXPECT_EQ(cam.mCollisionAvoidMethod, zCam2Player::increase_phi);
    // The call above already made the first step, so each round checks before it calls again: phi
    // + 0.1, then 0.2, then 0.3. The climb goes on from call to call for as long as the rest
    // direction is blocked.
    for (int frame = 1; frame <= 3; ++frame)
    {
        EXPECT_NEAR(cam.mBasis.phiRestore.mGoal, phi + 0.1f * frame, 1e-5) << frame;
        cam.avoid_walls();
    }

    // A clear side is taken first, 0.1 rad at a time.
    Probe side;
    // Only the rest direction itself is blocked, so the first side ray, 0.5 rad away, is clear and
    // the search ends there.
    side.wall = [&](float t, float, float) { return std::fabs(t - theta) < 1e-4f; };
    side.avoid_walls();
    EXPECT_EQ(side.mCollisionAvoidMethod, zCam2Player::increase_theta);
    EXPECT_NEAR(side.mBasis.thetaRestore.mGoal, theta + 0.1f, 1e-5);
    // The wall gone: back to the rest placement.
    side.wall = nullptr;
    // The angle is put back by hand, so the last check shows that avoid_walls adds no further step
    // once the way is clear.
    side.mBasis.thetaRestore.mGoal = theta;
    side.avoid_walls();
    EXPECT_EQ(side.mCollisionAvoidMethod, zCam2Player::no_collision);
    EXPECT_NEAR(side.mBasis.thetaRestore.mGoal, theta, 1e-6);
}

// --- The wall ray in a physics world ----------------------------------------------

// A level object whose record (written by the tools) says whether the camera
// collides with it.
class RecordedObject : public xEnt
{
public:
    // Type 86 writes a "Platform" record and every other type a "SimpleObject" one, so a new type
    // in the cases needs a branch here.
    RecordedObject(uint32_t type, const json& record)
        : xEnt(nullptr),
          bytes(Tools::WriteRecord(*Schema::FindRecordType(type == 86 ? "Platform" : "SimpleObject"), record))
    {
        baseType = type;
        typeID = type;
        // asset points into bytes, so the buffer must stay unchanged while the object is in use. A
        // copied object would still point at the buffer of the first.
        asset = reinterpret_cast<const Sext::xEntAsset*>(bytes.data());
    }
    std::vector<uint8_t> bytes;
};

// A two-player camera whose pivot is at (0, 1, 0), the rest placement behind
// it at -z; its ray is the real one.
class RayCamera : public zCam2Player
{
public:
    // The rest placement comes from the defaults, but the pivot is set by hand, level with the
    // centre of the wall that the test puts up.
    RayCamera()
    {
        create();
        set_rest(get_rest_default());
        mBasis.origin.mGoal = {0, 1, 0};
    }
    using zCam2Player::ray_clear;
};

// Joins a physics world for the ray with a scene for the object lists, as the ray's answer depends
// on both.
class TwoPlayerCameraRay : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        Fixtures::PhysicsWorld::SetUp();
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
    }
    void TearDown() override
    {
        // Restored before the physics world goes, so that the global does not keep pointing at
        // this fixture's scene.
        globals.sceneCur = saved;
        Fixtures::PhysicsWorld::TearDown();
    }

    Fixtures::LogicWorld world; // the memory the scene's lists take
    // Declared after world, so it is destroyed first, while the memory of its lists still exists.
    zScene scene;
    zScene* saved = nullptr;
};

TEST_F(TwoPlayerCameraRay, PlatformsAndSimpleObjectsThatLetTheCameraThroughArePassedOver)
{
    struct Case
    {
        const char* what;
        uint32_t type;    // 0: level geometry, no object
        bool cameraOff;   // the record's CameraCollisionOff
        bool transparent; // its GoTransparent
        bool inScene;     // the object is one of the scene's
        bool blocks;
    };
    // Either flag alone lets the camera through, for both kinds. The flags count only for an
    // object in the scene's list: the platform left out of it blocks although it is marked
    // transparent.
    const Case cases[] = {
        {"a platform", 86, false, false, true, true},
        {"a platform without camera collision", 86, true, false, true, false},
        {"a platform that goes transparent", 86, false, true, true, false},
        {"a simple object", 90, false, false, true, true},
        {"a simple object without camera collision", 90, true, false, true, false},
        {"a simple object that goes transparent", 90, false, true, true, false},
        {"a transparent platform the scene does not hold", 86, false, true, false, true},
        {"level geometry", 0, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting physics again gives each case an empty world. The wall of the case before would
        // otherwise still block the ray, with user data pointing at an object already destroyed.
        xHavok_Shutdown();
        xHavok_Startup();
        xHavok_BSPVisibilityChecked();
        std::optional<RecordedObject> object;
        if (c.type)
        {
            // Built in place inside the optional, so the object is not copied and its asset
            // pointer stays right.
            object.emplace(c.type, json{{"CameraCollisionOff", c.cameraOff}, {"GoTransparent", c.transparent}});
            if (c.inScene)
                scene.baseInfo[c.type].PushBack(&*object);
        }
        // A wall across the ray, 2 behind the pivot.
        hkpRigidBody* body = AddBox(hkVector4(0, 1, -2), hkVector4(3, 3, 0.25f), hkpMotion::MOTION_FIXED, eFixedLayer);
        // The address is taken as an xBase pointer before it becomes an integer, because the type
        // is lost from there on. Level geometry carries 0.
        body->setUserData(object ? reinterpret_cast<uintptr_t>(static_cast<xBase*>(&*object)) : 0);
        xHavok_UpdateSimWorld(1.0f / 60);
        RayCamera camera;
        float hit = -1.0f;
        // The ray leaves the pivot towards -z and is 6 long. The wall's centre is 2 away and its
        // near face 0.25 closer, so a hit comes at 1.75 / 6, about 0.29.
        EXPECT_EQ(camera.ray_clear(PI, 0.0f, 6.0f, hit), !c.blocks);
        if (c.blocks)
            EXPECT_NEAR(hit, 1.75f / 6.0f, 0.02f) << "the wall's near face";
        else
            EXPECT_FLOAT_EQ(hit, 1.0f) << "nothing hit";
        // The object dies at the end of this round, so it has to leave the scene's list first or
        // the list would keep a dangling pointer.
        if (c.type && c.inScene)
            scene.baseInfo[c.type].Remove(&*object);
    }
}

// --- The point-of-interest camera -------------------------------------------------

class PointOfInterest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cameras.emplace(0);
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
        players.Place(0, {0, 0, 0});
    }
    void TearDown() override
    {
        // The group lets go of its cameras before the pools that own them are closed, and only
        // then is the viewport's group itself destroyed.
        cameras->group.reset();
        zCamPoolsSceneExit();
        cameras.reset();
        globals.sceneCur = saved;
        // Activating a point of interest scales the static near and far walls, so the defaults are
        // put back for the tests that follow.
        float nearWall = 0, farWall = 0;
        zPlayerConstrainer::GetDefaults(nearWall, farWall);
        zPlayerConstrainer::SetConstraints(nearWall, farWall);
    }

    // The scales are chosen to be seen in the results: 1.5 turns the rest distance of 9 into 13.5,
    // and the walls of 5 and 30 become 2.5 and 60. The offset angles are in degrees.
    zCamBinaryPOI* POI(uint64_t id, uint64_t target)
    {
        return world.Add<zCamBinaryPOI>(id, "binary_poi",
                                        {{"mTargetID", target},
                                         {"mTargetMarginAngle", 10},
                                         {"mTargetRadiusScale", 2},
                                         {"mDistanceScale", 1.5},
                                         {"mPhiOffset", 10},
                                         {"mYawOffset", 0},
                                         {"mNearWallScale", 0.5},
                                         {"mFarWallScale", 2},
                                         {"dofBlur", 0.25}});
    }
    static void Switch(xBase* to, std::optional<int32_t> viewport)
    {
        // The viewport fills the first four bytes, big-endian, and the other four stay 0.
        unsigned char params[8] = {};
        if (viewport)
            Endian::StoreBig(params, *viewport);
        zEntEvent(nullptr, 0, to, zCam::kEventSwitch, viewport ? reinterpret_cast<Sext::EventAny*>(params) : nullptr,
                  viewport ? 8u : 0u, FE_NO);
    }
    // Null when the group has no camera as well as when its primary is of another kind, such as a
    // blend.
    zCamPlayerPOI* Primary() { return dynamic_cast<zCamPlayerPOI*>(cameras->group.primary); }

    Fixtures::LogicWorld world;
    CameraFixtures::TestPlayers players;
    std::optional<CameraFixtures::GroupOnViewport> cameras;
    zScene scene;
    zScene* saved = nullptr;
};

TEST_F(PointOfInterest, SwitchWithViewportZeroOrOneTargetsTheFirstViewport)
{
    world.Add(0x940, "MovePoint", {{"Pos", {{"x", 0}, {"y", 0}, {"z", 20}}}});
    zCamBinaryPOI* poi = POI(0x901, 0x940);
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(zCamPools::POICamPool.mNumCameras, 3);
    for (int32_t viewport : {0, 1})
    {
        // The second round starts with an empty group and no pooled camera in use, so both
        // parameters are tried under the same conditions.
        cameras->group.reset();
        zCamPools::POICamPool.StopAll();
        Switch(poi, viewport);
        zCamPlayerPOI* camera = Primary();
        ASSERT_NE(camera, nullptr) << viewport;
        EXPECT_EQ(camera->viewportIndex, 0);
        EXPECT_EQ(camera->owner, poi->id);
        EXPECT_EQ(camera->cfg_common.priority, 0x81);
        EXPECT_TRUE(camera->mHaveSecondary) << "a move point is a point of interest";
        EXPECT_EQ(camera->mSecondary.position, (xVec3{0, 0, 20}));
        EXPECT_FLOAT_EQ(camera->mSecondary.radius, 2.0f);
        EXPECT_FLOAT_EQ(camera->rest.dist, 13.5f);
        // The second round must give the same 2.5 and 60. Scaling the values left by the first
        // round would give 1.25 and 120.
        EXPECT_FLOAT_EQ(zPlayerConstrainer::sNearWall, 2.5f);
        EXPECT_FLOAT_EQ(zPlayerConstrainer::sFarWall, 60.0f);
        EXPECT_FLOAT_EQ(camera->dofBlur, 0.25f);
        EXPECT_FALSE(camera->mCurveAsCenter) << "a point of interest has no centre-line flag";
    }
}

TEST_F(PointOfInterest, ATargetNamingNothingMakesTheSwitchANoOp)
{
    zCamBinaryPOI* poi = POI(0x901, 0x999);
    ASSERT_NE(poi, nullptr);
    Switch(poi, 1);
    // SetUp puts no camera in the group, so a null primary means that the switch started nothing.
    EXPECT_EQ(cameras->group.primary, nullptr);
    EXPECT_FALSE(poi->Activate(0, nullptr, false));
}

TEST_F(PointOfInterest, AnObjectWithoutPhysicsGetsTheRestPlacementButNoSecondaryTarget)
{
    world.Add(0x941, "Counter");
    zCamBinaryPOI* poi = POI(0x901, 0x941);
    ASSERT_NE(poi, nullptr);
    // A target without a position is still a valid target: the activation succeeds and only the
    // secondary target is left out.
    ASSERT_TRUE(poi->Activate(0, nullptr, false));
    zCamPlayerPOI* camera = Primary();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->mHaveSecondary);
    EXPECT_FLOAT_EQ(camera->rest.dist, 13.5f);
    // The record's 10 degrees are added to the default angle in radians: 0.2618 + 0.1745 = 0.4363.
    EXPECT_NEAR(camera->rest.input_center_phi, 0.2617994f + 10 * 0.017453292f, 1e-6);
    // It runs: the camera frames the player from behind the pivot.
    for (int i = 0; i < 10; ++i)
        cameras->group.update(scene, 1.0f / 30);
    // Catches a division by zero or a bad angle, which would spread through the springs as NaN.
    EXPECT_TRUE(std::isfinite(camera->mat.pos.x) && std::isfinite(camera->mat.pos.z));
}

TEST_F(PointOfInterest, AnActivationWhileAllThreeAreStartedStopsThePoolAndReusesTheFirst)
{
    world.Add(0x941, "Counter");
    zCamBinaryPOI* poi = POI(0x901, 0x941);
    ASSERT_NE(poi, nullptr);
    // The cameras are started directly and not through the group, which uses up the pool without
    // making any of them primary.
    for (int i = 0; i < 3; ++i)
        zCamPools::POICamPool.mCameras[i]->start();
    ASSERT_TRUE(poi->Activate(0, nullptr, false));
    EXPECT_EQ(cameras->group.primary, zCamPools::POICamPool.mCameras[0]);
    // The loop starts at 1 because the first camera has been started again for the new activation.
    for (int i = 1; i < 3; ++i)
        EXPECT_FALSE(zCamPools::POICamPool.mCameras[i]->flags & XCAM_STARTED) << i;
}

TEST_F(PointOfInterest, ARawRecordIsATargetOnlyAsAPointerAsset)
{
    // A pointer asset: the point at byte 16 of its record (x 3, y 1; z from
    // the empty link list's count, 0).
    json data = json::array();
    // The first 16 bytes stay 0, and the loop below overwrites the last eight with the point.
    for (int i = 0; i < 24; ++i)
        data.push_back(0);
    const uint8_t point[8] = {0x40, 0x40, 0, 0, 0x3F, 0x80, 0, 0};
    for (int i = 0; i < 8; ++i)
        data[16 + i] = point[i];
    const Schema::RecordType& pointerType = *Schema::FindRecordType("Pointer");
    // Registered as bytes only, with no scene object behind it, which is why mTarget is null below
    // while the secondary target is still set.
    world.RegisterBytes(0x942, pointerType.key, Tools::WriteRecord(pointerType, {{"data", data}}));
    zCamBinaryPOI* poi = POI(0x901, 0x942);
    ASSERT_NE(poi, nullptr);
    ASSERT_TRUE(poi->Activate(0, nullptr, false));
    zCamPlayerPOI* camera = Primary();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mTarget, nullptr);
    EXPECT_TRUE(camera->mHaveSecondary);
    EXPECT_EQ(camera->mSecondary.position, (xVec3{3, 1, 0}));

    // A loaded record of another kind (a curve, no scene object) is no target.
    const Tools::CurveDesc line{{{0, 0, 0}, {0, 0, 5}}, false};
    const Schema::RecordType& curve = *Schema::FindRecordType("Curve");
    // Activated so that the record counts as loaded: the refusal below then comes from its kind
    // and not from its absence.
    world.RegisterBytes(0x943, curve.key, Tools::WriteRecord(curve, Tools::CurveRecord(line, "line")))->Activate();
    zCamBinaryPOI* other = POI(0x902, 0x943);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->Activate(0, nullptr, false));
}

} // namespace zCam2PlayerTest
