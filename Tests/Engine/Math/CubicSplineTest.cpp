#include "Engine/Math/CubicSpline.h"

#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Math::CubicSpline;
using Math::Vector;
using Math::Vector3;
using MathTesting::Near3;

// A spline over arrays the fixture owns, its cache empty (savedT -1), as a curve
// entity sets it up.
struct SplineFixture
{
    SplineFixture(std::vector<Vector3> coefficients, std::vector<float> lengths)
        : coefficients(std::move(coefficients)), lengths(std::move(lengths))
    {
        params.assign(this->lengths.size(), 0.0f);
        spline = {this->coefficients.data(), this->lengths.data(), params.data(),
                  static_cast<int>(this->lengths.size()), -1.0f, -1, -1.0f};
    }

    std::vector<Vector3> coefficients;
    std::vector<float> lengths;
    std::vector<float> params;
    CubicSpline spline;
};

// Straight segments along x; segment i runs from x = start to x = end of its
// cumulative lengths: P(u) = 0.5 (2 start + 2 (end - start) u).
SplineFixture Straight(std::vector<float> lengths)
{
    std::vector<Vector3> c;
    float start = 0.0f;
    for (float end : lengths)
    {
        c.push_back({{2 * start, 0, 0}});
        c.push_back({{2 * (end - start), 0, 0}});
        c.push_back({{0, 0, 0}});
        c.push_back({{0, 0, 0}});
        start = end;
    }
    return SplineFixture(std::move(c), std::move(lengths));
}

TEST(CubicSpline, ReparameterizeByLength)
{
    SplineFixture f = Straight({1, 3, 6});
    struct Case
    {
        float t;
        int seg;
        float localT;
    } const cases[] = {
        {1.0f / 3, 1, 0.5f}, {0.5f, 1, 1.0f}, {1.0f, 2, 1.0f}, {0.0f, 0, 0.0f},
        {0.1f, 0, 0.6f},     {0.75f, 2, 0.5f}, {0.2f, 1, 0.1f},
    };
    for (const Case& c : cases)
    {
        int seg = -1;
        float localT = -1.0f;
        f.spline.Reparameterize(c.t, seg, localT);
        EXPECT_EQ(seg, c.seg) << "t " << c.t;
        EXPECT_NEAR(localT, c.localT, 1e-6f) << "t " << c.t;
        // A straight spline's point is where its length says.
        EXPECT_NEAR(f.spline.GetPoint(c.t).x(), c.t * 6.0f, 1e-5f) << "t " << c.t;
    }
}

TEST(CubicSpline, CachesTheLastAnswerExceptSingleSegmentAndEnd)
{
    SplineFixture f = Straight({1, 3, 6});
    int seg;
    float localT;
    f.spline.Reparameterize(0.25f, seg, localT);
    EXPECT_EQ(f.spline.savedT, 0.25f);
    f.lengths[2] = 12.0f; // the cache answers until t changes
    f.spline.Reparameterize(0.25f, seg, localT);
    EXPECT_EQ(seg, 1);
    EXPECT_NEAR(localT, 0.25f, 1e-6f);
    f.spline.Reparameterize(1.0f, seg, localT);
    EXPECT_EQ(f.spline.savedT, 0.25f);

    SplineFixture single = Straight({5});
    single.spline.Reparameterize(0.4f, seg, localT);
    EXPECT_EQ(seg, 0);
    EXPECT_EQ(localT, 0.4f);
    EXPECT_EQ(single.spline.savedT, -1.0f);
}

TEST(CubicSpline, PointVelocityAndAccelerationOfASegment)
{
    // P(u) = (1 + u, 2u + u^3, 3u^2).
    SplineFixture f({{{2, 0, 0}}, {{2, 4, 0}}, {{0, 0, 6}}, {{0, 2, 0}}}, {1});
    for (float u : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        EXPECT_TRUE(Near3(f.spline.GetPoint(u), Vector(1 + u, 2 * u + u * u * u, 3 * u * u), 1e-6f)) << u;
        EXPECT_TRUE(Near3(f.spline.GetVelocity(u), Vector(1, 2 + 3 * u * u, 6 * u), 1e-6f)) << u;
        EXPECT_TRUE(Near3(f.spline.GetAcceleration(u), Vector(0, 6 * u, 6), 1e-6f)) << u;
    }
    EXPECT_EQ(f.spline.ApproximateLength(), 1.0f);
}

TEST(CubicSpline, NewtonCorrectionIsExpressedInT)
{
    // Segment 1 runs from x = 4 to x = 10: t 0.9 is x 9, the target x 7 is t 0.7.
    SplineFixture f = Straight({4, 10});
    const Vector target(7, 5, 0);
    EXPECT_NEAR(f.spline.GetSquareDistanceNewtonCorrection(0.9f, target), 0.2f, 1e-6f);

    // On a curved spline a few steps reach the nearest point.
    SplineFixture curve({{{2, 0, 0}}, {{2, 4, 0}}, {{0, 0, 6}}, {{0, 2, 0}}}, {1});
    const Vector p(1.8f, 3.0f, 1.0f);
    float t = 0.5f;
    for (int i = 0; i < 8; ++i)
        t -= curve.spline.GetSquareDistanceNewtonCorrection(t, p);
    Vector d;
    Math::Sub(d, curve.spline.GetPoint(t), p);
    EXPECT_NEAR(Math::Dot3(d, curve.spline.GetVelocity(t)), 0.0f, 1e-5f); // d is perpendicular

    // Where the second derivative vanishes there is no step.
    SplineFixture flat({{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}, {1});
    EXPECT_EQ(flat.spline.GetSquareDistanceNewtonCorrection(0.5f, p), 0.0f);
}

} // namespace
