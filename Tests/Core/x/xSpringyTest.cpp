/*
 * Checks the damped springs for a float, an angle and a vector, with xDampSpring as the reference
 * for a single step. A spring gets a goal, a current value and a velocity, and Update then moves
 * the last two by one time step. Expected positions come from stepping the offset, goal minus
 * current, by hand and taking what is left of it from the goal. Longer runs check that the value
 * settles, and for angles also which way round it travels.
 */
#include "Core/x/xSpringy.h"

#include "Core/x/xMath.h"
#include "Tests/Core/x/xVecTesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(xSpringy, FloatSpringFollowsTheDampedStep)
{
    xSpringyF32 s;
    EXPECT_EQ(s.mResponse, 10.0f);
    EXPECT_EQ(s.mCurrent, 0.0f);
    EXPECT_EQ(s.mVelocity, 0.0f);

    // No limit (0): a huge velocity goes through whole and is remembered.
    s.mGoal = 5.0f;
    s.mVelocity = 1000.0f;
    // x is the offset from the goal, 5 - 0 because mCurrent starts at 0, so the expected position
    // afterwards is 5 minus what remains of x.
    float x = 5.0f, v = 1000.0f;
    s.Update(0.02f);
    xDampSpring(x, v, 0.02f, 10.0f);
    EXPECT_FLOAT_EQ(s.mCurrent, 5.0f - x);
    EXPECT_FLOAT_EQ(s.mVelocity, v);
    EXPECT_EQ(s.mVelocitySaveMax, 1000.0f);

    // A limit clamps the velocity (keeping its sign) before the step; the saved
    // maximum is measured before the limit.
    xSpringyF32 limited;
    limited.mVelocityMax = 3.0f;
    limited.mGoal = 5.0f;
    limited.mVelocity = -40.0f;
    x = 5.0f;
    // -40 is beyond the limit of 3, so the reference step starts from -3, while the saved maximum
    // is the magnitude 40.
    v = -3.0f;
    limited.Update(0.02f);
    xDampSpring(x, v, 0.02f, 10.0f);
    EXPECT_FLOAT_EQ(limited.mCurrent, 5.0f - x);
    EXPECT_FLOAT_EQ(limited.mVelocity, v);
    EXPECT_EQ(limited.mVelocitySaveMax, 40.0f);

    // Settles on the goal.
    for (int i = 0; i < 300; ++i)
        s.Update(1.0f / 60.0f);
    EXPECT_NEAR(s.mCurrent, 5.0f, 1e-3f);
}

TEST(xSpringy, CopyKeepsOrTakesTheSavedMaximum)
{
    xSpringyF32 a;
    a.mResponse = 4.0f;
    a.mVelocitySaveMax = 7.0f;
    a.mVelocityMax = 2.0f;
    a.mVelocity = 1.0f;
    a.mGoal = 3.0f;
    a.mCurrent = 0.5f;

    const xSpringyF32 built(a);
    EXPECT_EQ(built.mVelocitySaveMax, 7.0f);

    xSpringyF32 assigned;
    // The marker 99 differs from a's 7, so the check can tell a kept maximum from a copied one.
    assigned.mVelocitySaveMax = 99.0f;
    assigned = a;
    EXPECT_EQ(assigned.mVelocitySaveMax, 99.0f);
    for (const xSpringyF32* s : {&built, static_cast<const xSpringyF32*>(&assigned)})
    {
        EXPECT_EQ(s->mResponse, 4.0f);
        EXPECT_EQ(s->mVelocityMax, 2.0f);
        EXPECT_EQ(s->mVelocity, 1.0f);
        EXPECT_EQ(s->mGoal, 3.0f);
        EXPECT_EQ(s->mCurrent, 0.5f);
    }
}

TEST(xSpringy, AngleSpringTakesTheShortWayRound)
{
    // From 6.2 to 0.1 the short way is up through 2 pi (0.18 rad), not down (6.1).
    xSpringyAngle s;
    s.mGoal = 0.1f;
    s.mCurrent = 6.2f;
    float travelled = 0.0f; // unwrapped
    float previous = s.mCurrent;
    bool wrapped = false;
    for (int i = 0; i < 120; ++i)
    {
        s.Update(1.0f / 60.0f);
        ASSERT_TRUE(s.mCurrent >= 0.0f && s.mCurrent < TWO_PI) << s.mCurrent;
        // At the wrap the plain difference is close to -2 pi; xDangleClamp folds it into the small
        // upward step really taken, so that the steps can be summed.
        const float step = xDangleClamp(s.mCurrent - previous);
        EXPECT_GE(step, 0.0f) << "moves up only, step " << i;
        travelled += step;
        wrapped |= s.mCurrent < previous;
        previous = s.mCurrent;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(s.mCurrent, 0.1f, 1e-3f);
    EXPECT_NEAR(travelled, TWO_PI - 6.2f + 0.1f, 1e-3f);

    // And the other way: from 0.1 to 6.2 goes down through 0.
    s.mGoal = 6.2f;
    for (int i = 0; i < 120; ++i)
        s.Update(1.0f / 60.0f);
    EXPECT_NEAR(s.mCurrent, 6.2f, 1e-3f);
}

TEST(xSpringy, VectorSpringStepsEachAxis)
{
    xSpringyVec3 s;
    EXPECT_EQ(s.mResponse, 10.0f);
    s.SetGoal(1.0f, -2.0f, 3.0f);
    EXPECT_TRUE(xVecTesting::Near(s.mCurrent, xVec3::m_Null, 0.0f)) << "SetGoal only sets the goal";
    s.mVelocity = {0.5f, 0.0f, -8.0f};
    s.Update(0.05f);
    // Each row holds an axis's offset and velocity before the step. The offsets equal the goal
    // because mCurrent is still zero.
    const float start[3][2] = {{1.0f, 0.5f}, {-2.0f, 0.0f}, {3.0f, -8.0f}};
    float expected[3];
    float velocity[3];
    for (int i = 0; i < 3; ++i)
    {
        float x = start[i][0], v = start[i][1];
        xDampSpring(x, v, 0.05f, 10.0f);
        expected[i] = start[i][0] - x;
        velocity[i] = v;
    }
    EXPECT_TRUE(xVecTesting::Near(s.mCurrent, {expected[0], expected[1], expected[2]}, 1e-6f));
    EXPECT_TRUE(xVecTesting::Near(s.mVelocity, {velocity[0], velocity[1], velocity[2]}, 1e-5f));
    s.Reset();
    EXPECT_TRUE(xVecTesting::Near(s.mCurrent, {1.0f, -2.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(xVecTesting::Near(s.mVelocity, xVec3::m_Null, 0.0f));
}

} // namespace
