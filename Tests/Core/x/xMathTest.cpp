/*
 * Checks the math helpers on wrapped angles, clamped inverse trigonometry, float to int
 * truncation, quadratic roots, chained polynomial pieces, response curves and a damped spring.
 * Many tests pin exact results and edge cases with a small table or a few direct calls. Some then
 * sweep or randomise the input and check a property that must hold for it, such as a range or
 * roots that were known beforehand. Each test builds its own data on the stack or in local
 * vectors, so the tests can run in any order. Within a test order can matter: polynomial pieces
 * are linked through caller-owned nodes, and a curve keeps its active node from one evaluation to
 * the next.
 */
#include "Core/x/xMath.h"

#include "Engine/Math/MathUtil.h"
#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

TEST(xMath, AngleWrapping)
{
    struct Case
    {
        const char* name;
        std::function<float(float)> f;
        // The comparison needs a tolerance: floats near 20 lie about 1.9e-6 apart, so an input
        // such as 3 * TWO_PI + 1 is already rounded before it is wrapped.
        float in, out;
    } const cases[] = {
        {"xAngleClamp", xAngleClamp, -0.5f, TWO_PI - 0.5f},
        {"xAngleClamp", xAngleClamp, 7.0f, 7.0f - TWO_PI},
        {"xAngleClamp", xAngleClamp, -20.0f, -20.0f + 4 * TWO_PI},
        {"xAngleClamp", xAngleClamp, 1.0f, 1.0f},
        {"xAngleClampFast", xAngleClampFast, -1.0f, TWO_PI - 1.0f},
        {"xAngleClampFast", xAngleClampFast, TWO_PI, 0.0f},
        {"xAngleClampFast", xAngleClampFast, 3.0f, 3.0f},
        {"xClampAngle0_2PI", xClampAngle0_2PI, 7.0f, 7.0f - TWO_PI},
        // A full wrap, not one correction: more than a turn off comes back too.
        {"xClampAngle0_2PI", xClampAngle0_2PI, -20.0f, -20.0f + 4 * TWO_PI},
        {"xClampAngle0_2PI", xClampAngle0_2PI, 3 * TWO_PI + 1.0f, 1.0f},
        {"xClampAnglePI_PI", xClampAnglePI_PI, PI, -PI},
        {"xClampAnglePI_PI", xClampAnglePI_PI, -4.0f, TWO_PI - 4.0f},
        {"xClampAnglePI_PI", xClampAnglePI_PI, 1.0f, 1.0f},
        {"xDangleClamp", xDangleClamp, 1.5f * PI, -0.5f * PI},
        {"xDangleClamp", xDangleClamp, -1.5f * PI, 0.5f * PI},
        {"xDangleClamp", xDangleClamp, 7.0f, 7.0f - TWO_PI},
        {"xDangleClamp", xDangleClamp, -0.25f, -0.25f},
        {"xrmod", xrmod, -TWO_PI, TWO_PI}, // negative whole turns give 2 pi
        {"xrmod", xrmod, 3 * PI, PI},
        {"xrmod", xrmod, -1.0f, TWO_PI - 1.0f},
        {"xrmod", xrmod, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.f(c.in), c.out, 2e-6f) << c.name << "(" << c.in << ")";

    // In range over many turns.
    for (float a = -40.0f; a < 40.0f; a += 0.37f)
    {
        // Both ranges are half-open: 2 pi itself must come back as 0, and pi as -pi.
        const float r = xAngleClamp(a);
        ASSERT_TRUE(r >= 0.0f && r < TWO_PI) << a;
        const float d = xDangleClamp(a);
        ASSERT_TRUE(d >= -PI && d < PI) << a;
        // Being in range is not enough, since a constant would pass that too. An equal cosine ties
        // the result to the original angle.
        ASSERT_NEAR(std::cos(d), std::cos(a), 1e-5f);
    }
}

TEST(xMath, InverseTrigonometry)
{
    // The arguments are y, then x. std::atan2 gives -pi/2 for this direction, and the wrap adds a
    // full turn.
    EXPECT_NEAR(xatan2(-1.0f, 0.0f), 1.5f * PI, 1e-6f); // [0, 2 pi)
    EXPECT_NEAR(xatan2(1.0f, 1.0f), 0.25f * PI, 1e-6f);
    EXPECT_EQ(xasin(1.5f), std::asin(1.0f)); // clamped, not NaN
    EXPECT_EQ(xasin(-3.0f), std::asin(-1.0f));
    EXPECT_EQ(xacos(-2.0f), std::acos(-1.0f));
    // The literal rounds to the first float above 1, the kind of overshoot a normalised dot
    // product can produce; std::acos would return NaN for it.
    EXPECT_EQ(xacos(1.0000001f), 0.0f);
    EXPECT_EQ(xinvsqrt(4.0f), 0.5f);
    EXPECT_EQ(xcos(0.0f), 1.0f);
}

TEST(xMath, RangeLimit)
{
    EXPECT_EQ(range_limit(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(range_limit(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(range_limit(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(range_limit(3, 1, 2), 2);
}

TEST(xMath, TruncationToIntHoldsTheIntRange)
{
    // Casting NaN, an infinity or a float beyond the int range is undefined behaviour in C++, so
    // these inputs need defined results: NaN gives 0 and the others saturate by sign. The last two
    // rows pin where saturation starts: 2147483520, the largest float below 2^31, already gives
    // INT_MAX, while the next float down, 128 lower, converts exactly.
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float v;
        int expected;
    } cases[] = {
        {2.9f, 2},          {-2.9f, -2},          {0.0f, 0},
        {3.8e36f, INT_MAX}, {-3.8e36f, INT_MIN},  {inf, INT_MAX},
        {-inf, INT_MIN},    {std::nanf(""), 0},   {2147483520.0f, INT_MAX},
        {2147483392.0f, 2147483392},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xTruncToInt(c.v), c.expected) << c.v;
}

TEST(xMath, SolveQuadratic)
{
    // -99 marks an output that must stay untouched. For 2x - 4 = 0 the single root 2 goes to x1,
    // and x2 keeps its -99.
    struct Case
    {
        float a, b, c;
        int roots;
        float x1, x2;
    } const cases[] = {
        {1, -3, 2, 2, 1, 2},
        {-1, 3, -2, 2, 1, 2}, // a < 0: still x1 <= x2
        {2, 0, -8, 2, -2, 2},
        {0, 2, -4, 1, 2, -99},  // linear
        {0, 0, 5, 0, -99, -99}, // no equation
        {1, 2, 1, 1, -1, -99},  // double root: x2 not written
        {1, 0, 1, 0, -99, -99},
    };
    for (const Case& c : cases)
    {
        float x1 = -99, x2 = -99;
        EXPECT_EQ(xMathSolveQuadratic(c.a, c.b, c.c, &x1, &x2), c.roots) << c.a << " " << c.b << " " << c.c;
        if (c.roots > 0)
        {
            EXPECT_FLOAT_EQ(x1, c.x1);
        }
        // Checked for every root count, so a stray write to x2 shows up even when there are fewer
        // than two roots.
        EXPECT_EQ(x2, c.x2);
    }

    MathTesting::Random rng(101);
    for (int n = 0; n < 1000; ++n)
    {
        // The coefficients come from expanding k(x - r1)(x - r2), so the roots are known in
        // advance. k changes sign on alternate rounds, which covers both directions of the
        // parabola.
        const float r1 = rng.Uniform(-10, 10), r2 = rng.Uniform(-10, 10), k = rng.Uniform(0.5f, 3) * (n % 2 ? 1 : -1);
        if (std::fabs(r1 - r2) < 0.5f) // nearly double roots are ill-conditioned
            continue;
        float x1, x2;
        ASSERT_EQ(xMathSolveQuadratic(k, -k * (r1 + r2), k * r1 * r2, &x1, &x2), 2);
        ASSERT_LE(x1, x2);
        ASSERT_NEAR(x1, std::min(r1, r2), 1e-2f);
        ASSERT_NEAR(x2, std::max(r1, r2), 1e-2f);
    }
}

// --- Piecewise polynomials ------------------------------------------------------

TEST(xFuncPiece, EvaluatesThePieceCoveringX)
{
    // x^2 up to 1, then 2x - 1 up to 3.
    xFuncPiece second{{-1, 2, 0, 0, 0}, 3.0f, 1, nullptr};
    // Coefficients run from the constant term upwards, followed by the end of the piece, its order
    // and the next piece. The second piece is declared first because this one points to it.
    xFuncPiece first{{0, 0, 1, 0, 0}, 1.0f, 2, &second};
    const xFuncPiece* used = nullptr;
    EXPECT_FLOAT_EQ(xFuncPiece_Eval(&first, 0.5f, &used), 0.25f);
    EXPECT_EQ(used, &first);
    // Both pieces give practically the same value this close to the joint, so only the returned
    // piece pointer shows which one was used.
    EXPECT_FLOAT_EQ(xFuncPiece_Eval(&first, 1.000005f, &used), 1.000005f * 1.000005f); // within the tolerance
    EXPECT_EQ(used, &first);
    EXPECT_FLOAT_EQ(xFuncPiece_Eval(&first, 2.0f, &used), 3.0f);
    EXPECT_EQ(used, &second);
    EXPECT_EQ(xFuncPiece_Eval(&first, 3.5f, &used), 0.0f); // past the last piece
    EXPECT_EQ(used, nullptr);
    EXPECT_FLOAT_EQ(xFuncPiece_Eval(&first, 2.0f, nullptr), 3.0f);
}

TEST(xFuncPiece, DerivativeShiftAndEndPoints)
{
    xFuncPiece second{{5, 0, 0, 0, 0}, 4.0f, 0, nullptr};
    xFuncPiece first{{1, 2, 3, 4, 5}, 2.0f, 4, &second};
    // The derivative is written into an existing chain, one destination node per source piece, so
    // d1 must already link to d2. The -1 and 9 are stale values that have to be overwritten.
    xFuncPiece d2{{}, -1.0f, 9, nullptr};
    xFuncPiece d1{{}, -1.0f, 9, &d2};
    xFuncPiece_Derivative(&d1, &first);
    EXPECT_EQ(d1.order, 3);
    EXPECT_EQ(d1.end, 2.0f);
    // 1 + 2x + 3x^2 + 4x^3 + 5x^4 differentiates to 2 + 6x + 12x^2 + 20x^3.
    const float expected[4] = {2, 6, 12, 20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d1.coef[i], expected[i]);
    EXPECT_EQ(d2.order, 0);
    EXPECT_EQ(d2.coef[0], 0.0f);
    EXPECT_EQ(d2.end, 4.0f); // the constant piece's derivative covers the same range

    MathTesting::Random rng(102);
    for (int n = 0; n < 200; ++n)
    {
        xFuncPiece p{{}, rng.Uniform(0, 5), n % 5, nullptr};
        for (float& c : p.coef)
            c = rng.Uniform(-2, 2);
        const float dx = rng.Uniform(-1, 1);
        xFuncPiece shifted;
        // Shifting by dx gives q(x) = p(x + dx), so the end of the piece moves by -dx.
        xFuncPiece_ShiftPiece(&shifted, &p, dx);
        EXPECT_EQ(shifted.order, p.order);
        EXPECT_FLOAT_EQ(shifted.end, p.end - dx);
        for (float x : {-1.0f, 0.0f, 0.7f, 1.5f})
        {
            xFuncPiece a = p, b = shifted;
            // The random ends could fall below the sample points, and evaluation would then leave
            // the piece. A far end keeps both copies on their own polynomial, and next is not
            // needed.
            a.end = b.end = 100.0f;
            ASSERT_NEAR(xFuncPiece_Eval(&b, x, nullptr), xFuncPiece_Eval(&a, x + dx, nullptr), 1e-3f);
        }
    }

    // A cubic from (t0, x0) with velocity and acceleration to (t1, x1).
    const float t0 = 1.0f, t1 = 3.0f, x0 = 2.0f, x1 = -4.0f, vel = 1.5f, acc = -0.5f;
    xFuncPiece p{{}, 0, 0, nullptr};
    // With s = t - 1 the curve is 2 + 1.5s - 0.25s^2 - s^3: the first three terms come from x0,
    // vel and acc / 2, and the cubic term is what brings it to -4 at s = 2. The piece is evaluated
    // at absolute time, so t0 is passed below, not 0.
    xFuncPiece_EndPointsAllInitial(&p, t0, t1, x0, x1, vel, acc);
    EXPECT_EQ(p.order, 3);
    EXPECT_FLOAT_EQ(p.end, t1);
    EXPECT_NEAR(xFuncPiece_Eval(&p, t0, nullptr), x0, 1e-5f);
    EXPECT_NEAR(xFuncPiece_Eval(&p, t1, nullptr), x1, 1e-4f);
    xFuncPiece v{}, a{};
    v.next = nullptr;
    xFuncPiece_Derivative(&v, &p);
    xFuncPiece_Derivative(&a, &v);
    EXPECT_NEAR(xFuncPiece_Eval(&v, t0, nullptr), vel, 1e-4f);
    EXPECT_NEAR(xFuncPiece_Eval(&a, t0, nullptr), acc, 1e-4f);
}

// --- Response curves ------------------------------------------------------------

TEST(xResponseCurve, InterpolatesAndExtrapolatesLinearly)
{
    // Each node is its x followed by its values; reset takes the values per node, the table and
    // the node count.
    const float table[] = {0, 0, 1, 10};
    xResponseCurve curve;
    curve.reset(1, table, 2);
    float out;
    for (const auto& [x, expected] : {std::pair{2.0f, 20.0f}, {0.25f, 2.5f}, {-1.0f, -10.0f}, {1.0f, 10.0f}})
    {
        curve.eval_linear(x, &out);
        EXPECT_FLOAT_EQ(out, expected) << "x " << x;
    }

    // Two values per node, four nodes; the active node follows x both ways.
    const float multi[] = {0, 0, 100, 1, 10, 200, 2, 10, 300, 4, 30, 0};
    curve.reset(2, multi, 4);
    float two[2];
    // x = 3 is halfway between the nodes at 2 and 4, giving (10 + 30) / 2 = 20 and (300 + 0) / 2 =
    // 150.
    curve.eval_linear(3.0f, two);
    EXPECT_EQ(curve.active_node, 2u);
    EXPECT_FLOAT_EQ(two[0], 20.0f);
    EXPECT_FLOAT_EQ(two[1], 150.0f);
    curve.eval_linear(0.5f, two);
    EXPECT_EQ(curve.active_node, 0u);
    EXPECT_FLOAT_EQ(two[0], 5.0f);
    EXPECT_FLOAT_EQ(two[1], 150.0f);
    curve.eval_linear(9.0f, two);
    EXPECT_EQ(curve.active_node, 2u); // the last pair, extrapolated
    // The last pair rises by 10 per unit of x, so 10 + 7 * 10 = 80.
    EXPECT_FLOAT_EQ(two[0], 80.0f);

    // Nodes at the same x: the values of the active node.
    const float step[] = {0, 1, 0, 5, 1, 7};
    curve.reset(1, step, 3);
    // The first two nodes span no width, so there is no slope to interpolate with. The result is 1
    // from node 0, not 5 from its twin.
    curve.eval_linear(0.0f, &out);
    EXPECT_EQ(out, 1.0f);
}

TEST(xResponseCurve, FewerThanTwoNodesStayInsideTheTable)
{
    // Heap tables of exactly the nodes' size: a read past them is caught.
    std::vector<float> one = {3.0f, 42.0f, 43.0f};
    xResponseCurve curve;
    curve.reset(2, one.data(), 1);
    float out[2] = {0, 0};
    for (float x : {-5.0f, 3.0f, 9.0f})
    {
        curve.eval_linear(x, out);
        EXPECT_EQ(out[0], 42.0f);
        EXPECT_EQ(out[1], 43.0f);
    }
    std::vector<float> none;
    curve.reset(2, none.data(), 0);
    curve.eval_linear(1.0f, out);
    // out still holds 42 and 43 from the loop above, so an empty table must write zeros, not just
    // return.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);

    // A node index left from a longer table is brought back inside.
    std::vector<float> pair = {0, 0, 1, 1};
    curve.reset(1, pair.data(), 2);
    // With two nodes, 0 is the only index that starts a pair.
    curve.active_node = 7;
    curve.eval_linear(0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(xMath, DampSpringIsTheCriticallyDampedStep)
{
    float x = 1.0f, v = 0.0f;
    xDampSpring(x, v, 1.0f / 60.0f, 20.0f);
    float ex = 1.0f, ev = 0.0f;
    // The last argument is the decay factor exp(-omega * dt), which xDampSpring works out from its
    // own arguments.
    Math::DampSpring(ex, ev, 1.0f / 60.0f, 20.0f, std::exp(-20.0f / 60.0f));
    EXPECT_EQ(x, ex);
    EXPECT_EQ(v, ev);
    // Closed form for a start at rest: x = x0 * exp(-wt) * (1 + wt), here with wt = 20 / 60 = 1/3.
    EXPECT_FLOAT_EQ(x, std::exp(-1.0f / 3.0f) * (1.0f + 1.0f / 3.0f));

    // Over many steps the spring settles at 0 without overshooting.
    x = 2.0f;
    v = 0.0f;
    // 600 steps of 1/60 make 10 seconds, so wt reaches 50 and the remainder is far below the
    // tolerance.
    for (int i = 0; i < 600; ++i)
    {
        xDampSpring(x, v, 1.0f / 60.0f, 5.0f);
        ASSERT_GE(x, 0.0f);
    }
    EXPECT_NEAR(x, 0.0f, 1e-5f);
}

} // namespace
