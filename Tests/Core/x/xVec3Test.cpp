/*
 * Checks the vector type's normalisations, arithmetic, products, rotation, reflection and rounding
 * against values worked out by hand. Most results go through Near with a tolerance, which is 0
 * where the arithmetic is exact in floats. SameBits is kept for results that must be untouched
 * copies. The normalisations differ mainly in what they do with a vector too short to have a
 * direction, so each has its own null case.
 */
#include "Core/x/xVec3.h"

#include "Tests/Core/x/xVecTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using xVecTesting::Near;

// Comparing bytes catches a copy that was divided by a length of almost 1, which a tolerance would
// hide. It also tells 0 from -0.
bool SameBits(const xVec3& a, const xVec3& b)
{
    return std::memcmp(&a, &b, sizeof(xVec3)) == 0;
}

// The thresholds work on the squared length. For 1.000004 it is about 1.000008, near enough to 1
// to skip the division; for 0.002 it is 0.000004, which falls back to straight up.
TEST(v3normalize, ThresholdsAndFallback)
{
    struct Case
    {
        xVec3 in;
        xVec3 out;
        float len;
    } const cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0.0f},             // null: straight up, length 0
        {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, 1.0f}, // nearly unit: copied, length exactly 1
        {{1.000004f, 0, 0}, {1.000004f, 0, 0}, 1.0f},
        {{0.002f, 0, 0}, {0, 1, 0}, 0.0f}, // squared length 4e-6 counts as null
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5.0f},
        {{0, 0, -2}, {0, 0, -1}, 2.0f},
    };
    for (const Case& c : cases)
    {
        // A length of -1 cannot come out of a normalisation, so a call that left it unwritten
        // would show.
        float len = -1.0f;
        xVec3 out;
        v3normalize(len, &out, &c.in);
        EXPECT_TRUE(Near(out, c.out, 1e-6f)) << "in " << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_FLOAT_EQ(len, c.len);
    }
    // The nearly-unit case is an exact copy.
    const xVec3 in{0.6f, 0.8f, 0};
    float len;
    xVec3 out;
    v3normalize(len, &out, &in);
    EXPECT_TRUE(SameBits(out, in));
    EXPECT_EQ(len, 1.0f);

    xVec3 inPlace{0, 0, 0};
    // Input and output are the same vector here, and the null fallback has to hold for that too.
    xVec3Normalize(&inPlace, &inPlace);
    EXPECT_TRUE(Near(inPlace, g_Y3, 0.0f));
}

TEST(v3normalizexz, LeavesYAlone)
{
    // The length comes from x and z alone: 9 + 16 = 25 gives 5, and the 7 in y plays no part. The
    // 9 already in the output's y has to survive.
    const xVec3 in{3, 7, 4};
    xVec3 out{9, 9, 9};
    float len;
    v3normalizexz(len, &out, &in);
    EXPECT_FLOAT_EQ(len, 5.0f);
    EXPECT_TRUE(Near(out, {0.6f, 9, 0.8f}, 1e-6f));

    const xVec3 flat{0, 5, 0};
    v3normalizexz(len, &out, &flat);
    EXPECT_EQ(len, 0.0f);
    // Without any x or z the result is zero in both, not a fallback direction as in v3normalize.
    EXPECT_TRUE(Near(out, {0, 9, 0}, 0.0f));
}

TEST(xVec3, SafeNormalisations)
{
    xVec3 tiny{1e-6f, 0, 0};
    EXPECT_EQ(xVec3NormalizeSafe(&tiny), 0.0f);
    EXPECT_TRUE(SameBits(tiny, {1e-6f, 0, 0})); // unchanged

    xVec3 out{7, 7, 7};
    EXPECT_EQ(xVec3NormalizeSafe(&out, &tiny), 0.0f);
    EXPECT_TRUE(Near(out, {7, 7, 7}, 0.0f)); // out unchanged below the guard
    const xVec3 v{0, -3, 4};
    EXPECT_FLOAT_EQ(xVec3NormalizeSafe(&out, &v), 5.0f);
    EXPECT_TRUE(Near(out, {0, -0.6f, 0.8f}, 1e-6f));

    xVec3 s{0.000005f, 0, 0};
    // safe_normalize puts in the caller's fallback but still returns the measured length, whereas
    // xVec3NormalizeSafe returns 0 and leaves its target alone.
    EXPECT_FLOAT_EQ(s.safe_normalize(g_Z3), 0.000005f);
    EXPECT_TRUE(Near(s, g_Z3, 0.0f));
    s = {0, 2, 0};
    EXPECT_FLOAT_EQ(s.safe_normalize(g_Z3), 2.0f);
    EXPECT_TRUE(Near(s, g_Y3, 0.0f));

    xVec3 n{2, 0, 0};
    EXPECT_FLOAT_EQ(n.normalize(), 2.0f);
    EXPECT_TRUE(Near(n, g_X3, 0.0f));

    xVec3 fast{0, 0, 0};
    fast.normalizeFast(); // floored squared length: stays null, no NaN
    EXPECT_TRUE(Near(fast, g_O3, 0.0f));
    fast = {1, 2, 2};
    fast.normalizeFast();
    EXPECT_TRUE(Near(fast, {1.0f / 3, 2.0f / 3, 2.0f / 3}, 1e-6f));
}

TEST(xVec3, Arithmetic)
{
    // One vector runs through all the steps, so each expectation builds on the one before: (1, 2,
    // 3) becomes (2, 3, 4), then (2, 2, 4), then (4, 4, 8).
    xVec3 v{1, 2, 3};
    v += {1, 1, 1};
    v -= {0, 1, 0};
    v *= 2.0f;
    EXPECT_TRUE(Near(v, {4, 4, 8}, 0.0f));
    v /= 4.0f;
    v += 1.0f;
    EXPECT_TRUE(Near(v, {2, 2, 3}, 0.0f));
    v.Add(1, 2, 3);
    EXPECT_TRUE(Near(v, {3, 4, 6}, 0.0f));
    v.AddScale({1, 0, 0}, 2.0f);
    v.ScaleComponents({1, 0.5f, 2});
    EXPECT_TRUE(Near(v, {5, 2, 12}, 0.0f));
    v.negate();
    EXPECT_TRUE(Near(v, {-5, -2, -12}, 0.0f));
    // With two vectors AddScale replaces v instead of adding to it: (1, 1, 1) + 2 * (1, 2, 3) =
    // (3, 5, 7), whatever v held.
    v.AddScale({1, 1, 1}, {1, 2, 3}, 2.0f);
    EXPECT_TRUE(Near(v, {3, 5, 7}, 0.0f));

    // The difference is (3, 4, 0), so the distance is 5, and 3 when y is left out. The dot product
    // 4 + 12 + 9 happens to be 25 as well, the same as the squared distance.
    const xVec3 a{1, 2, 3}, b{4, 6, 3};
    EXPECT_EQ(a.dot(b), 25.0f);
    EXPECT_EQ(a.dotXZ(b), 13.0f);
    EXPECT_EQ(xVec3::Distance(a, b), 5.0f);
    EXPECT_EQ(xVec3::Distance2XZ(a, b), 9.0f);
    EXPECT_EQ(xVec3::DistanceXZ(a, b), 3.0f);
    EXPECT_EQ(xVec3Dist2(&a, &b), 25.0f);
    EXPECT_TRUE(Near(xVec3::Lerp(a, b, 0.5f), {2.5f, 4, 3}, 0.0f));
    xVec3 l;
    xVec3Lerp(&l, &a, &b, 0.25f);
    EXPECT_TRUE(Near(l, {1.75f, 3, 3}, 0.0f));

    v3scale(&l, &a, &b);
    EXPECT_TRUE(Near(l, {4, 12, 9}, 0.0f));
    v3maddto(&l, &a, -1.0f);
    EXPECT_TRUE(Near(l, {3, 10, 6}, 0.0f));
    xVec3Inv(&l, &l);
    EXPECT_TRUE(Near(l, {-3, -10, -6}, 0.0f));

    l = Math::Vector(7, 8, 9);
    EXPECT_TRUE(Near(l, {7, 8, 9}, 0.0f));
    EXPECT_TRUE(ConstructxVec3(1, 2, 3) == a);
    EXPECT_FALSE(xVec3Equals(&a, &b));
}

TEST(xVec3, CrossProducts)
{
    const xVec3 v{2, 3, 5};
    EXPECT_TRUE(Near(xVec3::cross(g_X3, g_Y3), g_Z3, 0.0f));
    // The shortcuts take the axis as the second operand: v x Y is (-5, 0, 2) here, and the other
    // order would flip the signs.
    EXPECT_TRUE(Near(xVec3::cross_ypos(v), xVec3::cross(v, g_Y3), 0.0f));
    EXPECT_TRUE(Near(xVec3::cross_xpos(v), xVec3::cross(v, g_X3), 0.0f));
    xVec3 c;
    v3cross(&c, &g_Y3, &g_Z3);
    EXPECT_TRUE(Near(c, g_X3, 0.0f));
}

TEST(xVec3, RotateYFollowsTheEngineConvention)
{
    // (1, 0, 0) turns to (cos a, 0, -sin a) and (0, 0, 1) to (sin a, 0, cos a).
    const float a = 0.7f;
    xVec3 x = g_X3;
    x.rotateY(a);
    EXPECT_TRUE(Near(x, {std::cos(a), 0, -std::sin(a)}, 1e-6f));
    xVec3 z;
    z.receiveRotationY(g_Z3, a);
    EXPECT_TRUE(Near(z, {std::sin(a), 0, std::cos(a)}, 1e-6f));
}

TEST(xVec3, ReflectAndQuantize)
{
    const xVec3 v{1, -1, 0}, n{0, 1, 0};
    xVec3 r;
    xVec3Reflect(&r, &v, &n);
    // With n.v = -1 this is (0, -2, 0) - (1, -1, 0). The result is the opposite of the usual
    // bounce v - 2 (n.v) n, so v counts as pointing away from the surface.
    EXPECT_TRUE(Near(r, {-1, -1, 0}, 0.0f)); // 2 (n.v) n - v

    struct Case
    {
        xVec3 in;
        float step;
        xVec3 out;
    } const cases[] = {
        {{-1.5f, 2.5f, 0.2f}, 1.0f, {-2, 3, 0}}, // halves away from zero
        {{0.74f, -0.76f, 0.25f}, 0.5f, {0.5f, -1.0f, 0.5f}},
        {{-0.2f, 0.49f, 10.0f}, 1.0f, {0, 0, 10}},
    };
    for (const Case& c : cases)
    {
        xVec3 out;
        // Each component is divided by the step, rounded and multiplied back: -0.76 / 0.5 = -1.52
        // goes to -2 and gives -1.0.
        v3quantize(&out, &c.in, c.step);
        EXPECT_TRUE(Near(out, c.out, 0.0f)) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    }
}

TEST(xVec3, EqTolerance)
{
    const xVec3 a{1, 2, 3};
    const xVec3 b{1.05f, 2, 2.95f};
    // The tolerance holds for each component by itself. The two points lie about 0.071 apart, so a
    // test on their distance would fail at 0.06.
    EXPECT_TRUE(xVec3Eq(&a, &b, 0.06f));
    EXPECT_FALSE(xVec3Eq(&a, &b, 0.04f));
}

} // namespace
