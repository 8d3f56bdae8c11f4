// Camera curve objects made from their records: which pool their type picks,
// the beads' interpolation (defaults for stored zeros, extrapolation past the
// last bead, one bead, none), and the rail and curve point-of-interest
// cameras they hand out: the rail's centre target by its look curve and its
// pitch limits.
#include "Core/x/xMath.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamSpline.h"
#include "Game/Cameras/zCameraCurve.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Schema/RecordType.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tools/Records/CurveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace zCameraCurveTest {

using json = nlohmann::json;

// Builds curve camera objects over two straight curves that run side by side from z 0 to z 20, one
// for the players and one for the camera. Beads tie a place on the first curve to a place on the
// second, together with a distance scale and a field of view. Some tests step a Follower directly
// to check the interpolated numbers; others activate the object and inspect the pooled camera that
// becomes the group's primary. The curves have to be registered before an activation can succeed,
// and player positions and the manager's look-at point are set before the frames that read them.
constexpr uint64_t kPlayerCurve = 0x930, kCameraCurve = 0x931;

// One bead as a test writes it, with fov in degrees. A 0 in distanceScale or fov means "use the
// default", 1 and 90 degrees, whereas a 0 in playerU or cameraU is a real position.
struct BeadDesc
{
    float playerU, cameraU, distanceScale, fov;
};

class CameraCurves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cameras.emplace(0);
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
        AddCurve(kPlayerCurve, {{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, false});
        AddCurve(kCameraCurve, {{{-10, 5, 0}, {-10, 5, 10}, {-10, 5, 20}}, false});
    }
    // Empties the group before the pools shut down, as the group's primary is one of their
    // cameras, and only then destroys it.
    void TearDown() override
    {
        cameras->group.reset();
        zCamPoolsSceneExit();
        cameras.reset();
        globals.sceneCur = saved;
        float nearWall = 0, farWall = 0;
        // The near and far walls are shared beyond one test, so the defaults are written back to
        // keep one test's limits from bounding the next one's players.
        zPlayerConstrainer::GetDefaults(nearWall, farWall);
        zPlayerConstrainer::SetConstraints(nearWall, farWall);
    }

    // Goes through the binary record writer, so the curve is read from bytes like a loaded one,
    // and activates it at once. A curve added later than its user is therefore ready for the next
    // lookup.
    void AddCurve(uint64_t id, const Tools::CurveDesc& desc)
    {
        const Schema::RecordType& curve = *Schema::FindRecordType("Curve");
        world.RegisterBytes(id, curve.key, Tools::WriteRecord(curve, Tools::CurveRecord(desc, "line")))->Activate();
    }

    zCameraCurve* Curve(uint64_t id, const char* camType, std::vector<BeadDesc> beads, json extra = json::object())
    {
        // An explicit array, so that an empty bead list is written as an empty list and not as
        // null.
        json values = json::array();
        for (const BeadDesc& b : beads)
            values.push_back({{"PlayerU", b.playerU},
                              {"CameraU", b.cameraU},
                              {"Property", {{"DistanceScale", b.distanceScale}, {"FOV", b.fov}}}});
        json record = {{"CamType", camType},
                       {"NumCurvesType", "TwoCurve"},
                       {"TwoCurve", {{"Curve1", kPlayerCurve}, {"Curve2", kCameraCurve}, {"BeadValues", values}}}};
        // Only the rail type has this block. The std::string makes the comparison one of text and
        // not of pointers.
        if (std::string(camType) == "CurveRail")
            record["CurveRail"] = {{"LookCurve", 0}};
        // Applied last, so a test's own keys win. A key is replaced whole: passing "CurveRail"
        // drops the LookCurve of 0 set above.
        record.update(extra);
        return world.Add<zCameraCurve>(id, "CurveCamera", record);
    }

    static void Switch(xBase* to)
    {
        unsigned char params[8] = {};
        Endian::StoreBig(params, int32_t(1));
        zEntEvent(nullptr, 0, to, zCam::kEventSwitch, reinterpret_cast<Sext::EventAny*>(params), 8u, FE_NO);
    }
    void Frame(float dt = 1.0f / 30) { cameras->group.update(scene, dt); }

    Fixtures::LogicWorld world;
    CameraFixtures::TestPlayers players;
    std::optional<CameraFixtures::GroupOnViewport> cameras;
    zScene scene;
    zScene* saved = nullptr;
};

TEST_F(CameraCurves, TheCameraTypeChoosesThePoolAndAnUnknownOneHasNone)
{
    const struct
    {
        // Held as json so that the last case can store the bare number 7, which is no known type
        // name.
        json camType;
        zCamPoolBase* pool;
    } cases[] = {{"CurvePOI", &zCamPools::sCamCurvePOIPool},
                 {"CurveRail", &zCamPools::sCamCurveRailPool},
                 {7, nullptr}};
    uint64_t id = 0x901;
    for (const auto& c : cases)
    {
        // The beads leave out "Property" altogether, which must not stop the object from being
        // made.
        json record = {{"CamType", c.camType},
                       {"NumCurvesType", "TwoCurve"},
                       {"TwoCurve",
                        {{"Curve1", kPlayerCurve},
                         {"Curve2", kCameraCurve},
                         {"BeadValues", {{{"PlayerU", 0}, {"CameraU", 0}}, {{"PlayerU", 1}, {"CameraU", 1}}}}}}};
        auto* curve = world.Add<zCameraCurve>(id++, "CurveCamera", record);
        ASSERT_NE(curve, nullptr) << c.camType;
        EXPECT_EQ(curve->mCamPool, c.pool) << c.camType;
        if (c.pool)
            EXPECT_EQ(c.pool->mNumCameras, 6) << c.camType;
        else
        {
            // The first two cases never activate anything, so a primary found here could only come
            // from this switch.
            Switch(curve);
            EXPECT_EQ(cameras->group.primary, nullptr) << "no pool: the switch does nothing";
        }
    }
}

TEST_F(CameraCurves, AStoredZeroTakesTheDefaultAtItsBeadAndPastTheLastBeadValuesExtrapolate)
{
    // The middle bead stores 0 for scale and field of view, so it stands for 1 and 90 degrees in
    // both segments that touch it.
    zCameraCurve* curve = Curve(0x901, "CurveRail", {{0.0f, 0.0f, 2, 60}, {0.5f, 0.2f, 0, 0}, {0.8f, 0.8f, 4, 80}});
    ASSERT_NE(curve, nullptr);
    zCameraCurve::Follower follower;
    follower.Init(*curve, {0, 0, 0});
    const struct
    {
        float u;
        int bead;
        float cameraU, distanceScale, fovDegrees;
    } cases[] = {
        {0.25f, 0, 0.1f, 1.5f, 75},  // half-way to the default 1 and 90 degrees
        {0.5f, 1, 0.2f, 1.0f, 90},   // exactly on the bead of defaults
        {0.65f, 1, 0.5f, 2.5f, 85},  // from the defaults to bead 2
        {0.95f, 1, 1.1f, 5.5f, 75},  // past the last bead: fraction 1.5 from the last two
    };
    for (const auto& c : cases)
    {
        follower.UpdatePosition(c.u);
        const zCameraCurve::BeadInfo& info = follower.mInfo;
        // The index names the bead that starts the segment. Past the last bead it stays at 1,
        // because the last two beads still supply the slope.
        EXPECT_EQ(info.mBeadIndex, c.bead) << c.u;
        // At 0.65 the fraction is (0.65 - 0.5) / 0.3 = 0.5, giving 0.2 + 0.5 * 0.6 = 0.5. At 0.95
        // it is 1.5, giving 1.1: the result is not clamped to 1.
        EXPECT_NEAR(info.mCurveU[zCameraCurve::eCamCurve_Camera], c.cameraU, 1e-5) << c.u;
        EXPECT_NEAR(info.mDistanceScale, c.distanceScale, 1e-5) << c.u;
        // Beads store degrees and the follower holds radians. At 0.95 the value is 90 + 1.5 * (80
        // - 90) = 75 degrees.
        EXPECT_NEAR(info.mFOV, c.fovDegrees * 0.017453292f, 1e-5) << c.u;
        EXPECT_NEAR(info.mTargetMarginAngle, -20.0f, 1e-6) << "all zero: the default";
    }
    EXPECT_EQ(curve->FindBeadPlayerU(0.5f), 1) << "an exact match is that bead";
    // A position before the first bead picks the first bead.
    EXPECT_EQ(curve->FindBeadPlayerU(-3.0f), 0);
}

TEST_F(CameraCurves, OneBeadGivesConstantValuesAndNoBeadsNoActivation)
{
    zCameraCurve* one = Curve(0x901, "CurveRail", {{0.3f, 0.6f, 3, 0}});
    ASSERT_NE(one, nullptr);
    zCameraCurve::Follower follower;
    follower.Init(*one, {0, 0, 0});
    // Before, on and after the single bead: with no second bead there is no segment to
    // interpolate, so the bead's own values hold everywhere.
    for (float u : {0.0f, 0.3f, 0.9f})
    {
        follower.UpdatePosition(u);
        EXPECT_NEAR(follower.mInfo.mCurveU[zCameraCurve::eCamCurve_Camera], 0.6f, 1e-6) << u;
        EXPECT_EQ(follower.mInfo.mDistanceScale, 3.0f) << u;
    }
    // The object itself is still created without beads; it is the activation that refuses, so the
    // switch leaves the group without a primary.
    zCameraCurve* none = Curve(0x902, "CurveRail", {});
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->Activate(0, nullptr, false));
    Switch(none);
    EXPECT_EQ(cameras->group.primary, nullptr);
}

TEST_F(CameraCurves, TheRailsCentreTargetFollowsItsLookCurveWithOnePlayer)
{
    players.Place(0, {4, 0, 10});
    // LookCurve acts as a percentage from the player towards the player's projection on the curve.
    // With the player at x 4 and the projection at x 0, the values 0, 100 and 50 give x 4, 0 and
    // 2.
    for (int lookCurve : {0, 100, 50})
    {
        zCameraCurve* curve = Curve(0x900 + lookCurve, "CurveRail", {{0, 0, 1, 60}, {1, 1, 1, 60}},
                                    {{"CurveRail", {{"LookCurve", lookCurve}}}});
        ASSERT_NE(curve, nullptr);
        ASSERT_TRUE(curve->Activate(0, nullptr, false));
        auto* rail = dynamic_cast<zCamSpline*>(cameras->group.primary);
        ASSERT_NE(rail, nullptr);
        EXPECT_TRUE(rail->IsSplineCam());
        EXPECT_EQ(rail->GetRailAsset_LookCurve(), lookCurve);
        xVec3 center{}, second{};
        rail->GetTargets(&center, &second);
        const float expectedX = 4.0f * (1.0f - lookCurve / 100.0f); // the projection lies at x 0
        EXPECT_NEAR(center.x, expectedX, 1e-3) << lookCurve;
        EXPECT_NEAR(center.z, 10.0f, 1e-3) << lookCurve;
        // With one player there is no separate second target, so both outputs must agree.
        EXPECT_EQ(second, center);
    }
}

TEST_F(CameraCurves, WithPitchLimitsTheRailsPitchStaysWithinThemAfterTheConstrainer)
{
    players.Place(0, {0, 0, 10});
    zCameraCurve* curve = Curve(0x901, "CurveRail", {{0, 0, 1, 60}, {1, 1, 1, 60}},
                                {{"UsePitchLimits", true}, {"PitchUpLimit", 5}, {"PitchDownLimit", 10}});
    ASSERT_NE(curve, nullptr);
    zCam& manager = cameras->manager;
    // Set before the activation along with the midpoint, so the camera starts from this look-at
    // point.
    manager.cameraLookAt = {0, -40, 10}; // far below: an unlimited rail would pitch steeply down
    manager.cameraPlayersMidpoint = {0, 0, 10};
    ASSERT_TRUE(curve->Activate(0, nullptr, false));
    auto* rail = dynamic_cast<zCamSpline*>(cameras->group.primary);
    ASSERT_NE(rail, nullptr);
    // Looking down is positive pitch, so the down limit of 10 degrees becomes the upper bound and
    // the up limit of 5 becomes the lower bound, -5.
    EXPECT_FLOAT_EQ(rail->mPitchLimitUpper, 10 * 0.017453292f);
    EXPECT_FLOAT_EQ(rail->mPitchLimitLower, -5 * 0.017453292f);
    for (int i = 0; i < 60; ++i)
    {
        Frame();
        // Called by hand after the group's update, because the limits have to hold for the matrix
        // as this step leaves it.
        rail->FinalAdjust(1.0f / 30);
        xVec3 euler{};
        xMat3x3GetEuler(&rail->mat, &euler);
        // Wraps the angle into -pi to pi before comparing. A slight upward pitch reported as 6.2
        // would otherwise look far above the limit instead of about -0.08.
        const float pitch = xClampAnglePI_PI(euler.y);
        ASSERT_LE(pitch, rail->mPitchLimitUpper + 1e-4f) << i;
        ASSERT_GE(pitch, rail->mPitchLimitLower - 1e-4f) << i;
    }
    // The goal itself is clamped, not just the resulting matrix, so the pitch has nothing beyond
    // the limit to move towards.
    EXPECT_NEAR(rail->mPitch.mGoal, rail->mPitchLimitUpper, 1e-5) << "held at the limit";
}

TEST_F(CameraCurves, TheCurvePointOfInterestCameraFramesTheCameraCurvePoint)
{
    players.Place(0, {0, 0, 10});
    zCameraCurve* curve =
        Curve(0x901, "CurvePOI", {{0, 0, 1, 60}, {1, 1, 1, 60}}, {{"CurveAsCenter", true}});
    ASSERT_NE(curve, nullptr);
    cameras->manager.cameraPlayersMidpoint = {0, 0, 10};
    ASSERT_TRUE(curve->Activate(0, nullptr, false));
    auto* camera = dynamic_cast<zCamTargetSpline*>(cameras->group.primary);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->mCurveAsCenter) << "read from the curve camera's record";
    EXPECT_TRUE(camera->mHaveSecondary);
    // The camera curve lies at x -10, so this x shows that the second point comes from that curve
    // and not from the player, who stands at x 0.
    EXPECT_NEAR(camera->mSecondary.position.x, -10.0f, 1e-3);
    // The player is half-way along the player curve and the beads map 0 to 0 and 1 to 1, so the
    // point is also about half-way, near z 10.
    EXPECT_NEAR(camera->mSecondary.position.z, 10.0f, 0.5f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(std::isfinite(camera->mat.pos.x));
    camera->stop();
    EXPECT_EQ(curve->mCamera, nullptr) << "stopping detaches it";
}

TEST_F(CameraCurves, ACurveLoadedAfterTheObjectIsFoundAtTheSwitch)
{
    // Curve2 names an id that is not registered yet. The object must still be created, with a null
    // pointer for that curve.
    json record = {{"CamType", "CurveRail"},
                   {"CurveRail", {{"LookCurve", 0}}},
                   {"NumCurvesType", "TwoCurve"},
                   {"TwoCurve",
                    {{"Curve1", kPlayerCurve},
                     {"Curve2", 0x933},
                     {"BeadValues", {{{"PlayerU", 0}, {"CameraU", 0}}, {{"PlayerU", 1}, {"CameraU", 1}}}}}}};
    auto* curve = world.Add<zCameraCurve>(0x901, "CurveCamera", record);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->mCurve[zCameraCurve::eCamCurve_Camera], nullptr);
    EXPECT_FALSE(curve->Activate(0, nullptr, false)) << "the camera curve is not loaded";
    AddCurve(0x933, {{{-5, 3, 0}, {-5, 3, 20}}, false});
    // The same object succeeds without being made again, so the activation repeats the lookup that
    // failed at creation.
    EXPECT_TRUE(curve->Activate(0, nullptr, false));
    EXPECT_NE(curve->mCurve[zCameraCurve::eCamCurve_Camera], nullptr);
}

TEST_F(CameraCurves, BeadsOutsideTheBlobAreRefusedAndAnUnknownCurveFormHasNone)
{
    json record = {{"CamType", "CurveRail"},
                   {"NumCurvesType", "TwoCurve"},
                   {"TwoCurve",
                    {{"Curve1", kPlayerCurve},
                     {"Curve2", kCameraCurve},
                     {"BeadValues", {{{"PlayerU", 0}, {"CameraU", 0}}, {{"PlayerU", 1}, {"CameraU", 1}}}}}}};
    const Schema::RecordType& type = *Schema::FindRecordType("CurveCamera");
    // The base block is written by hand because this record is turned into bytes here and does not
    // go through world.Add.
    record["base"] = {{"id", 0x901}, {"baseFlags", 1}};
    std::vector<uint8_t> bytes = Tools::WriteRecord(type, record);
    // The edits below write four bytes at 56 and at 60, so the blob has to hold at least 64.
    ASSERT_GE(bytes.size(), 64u);
    // The bead array's offset (byte 60) moved far past the blob's end.
    std::vector<uint8_t> outside = bytes;
    Endian::StoreBig(outside.data() + 60, uint32_t(0x7FFFFF00));
    World::EntityHandleBase* handle = nullptr;
    EXPECT_FALSE(world.TryRegisterBytes(0x901, type.key, outside, handle)) << "the record's check refuses it";
    // So does a count that runs past the end.
    std::vector<uint8_t> counted = bytes;
    // Starts from a fresh copy with a valid offset, so only the count of 5000 can be the reason
    // for the refusal.
    Endian::StoreBig(counted.data() + 56, uint32_t(5000));
    EXPECT_FALSE(world.TryRegisterBytes(0x902, type.key, counted, handle));

    // A curve form that is not one of the known names, with its block removed: the object loads
    // but reports no beads, so it cannot be activated.
    record["NumCurvesType"] = 9;
    record.erase("TwoCurve");
    auto* unknown = world.Add<zCameraCurve>(0x903, "CurveCamera", record);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->BeadCount(), 0u);
    EXPECT_FALSE(unknown->Activate(0, nullptr, false));
}

TEST_F(CameraCurves, TheRailKeepsTheFirstTenthOfItsStepThatHasThePlayersInBounds)
{
    // The camera curve closes in on the player curve's far end: a player there
    // stands nearer than the near wall to the rail's end.
    const Tools::CurveDesc closing{{{-10, 5, 0}, {-5, 2.5f, 10}, {0, 0, 20}}, false};
    const Schema::RecordType& curveType = *Schema::FindRecordType("Curve");
    world.RegisterBytes(0x932, curveType.key, Tools::WriteRecord(curveType, Tools::CurveRecord(closing, "closing")))
        ->Activate();
    json record = {{"CamType", "CurveRail"},
                   {"CurveRail", {{"LookCurve", 0}}},
                   {"NumCurvesType", "TwoCurve"},
                   {"TwoCurve",
                    {{"Curve1", kPlayerCurve},
                     {"Curve2", 0x932},
                     {"BeadValues", {{{"PlayerU", 0}, {"CameraU", 0}}, {{"PlayerU", 1}, {"CameraU", 1}}}}}}};
    auto* curve = world.Add<zCameraCurve>(0x901, "CurveCamera", record);
    ASSERT_NE(curve, nullptr);
    zCam& manager = cameras->manager;
    players.Place(0, {0, 0, 0});
    manager.cameraLookAt = manager.cameraPlayersMidpoint = {0, 0, 0};
    ASSERT_TRUE(curve->Activate(0, nullptr, false));
    auto* rail = dynamic_cast<zCamSpline*>(cameras->group.primary);
    ASSERT_NE(rail, nullptr);
    // Settles the rail at the start of both curves, which gives the next frame's step a known
    // beginning.
    Frame();
    EXPECT_NEAR(rail->mCurveFollower.mInfo.mCurveU[0], 0.0f, 1e-3);

    // Jumps 19 units in a single frame, so that one step spans nearly the whole curve and its far
    // end is out of bounds.
    players.Place(0, {0, 0, 19});
    manager.cameraLookAt = manager.cameraPlayersMidpoint = {0, 0, 19};
    Frame();
    EXPECT_NEAR(rail->mCurveFollower.mInfo.mCurveU[0], 0.0f, 1e-3)
        << "the step's start is the first tenth with the player in bounds";
    // The camera's place agrees with the curve position: x -10 is the start of the closing curve,
    // where its end would be x 0.
    EXPECT_NEAR(rail->coll_mat.pos.x, -10.0f, 0.5f);
}

} // namespace zCameraCurveTest
