// The camera base: matrices built from each spatial form, conversions that keep
// the position, the angle blend across the wrap, the form two cameras blend
// in, and the line-of-sight bar's rail.
#include "Core/x/xMath.h"
#include "Game/Cameras/xCam.h"
#include "Game/Cameras/xCamBlend.h"
#include "Game/Cameras/xCamSupport.h"
#include "Tests/Game/Cameras/CameraFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xCamTest {

using CameraFixtures::TestCamera;

// The tolerance is absolute and per component. `what` names the step in the failure message, since
// one test calls this for several forms.
void ExpectNear(const xVec3& a, const xVec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The sphere around `origin` that puts the camera at `position`.
xCamCoordSphere SphereAt(const xVec3& origin, const xVec3& position)
{
    // Deriving the sphere from two points spares the tests from writing its direction by hand; the
    // checks then depend on coord_to_local and refresh_mat agreeing with each other.
    xCamCoordSphere s;
    xCam::coord_to_local(s, position, origin);
    return s;
}

TEST(xCam, CreateResetsTheBaseStateAndKeepsTheOwner)
{
    TestCamera cam(0x42);
    // Each field first gets a value that differs from the one expected after create, so a field
    // that create skips shows up. The owner comes from the constructor and must survive.
    cam.flags = XCAM_STARTED | XCAM_COLL_SPATIAL;
    cam.viewportIndex = 3;
    cam.transitionID = 7;
    cam.dofEnabled = true;
    cam.dofBlur = 0.2f;
    cam.dofFarFocusPoint = 3.0f;
    cam.create();
    EXPECT_EQ(cam.flags, 0);
    EXPECT_EQ(cam.viewportIndex, 0);
    EXPECT_EQ(cam.transitionID, 0u);
    EXPECT_EQ(cam.coord_type, XCAM_COORD_INVALID);
    EXPECT_EQ(cam.orient_type, XCAM_ORIENT_INVALID);
    EXPECT_FALSE(cam.dofEnabled);
    EXPECT_EQ(cam.dofBlur, 1.0f);
    EXPECT_EQ(cam.dofFarFocusPoint, 10000.0f);
    EXPECT_EQ(cam.owner, 0x42u);
    // Started cameras answer for themselves; owners find their camera.
    EXPECT_EQ(cam.get_next(), nullptr);
    // create has cleared the XCAM_STARTED set above, so the camera had no next camera until this
    // call.
    cam.start();
    EXPECT_EQ(cam.get_next(), &cam);
    EXPECT_EQ(cam.find_camera(0x42), &cam);
    EXPECT_EQ(cam.find_camera(0x43), nullptr);
}

TEST(xCam, EachFormBuildsItsPartOfTheMatrixAndAnUnsetFormLeavesIt)
{
    TestCamera cam;
    xCamSpatialInfo info{};
    // The position of nines marks the matrix: a step that should leave the position alone must
    // still show it.
    const xMat4x3 start = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {9, 9, 9}, 0};

    cam.coord_type = XCAM_COORD_CART;
    info.coord.cart = {1, 2, 3};
    xMat4x3 m = start;
    cam.refresh_mat(m, info);
    ExpectNear(m.pos, {1, 2, 3}, "cart");
    ExpectNear(m.at, {0, 0, 1}, "an unset orientation keeps the rotation");

    cam.coord_type = XCAM_COORD_CYLINDER;
    // Worked through: theta is a quarter turn, so sin is 1 and cos is 0. The distance 2 goes
    // wholly to x (1 + 2 = 3), the height 1 to y (2 + 1 = 3), and z stays 3.
    info.coord.cylinder = {{1, 2, 3}, 2.0f, 1.0f, PI / 2};
    cam.refresh_mat(m, info);
    ExpectNear(m.pos, {3, 3, 3}, "cylinder: dist along (sin, 0, cos) of theta, height up");

    cam.coord_type = XCAM_COORD_SPHERE;
    // The offset from origin to camera is (0, 4, -3), whose length gives the distance of 5.
    info.coord.sphere = SphereAt({1, 0, 0}, {1, 4, -3});
    EXPECT_NEAR(info.coord.sphere.dist, 5.0f, 1e-5f);
    cam.refresh_mat(m, info);
    ExpectNear(m.pos, {1, 4, -3}, "sphere: dist along the forward axis of dir");

    cam.coord_type = XCAM_COORD_INVALID;
    cam.orient_type = XCAM_ORIENT_EULER;
    info.orient.euler = {PI / 2, 0, 0};
    // Puts the marked position back, because the sphere step has overwritten it.
    m = start;
    cam.refresh_mat(m, info);
    ExpectNear(m.pos, {9, 9, 9}, "an unset coordinate keeps the position");
    ExpectNear(m.at, {1, 0, 0}, "yaw a quarter turn faces +x");

    cam.orient_type = XCAM_ORIENT_QUAT;
    // The matrix is not reset here: it still faces +x from the yaw step, so a quaternion that was
    // ignored would fail the check below.
    xCam::convert(info.orient.quat, xCamOrientEuler{0, PI / 2, 0});
    cam.refresh_mat(m, info);
    ExpectNear(m.at, {0, -1, 0}, "pitch a quarter turn faces down");
}

TEST(xCam, ConversionsKeepThePosition)
{
    TestCamera cam;
    // Seen from the origin (1, 1, 1), these lie level with it, below it and above it, and on both
    // sides of it in x and z.
    const xVec3 positions[] = {{3, 1, 4}, {-2, -5, 0.5f}, {0, 3, -7}};
    for (const xVec3& p : positions)
    {
        xMat4x3 m{};
        xCamSpatialInfo info{};
        info.coord.sphere = SphereAt({1, 1, 1}, p);
        cam.coord_type = XCAM_COORD_SPHERE;
        cam.refresh_mat(m, info);
        ExpectNear(m.pos, p, "sphere");

        xCamCoordCylinder cylinder;
        // The result goes to a local before it is stored in info, so the conversion never writes
        // into the struct it reads from.
        xCam::convert(cylinder, info.coord.sphere);
        info.coord.cylinder = cylinder;
        cam.coord_type = XCAM_COORD_CYLINDER;
        cam.refresh_mat(m, info);
        ExpectNear(m.pos, p, "sphere to cylinder");

        xCamCoordSphere back;
        // Converts the cylinder just made, not the first sphere, so this closes a round trip.
        // Positions are compared instead of fields.
        xCam::convert(back, cylinder);
        info.coord.sphere = back;
        cam.coord_type = XCAM_COORD_SPHERE;
        cam.refresh_mat(m, info);
        ExpectNear(m.pos, p, "cylinder to sphere");
    }
    // Three different angles expose swapped components, and the pitch stays far from a quarter
    // turn, where yaw and roll can no longer be told apart.
    const xCamOrientEuler euler = {0.5f, 0.25f, 0.125f};
    xQuat q;
    xCam::convert(q, euler);
    xCamOrientEuler back;
    xCam::convert(back, q);
    EXPECT_NEAR(back.yaw, euler.yaw, 1e-5f);
    EXPECT_NEAR(back.pitch, euler.pitch, 1e-5f);
    EXPECT_NEAR(back.roll, euler.roll, 1e-5f);
}

TEST(xCam, TheAngleBlendTakesTheShortWayAcrossTheWrap)
{
    const float deg = PI / 180;
    // t runs from a (0) to b (1). From 350 to 10 degrees the short way is 20 degrees up through
    // the wrap, so a quarter of it gives 355; a plain linear blend would give 265. The last row
    // stays just under half a turn, where the short way is still the direct one.
    const struct
    {
        float a, b, t, want;
    } cases[] = {
        {350 * deg, 10 * deg, 0.5f, 0.0f},
        {10 * deg, 350 * deg, 0.5f, 0.0f},
        {350 * deg, 10 * deg, 0.25f, 355 * deg},
        {10 * deg, 90 * deg, 0.5f, 50 * deg},
        {0.0f, PI - 0.1f, 1.0f, PI - 0.1f},
    };
    for (const auto& c : cases)
    {
        const float got = xCam::blend_radian(c.a, c.b, c.t);
        // The same angle, counting a full turn as none.
        const float off = std::fabs(std::remainder(got - c.want, 2 * PI));
        EXPECT_LT(off, 1e-4f) << c.a << " to " << c.b << " by " << c.t << ": " << got;
        // Both ends of the range are allowed, as the half-way point between 350 and 10 degrees may
        // come out as 0 or as a full turn.
        EXPECT_GE(got, 0.0f);
        EXPECT_LE(got, 2 * PI);
    }
    EXPECT_EQ(xCam::blend(2.0f, 4.0f, 0.25f), 2.5f);
}

TEST(xCam, TwoCamerasBlendInTheCoarserForm)
{
    // Cartesian wins if either camera uses it, then the sphere; the cylinder is kept only when
    // both use it. An unset form counts as Cartesian, and swapping cylinder and sphere gives the
    // same answer.
    const struct
    {
        xCamCoordType src, dst, want;
    } cases[] = {
        {XCAM_COORD_CYLINDER, XCAM_COORD_SPHERE, XCAM_COORD_SPHERE},
        {XCAM_COORD_SPHERE, XCAM_COORD_CYLINDER, XCAM_COORD_SPHERE},
        {XCAM_COORD_CYLINDER, XCAM_COORD_CYLINDER, XCAM_COORD_CYLINDER},
        {XCAM_COORD_SPHERE, XCAM_COORD_SPHERE, XCAM_COORD_SPHERE},
        {XCAM_COORD_CART, XCAM_COORD_SPHERE, XCAM_COORD_CART},
        {XCAM_COORD_CYLINDER, XCAM_COORD_CART, XCAM_COORD_CART},
        {XCAM_COORD_CART, XCAM_COORD_CART, XCAM_COORD_CART},
        {XCAM_COORD_INVALID, XCAM_COORD_SPHERE, XCAM_COORD_CART},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xCamBlendCoordType(c.src, c.dst), c.want) << c.src << " with " << c.dst;
}

TEST(xCamSupportLOSBar, TheRailKeepsTheBarsHeightWithinItsLimits)
{
    // cfg belongs to the class, not to one bar, and is set before reset. Its first two values act
    // as the lower and upper limits of rail_yoffset, which starts at the lower one.
    xCamSupportLOSBar::cfg = {0.5f, 2.0f, 0, 0, 0, 0};
    xCamSupportLOSBar bar;
    bar.reset({0, 10, 0}, {0, 10, -5});
    EXPECT_EQ(bar.rail_yoffset, 0.5f);
    // The steps build on each other. The rail starts at 10 + 0.5 = 10.5 and holds that height
    // while the origin moves: at 9 the offset grows to 1.5. At 8 it would need 2.5, is held to 2,
    // and the rail drops to 10. Back at 10 the offset would be 0, so the lower limit lifts the
    // rail to 10.5, which leaves 0.75 at 9.75.
    const struct
    {
        float originY, offset;
    } steps[] = {{9.0f, 1.5f}, {8.0f, 2.0f}, {10.0f, 0.5f}, {9.75f, 0.75f}};
    for (const auto& s : steps)
    {
        // Copied before the call, because begin_update moves the current origin and offset into
        // the last_ fields and then replaces them.
        const xVec3 before = bar.origin;
        const float offsetBefore = bar.rail_yoffset;
        bar.begin_update({1, s.originY, 0});
        EXPECT_EQ(bar.last_origin, before);
        EXPECT_EQ(bar.last_rail_yoffset, offsetBefore);
        EXPECT_FLOAT_EQ(bar.rail_yoffset, s.offset) << "origin at " << s.originY;
    }
    EXPECT_FALSE(bar.collide_pivot());
}

} // namespace xCamTest
