// The placed static, drivable and mini-game two-player cameras made from their
// records: "Switch" and its viewport, the pools' reuse, fixed and targeted
// placement, the scene-reset rule, riding a moving platform, and the mini-game
// camera's springs and aim.
#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Game/Cameras/zCamMG2P.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamWorld.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace zCamWorldTest {

using json = nlohmann::json;

// Drives placed cameras as the game does: a record becomes an object in the test world, an event
// or a direct call activates it, and the camera it hands out is read back as the primary of one
// camera group. The fixture puts that group on viewport 0 and points the global current scene at
// its own scene, so the pools, the group and the globals are shared state that has to be unwound
// after each test. Matrix checks come after at least one Frame. The mini-game tests reuse the
// fixture and add a player count, which is set before the switch.
constexpr uint64_t kTarget = 0x940;

// A driver whose drive matrix the test moves.
class Platform : public World::xOGEntity
{
public:
    Platform() : xOGEntity(nullptr) { id = 0x950; }
    // Hands out the live member, not a copy, so a test can move the platform by writing mat and
    // needs no second event. The index is ignored.
    xMat4x3* DriveGetCurMat(int) override { return &mat; }
    // Starts as the identity at the origin. The bare zeros fill the member that follows each
    // vector.
    xMat4x3 mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
};

class PlacedCameras : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built here and not with the fixture, so that TearDown can destroy it at a chosen point.
        cameras.emplace(0);
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
    }
    // The order matters: the group drops its primary first, while the pooled camera still exists,
    // then the pools shut down, then the group itself goes. The global scene pointer is put back
    // before the local scene is destroyed.
    void TearDown() override
    {
        cameras->group.reset();
        zCamPoolsSceneExit();
        cameras.reset();
        globals.sceneCur = saved;
        // Start writes this global count, so it is cleared here to keep it out of the next test.
        xglobals->players.numPlayers = 0;
    }

    // "Switch" with a viewport counted from 1 (none: no parameters).
    static void Switch(xBase* to, std::optional<int32_t> viewport = std::nullopt)
    {
        // The viewport takes the first four bytes in big-endian order, and the other four stay
        // zero.
        unsigned char params[8] = {};
        if (viewport)
            Endian::StoreBig(params, *viewport);
        // With no viewport the event carries a null pointer and size 0, which is a different case
        // from a viewport of 0.
        zEntEvent(nullptr, 0, to, zCam::kEventSwitch, viewport ? reinterpret_cast<Sext::EventAny*>(params) : nullptr,
                  viewport ? 8u : 0u, FE_NO);
    }

    // Angles are in radians but fov is in degrees. The trans_time of 0.75 comes back as the
    // camera's blend time in the scene-reset test.
    static json Fixed(float fov, json extra = json::object())
    {
        json record = {{"TargetMode", "Fixed"},
                       {"Fixed", {{"rotation", {{"yaw", 0.5}, {"pitch", 0.25}, {"roll", 0}}}}},
                       {"pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                       {"fov", fov},
                       {"trans_time", 0.75}};
        // A top-level key in extra replaces the whole value: an extra "pos" would have to give x,
        // y and z again.
        record.update(extra);
        return record;
    }
    // Stands 10 units behind the origin on z, so a target at the origin lies straight along +z.
    static json Targeted(uint64_t target)
    {
        return {{"TargetMode", "Targeted"},
                {"Targeted", {{"target", target}}},
                {"pos", {{"x", 0}, {"y", 0}, {"z", -10}}},
                {"fov", 60}};
    }

    xCam* Primary() { return cameras->group.primary; }
    void Frame(float dt = 1.0f / 30) { cameras->group.update(scene, dt); }

    Fixtures::LogicWorld world;
    CameraFixtures::TestPlayers players;
    std::optional<CameraFixtures::GroupOnViewport> cameras;
    zScene scene;
    zScene* saved = nullptr;
};

TEST_F(PlacedCameras, AFixedCameraStandsAtItsPositionWithItsFieldOfViewInRadians)
{
    auto* object = world.Add<zCamFixed>(0x901, "Camera", Fixed(60));
    ASSERT_NE(object, nullptr);
    // The tests below that fill or stop the pool count on exactly three cameras.
    EXPECT_EQ(zCamPools::FixedCamPool.mNumCameras, 3);
    Switch(object, 1);
    auto* camera = dynamic_cast<zCamWorldFixed*>(Primary());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->owner, object->id);
    EXPECT_EQ(camera->cfg_common.priority, 0x81);
    EXPECT_TRUE(camera->flags & XCAM_PLACED);
    // 60 degrees times pi / 180 is 1.0471976.
    EXPECT_FLOAT_EQ(camera->fov, 1.0471976f);
    Frame();
    EXPECT_EQ(camera->mat.pos, (xVec3{1, 2, 3}));
    xMat3x3 expected{};
    xMat3x3Euler(&expected, 0.5f, 0.25f, 0.0f);
    // The forward vector has unit length, so x and y settle z except for its sign.
    EXPECT_NEAR(camera->mat.at.x, expected.at.x, 1e-6);
    EXPECT_NEAR(camera->mat.at.y, expected.at.y, 1e-6);
}

// Only the group on viewport 0 is watched. No parameter, 0, 1 and -4 all have to reach it, so
// values below 1 fall back to the first viewport, while 5 and 1000 must leave it empty.
TEST_F(PlacedCameras, SwitchNamesTheViewportCountedFromOneAndIgnoresOnesPastTheViewports)
{
    auto* object = world.Add<zCamFixed>(0x901, "Camera", Fixed(60));
    ASSERT_NE(object, nullptr);
    const struct
    {
        std::optional<int32_t> viewport;
        bool switched;
    } cases[] = {{std::nullopt, true}, {0, true}, {1, true}, {-4, true}, {5, false}, {1000, false}};
    for (const auto& c : cases)
    {
        // Clears what the last case left. Without the reset an ignored switch would still show the
        // old primary, and without StopAll four successful switches would have to share three
        // cameras.
        cameras->group.reset();
        zCamPools::FixedCamPool.StopAll();
        Switch(object, c.viewport);
        EXPECT_EQ(Primary() != nullptr, c.switched) << c.viewport.value_or(-99);
    }
}

TEST_F(PlacedCameras, AnActivationWhileAllThreeAreStartedStopsThePoolAndReusesTheFirst)
{
    auto* object = world.Add<zCamFixed>(0x901, "Camera", Fixed(60));
    ASSERT_NE(object, nullptr);
    // Started directly, without the group, so that no camera in the pool is free when the object
    // asks for one.
    for (int i = 0; i < 3; ++i)
        zCamPools::FixedCamPool.mCameras[i]->start();
    ASSERT_TRUE(object->Activate(0, nullptr, false));
    EXPECT_EQ(Primary(), zCamPools::FixedCamPool.mCameras[0]);
    // Begins at 1 because camera 0 has just been taken again for the activation.
    for (int i = 1; i < 3; ++i)
        EXPECT_FALSE(zCamPools::FixedCamPool.mCameras[i]->flags & XCAM_STARTED) << i;
}

TEST_F(PlacedCameras, ATargetedCameraLooksAtKnownTargetsAndKeepsItsPositionForOthers)
{
    world.Add(kTarget, "MovePoint", {{"Pos", {{"x", 0}, {"y", 0}, {"z", 0}}}});
    world.Add(kTarget + 1, "Counter");
    // The three cases are a move point, an object of another kind and an id that was never
    // registered. The last two must behave alike: no origin, position kept.
    for (uint64_t target : {kTarget, kTarget + 1, kTarget + 2})
    {
        // Adding the target id keeps the three objects apart: 0x1240, 0x1241 and 0x1242.
        auto* object = world.Add<zCamFixed>(0x900 + target, "Camera", Targeted(target));
        ASSERT_NE(object, nullptr);
        Switch(object);
        auto* camera = dynamic_cast<zCamWorldFixed*>(Primary());
        ASSERT_NE(camera, nullptr);
        Frame();
        EXPECT_NEAR(camera->mat.pos.z, -10.0f, 1e-4) << std::hex << target;
        EXPECT_NEAR(camera->mat.pos.x, 0.0f, 1e-4) << std::hex << target;
        if (target == kTarget)
        {
            EXPECT_NE(camera->origin, nullptr);
            EXPECT_NEAR(camera->mat.at.z, 1.0f, 1e-4) << "looking at the move point";
        }
        else
            EXPECT_EQ(camera->origin, nullptr) << "no look-at for a target of another kind";
    }
}

TEST_F(PlacedCameras, TheSceneResetRestartsOnlyThePrimaryChainsCameraOfThisObject)
{
    auto* a = world.Add<zCamFixed>(0x901, "Camera", Fixed(60));
    auto* b = world.Add<zCamFixed>(0x902, "Camera", Fixed(30));
    ASSERT_TRUE(a && b);
    Switch(a);
    auto* camera = dynamic_cast<zCamWorldFixed*>(Primary());
    ASSERT_NE(camera, nullptr);
    // A value the record cannot give, so a restart shows up as fov going back to 60 degrees.
    camera->fov = 2.0f;
    zEntEvent(nullptr, 0, b, eEventDebugReset, nullptr, 0, FE_NO);
    EXPECT_EQ(camera->fov, 2.0f) << "another object's reset";
    zEntEvent(nullptr, 0, a, eEventDebugReset, nullptr, 0, FE_NO);
    EXPECT_FLOAT_EQ(camera->fov, 1.0471976f);
    EXPECT_FLOAT_EQ(camera->cfg_common.blend_time, 0.75f);
}

TEST_F(PlacedCameras, ADrivableCameraKeepsItsOffsetToAMovingTurningPlatform)
{
    auto* object = world.Add<zCamDrivable>(0x901, "CameraD", Fixed(60));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(zCamPools::DrivableCamPool.mNumCameras, 3);
    Switch(object);
    auto* camera = dynamic_cast<zCamWorldDrivable*>(Primary());
    ASSERT_NE(camera, nullptr);

    // A driver of no object, or one without a drive matrix, carries nothing.
    zEntEvent(nullptr, 0, object, eEventDrivenBy, nullptr, 0, FE_NO);
    EXPECT_FALSE(camera->fakeDriving);

    Platform platform;
    platform.mat.pos = {1, 0, 1};
    zEntEvent(&platform, 0, object, eEventDrivenBy, nullptr, 0, FE_NO);
    ASSERT_TRUE(camera->fakeDriving);
    // A copy of the pose at the moment of attachment, needed because the loop overwrites
    // platform.mat.
    xMat4x3 start = platform.mat;
    xMat4x3 startInverse{};
    xMat4x3Invert(&startInverse, &start);
    const xVec3 attached = camera->GetPosition();
    // The camera's offset in the platform's own axes, found by sending its world position through
    // the inverse pose. It is the quantity that must stay constant while the platform moves and
    // turns.
    xVec3 local{};
    xMat4x3Toworld(&local, &startInverse, &attached);

    for (int frame = 1; frame <= 30; ++frame)
    {
        // Angle and position are computed from the frame number, not accumulated. By frame 30 the
        // platform has turned 1.5 radians and stands at (7, 3, 1).
        xMat3x3RotY(&platform.mat, 0.05f * frame);
        platform.mat.pos = {1.0f + 0.2f * frame, 0.1f * frame, 1.0f};
        Frame();
        Frame(); // the driven position reaches the matrix on the next update
        // Sending the stored offset through the current pose gives the place a rigidly attached
        // camera would have.
        xVec3 expected{};
        xMat4x3Toworld(&expected, &platform.mat, &local);
        const xVec3 at = camera->mat.pos;
        EXPECT_NEAR(at.x, expected.x, 1e-3) << frame;
        EXPECT_NEAR(at.y, expected.y, 1e-3) << frame;
        EXPECT_NEAR(at.z, expected.z, 1e-3) << frame;
    }
    // Ends the drive before platform, a local, goes out of scope.
    zEntEvent(nullptr, 0, object, Util::EventId("Drivenby Off"), nullptr, 0, FE_NO);
    EXPECT_FALSE(camera->fakeDriving);
}

TEST_F(PlacedCameras, ATransitionReachesEveryKindOfPlacedCamera)
{
    // Installed before any transition begins and removed at the end, so that the other tests run
    // without it.
    zCamPlacedInstallActivations();
    world.Add(0x940, "MovePoint", {{"Pos", {{"x", 0}, {"y", 0}, {"z", 0}}}});
    const struct
    {
        const char* type;
        json record;
    } kinds[] = {{"Camera", Fixed(60)},
                 {"CameraD", Fixed(60)},
                 {"MG2PCamera", {{"FOV", 50}}},
                 {"binary_poi", {{"mTargetID", 0x940}, {"mDistanceScale", 1}}}};
    // Each camera takes the next id and its transition sits 0x100 above it, so the two ranges
    // never meet.
    uint64_t id = 0x910;
    for (const auto& kind : kinds)
    {
        xBase* placed = world.Add(id, kind.type, kind.record);
        ASSERT_NE(placed, nullptr) << kind.type;
        auto* transition = world.Add(id + 0x100, "transition_time",
                                     {{"mType", "Time"},
                                      {"Time", {{"mTime", 0}}},
                                      {"destType", "eDestCamTypeDestination"},
                                      {"Destination", {{"mDestCameraID", id}}}});
        ASSERT_NE(transition, nullptr);
        unsigned char begin[4];
        Endian::StoreBig(begin, int32_t(1));
        zEntEvent(nullptr, 0, transition, 0x7C2B3753, reinterpret_cast<Sext::EventAny*>(begin), 4u, FE_NO);
        ASSERT_NE(Primary(), nullptr) << kind.type;
        // The owner is compared because the primary left by the previous kind is also non-null;
        // only the id shows that this transition took effect.
        EXPECT_EQ(Primary()->owner, id) << kind.type;
        ++id;
    }
    zCamPlacedRemoveActivations();
}

// --- The mini-game two-player camera ---------------------------------------------

class MiniGameCamera : public PlacedCameras
{
protected:
    // Place the players before the first Frame, which works out the target from them. A missing
    // widget is reported with EXPECT and a null return, since a fatal gtest assertion cannot be
    // used in a function that returns a value.
    zCamMG2P* Start(int numPlayers)
    {
        xglobals->players.numPlayers = numPlayers;
        auto* widget = world.Add<zCamMG2PWidget>(
            0x960, "MG2PCamera", {{"pos", {{"x", 0}, {"y", 6}, {"z", -8}}}, {"FOV", 50}, {"Radius", 3}});
        EXPECT_NE(widget, nullptr);
        if (!widget)
            return nullptr;
        Switch(widget, 1);
        return dynamic_cast<zCamMG2P*>(Primary());
    }
};

TEST_F(MiniGameCamera, TheFirstFrameStandsAtThePlacedPositionLookingAtTheTarget)
{
    players.Place(0, {-2, 3, 4});
    players.Place(1, {2, 5, 4});
    zCamMG2P* camera = Start(2);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(zCamPools::mg2pCamPool.mNumCameras, 3);
    Frame();
    // The average height would be (3 + 5) / 2 = 4, so the 0 shows that height is dropped and not
    // averaged.
    EXPECT_EQ(camera->target, (xVec3{0, 0, 4})) << "two players: the midpoint at height 0";
    EXPECT_EQ(camera->mat.pos, (xVec3{0, 6, -8}));
    // The pole is the placed position minus the target: (0, 6, -8) - (0, 0, 4).
    EXPECT_EQ(camera->thePole, (xVec3{0, 6, -12}));
    xVec3 toTarget = camera->target - camera->mat.pos;
    toTarget.normalize();
    // A dot product of 1 between two unit vectors means they point the same way.
    EXPECT_NEAR(camera->mat.at.dot(toTarget), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(camera->fov, 50 * 0.017453292f);

    // The players move: only x and z follow, the height stays.
    players.Place(0, {6, 9, 10});
    players.Place(1, {10, 1, 10});
    for (int i = 0; i < 60; ++i)
    {
        Frame();
        ASSERT_EQ(camera->mat.pos.y, 6.0f) << i;
    }
    // The midpoint's x goes from 0 to 8, so after 60 frames, two seconds, the camera must have
    // covered more than half of that.
    EXPECT_GT(camera->mat.pos.x, 4.0f);
}

TEST_F(MiniGameCamera, OnePlayerIsTheTargetItselfAndAnAlignedAimTakesNoStep)
{
    players.Place(0, {0, 2, 10});
    zCamMG2P* camera = Start(1);
    ASSERT_NE(camera, nullptr);
    Frame();
    // A single player's height of 2 is kept, unlike the two-player midpoint.
    EXPECT_EQ(camera->target, (xVec3{0, 2, 10}));
    const xQuat before = camera->spatial.orient.quat;
    // Called alone after a frame that already left the camera facing its target, so there is no
    // angle left to turn and the quaternion must not drift.
    camera->UpdateAim(1.0f / 30);
    const xQuat after = camera->spatial.orient.quat;
    EXPECT_NEAR(after.s, before.s, 1e-6);
    EXPECT_NEAR(after.v.x, before.v.x, 1e-6);
    EXPECT_NEAR(after.v.y, before.v.y, 1e-6);
    EXPECT_NEAR(after.v.z, before.v.z, 1e-6);
}

} // namespace zCamWorldTest
