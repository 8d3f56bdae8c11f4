/*
 * Checks the vector maths against plain scalar formulas and hand-worked results. The arithmetic
 * functions run through a table that pairs each vector form with its one-lane formula and must
 * agree bit for bit on random input. The later tests take small literal vectors and settle the
 * special cases: what happens to w, to zero lengths and to non-positive values. Exact comparison
 * is used where the numbers come out exact in float, a tolerance where a square root or rounding
 * enters.
 */
#include "Engine/Math/QuickCull.h"
#include "Engine/Math/Vector.h"

#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Math::Vector;
using Math::Vector4;
using MathTesting::SameBits;

// The SSE forms give the bits of the plain per-component formulas.
TEST(Vector4, ArithmeticMatchesThePerComponentFormulasBitForBit)
{
    // One row per function under test. Both callables take the full set of operands and ignore
    // those they don't need, so a single loop can drive every row.
    struct Op
    {
        const char* name;
        std::function<void(Vector4&, const Vector4&, const Vector4&, const Vector4&, float)> simd;
        // Works on one component; the loop calls it once for each lane with that lane's a, b and c
        // and the shared s.
        std::function<float(float, float, float, float)> scalar;
    } const ops[] = {
        {"Add", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float) { Math::Add(o, a, b); },
         [](float a, float b, float, float) { return a + b; }},
        {"Add s", [](Vector4& o, const Vector4& a, const Vector4&, const Vector4&, float s) { Math::Add(o, a, s); },
         [](float a, float, float, float s) { return a + s; }},
        {"Sub", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float) { Math::Sub(o, a, b); },
         [](float a, float b, float, float) { return a - b; }},
        {"s - a", [](Vector4& o, const Vector4& a, const Vector4&, const Vector4&, float s) { Math::Sub(o, s, a); },
         [](float a, float, float, float s) { return s - a; }},
        {"Mul", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float) { Math::Mul(o, a, b); },
         [](float a, float b, float, float) { return a * b; }},
        {"Mul s", [](Vector4& o, const Vector4& a, const Vector4&, const Vector4&, float s) { Math::Mul(o, a, s); },
         [](float a, float, float, float s) { return a * s; }},
        {"Negate", [](Vector4& o, const Vector4& a, const Vector4&, const Vector4&, float) { Math::Negate(o, a); },
         [](float a, float, float, float) { return -a; }},
        {"AddMul",
         [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4& c, float) { Math::AddMul(o, a, b, c); },
         [](float a, float b, float c, float) { return a + b * c; }},
        {"SubMul",
         [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4& c, float) { Math::SubMul(o, a, b, c); },
         [](float a, float b, float c, float) { return a - b * c; }},
        {"Lerp", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float t) { Math::Lerp(o, a, b, t); },
         [](float a, float b, float, float t) { return a * (1.0f - t) + b * t; }},
        {"Min", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float) { Math::Min(o, a, b); },
         [](float a, float b, float, float) { return a < b ? a : b; }},
        {"Max", [](Vector4& o, const Vector4& a, const Vector4& b, const Vector4&, float) { Math::Max(o, a, b); },
         [](float a, float b, float, float) { return a > b ? a : b; }},
    };
    MathTesting::Random rng(7);
    // The generator is shared by the rows, so adding or moving a row changes the inputs of the
    // rows after it.
    for (const Op& op : ops)
    {
        for (int n = 0; n < 200; ++n)
        {
            Vector4 a, b, c;
            for (int j = 0; j < 4; ++j)
            {
                a.data[j] = rng.Uniform(-100, 100);
                b.data[j] = rng.Uniform(-100, 100);
                c.data[j] = rng.Uniform(-1, 1);
            }
            // Reaches past 0 and 1, so Lerp is also checked where it extrapolates: t = 2 gives -a
            // + 2b.
            const float s = rng.Uniform(-2, 2);
            Vector4 out;
            op.simd(out, a, b, c, s);
            // Comparing bits is stricter than ==, which would take -0 and 0 as equal. The scalar
            // form must therefore keep the same order of operations as the vector form.
            for (int j = 0; j < 4; ++j)
                ASSERT_TRUE(SameBits(out.data[j], op.scalar(a.data[j], b.data[j], c.data[j], s)))
                    << op.name << " lane " << j;
        }
    }
}

TEST(Vector4, DotSumsAllFourAndDot3IgnoresW)
{
    // The products are 5, 12, 21 and 32: all four add up to 70, the first three to 38.
    const Vector4 a(1, 2, 3, 4), b(5, 6, 7, 8);
    EXPECT_EQ(Math::Dot(a, b), 70.0f);
    EXPECT_EQ(Math::Dot3(a, b), 38.0f);
}

TEST(Vector4, ReciprocalsKeepOrPoisonW)
{
    // The x, y and z inputs are powers of two, so their reciprocals are exact in float and can be
    // compared with EXPECT_EQ.
    const Vector4 r = Math::recip(Vector4(2, 4, -0.5f, 9));
    EXPECT_EQ(r.x(), 0.5f);
    EXPECT_EQ(r.y(), 0.25f);
    EXPECT_EQ(r.z(), -2.0f);
    EXPECT_EQ(r.w(), 9.0f); // carried, not inverted

    // w holds 4 like x, whose result is 0.5, so the NaN in w can't come from its input value.
    const Vector4 s = Math::rsqrt3(Vector4(4, 0, -1, 4));
    EXPECT_EQ(s.x(), 0.5f);
    EXPECT_EQ(s.y(), 0.0f);  // rsqrt(0) is 0
    EXPECT_EQ(s.z(), -1.0f); // non-positive values come back unchanged
    EXPECT_TRUE(std::isnan(s.w()));
}

TEST(Vector4, NormalizeUsesAllFourComponentsAndVectorOnlyThree)
{
    // The length is sqrt(4) = 2, so each component becomes 0.5; over three components it would be
    // about 0.577.
    Vector4 q(1, 1, 1, 1);
    q.Normalize();
    EXPECT_FLOAT_EQ(q.x(), 0.5f);
    EXPECT_FLOAT_EQ(q.w(), 0.5f);

    Vector v(0, 3, 4);
    // With w counted, the length would be sqrt(125), about 11.18, instead of 5, and y would come
    // out near 0.268.
    v.w() = 10.0f; // not part of the length
    v.Normalize();
    EXPECT_FLOAT_EQ(v.y(), 0.6f);
    EXPECT_FLOAT_EQ(v.z(), 0.8f);

    Vector zero(0, 0, 0);
    // The same vector is passed as source and destination.
    Math::Normalize3(zero, zero); // rsqrt(0) = 0: no NaN
    EXPECT_EQ(zero.x(), 0.0f);
}

TEST(Vector, SafeNormalizeFallsBackAtOrBelowEps)
{
    // len is the expected return value: the length measured before the change, even when the
    // fallback is taken. The third row returns 0.00005 although the vector becomes (0, 0, 1).
    struct Case
    {
        Vector in;
        float eps;
        float len;
        Vector out;
    } const cases[] = {
        {Vector(0, 0, 0), 0.0001f, 0.0f, Vector(0, 0, 1)},     // fallback set
        {Vector(0, 0, 0), 0.0f, 0.0f, Vector(0, 0, 1)},        // len 0 <= eps 0
        {Vector(0.00005f, 0, 0), 0.0001f, 0.00005f, Vector(0, 0, 1)},
        {Vector(0, 3, 4), 0.0001f, 5.0f, Vector(0, 0.6f, 0.8f)},
        {Vector(-2, 0, 0), 1.0f, 2.0f, Vector(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Vector v = c.in;
        EXPECT_FLOAT_EQ(v.SafeNormalize(Math::vec3OneZ, c.eps), c.len);
        EXPECT_TRUE(MathTesting::Near3(v, c.out, 1e-6f));
    }
}

TEST(Vector4, CrossWithTheUnitYAxisKeepsW)
{
    // The 9s are overwritten in x, y and z, while the 7 must survive. (2, 3, 5) x (0, 1, 0) is
    // (3*0 - 5*1, 5*0 - 2*0, 2*1 - 3*0) = (-5, 0, 2).
    Vector4 v(9, 9, 9, 7);
    v.Cross(Vector4(2, 3, 5, 1), Math::Vector4OneYType{});
    EXPECT_EQ(v.x(), -5.0f);
    EXPECT_EQ(v.y(), 0.0f);
    EXPECT_EQ(v.z(), 2.0f);
    EXPECT_EQ(v.w(), 7.0f);

    Vector general;
    Math::Cross(general, Vector(2, 3, 5), Math::vec3OneY);
    EXPECT_TRUE(MathTesting::Near3(general, v, 0.0f)); // the same as the general cross product
}

TEST(Vector4, Equal4ToleratesEpsOnEveryComponent)
{
    const Vector4 a(1, 2, 3, 4);
    // x and w are each off by about 0.001, inside the 0.002 allowed; below, w alone is off by
    // 0.01.
    EXPECT_TRUE(Math::Equal4(a, Vector4(1.001f, 2, 3, 3.999f), 0.002f));
    EXPECT_FALSE(Math::Equal4(a, Vector4(1, 2, 3, 4.01f), 0.002f)); // w counts too
}

TEST(Vector2, ScalesBothComponents)
{
    const Math::Vector2 w{{3, -4}};
    Math::Vector2 out;
    Math::Mul(out, w, 0.5f);
    EXPECT_EQ(out.x(), 1.5f);
    EXPECT_EQ(out.y(), -2.0f);
    EXPECT_EQ((w * 2.0f).y(), -8.0f);
}

// The unscale constants are (-s.x / s.y, 1 / s.y, -s.z / s.w, 1 / s.w) of the scale
// constants s: a wrong digit in any of them breaks the relation.
TEST(QuickCull, UnscaleConstantsInvertTheScaleConstants)
{
    // Solving r = x + y * v for v gives -x / y + r / y, hence the two constants per pair; z and w
    // form the second pair. The comparison is exact, so a stored constant must equal the float
    // quotient.
    for (const auto& [scale, unscale] : {std::pair{Math::QuickCull20::s_scaleOffs, Math::QuickCull20::s_unscaleOffs},
                                         std::pair{Math::QuickCull15::s_scaleOffs, Math::QuickCull15::s_unscaleOffs}})
    {
        EXPECT_EQ(unscale.x(), -scale.x() / scale.y());
        EXPECT_EQ(unscale.y(), 1.0f / scale.y());
        EXPECT_EQ(unscale.z(), -scale.z() / scale.w());
        EXPECT_EQ(unscale.w(), 1.0f / scale.w());
    }
}

} // namespace
