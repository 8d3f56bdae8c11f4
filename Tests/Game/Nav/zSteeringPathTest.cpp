// Steering paths: projection, look-ahead, up vectors and the corridor test of
// the line, spline, circle and move-point shapes, and the degenerate line and
// circle answering points instead of NaN.
#include "Core/x/xSpline.h"
#include "Game/Nav/zSteeringPath.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/MovePointWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks steering-path shapes against coordinates worked out by hand. A path object is set up,
// then asked for the nearest point on it, a point some distance further along, an up vector, and
// whether a point lies outside its corridor. Line, spline and circle paths answer from fixed
// geometry, while a move-point path works through the shape in currPath and swaps it as the walker
// arrives, so the order of its calls matters. Shapes of zero length or zero radius must still give
// finite answers.
constexpr float kPi = 3.14159265f;

// The tolerance applies to each axis separately, not to the distance between the two points.
void ExpectNear(const xVec3& got, const xVec3& want, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

bool Finite(const xVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(zSteeringPath, ALineProjectsOntoItsSegmentAndLooksAheadNoFurtherThanItsEnd)
{
    zSteeringPathLine path;
    path.Setup({0, 0, 0}, {10, 0, 0});
    const struct
    {
        xVec3 p;
        float dist;
        // Expected return value of GetProjectionOnPath, the fraction of the line covered: x = 4 on
        // a line of length 10 gives 0.4, and points past either end are held at 0 or 1.
        float t;
        xVec3 projection, future;
    } cases[] = {
        {{4, 3, 1}, 2, 0.4f, {4, 0, 0}, {6, 0, 0}},
        {{-5, 0, 2}, 1, 0.0f, {0, 0, 0}, {1, 0, 0}},    // before the start: the start
        {{15, 0, 0}, 1, 1.0f, {10, 0, 0}, {10, 0, 0}},  // beyond the end: the end
        {{9, 0, 0}, 5, 0.9f, {9, 0, 0}, {10, 0, 0}},    // the look-ahead stops at the end
        {{10, 0, 0}, 0, 1.0f, {10, 0, 0}, {10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const std::string what = "p (" + std::to_string(c.p.x) + ", " + std::to_string(c.p.z) + ")";
        xVec3 out;
        EXPECT_NEAR(path.GetProjectionOnPath(out, c.p), c.t, 1e-5f) << what;
        ExpectNear(out, c.projection, what);
        path.GetFuturePointOnPath(out, c.p, c.dist);
        ExpectNear(out, c.future, what);
    }
    xVec3 up;
    path.GetUpVecAtPoint(up, {3, 0, 0});
    ExpectNear(up, {0, 1, 0}, "a level line's up");
    // World up less its part along the line is (0, 1, 0) - (0, 0.5, 0.5) = (0, 0.5, -0.5). At unit
    // length its y is 0.707, just above the 0.7 asked for below.
    path.Setup({0, 0, 0}, {0, 1, 1});
    path.GetUpVecAtPoint(up, {0, 0, 0});
    EXPECT_NEAR(up.dot({0, 1, 1}), 0.0f, 1e-5f) << "up is square to a rising line";
    EXPECT_GT(up.y, 0.7f);
}

TEST(zSteeringPath, TheCorridorIsTheHalfWidthAroundTheCurve)
{
    zSteeringPathLine path;
    path.Setup({0, 0, 0}, {10, 0, 0});
    EXPECT_FALSE(path.IsPointOutsidePath({5, 0, 0.49f})) << "default half width 0.5";
    EXPECT_TRUE(path.IsPointOutsidePath({5, 0.51f, 0})) << "the test is 3D";
    path.SetHalfWidth(2);
    EXPECT_EQ(path.halfWidthSqr, 4.0f);
    // 1.2² + 1.5² = 3.69, which is under the squared half width of 4, so height and sideways
    // offset count together.
    EXPECT_FALSE(path.IsPointOutsidePath({5, 1.2f, 1.5f}));
    EXPECT_TRUE(path.IsPointOutsidePath({12.1f, 0, 0})) << "beyond the end, measured to the end";
    EXPECT_FALSE(path.IsPathEnd());
}

TEST(zSteeringPath, AZeroLengthLineIsAPointWithWorldUp)
{
    zSteeringPathLine path;
    path.Setup({2, 1, 3}, {2, 1, 3});
    xVec3 out;
    EXPECT_EQ(path.GetProjectionOnPath(out, {5, 5, 5}), 0.0f);
    ExpectNear(out, {2, 1, 3}, "projection");
    // With no length there is no direction to move in, so ahead, behind and zero must all stay on
    // the point.
    for (float dist : {0.0f, 1.0f, -1.0f})
    {
        path.GetFuturePointOnPath(out, {5, 5, 5}, dist);
        ExpectNear(out, {2, 1, 3}, "look-ahead " + std::to_string(dist));
    }
    path.GetUpVecAtPoint(out, {5, 5, 5});
    ExpectNear(out, {0, 1, 0}, "up");
    EXPECT_TRUE(path.IsPointOutsidePath({3, 1, 3}));
    EXPECT_FALSE(path.IsPointOutsidePath({2.1f, 1, 3}));
}

TEST(zSteeringPath, ACircleRunsAboutItsNormalAndTheOtherWayWhenClockwise)
{
    zSteeringPathCircle path;
    path.center = {1, 2, 0};
    // The plane's second value equals the centre's height along the normal, so the circle's centre
    // lies in its own plane.
    path.plane = {{0, 1, 0}, 2};
    path.radius = 2;
    xVec3 out;
    // Off the plane and off the circle: onto the circle in the plane.
    EXPECT_EQ(path.GetProjectionOnPath(out, {5, 7, 0}), 0.0f);
    ExpectNear(out, {3, 2, 0}, "projection");
    // A quarter turn: counter-clockwise about +y takes +x to -z.
    const float quarter = 2 * kPi / 2;
    // The distance is an arc length: pi over a radius of 2 is an angle of pi / 2, which carries
    // (3, 2, 0) a quarter of the way round.
    path.GetFuturePointOnPath(out, {5, 7, 0}, quarter);
    ExpectNear(out, {1, 2, -2}, "counter-clockwise");
    path.clockwise = true;
    path.GetFuturePointOnPath(out, {5, 7, 0}, quarter);
    ExpectNear(out, {1, 2, 2}, "clockwise");
    path.GetUpVecAtPoint(out, {0, 0, 0});
    ExpectNear(out, {0, 1, 0}, "up is the plane's normal");
    EXPECT_FALSE(path.IsPointOutsidePath({3.3f, 2, 0}));
    // The corridor is a ring, not a disc: this point is 0.4 from the centre, hence 1.6 inside the
    // circle and beyond the default half width of 0.5.
    EXPECT_TRUE(path.IsPointOutsidePath({1.4f, 2, 0}));
}

TEST(zSteeringPath, ACircleOfZeroRadiusIsItsCentre)
{
    zSteeringPathCircle path;
    path.center = {1, 0, 1};
    path.radius = 0;
    // The second point is the centre itself, so there is neither a radius nor a direction from the
    // centre to work with.
    for (const xVec3& p : {xVec3{4, 0, 1}, xVec3{1, 0, 1}})
    {
        xVec3 out;
        path.GetProjectionOnPath(out, p);
        ExpectNear(out, {1, 0, 1}, "projection");
        path.GetFuturePointOnPath(out, p, 3);
        EXPECT_TRUE(Finite(out));
        ExpectNear(out, {1, 0, 1}, "look-ahead");
    }
}

// Splines live on a memory level.
class zSteeringPathOnASpline : public xMemLevelTest
{
};

TEST_F(zSteeringPathOnASpline, IsFollowedByArcLength)
{
    // A straight cubic along x from 0 to 9 (control points a third of the way).
    const xVec3 points[] = {{0, 0, 0}, {9, 0, 0}};
    const xVec3 p1[] = {{3, 0, 0}};
    const xVec3 p2[] = {{6, 0, 0}};
    xSpline3* spline = xSpline3_Bezier(points, nullptr, 2, 2, p1, p2);
    ASSERT_NE(spline, nullptr);
    // The arc data is set up before the path is asked anything, because the look-ahead below is
    // measured in length along the curve.
    xSpline3_ArcInit(spline, 20);
    zSteeringPathSpline path;
    path.spline = spline;
    xVec3 out;
    path.GetProjectionOnPath(out, {4, 2, 0});
    ExpectNear(out, {4, 0, 0}, "projection", 0.01f);
    path.GetFuturePointOnPath(out, {4, 2, 0}, 3);
    // Evenly spaced control points make x equal the length travelled, so 4 + 3 = 7. The tolerance
    // is wider than for the other shapes.
    ExpectNear(out, {7, 0, 0}, "three further", 0.05f);
    path.GetUpVecAtPoint(out, {4, 2, 0});
    ExpectNear(out, {0, 1, 0}, "up", 0.01f);
    EXPECT_TRUE(path.IsPointOutsidePath({4, 0.6f, 0}));
}

class zSteeringPathMovePointsTest : public ::testing::Test
{
protected:
    Fixtures::MovePointWorld world;
};

TEST_F(zSteeringPathMovePointsTest, TheWalkGoesPointToPointAndTellsEachItReachesUntilTheEnd)
{
    // 1 -> 2 -> 3, a line each step.
    auto points = world.Build({{1, {0, 0, 0}, {2}}, {2, {10, 0, 0}, {3}}, {3, {10, 0, 10}, {}}});
    // Watched points have the events they receive recorded in world.logic.received, which the
    // arrival counts below read.
    for (xMovePoint* mp : points)
        Fixtures::LogicWorld::Watch(mp);
    zSteeringPathMovePoints path;
    path.SetupNextMP(points[0], {-4, 0, 0});
    ASSERT_EQ(path.currPath, &path.linePath);
    xVec3 out;
    path.GetProjectionOnPath(out, {-2, 0, 3});
    ExpectNear(out, {-2, 0, 0}, "the first line starts at the walker");

    // Asking for a look-ahead while standing on the target is what moves the walk on, so this
    // query changes the path as well as answering.
    path.GetFuturePointOnPath(out, {0, 0, 0}, 1);
    EXPECT_EQ(path.currMP, points[1]) << "arrived at the first point: on to the second";
    EXPECT_EQ(path.prevMP, points[0]);
    // Setting up the path and arriving have together sent one event, so the set-up alone does not
    // count as reaching the point.
    ASSERT_EQ(world.logic.received.size(), 1u);
    EXPECT_EQ(world.logic.received[0], (Fixtures::ReceivedEvent{0, 1, 0x870BB3A3, nullptr}));
    path.GetFuturePointOnPath(out, {4, 0, 0}, 1);
    ExpectNear(out, {5, 0, 0}, "along the second line");
    EXPECT_EQ(path.currMP, points[1]) << "not there yet";

    // The walker is 0.02 off the point and still counts as arrived, so arrival does not need an
    // exact match.
    path.GetFuturePointOnPath(out, {10, 0, 0.02f}, 1);
    EXPECT_EQ(path.currMP, points[2]);
    path.GetFuturePointOnPath(out, {10, 0, 10}, 1);
    EXPECT_TRUE(path.IsPathEnd()) << "the last point has no children";
    EXPECT_EQ(world.logic.received.size(), 3u);

    // At the end every answer is the query point, with world up.
    const xVec3 q{3, 4, 5};
    EXPECT_EQ(path.GetProjectionOnPath(out, q), 0.0f);
    ExpectNear(out, q, "projection at the end");
    path.GetFuturePointOnPath(out, q, 2);
    ExpectNear(out, q, "look-ahead at the end");
    path.GetUpVecAtPoint(out, q);
    ExpectNear(out, {0, 1, 0}, "up at the end");
    EXPECT_FALSE(path.IsPointOutsidePath({100, 100, 100}));
    EXPECT_EQ(world.logic.received.size(), 3u) << "no more arrivals";
}

TEST_F(zSteeringPathMovePointsTest, ARunOfControlPointsIsOneCurveStep)
{
    // 1 -> 2 (control) -> 3 (control) -> 4: the curve is kept on point 2.
    const int control = xMovePoint::kFlagStartsOn | xMovePoint::kFlagControlPoint;
    auto points = world.Build({{1, {0, 0, 0}, {2}},
                               {2, {3, 0, 0}, {3}, 1, control},
                               {3, {6, 0, 0}, {4}, 1, control},
                               {4, {9, 0, 0}, {}}});
    ASSERT_NE(points[1]->spl, nullptr);
    zSteeringPathMovePoints path;
    path.SetupNextMP(points[0], {0, 0, 0});
    // Point 2 holds the curve, so aiming at it selects the spline and takes the whole run of
    // control points in one step.
    path.SetupNextMP(points[1], {0, 0, 0});
    EXPECT_EQ(path.currMP, points[3]) << "past the control points to the curve's end";
    EXPECT_EQ(path.currPath, &path.splinePath);
    EXPECT_EQ(path.splinePath.spline, points[1]->spl);
    xVec3 out;
    // The query projects to x = 2, and the control points sit at thirds of the curve, so 3 further
    // along is x = 5.
    path.GetFuturePointOnPath(out, {2, 1, 0}, 3);
    ExpectNear(out, {5, 0, 0}, "along the curve", 0.05f);
}

} // namespace
