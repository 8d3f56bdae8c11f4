// Path motion's parts: the simple speed change, the acceleration asked by an
// owner, and the position and turning along a segment's curve.
#include "Core/x/xEntMP.h"

#include "Core/x/xEntMotion.h"
#include "Core/x/xMath3.h"
#include "Core/x/xSpline.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xEntMPTest {

constexpr float kPi = 3.14159265f;

// Each case applies c.steps updates of c.dt seconds to a fresh record, then checks both the speed
// and the acceleration, because reaching the goal must also zero the acceleration. A leftover
// acceleration would show that the change had not ended.
TEST(xEntSpeedData, ChangesTowardsItsGoalAndStopsThere)
{
    // Traced by hand: 1 + 2 * 0.5 * 2 gives 3, still short of 5, so the acceleration stays 2. With
    // steps of 0.75 s the speed runs 2.5, 4, 5.5 and the last is cut back to 5. Slowing by 1 a
    // step reaches 1 on the fourth step, and the fifth must leave it there. In the last row the
    // tiny acceleration is kept but not applied.
    const struct
    {
        const char* what;
        float speed, dest, acceleration;
        float dt;
        int steps;
        float expected, expectedAcceleration;
    } cases[] = {
        {"speeding up, part way", 1, 5, 2, 0.5f, 2, 3, 2},
        {"speeding up, reached", 1, 5, 2, 0.5f, 4, 5, 0},
        {"speeding up, passed within a step", 1, 5, 2, 0.75f, 3, 5, 0},
        {"slowing down, passed", 5, 1, -4, 0.25f, 5, 1, 0},
        {"no acceleration to speak of", 3, 9, 0.00001f, 1, 5, 3, 0.00001f},
    };
    for (const auto& c : cases)
    {
        MovePointData sd;
        sd.speed = c.speed;
        sd.dest_speed = c.dest;
        sd.acceleration = c.acceleration;
        for (int i = 0; i < c.steps; ++i)
            xEntSpeedDataUpdate(&sd, c.dt);
        EXPECT_FLOAT_EQ(sd.speed, c.expected) << c.what;
        EXPECT_FLOAT_EQ(sd.acceleration, c.expectedAcceleration) << c.what;
    }
    // Starting all three fields from 7 makes a field that the reset leaves alone show up in the
    // sum.
    MovePointData sd;
    sd.speed = sd.dest_speed = sd.acceleration = 7;
    xEntSpeedDataReset(&sd);
    EXPECT_EQ(sd.speed + sd.dest_speed + sd.acceleration, 0.0f);
}

// The three calls share one motion, so each starts from the speed the previous one ended at: 2 to
// 6, 6 to 0, then 0 to 3.
TEST(xEntMPAccelerate, AimsAtANonNegativeSpeedOverTheTime)
{
    xEntMotion motion;
    motion.mp = xEntMPData{};
    motion.mp.speed_data.speed = 2;
    xEntMPAccelerate(&motion, 6, 2, nullptr);
    EXPECT_FLOAT_EQ(motion.mp.speed_data.acceleration, 2);
    // Three seconds at 2 would give 8, one second more than was asked for, so the result of 6 also
    // shows the stop at the goal.
    xEntSpeedDataUpdate(&motion.mp.speed_data, 3);
    EXPECT_FLOAT_EQ(motion.mp.speed_data.speed, 6);

    xEntMPAccelerate(&motion, -4, 5, nullptr);
    EXPECT_EQ(motion.mp.speed_data.dest_speed, 0.0f);
    // Ten seconds is twice the time asked for, so the update would carry the speed past the goal
    // if it were not held at 0.
    xEntSpeedDataUpdate(&motion.mp.speed_data, 10);
    EXPECT_EQ(motion.mp.speed_data.speed, 0.0f) << "never below 0";

    // No time: the speed is reached at once, and a step of 0 s keeps it a number.
    xEntMPAccelerate(&motion, 3, 0, nullptr);
    // Going from 0 to 3 in 0 s has no finite rate, and an infinite rate times a 0 s step is NaN.
    // NaN compares unequal to everything, so the exact comparison below would catch it.
    xEntSpeedDataUpdate(&motion.mp.speed_data, 0);
    EXPECT_EQ(motion.mp.speed_data.speed, 3.0f);
}

class SplinePos : public xMemLevelTest
{
protected:
    // The override replaces the base's set-up, so it has to be called here, and before Straight
    // builds a spline.
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        xMath3Init();
    }

    // The straight Bezier (0,0,0) to (3,0,0): length 3, heading +X.
    xSpline3* Straight()
    {
        const xVec3 points[] = {{0, 0, 0}, {3, 0, 0}};
        // The inner control points sit at thirds of the way, which makes the curve's x equal to
        // 3t. Distance then grows evenly with the parameter, and the expected positions can be
        // read off directly.
        const xVec3 p1[] = {{1, 0, 0}};
        const xVec3 p2[] = {{2, 0, 0}};
        xSpline3* spl = xSpline3_Bezier(points, nullptr, 2, 0, p1, p2);
        xSpline3_ArcInit(spl, 20);
        return spl;
    }

    xEntMotion motion;
};

// The curve is straight along X and 3 long, so the x of the point must equal the distance covered,
// both ends included.
TEST_F(SplinePos, PointAtTheCoveredDistance)
{
    const xSpline3* spl = Straight();
    motion.mp = xEntMPData{};
    xMat4x3 mat = g_I3;
    xVec3 scale = {1, 1, 1};
    for (const float d : {0.0f, 0.75f, 1.5f, 3.0f})
    {
        // The position comes from the distance stored in the motion; the time step passed below is
        // the same for each distance and does not advance it.
        motion.mp.speed_data.curdist = d;
        xVec3 pos;
        EXPECT_FALSE(xGetSplinePos(0.1f, scale, pos, mat, &motion, spl, 0, 0)) << "no turning asked";
        EXPECT_NEAR(pos.x, d, 1e-5f);
        EXPECT_NEAR(pos.y, 0.0f, 1e-6f);
    }
    EXPECT_EQ(mat.at.z, 1.0f) << "rows untouched";
}

TEST_F(SplinePos, TurnsTowardsTheCurveAtPiRadiansASecondKeepingRowLengths)
{
    const xSpline3* spl = Straight();
    motion.mp = xEntMPData{};
    // Any point on the curve would do, since its direction is +X throughout; the distance stays at
    // 1 while only the turning goes on.
    motion.mp.speed_data.curdist = 1;
    xMat4x3 mat = g_I3;
    xMat3x3MulScaleC(&mat, &mat, 2, 3, 4);
    xVec3 scale = {2, 3, 4};
    xVec3 pos;
    // From facing +Z to facing -X (the rows look against the way): a quarter
    // turn, half a second.
    int steps = 0;
    float turned = 0;
    // A call that returns true has finished the turn, so steps counts the unfinished ones. Four
    // steps cover 0.44 pi of the 0.5 pi, and the fifth call needs only 0.06 pi. The limit of 20
    // ends the loop if the turn never finishes.
    while (!xGetSplinePos(0.11f, scale, pos, mat, &motion, spl, XENT_MOTION_TURN_ALONG, 0) && steps < 20)
    {
        ++steps;
        // The forward row has length 4 from the scaling, so it is divided out. The angle is
        // measured from +Z towards +X and is negative on the way to -X, hence the absolute values.
        const float now = std::atan2(mat.at.x / 4, mat.at.z / 4);
        EXPECT_NEAR(std::fabs(now) - turned, kPi * 0.11f, 1e-3f) << "step " << steps;
        turned = std::fabs(now);
    }
    EXPECT_EQ(steps, 4) << "four steps of 0.11 pi, then the rest at once";
    EXPECT_NEAR(mat.at.x, -4.0f, 1e-4f);
    EXPECT_NEAR(mat.at.z, 0.0f, 1e-4f);
    EXPECT_NEAR(mat.left.length(), 2.0f, 1e-4f);
    EXPECT_NEAR(mat.up.length(), 3.0f, 1e-4f);
}

} // namespace xEntMPTest
