/*
 * Checks the launch solver of xParabola by flying its results: a generated start position,
 * velocity and gravity go through At, and the point at maxTime must land on the target. The first
 * two tests link the two generators, taking the least launch speed from one and probing the other
 * just above and below it. The last two cover degenerate targets, at the start point or straight
 * above or below it, where the horizontal direction has zero length and Finite catches a NaN.
 */
#include "Core/x/xParabola.h"

#include "Tests/Core/x/xVecTesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using xVecTesting::Near;

// Gravity is a positive number that pulls towards -y, so it is subtracted: with 9.8 and t = 2 the
// drop is 9.8 * 4 * 0.5 = 19.6.
xVec3 At(const xParabola& p, float t)
{
    return p.initPos + p.initVel * t - xVec3{0, p.gravity * t * t * 0.5f, 0};
}

bool Finite(const xVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(xParabola, LaunchSpeedReachesTheTargetHighOrLow)
{
    const struct
    {
        xVec3 from, to;
        float speed, gravity;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 15, 9.8f},     {{1, 2, 3}, {-4, 6, 8}, 20, 9.8f},
        {{0, 5, 0}, {3, -10, -7}, 12, 30.0f},  {{0, 0, 0}, {0.5f, 8, 0}, 30, 9.8f},
    };
    for (const auto& c : cases)
    {
        xParabola low{}, high{};
        ASSERT_TRUE(xParabola::GenerateParabolaFromLaunchVelocity(low, &c.from, &c.to, c.speed, c.gravity, true, false));
        ASSERT_TRUE(
            xParabola::GenerateParabolaFromLaunchVelocity(high, &c.from, &c.to, c.speed, c.gravity, false, false));
        for (const xParabola* p : {&low, &high})
        {
            EXPECT_TRUE(Near(p->initPos, c.from, 0.0f));
            EXPECT_NEAR(p->initVel.length(), c.speed, 1e-3f * c.speed);
            EXPECT_EQ(p->gravity, c.gravity);
            EXPECT_EQ(p->minTime, 0.0f);
            // The tolerance grows with the distance, since float error does: for the first case,
            // 10 units away, it is 2e-3 * 11 = 0.022.
            EXPECT_TRUE(Near(At(*p, p->maxTime), c.to, 2e-3f * (1 + (c.to - c.from).length())));
        }
        // Both arcs have the same speed, so the flatter one puts more of it into horizontal motion
        // and arrives sooner.
        EXPECT_LT(low.initVel.y, high.initVel.y);
        EXPECT_LT(low.maxTime, high.maxTime);
    }
}

TEST(xParabola, OutOfReachFailsOrFallsBackToTheLeastSpeedArc)
{
    const xVec3 from{0, 0, 0}, to{30, 5, 40};
    xParabola least{};
    xParabola::GenerateMinVelocityParabola(least, &from, &to, 9.8f);
    const float minSpeed = least.initVel.length();
    EXPECT_TRUE(Near(At(least, least.maxTime), to, 0.01f));
    // Just above the least speed reaches the target; just below does not.
    xParabola p{};
    EXPECT_TRUE(xParabola::GenerateParabolaFromLaunchVelocity(p, &from, &to, minSpeed * 1.001f, 9.8f, true, false));
    // A marker no successful solve would leave, so that a write on the failing path shows up.
    p.maxTime = -7.0f;
    EXPECT_FALSE(xParabola::GenerateParabolaFromLaunchVelocity(p, &from, &to, minSpeed * 0.99f, 9.8f, true, false));
    EXPECT_EQ(p.maxTime, -7.0f) << "untouched when it fails";

    // With the last argument true, a speed that is too low still succeeds: the result keeps the
    // direction and maxTime of the least-speed arc but is scaled to the requested speed, so it
    // does not reach the target.
    ASSERT_TRUE(xParabola::GenerateParabolaFromLaunchVelocity(p, &from, &to, minSpeed * 0.5f, 9.8f, true, true));
    EXPECT_NEAR(p.initVel.length(), minSpeed * 0.5f, 1e-4f);
    xVec3 direction = least.initVel;
    direction.NormalizeSafe();
    EXPECT_TRUE(Near(p.initVel, direction * (minSpeed * 0.5f), 1e-4f));
    EXPECT_EQ(p.maxTime, least.maxTime);
}

TEST(xParabola, LeastSpeedArcOfATargetAtTheStartIsAtRest)
{
    const xVec3 from{3, 4, 5};
    xParabola p{};
    // Non-zero values beforehand prove that the call itself writes the zeros.
    p.initVel = {1, 1, 1};
    p.maxTime = 9.0f;
    xParabola::GenerateMinVelocityParabola(p, &from, &from, 9.8f);
    EXPECT_TRUE(Near(p.initVel, xVec3::m_Null, 0.0f));
    EXPECT_EQ(p.minTime, 0.0f);
    EXPECT_EQ(p.maxTime, 0.0f);
    EXPECT_TRUE(Near(p.initPos, from, 0.0f));

    // Straight up: no horizontal part, the direction is no NaN.
    const xVec3 above{3, 14, 5};
    xParabola::GenerateMinVelocityParabola(p, &from, &above, 9.8f);
    EXPECT_TRUE(Finite(p.initVel));
    EXPECT_EQ(p.initVel.x, 0.0f);
    EXPECT_EQ(p.initVel.z, 0.0f);
    EXPECT_TRUE(Near(At(p, p.maxTime), above, 1e-3f));
}

TEST(xParabola, VerticalShotsWhoseVerticalSpeedRoundsAboveTheLaunchSpeed)
{
    // Straight down and up at these speeds, the vertical speed comes out a few
    // ulps above the launch speed: the horizontal speed is 0, never a NaN.
    const xVec3 from{0, 0, 0};
    int shots = 0;
    for (const float gravity : {9.8f, 20.0f})
        for (float h = -5.0f; h <= 5.0f; h += 0.5f)
            for (float speed = 1.0f; speed <= 20.0f; speed += 0.5f)
                for (const bool low : {true, false})
                {
                    const xVec3 to{0, h, 0};
                    xParabola p{};
                    // Some combinations cannot reach: at speed 1 and gravity 9.8 the peak is 1 /
                    // 19.6, about 0.05, well below h = 5. The count in shots keeps the test from
                    // passing with every case skipped.
                    if (!xParabola::GenerateParabolaFromLaunchVelocity(p, &from, &to, speed, gravity, low, false))
                        continue;
                    ++shots;
                    ASSERT_TRUE(Finite(p.initVel)) << gravity << " " << h << " " << speed;
                    EXPECT_EQ(p.initVel.x, 0.0f);
                    EXPECT_EQ(p.initVel.z, 0.0f);
                    EXPECT_NEAR(std::fabs(p.initVel.y), speed, 5e-4f * speed);
                }
    EXPECT_GT(shots, 0);
}

} // namespace
