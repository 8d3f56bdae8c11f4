/*
 * Tests the camera driver's shared machinery apart from any particular camera: its interpolation,
 * polar conversion and blend helpers, the ring of past target points, whole update frames, and the
 * ray cast against physics boxes. In the frame tests a hand-moved target feeds a small driver
 * subclass with fixed blend values. The usual path is to follow a target, reset, change one thing,
 * run an update and compare positions with those before it or with the goal. Targets are declared
 * ahead of the driver that holds their addresses, so they outlive it. Global state that a test or
 * fixture sets is put back afterwards.
 */
#include "Core/x/xMath.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/zCamDriver.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Entities/zTransparentHelper.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDeg = PI / 180.0f;

// A target the test moves by hand; a move beyond the teleport distance
// resets it onto the new point.
class HandTarget : public zCamTarget
{
public:
    void reset() override
    {
        loc_base = loc = loc_unrooted = next;
        loc_motion = {};
    }
    bool update(float, const zCamBlendValues* bv) override
    {
        // Measured before loc is overwritten, or it would come out as zero. The comparison is
        // strict, so a move of exactly teleport_dist still counts as an ordinary one.
        loc_motion = next - loc;
        if (loc_motion.length() > bv->target.teleport_dist)
        {
            reset();
            return true;
        }
        loc_base = loc = loc_unrooted = next;
        return false;
    }
    xVec3 next{};
};

// A driver over hand targets, noting the pivot its collision handler saw.
class TestDriver : public zCamDriver
{
public:
    TestDriver()
    {
        create();
        // values is initialised before this body runs, so the pointer is good from here on. It
        // points into this object: a copied driver would go on reading the original's values.
        blendValues = &values;
        restConfig.phi = 20.0f * kDeg;
        restConfig.dist = 5.0f;
    }
    void AddTarget(int) override {}
    // Declaring this overload hides the base class's others of the same name. The using
    // declaration below brings back the one that takes a target pointer, which the removal test
    // calls.
    void RemoveTarget(int) override {}
    using zCamDriver::RemoveTarget;
    // Stores the bare address with no check for room or duplicates; the caller keeps the target
    // alive.
    void Follow(zCamTarget* target) { targets[targetCount++] = target; }
    float getCurrentDefaultHeight() override { return pivotHeight; }
    bool update_collision(float, const zCamBasis& current, zCamRayHelper::rayInfo, zCamRestConfig&, zCamBasis&,
                          zCamVelocity&, bool&) override
    {
        // Records the pivot as the driver hands it over. Goal, velocity and snap flag are left as
        // they came, so the results the tests see come from the driver's own steps.
        seenPivot = current.origin;
        return false;
    }
    void Reset()
    {
        // The base reset places basis, so the copies must follow it. Taken earlier they would hold
        // the old placement, and the first update would start by blending away from it.
        reset(targetLoc, basis, restConfig);
        blendedGoalBasis = basis;
        lookLoc = basis.origin;
    }

    // Slow blends everywhere, so that one frame never reaches a goal.
    zCamBlendValues values = [] {
        zCamBlendValues v{};
        v.target.pos_scale = 1.0f;
        v.target.teleport_dist = 15.0f;
        // The braced lists fill fields by position. Adding or reordering fields in these structs
        // can move the numbers onto other fields without a compile error.
        v.goal = {0.1f, 0.05f, 0.1f, 0.05f, 0.1f, 0.05f, 0.1f, 0.05f, 1.0f, true, false};
        v.input = {1.0f, 1.0f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 0.2f, 1.0f};
        v.occlude = {0.1f, 0.1f, 0.5f};
        v.rest.phi_scale = 0.1f;
        v.look = {0.1f, 0.1f, 0.1f, 0.05f, 0.1f, 0.05f};
        return v;
    }();
    float pivotHeight = 1.0f;
    xVec3 seenPivot{};
};

} // namespace

// The share of the way covered is 60 * scale * dt, held to 1: at 1/30 s and scale 0.75 it is 1.5,
// so the step ends on 10. The step is then held to 60 * vmax * dt, which for 1/30 s and vmax 2 is
// 4.
TEST(zCamDriver, InterpolatorsReachTheirGoalInOneFullStepUnlessTheSpeedLimitHoldsThem)
{
    struct Case
    {
        float dt, scale, vmax;
        float expected; // x after one step from 0 towards 10
    };
    const Case cases[] = {
        {0.0f, 1.0f, 100.0f, 0.0f},             // no time, no move
        {1.0f / 60, 1.0f, 100.0f, 10.0f},       // 60 scale dt = 1: there at once
        {1.0f / 30, 0.75f, 100.0f, 10.0f},      // beyond 1: there, not past it
        {1.0f / 60, 0.5f, 100.0f, 5.0f},        // half way
        {1.0f / 60, 1.0f, 2.0f, 2.0f},          // the speed limit of 60 vmax dt
        {1.0f / 30, 1.0f, 2.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " scale " << c.scale << " vmax " << c.vmax);
        float x = 0.0f;
        zCamDriver::pc_interp1d(x, 10.0f, c.dt, c.scale, c.vmax);
        EXPECT_NEAR(x, c.expected, 1e-4f);
        // A vmax of 100 allows at least 100 in any row with time in it, more than the 10 to go, so
        // the forms without a limit must give the same result.
        if (c.vmax >= 100.0f)
        {
            float free = 0.0f;
            zCamDriver::pc_interp1d(free, 10.0f, c.dt, c.scale);
            EXPECT_NEAR(free, c.expected, 1e-4f);
            xVec3 v{};
            zCamDriver::pc_interp3d(v, {0, 0, 10}, c.dt, c.scale);
            EXPECT_NEAR(v.z, c.expected, 1e-4f);
        }
        // The 3D forms limit the length of the whole step.
        xVec3 v{};
        zCamDriver::pc_interp3d(v, {0, 0, 10}, c.dt, c.scale, c.vmax);
        EXPECT_NEAR(v.z, c.expected, 1e-4f);
        // The heights differ on purpose. If y counted towards the step's length, the way would be
        // 14.14 instead of 10, and a limit of 2 would bring z to 1.41.
        xVec3 flat{0, 3, 0};
        zCamDriver::pc_interpxy(flat, {0, -7, 10}, c.dt, c.scale, c.vmax);
        EXPECT_NEAR(flat.z, c.expected, 1e-4f);
        EXPECT_EQ(flat.y, 3.0f) << "pc_interpxy leaves y alone";
    }
}

TEST(zCamDriver, PolarAndCartesianFormsAgree)
{
    zCamBasis b{};
    b.origin = {1, 2, 3};
    b.theta = 0.5f * PI; // along +x
    b.phi = 30.0f * kDeg;
    b.dist = 4.0f;
    // At yaw 90 and elevation 30 degrees, a distance of 4 splits into 4 cos 30 = 3.46 along x and
    // 4 sin 30 = 2 up, with nothing along z.
    zCamDriver::polar_to_cart(b);
    EXPECT_NEAR(b.loc.x, 1.0f + 4.0f * std::cos(30.0f * kDeg), 1e-5f);
    EXPECT_NEAR(b.loc.y, 2.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(b.loc.z, 3.0f, 1e-5f);
    zCamBasis back = b;
    // Cleared so that matching values can come only from the conversion of loc and origin.
    back.theta = back.phi = back.dist = 0.0f;
    zCamDriver::cart_to_polar(back);
    EXPECT_NEAR(back.theta, b.theta, 1e-5f);
    EXPECT_NEAR(back.phi, b.phi, 1e-5f);
    EXPECT_NEAR(back.dist, b.dist, 1e-5f);
    // Behind the pivot (-z) the yaw is pi, within [0, 2 pi).
    back.loc = b.origin + xVec3{0, 0, -2};
    zCamDriver::cart_to_polar(back);
    EXPECT_NEAR(back.theta, PI, 1e-5f);
}

// Each side of the middle mark has its own linear scale, and values past the outer marks are held
// at 1 or -1. Thus 43.5 gives (43.5 - 18) / (69 - 18) = 0.5, while 5.5 gives (5.5 - 18) / (18 + 7)
// = -0.5.
TEST(zCamDriver, InverseBlendPlacesAValueBetweenItsThreeMarks)
{
    struct Case
    {
        float value, expected;
    };
    // The follow camera's elevations: low -7, rest 18, high 69 degrees.
    for (const Case& c : {Case{69, 1}, Case{18, 0}, Case{-7, -1}, Case{43.5f, 0.5f}, Case{5.5f, -0.5f},
                          Case{90, 1}, Case{-30, -1}})
    {
        float out = 99.0f;
        zCamDriver::inverse_blend3(c.value * kDeg, -7 * kDeg, 18 * kDeg, 69 * kDeg, out);
        EXPECT_NEAR(out, c.expected, 1e-5f) << c.value;
    }
}

TEST(zCamTargetHistory, TheRingWrapsAndOutOfRangeIndicesGiveTheLastPoint)
{
    zCamTargetHistory trail;
    trail.reset({0, 0, 0});
    EXPECT_EQ(trail.get(-1), (xVec3{0, 0, 0})) << "only the last known point";
    for (int n = 1; n <= 40; ++n)
    {
        // Writes the point and stores it directly, so that the corner test of add() does not
        // decide what enters the ring.
        trail.lastKnownLoc = {static_cast<float>(n), 0, 0};
        trail.addLastKnownToTable();
    }
    trail.lastKnownLoc = {41, 0, 0};
    // The count takes in the newest point, which is not stored yet: 32 stored points and this one.
    // Index -n therefore gives 41 - n, down to 9 at -32, and -33 is the first index out of range.
    EXPECT_EQ(trail.indexCount, 33);
    EXPECT_EQ(trail.get(0), (xVec3{41, 0, 0}));
    EXPECT_EQ(trail.get(-1), (xVec3{40, 0, 0}));
    // Back past the start of the ring's storage: the wrap stays inside it.
    EXPECT_EQ(trail.get(-10), (xVec3{31, 0, 0}));
    EXPECT_EQ(trail.get(-32), (xVec3{9, 0, 0}));
    for (int outside : {-33, -100, 1, 7})
        EXPECT_EQ(trail.get(outside), (xVec3{41, 0, 0})) << outside;
}

class zCamDriverWorld : public Fixtures::PhysicsWorld
{
protected:
    // The scene the driver's frame is given (it reads nothing of it).
    zScene& Scene() { return scene; }
    zScene scene;
};

TEST_F(zCamDriverWorld, TheTrailStoresTheCornersOfThePath)
{
    zCamTargetHistory trail;
    trail.cosangle = std::cos(30.0f * kDeg);
    trail.reset({0, 0, 0});
    for (float x = 0.5f; x <= 2.0f; x += 0.5f)
        trail.add({x, 0, 0});
    // Taken after four points in a line, so whatever the start of the path stored is already
    // counted.
    const int straight = trail.indexCount;
    trail.add({2.5f, 0, 0});
    EXPECT_EQ(trail.indexCount, straight) << "a straight path stores nothing more";
    // A right-angle turn at x 2.5 stores the corner.
    trail.add({2.5f, 0, 0.5f});
    EXPECT_EQ(trail.get(-1), (xVec3{2.5f, 0, 0}));
    EXPECT_EQ(trail.get(0), (xVec3{2.5f, 0, 0.5f}));
    // A jump of more than 3 from the newest corner stores the point before it.
    trail.add({2.5f, 0, 4.0f});
    // The path keeps its direction here, so it is the distance and not a turn that stores the
    // point.
    trail.add({2.5f, 0, 4.5f});
    EXPECT_EQ(trail.get(-1), (xVec3{2.5f, 0, 4.0f}));
}

TEST_F(zCamDriverWorld, ADriverWithoutTargetsDoesNotMove)
{
    TestDriver driver;
    driver.Reset();
    // A position unrelated to basis, so a frame that rebuilt the matrix would show.
    driver.mat.pos = {3, 4, 5};
    const xMat4x3 before = driver.mat;
    const zCamBasis basis = driver.basis;
    driver.update(Scene(), 1.0f / 60);
    EXPECT_EQ(driver.mat.pos, before.pos);
    EXPECT_EQ(driver.basis.loc, basis.loc);
}

TEST_F(zCamDriverWorld, ResetPutsTheCameraBehindItsViewAtTheRestPlacement)
{
    HandTarget target;
    target.next = {0, 0, 0};
    TestDriver driver;
    driver.Follow(&target);
    driver.Reset();
    // The start-up matrix looks along +z: the camera goes behind, at -z.
    EXPECT_EQ(driver.basis.origin, (xVec3{0, 1, 0}));
    EXPECT_NEAR(driver.basis.theta, PI, 1e-5f);
    // A distance of 5 at 20 degrees is 4.70 back and 1.71 up, measured from the pivot 1 above the
    // target.
    EXPECT_NEAR(driver.basis.loc.z, -5.0f * std::cos(20.0f * kDeg), 1e-4f);
    EXPECT_NEAR(driver.basis.loc.y, 1.0f + 5.0f * std::sin(20.0f * kDeg), 1e-4f);
    // An imposed start direction and distance are used once.
    driver.set_start_theta(0.5f * PI);
    driver.resetBasis.dist = 8.0f;
    // The distance was written straight into resetBasis, so its bit is raised by hand. Or-ing
    // keeps any bit already set.
    driver.resetComponents |= zCamDriver::kResetDist;
    driver.Reset();
    EXPECT_NEAR(driver.basis.theta, 0.5f * PI, 1e-5f);
    EXPECT_NEAR(driver.basis.dist, 8.0f, 1e-5f);
    EXPECT_EQ(driver.resetComponents, 0u);
}

TEST_F(zCamDriverWorld, AFarJumpSnapsCameraBlendedGoalAndLookPointAtOnce)
{
    for (const float jump : {16.0f, 14.0f})
    {
        HandTarget target;
        TestDriver driver;
        driver.Follow(&target);
        driver.Reset();
        target.next = {jump, 0, 0};
        driver.update(Scene(), 1.0f / 60);
        // The limit is 15, so 16 snaps and 14 does not. Each equality below must hold for the
        // first and fail for the second, which works because the slow blends cover just part of
        // the way in one frame.
        const bool snapped = jump > driver.values.target.teleport_dist;
        EXPECT_EQ(driver.basis.loc == driver.goalBasis.loc, snapped) << jump;
        EXPECT_EQ(driver.blendedGoalBasis.loc == driver.goalBasis.loc, snapped) << jump;
        EXPECT_EQ(driver.lookLoc == driver.basis.origin, snapped) << jump;
        if (snapped)
        {
            EXPECT_EQ(driver.basis.origin, (xVec3{16, 1, 0}));
        }
        // The camera looks at its look point.
        const xVec3 toLook = driver.lookLoc - driver.mat.pos;
        EXPECT_GT(toLook.dot(driver.mat.at), 0.9f * toLook.length()) << jump;
    }
}

TEST_F(zCamDriverWorld, APivotHiddenFromTheTargetIsPulledInUnderTheCeiling)
{
    // A ceiling 2 above the target; the pivot wants to be 4 above it.
    AddBox(hkVector4(0, 2.5f, 0), hkVector4(10, 0.5f, 10), hkpMotion::MOTION_FIXED, eFixedLayer);
    xHavok_UpdateSimWorld(1.0f / 60);
    HandTarget target;
    TestDriver driver;
    driver.pivotHeight = 4.0f;
    driver.Follow(&target);
    driver.Reset();
    driver.update(Scene(), 1.0f / 60);
    // The ceiling's underside is at 2.5 - 0.5 = 2, so 2 of the 4 upwards are free and the pivot
    // lands at 1.8.
    EXPECT_NEAR(driver.seenPivot.y, 0.9f * 2.0f, 1e-3f) << "90% of the free way";
    EXPECT_EQ(driver.goalBasis.origin, (xVec3{0, 4, 0})) << "the goal keeps its origin";
}

TEST_F(zCamDriverWorld, AtZeroTimeNothingMoves)
{
    HandTarget target;
    TestDriver driver;
    driver.Follow(&target);
    driver.Reset();
    // Together with the pushed stick this gives the frame something to do, so a step that ignored
    // dt would show.
    driver.restConfig.phi = 40.0f * kDeg; // a goal away from the camera
    driver.analog = {0.8f, 0.5f};
    const zCamBasis basis = driver.basis;
    const xVec3 look = driver.lookLoc;
    driver.update(Scene(), 0.0f);
    // The polar round trip may move the last bit, nothing more.
    EXPECT_LT((driver.basis.loc - basis.loc).length(), 1e-5f);
    EXPECT_EQ(driver.lookLoc, look);
    EXPECT_EQ(driver.userVel.theta, 0.0f);
}

TEST_F(zCamDriverWorld, StickInputTurnsTheCameraAndAChangedTweakWithTheStickAtRestStopsIt)
{
    HandTarget target;
    TestDriver driver;
    driver.Follow(&target);
    driver.Reset();
    driver.analog = {1.0f, 0.0f};
    const float theta = driver.basis.theta;
    for (int i = 0; i < 10; ++i)
        driver.update(Scene(), 1.0f / 60);
    EXPECT_GT(driver.userVel.theta, 0.0f);
    // The difference is wrapped to a signed angle, so that passing a full turn would not read as
    // turning back.
    EXPECT_GT(xDangleClamp(driver.basis.theta - theta), 0.0f) << "a positive rate turns theta up";

    // Slightly off zero: rest is a small range, not an exact value.
    driver.analog = {0.0f, 0.001f};
    zCameraTweakNS::tweakChanged = true;
    driver.update(Scene(), 1.0f / 60);
    // The flag is global, so it is lowered before the checks and later tests do not see it.
    zCameraTweakNS::tweakChanged = false;
    EXPECT_EQ(driver.userVel.theta, 0.0f);
    EXPECT_EQ(driver.userVel.phi, 0.0f);
    EXPECT_EQ(driver.inputVel.theta, 0.0f);
}

// The last target fills the gap, so [a, b, c] without a becomes [c, b]. The array stays dense but
// loses its order, and an index kept across a removal may name another target.
TEST(zCamDriver, RemovingATargetMovesTheLastIntoItsPlace)
{
    HandTarget a, b, c;
    TestDriver driver;
    driver.Follow(&a);
    driver.Follow(&b);
    driver.Follow(&c);
    driver.RemoveTarget(&a);
    ASSERT_EQ(driver.targetCount, 2);
    EXPECT_EQ(driver.targets[0], &c);
    EXPECT_EQ(driver.targets[1], &b);
    driver.RemoveTarget(&a);
    EXPECT_EQ(driver.targetCount, 2) << "a target not followed changes nothing";
}

namespace {

// An object of a kind that may fade out of the camera's way.
class FadingObject : public World::xOGEntity
{
public:
    FadingObject(uint32_t type, bool goTransparent) : World::xOGEntity(nullptr)
    {
        typeID = type;
        helper.isGoTransparent = goTransparent;
    }
    zTransparentHelper helper;
};

zTransparentHelper* FadingHelperOf(xBase* object)
{
    // The cast is unchecked. It holds because the objects this file puts into the scene's lists
    // are FadingObjects.
    return &static_cast<FadingObject*>(object)->helper;
}

} // namespace

class zCamRayThroughFaders : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        Fixtures::PhysicsWorld::SetUp();
        globals.sceneCur = &scene;
        for (uint32_t type : kTransparentKinds)
            EXPECT_TRUE(zTransparentInstallKind(type, FadingHelperOf));
    }
    void TearDown() override
    {
        // Takes the lookup out again; left installed, it would cast other tests' objects to
        // FadingObject.
        for (uint32_t type : kTransparentKinds)
            zTransparentInstallKind(type, nullptr);
        globals.sceneCur = nullptr;
        Fixtures::PhysicsWorld::TearDown();
    }

    // Declared before scene, so it is built first and destroyed last.
    Fixtures::LogicWorld world; // the memory the scene's lists take
    zScene scene;
};

TEST_F(zCamRayThroughFaders, OnlyObjectsThatMayGoTransparentLetTheRayThrough)
{
    struct Case
    {
        const char* what;
        uint32_t type; // 0: level geometry, no object
        bool goTransparent;
        bool blocks;
    };
    const Case cases[] = {
        {"platform that fades", 86, true, false},   {"platform", 86, false, true},
        {"simple object that fades", 90, true, false}, {"simple object", 90, false, true},
        {"hammer that fades", 158, true, false},    {"hammer", 158, false, true},
        {"level geometry", 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh physics world, or the box of the row before would still
        // stand in the ray's way.
        xHavok_Shutdown();
        xHavok_Startup();
        xHavok_BSPVisibilityChecked();
        FadingObject object(c.type, c.goTransparent);
        if (c.type)
            scene.baseInfo[c.type].PushBack(&object);
        // A box across the ray at z 5.
        hkpRigidBody* body =
            AddBox(hkVector4(0, 0, 5), hkVector4(2, 2, 0.5f), hkpMotion::MOTION_FIXED, eFixedLayer);
        // The user data leads from a hit body back to its object; zero marks level geometry, which
        // blocks.
        body->setUserData(c.type ? reinterpret_cast<uintptr_t>(&object) : 0);
        xHavok_UpdateSimWorld(1.0f / 60);
        const xVec3 from = {0, 0, 0}, to = {0, 0, 10};
        float hitDist = -1.0f;
        EXPECT_EQ(zCamDriver::CastCameraRay(&from, &to, hitDist, 0.0f), c.blocks);
        // The near face is at 5 - 0.5 = 4.5. When the ray passes, the distance keeps its starting
        // -1.
        EXPECT_NEAR(hitDist, c.blocks ? 4.5f : -1.0f, 1e-3f);
        // Two points 1e-6 apart never hit and leave the distance.
        const xVec3 near = {0, 0, 4.5f}, nearer = {0, 0, 4.500001f};
        hitDist = -1.0f;
        EXPECT_FALSE(zCamDriver::CastCameraRay(&near, &nearer, hitDist, 0.0f));
        EXPECT_EQ(hitDist, -1.0f);
        // The object ends with this pass of the loop, so its address must leave the scene's list
        // first.
        if (c.type)
            scene.baseInfo[c.type].Remove(&object);
    }
}
