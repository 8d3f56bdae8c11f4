#include "Core/x/xSpline.h"

#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Core/x/xVecTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using xVecTesting::Near;

class xSplineTest : public xMemLevelTest
{
protected:
    // The straight Bezier (0,0,0) to (3,0,0) with inner points (1,0,0), (2,0,0):
    // P(u) = (3u, 0, 0), length 3.
    xSpline3* StraightBezier()
    {
        const xVec3 points[] = {{0, 0, 0}, {3, 0, 0}};
        const xVec3 p1[] = {{1, 0, 0}};
        const xVec3 p2[] = {{2, 0, 0}};
        return xSpline3_Bezier(points, nullptr, 2, 0, p1, p2);
    }

    // A bent three-segment Bezier run.
    xSpline3* BentBezier()
    {
        const xVec3 points[] = {{0, 0, 0}, {4, 1, 0}, {6, 3, 2}, {5, 6, 4}};
        const xVec3 p1[] = {{1, 2, 0}, {5, 1, 0}, {7, 5, 3}};
        const xVec3 p2[] = {{3, 1, 0}, {6, 2, 1}, {6, 6, 4}};
        return xSpline3_Bezier(points, nullptr, 4, 6, p1, p2);
    }
};

// The length of the curve between parameters t0 and t1 as a fine polyline.
float PolylineLength(const xSpline3* spl, float t0, float t1)
{
    constexpr int kSteps = 4000;
    float len = 0.0f;
    xVec3 prev, p;
    xSpline3_EvalSeg(spl, t0, 0, &prev);
    for (int i = 1; i <= kSteps; ++i)
    {
        xSpline3_EvalSeg(spl, t0 + (t1 - t0) * static_cast<float>(i) / kSteps, 0, &p);
        len += xVec3::Distance(p, prev);
        prev = p;
    }
    return len;
}

TEST_F(xSplineTest, StraightBezierByArcLength)
{
    xSpline3* spl = StraightBezier();
    ASSERT_NE(spl, nullptr);
    xSpline3_ArcInit(spl, 20);
    EXPECT_EQ(spl->arcSample, 20u);
    EXPECT_NEAR(xSpline3_ArcSeg(spl, 1.0f), 3.0f, 1e-5f);
    EXPECT_NEAR(spl->arcLength[19], 3.0f, 1e-5f);

    struct Case
    {
        float s;
        float param;
        xVec3 point;
    } const cases[] = {
        {1.5f, 0.5f, {1.5f, 0, 0}},
        {0.0f, 0.0f, {0, 0, 0}},  // the start
        {-2.0f, 0.0f, {0, 0, 0}}, // before it
        {3.0f, 1.0f, {3, 0, 0}},
        {7.5f, 1.0f, {3, 0, 0}}, // beyond the end: N and the last point
        {0.4f, 0.4f / 3.0f, {0.4f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        xVec3 p{-9, -9, -9};
        EXPECT_NEAR(xSpline3_EvalArcApprox(spl, c.s, 0, &p), c.param, 1e-5f) << c.s;
        EXPECT_TRUE(Near(p, c.point, 1e-4f)) << c.s;
    }
    // Derivatives by distance come from the same segment.
    xVec3 v;
    xSpline3_EvalArcApprox(spl, 1.0f, 1, &v);
    EXPECT_TRUE(Near(v, {3, 0, 0}, 1e-4f));
}

TEST_F(xSplineTest, EvaluationClampsToTheEnds)
{
    xSpline3* spl = BentBezier();
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->N, 3u);
    EXPECT_EQ(spl->allocN, 5u);
    const struct
    {
        float t;
        xVec3 point;
    } cases[] = {
        {-1.0f, {0, 0, 0}}, {0.0f, {0, 0, 0}},  {1.0f, {4, 1, 0}},       {2.0f, {6, 3, 2}},
        {3.0f, {5, 6, 4}},  {4.5f, {5, 6, 4}},  {1e30f, {5, 6, 4}},      {NAN, {0, 0, 0}},
        {0.5f, {2, 1.25f, 0}}, // (P0 + 3 P1 + 3 P2 + P3) / 8
    };
    for (const auto& c : cases)
    {
        xVec3 p;
        xSpline3_EvalSeg(spl, c.t, 0, &p);
        EXPECT_TRUE(Near(p, c.point, 1e-5f)) << c.t;
    }
    // An order past the third leaves the output alone.
    xVec3 untouched{7, 7, 7};
    xSpline3_EvalSeg(spl, 0.5f, 4, &untouched);
    EXPECT_TRUE(Near(untouched, {7, 7, 7}, 0.0f));
}

// Each derivative order against central differences of the one below it, inside
// each segment.
void ExpectDerivativesConsistent(const xSpline3* spl, float tMax)
{
    constexpr float h = 1e-3f;
    for (float t = 0.1f; t < tMax; t += 0.27f)
    {
        if (std::fabs(t - std::round(t)) < 2 * h)
            continue; // derivatives jump at joints
        for (unsigned int order = 1; order <= 3; ++order)
        {
            xVec3 lo, hi, d;
            xSpline3_EvalSeg(spl, t - h, order - 1, &lo);
            xSpline3_EvalSeg(spl, t + h, order - 1, &hi);
            xSpline3_EvalSeg(spl, t, order, &d);
            const xVec3 diff = (hi - lo) * (0.5f / h);
            EXPECT_TRUE(Near(d, diff, 0.02f * (1.0f + d.length()))) << "type " << spl->type << " t " << t
                                                                     << " order " << order;
        }
    }
}

TEST_F(xSplineTest, EveryTypeDifferentiatesConsistently)
{
    const xVec3 points[] = {{0, 0, 0}, {2, 1, -1}, {3, 4, 0}, {1, 5, 2}, {-2, 3, 1}};
    const xVec3 t0[] = {{1, 0, 0}, {0, 2, 1}, {-1, 1, 0}, {-2, 0, 1}};
    const xVec3 t1[] = {{2, 1, 0}, {1, 3, 0}, {-1, 0, 2}, {0, -1, 0}};
    xSpline3* splines[] = {
        xSpline3_Bezier(points, nullptr, 5, 0, t0, t1),
        xSpline3_Hermite(points, nullptr, 5, 0, t0, t1),
        xSpline3_Bspline(points, nullptr, 5, 0),
    };
    for (xSpline3* spl : splines)
    {
        ASSERT_NE(spl, nullptr);
        ExpectDerivativesConsistent(spl, 4.0f);
    }
}

TEST_F(xSplineTest, HermiteMeetsItsPointsWithItsTangents)
{
    const xVec3 points[] = {{0, 0, 0}, {2, 1, -1}, {3, 4, 0}};
    const xVec3 t0[] = {{1, 0, 0}, {0, 2, 1}};
    const xVec3 t1[] = {{2, 1, 0}, {1, 3, 0}};
    xSpline3* spl = xSpline3_Hermite(points, nullptr, 3, 0, t0, t1);
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->type, xSpline3_TypeHermite);
    for (uint32_t seg = 0; seg < 2; ++seg)
    {
        // Just inside the segment's ends, so that the ends belong to it.
        const float start = static_cast<float>(seg);
        const float end = start + 0.999999f;
        xVec3 p, v;
        xSpline3_EvalSeg(spl, start, 0, &p);
        xSpline3_EvalSeg(spl, start, 1, &v);
        EXPECT_TRUE(Near(p, points[seg], 1e-5f)) << seg;
        EXPECT_TRUE(Near(v, t0[seg], 1e-5f)) << seg;
        xSpline3_EvalSeg(spl, end, 0, &p);
        xSpline3_EvalSeg(spl, end, 1, &v);
        EXPECT_TRUE(Near(p, points[seg + 1], 1e-4f)) << seg;
        EXPECT_TRUE(Near(v, t1[seg], 1e-4f)) << seg;
    }
}

TEST_F(xSplineTest, StoredCoefficientsAreEvaluatedAsGiven)
{
    // x = u^3 - 2u + 1, y = 2u^2, z = 5 on the first segment; a line on the second.
    const xCoef3 coef[] = {
        {{{1, 0, -2, 1}}, {{0, 2, 0, 0}}, {{0, 0, 0, 5}}},
        {{{0, 0, 4, 0}}, {{0, 0, 0, 2}}, {{0, 0, -1, 5}}},
    };
    xSpline3* spl = xSpline3_FromCoefficients(coef, 2);
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->type, xSpline3_TypeCoef);
    EXPECT_EQ(spl->N, 2u);
    EXPECT_TRUE(Near(spl->points[0], {1, 0, 5}, 0.0f));
    EXPECT_TRUE(Near(spl->points[2], {4, 2, 4}, 0.0f));
    const struct
    {
        float t;
        unsigned int order;
        xVec3 value;
    } cases[] = {
        {0.5f, 0, {0.125f, 0.5f, 5}}, {0.5f, 1, {-1.25f, 2, 0}}, {0.5f, 2, {3, 4, 0}},
        {0.5f, 3, {6, 0, 0}},         {1.25f, 0, {1, 2, 4.75f}}, {1.25f, 1, {4, 0, -1}},
    };
    for (const auto& c : cases)
    {
        xVec3 v;
        xSpline3_EvalSeg(spl, c.t, c.order, &v);
        EXPECT_TRUE(Near(v, c.value, 1e-5f)) << c.t << " order " << c.order;
    }
    EXPECT_EQ(xSpline3_FromCoefficients(coef, 0), nullptr);
}

TEST_F(xSplineTest, BsplinePassesThroughItsPointsSmoothly)
{
    std::vector<xVec3> points = {{0, 0, 0}, {2, 1, -1}, {3, 4, 0}, {1, 5, 2}, {-2, 3, 1}, {-3, 0, 0}};
    const auto n = static_cast<unsigned int>(points.size());
    xSpline3* spl = xSpline3_Bspline(points.data(), nullptr, n, 8);
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->knot[n + 2], static_cast<float>(n - 1));
    auto expectThroughPoints = [&](const char* when) {
        for (unsigned int j = 0; j < n; ++j)
        {
            xVec3 p;
            xSpline3_EvalSeg(spl, static_cast<float>(j), 0, &p);
            EXPECT_TRUE(Near(p, points[j], 1e-4f)) << when << " point " << j;
        }
    };
    expectThroughPoints("built");
    // Position, velocity and acceleration are continuous at the inner joints.
    for (unsigned int j = 1; j + 1 < n; ++j)
        for (unsigned int order = 0; order <= 2; ++order)
        {
            xVec3 before, after;
            xSpline3_EvalSeg(spl, static_cast<float>(j) - 1e-4f, order, &before);
            xSpline3_EvalSeg(spl, static_cast<float>(j), order, &after);
            EXPECT_TRUE(Near(before, after, 0.01f)) << "joint " << j << " order " << order;
        }

    // Moving a point and updating re-solves the control points and the arc table.
    xSpline3_ArcInit(spl, 8);
    const float before = xSpline3_ArcSeg(spl, 5.0f);
    points[2] = {6, 8, 1};
    spl->points[2] = points[2];
    xSpline3_Update(spl);
    expectThroughPoints("updated");
    const float after = spl->arcLength[5 * 8 - 1];
    EXPECT_GT(after, before + 1.0f);
    EXPECT_NEAR(after, PolylineLength(spl, 0.0f, 5.0f), 0.01f);
}

TEST_F(xSplineTest, ArcTableMeasuresTheCurve)
{
    xSpline3* spl = BentBezier();
    ASSERT_NE(spl, nullptr);
    xSpline3_ArcInit(spl, 0); // counts as one sample a segment
    EXPECT_EQ(spl->arcSample, 1u);
    for (uint32_t seg = 0; seg < 3; ++seg)
        EXPECT_NEAR(spl->arcLength[seg], PolylineLength(spl, 0.0f, seg + 1.0f), 1e-3f) << seg;

    float* small = spl->arcLength;
    xSpline3_ArcInit(spl, 20); // a larger table is taken
    EXPECT_NE(spl->arcLength, small);
    float* large = spl->arcLength;
    xSpline3_ArcInit(spl, 10); // a smaller one fits in it
    EXPECT_EQ(spl->arcLength, large);
    EXPECT_EQ(spl->arcSample, 10u);

    const float total = spl->arcLength[3 * 10 - 1];
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.5f, 3.0f})
        EXPECT_NEAR(xSpline3_ArcSeg(spl, t), PolylineLength(spl, 0.0f, t), 1e-3f) << t;
    // Moving by distance lands where the length measured up to the answer is that
    // distance (within the error of interpolating between samples).
    for (float s = 0.0f; s <= total; s += total / 17.0f)
    {
        xVec3 p, q;
        const float t = xSpline3_EvalArcApprox(spl, s, 0, &p);
        xSpline3_EvalSeg(spl, t, 0, &q);
        EXPECT_TRUE(Near(p, q, 1e-4f)) << s;
        EXPECT_NEAR(xSpline3_ArcSeg(spl, t), s, 0.01f * total) << s;
    }
    // Without a table the distance is the parameter.
    xSpline3* plain = BentBezier();
    xVec3 p, q;
    EXPECT_EQ(xSpline3_EvalArcApprox(plain, 1.5f, 0, &p), 1.5f);
    xSpline3_EvalSeg(plain, 1.5f, 0, &q);
    EXPECT_TRUE(Near(p, q, 0.0f));
    EXPECT_NEAR(xSpline3_ArcSeg(plain, 2.5f), xSpline3_ArcSeg(spl, 2.5f), 1e-4f);
}

TEST_F(xSplineTest, ProjectionStaysInTheFirstUnit)
{
    xSpline3* spl = BentBezier();
    ASSERT_NE(spl, nullptr);
    const struct
    {
        xVec3 point;
        float guess;
    } cases[] = {
        {{-5, -5, 0}, 1e38f}, {{4, 1, 0}, 1e38f}, {{9, 9, 9}, 1e38f}, {{2, 1, 0}, 1e38f},
        {{2, 1, 0}, 7.0f},    {{2, 1, 0}, -3.0f}, {{2, 1, 0}, NAN},   {{100, -50, 3}, 0.5f},
    };
    for (const auto& c : cases)
    {
        xVec3 o;
        const float u = xSpline3_ProjectPoint(spl, &c.point, &o, c.guess);
        EXPECT_TRUE(u >= 0.0f && u <= 1.0f) << c.guess << " gave " << u;
        xVec3 at;
        xSpline3_EvalSeg(spl, u, 0, &at);
        EXPECT_TRUE(Near(o, at, 1e-5f));
    }

    // A point on the first segment is found from the scan and from a guess.
    for (float t : {0.1f, 0.35f, 0.62f, 0.97f})
    {
        xVec3 on;
        xSpline3_EvalSeg(spl, t, 0, &on);
        for (float guess : {1e38f, 0.5f})
        {
            xVec3 o;
            const float u = xSpline3_ProjectPoint(spl, &on, &o, guess);
            EXPECT_NEAR(u, t, 0.02f) << t << " from " << guess;
            EXPECT_LT((o - on).length(), 0.1f) << t << " from " << guess;
        }
    }
    // Off the curve: the answer is no farther than any of a fine scan of [0, 1],
    // within what the Newton stopping rule leaves.
    const xVec3 off{3, 3, 0};
    const float u = xSpline3_ProjectPoint(spl, &off, nullptr, 1e38f);
    xVec3 at;
    xSpline3_EvalSeg(spl, u, 0, &at);
    float nearest = 1e30f;
    for (int i = 0; i <= 1000; ++i)
    {
        xVec3 p;
        xSpline3_EvalSeg(spl, i / 1000.0f, 0, &p);
        nearest = std::fmin(nearest, (p - off).length());
    }
    EXPECT_LT((at - off).length(), nearest + 0.02f);
}

TEST_F(xSplineTest, TooFewPointsAreRefused)
{
    const xVec3 one[] = {{1, 2, 3}};
    EXPECT_EQ(AllocSpline3(one, nullptr, 1, 4, 0, xSpline3_TypeBezier), nullptr);
    EXPECT_EQ(xSpline3_Bspline(one, nullptr, 0, 0), nullptr);
    EXPECT_NE(report.find("needs two points"), std::string::npos) << report;

    // Times are copied into room for the allocated points; the rest is zero.
    const xVec3 two[] = {{0, 0, 0}, {1, 0, 0}};
    const float times[] = {0.5f, 2.0f};
    xSpline3* spl = AllocSpline3(two, times, 2, 4, 9, xSpline3_TypeBezier);
    ASSERT_NE(spl, nullptr);
    EXPECT_EQ(spl->flags, 9u);
    EXPECT_EQ(spl->allocN, 3u);
    const float expected[] = {0.5f, 2.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spl->time[i], expected[i]) << i;
    EXPECT_EQ(spl->p12, nullptr);
    EXPECT_EQ(spl->arcLength, nullptr);
}

} // namespace
