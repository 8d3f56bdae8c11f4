/*
 * Checks the 3D math against its own conventions: matrices whose rows are left, up and at, row
 * vectors multiplied from the left, and quaternions with a vector part and a scalar s. Small
 * helpers wrap the pointer-style functions into values, so that a test can state an identity, such
 * as a product against two separate steps, and try it on seeded random input that repeats from run
 * to run. Special inputs like zero vectors, half turns and singular matrices get cases of their
 * own. The fixture runs xMath3Init before each test, because the identity matrix many tests
 * compare with is filled there. The last tests carry matrices to the newer engine's type and back.
 */
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"

#include "Tests/Core/x/xVecTesting.h"
#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using MathTesting::Random;

using xVecTesting::Near;

::testing::AssertionResult Near(const xMat3x3& a, const xMat3x3& b, float tol)
{
    // Only the three rows are compared. Flags, pads and the position of an xMat4x3 are ignored, so
    // tests that need them check them separately.
    const char* names[3] = {"left", "up", "at"};
    const xVec3* ra[3] = {&a.left, &a.up, &a.at};
    const xVec3* rb[3] = {&b.left, &b.up, &b.at};
    for (int i = 0; i < 3; ++i)
        if (auto r = Near(*ra[i], *rb[i], tol); !r)
            return r << " in " << names[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsRotation(const xMat3x3& m, float tol)
{
    const xVec3* r[3] = {&m.left, &m.up, &m.at};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const float d = r[i]->dot(*r[j]);
            // Each row must have length 1 and be at right angles to the others: the dot product is
            // 1 for a row with itself and 0 otherwise.
            if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > tol)
                return ::testing::AssertionFailure() << "rows " << i << ", " << j << " dot " << d;
        }
    // A mirrored frame passes the dot products as well. The cross product rules it out, since
    // there left x up is -at.
    if (auto c = Near(xVec3::cross(m.left, m.up), m.at, tol); !c)
        return c << " (left x up is not at)";
    return ::testing::AssertionSuccess();
}

xVec3 RandomVec(Random& rng, float lo, float hi)
{
    // Braces evaluate their elements from left to right, so a seed gives the same vectors with
    // every compiler; call arguments would have no fixed order.
    return {rng.Uniform(lo, hi), rng.Uniform(lo, hi), rng.Uniform(lo, hi)};
}

xVec3 RandomUnit(Random& rng)
{
    xVec3 v = RandomVec(rng, -1, 1);
    v.normalize();
    return v;
}

xMat3x3 RotC(const xVec3& axis, float a)
{
    xMat3x3 m;
    xMat3x3Rot(&m, &axis, a);
    return m;
}

// With row vectors the left factor acts first: Mul(a, b) turns by a, then by b.
xMat3x3 Mul(const xMat3x3& a, const xMat3x3& b)
{
    xMat3x3 o;
    xMat3x3Mul(&o, &a, &b);
    return o;
}

// The result is left * v.x + up * v.y + at * v.z, so applying a matrix to an axis vector reads out
// one of its rows.
xVec3 Apply(const xMat3x3& m, const xVec3& v)
{
    xVec3 out;
    xMat3x3RMulVec(&out, &m, &v);
    return out;
}

xVec3 Apply(const xMat4x3& m, const xVec3& p)
{
    // The cast picks the overload for the 3x3 part; without it this function would call itself
    // without end.
    return Apply(static_cast<const xMat3x3&>(m), p) + m.pos;
}

xMat4x3 RandomAffine(Random& rng)
{
    xMat4x3 m{};
    for (;;)
    {
        m.left = RandomVec(rng, -2, 2);
        m.up = RandomVec(rng, -2, 2);
        m.at = RandomVec(rng, -2, 2);
        m.pos = RandomVec(rng, -50, 50);
        // The triple product is the determinant. Matrices close to singular are drawn again,
        // because their inverses would magnify rounding beyond the tolerances of the tests.
        if (std::fabs(m.left.dot(xVec3::cross(m.up, m.at))) > 0.5f)
            return m;
    }
}

xMat4x3 RandomRigid(Random& rng)
{
    xMat4x3 m{};
    // The builder fills the rows and flags but not the position, which is set on the next line.
    // The pitch stays below a quarter turn.
    xMat3x3Euler(&m, rng.Uniform(-3, 3), rng.Uniform(-1.5f, 1.5f), rng.Uniform(-3, 3));
    m.pos = RandomVec(rng, -50, 50);
    return m;
}

class xMath3 : public ::testing::Test
{
protected:
    void SetUp() override { xMath3Init(); }
};

// --- Builders -------------------------------------------------------------------

TEST_F(xMath3, IdentityIsFilledByInit)
{
    EXPECT_TRUE(Near(g_I3, {g_X3, 0, g_Y3, 0, g_Z3, 0}, 0.0f));
    EXPECT_TRUE(Near(g_I3.pos, g_O3, 0.0f));
    EXPECT_EQ(g_I3.flags, 0);
}

TEST_F(xMath3, AxisRotationsFollowTheConvention)
{
    const float a = 0.6f, c = std::cos(a), s = std::sin(a);
    xMat3x3 m;
    xMat3x3RotY(&m, a);
    // This fixes the sense of the turn: a positive angle about Y carries Z towards X and X towards
    // -Z.
    EXPECT_TRUE(Near(Apply(m, g_X3), {c, 0, -s}, 1e-6f));
    EXPECT_TRUE(Near(Apply(m, g_Z3), {s, 0, c}, 1e-6f));

    // Each axis rotation is the general one about its axis.
    const struct
    {
        void (*rot)(xMat3x3*, float);
        xVec3 axis;
    } axes[] = {{xMat3x3RotX, g_X3}, {xMat3x3RotY, g_Y3}, {xMat3x3RotZ, g_Z3}};
    for (const auto& [rot, axis] : axes)
    {
        rot(&m, a);
        EXPECT_TRUE(Near(m, RotC(axis, a), 1e-6f));
        EXPECT_TRUE(IsRotation(m, 1e-6f));
    }

    // The 7 is there to be overwritten: the builder must clear the flags itself. At angle 0 the
    // rows have to equal the identity exactly, hence the tolerance of 0.
    m.flags = 7;
    xMat3x3RotC(&m, 0, 1, 0, 0.0f);
    EXPECT_TRUE(Near(m, g_I3, 0.0f));
    EXPECT_EQ(m.flags, 0);
}

TEST_F(xMath3, BuildersWriteFlagsButNotPads)
{
    xMat4x3 m;
    // Every byte gets a known pattern, so a builder that touched a pad would show up below.
    std::memset(&m, 0x5A, sizeof(m));
    xMat3x3Euler(&m, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.pad1, 0x5A5A5A5Au);
    EXPECT_EQ(m.pad2, 0x5A5A5A5Au);
    EXPECT_EQ(m.pad3, 0x5A5A5A5Au);

    const xVec3 s{2, 3, 4};
    xMat4x3Scale(&m, &s);
    EXPECT_TRUE(Near(m, {{2, 0, 0}, 0, {0, 3, 0}, 0, {0, 0, 4}, 0}, 0.0f));
    EXPECT_TRUE(Near(m.pos, g_O3, 0.0f));

    xMat3x3 scaled;
    xMat3x3MulScaleC(&scaled, &m, 0.5f, 2, 1);
    // Each row is scaled by its own factor: 2 * 0.5 = 1, 3 * 2 = 6, 4 * 1 = 4.
    EXPECT_TRUE(Near(scaled, {{1, 0, 0}, 0, {0, 6, 0}, 0, {0, 0, 4}, 0}, 0.0f));

    const xTransform t{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    m.flags = 9;
    xMat4x3FromTransform(&m, &t);
    // The transform holds three rows of four with the translation last in each. Its columns become
    // the matrix rows, so left is (1, 5, 9) and the position (4, 8, 12).
    EXPECT_TRUE(Near(m, {{1, 5, 9}, 0, {2, 6, 10}, 0, {3, 7, 11}, 0}, 0.0f));
    EXPECT_TRUE(Near(m.pos, {4, 8, 12}, 0.0f));
    // Unlike the Euler and scale builders, this conversion leaves the flags alone.
    EXPECT_EQ(m.flags, 9);
}

TEST_F(xMath3, EulerIsRollThenPitchThenYaw)
{
    Random rng(81);
    for (int n = 0; n < 100; ++n)
    {
        const float yaw = rng.Uniform(-3, 3), pitch = rng.Uniform(-3, 3), roll = rng.Uniform(-3, 3);
        xMat3x3 m, ry, rx, rz;
        xMat3x3Euler(&m, yaw, pitch, roll);
        xMat3x3RotY(&ry, yaw);
        xMat3x3RotX(&rx, pitch);
        xMat3x3RotZ(&rz, roll);
        // The leftmost factor acts first, so the order reads roll about Z, pitch about X, yaw
        // about Y. In any other order the product would differ for these random angles.
        ASSERT_TRUE(Near(m, Mul(Mul(rz, rx), ry), 2e-6f));
    }
}

TEST_F(xMath3, GetEulerRoundTripsWithAnglesInOneTurn)
{
    Random rng(82);
    for (int n = 0; n < 500; ++n)
    {
        // The vector holds yaw, pitch, roll. Yaw and roll stay within one turn from 0 and the
        // pitch short of a quarter turn; in this range a matrix has a single set of angles, so
        // they can be compared directly.
        const xVec3 e{rng.Uniform(0, 6.28f), rng.Uniform(-1.5f, 1.5f), rng.Uniform(0, 6.28f)};
        xMat3x3 m;
        xMat3x3Euler(&m, &e);
        xVec3 out;
        xMat3x3GetEuler(&m, &out);
        ASSERT_TRUE(Near(out, e, 2e-4f)) << "sample " << n;
    }
    // Negative angles come back one turn up.
    xMat3x3 m;
    xMat3x3Euler(&m, -0.5f, 0.0f, -1.0f);
    xVec3 out;
    xMat3x3GetEuler(&m, &out);
    EXPECT_TRUE(Near(out, {TWO_PI - 0.5f, 0, TWO_PI - 1.0f}, 2e-5f));
}

TEST_F(xMath3, GetEulerAtGimbalLockPutsTheTurnInTheYaw)
{
    for (float pitch : {PI / 2, -PI / 2})
    {
        xMat3x3 m;
        // At a pitch of a quarter turn yaw and roll turn about the same line, and only their
        // combination can be read from the matrix. The test therefore compares the rebuilt matrix
        // and not the angles 0.9 and 0.4.
        xMat3x3Euler(&m, 0.9f, pitch, 0.4f);
        xVec3 out;
        xMat3x3GetEuler(&m, &out);
        EXPECT_EQ(out.z, 0.0f);
        EXPECT_FLOAT_EQ(out.y, pitch);
        xMat3x3 back;
        xMat3x3Euler(&back, &out);
        EXPECT_TRUE(Near(back, m, 2e-6f)) << "pitch " << pitch;
    }
}

TEST_F(xMath3, GetRotCInvertsRotC)
{
    xVec3 axis;
    float angle;
    // The identity has no axis of its own; the function answers angle 0 about Y.
    xMat3x3GetRotC(&g_I3, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(Near(axis, g_Y3, 0.0f));

    // A half turn: the axis signs come from the off-diagonal terms.
    xMat3x3 half = RotC({0, 0.6f, -0.8f}, PI);
    xMat3x3GetRotC(&half, &axis, &angle);
    EXPECT_EQ(angle, PI);
    // A half turn about an axis and about its opposite are the same matrix, so the negated axis is
    // a correct answer; this line pins down which of the two is returned.
    EXPECT_TRUE(Near(axis, {0, -0.6f, 0.8f}, 1e-5f));

    Random rng(83);
    for (int n = 0; n < 500; ++n)
    {
        const xVec3 n0 = RandomUnit(rng);
        // Between 0 and a half turn the angle and the axis are unique, so the angle can be
        // compared as it is.
        const float a = rng.Uniform(0.01f, 3.0f);
        const xMat3x3 m = RotC(n0, a);
        xMat3x3GetRotC(&m, &axis, &angle);
        ASSERT_NEAR(angle, a, 2e-3f) << "sample " << n;
        // The axis is judged by the matrix it rebuilds: for a tiny angle it may be off more, but
        // then it matters less to the turn.
        ASSERT_TRUE(Near(RotC(axis, angle), m, 2e-3f)) << "sample " << n;
    }
}

TEST_F(xMath3, LookVecBuildsAnUprightFrame)
{
    struct Case
    {
        xVec3 dir;
        xMat3x3 expected;
    } const cases[] = {
        {{0, 1, 0}, {{1, 0, 0}, 0, {0, 0, 1}, 0, {0, -1, 0}, 0}},
        {{0, -3, 0}, {{1, 0, 0}, 0, {0, 0, -1}, 0, {0, 1, 0}, 0}},
        {{0, 0, 1}, {{-1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, -1}, 0}},
    };
    // The at row points against the direction. The first two directions are vertical and have no
    // horizontal part to take left from, so left is the fixed (1, 0, 0).
    for (const Case& c : cases)
    {
        xMat3x3 m;
        xMat3x3LookVec(&m, &c.dir);
        EXPECT_TRUE(Near(m, c.expected, 1e-6f)) << c.dir.x << ", " << c.dir.y << ", " << c.dir.z;
        EXPECT_TRUE(IsRotation(m, 1e-6f));
    }

    Random rng(84);
    for (int n = 0; n < 200; ++n)
    {
        const xVec3 dir = RandomVec(rng, -10, 10);
        xMat3x3 m;
        // The function returns the length of the direction it was given, which need not be a unit
        // vector.
        ASSERT_FLOAT_EQ(xMat3x3LookVec(&m, &dir), dir.length());
        ASSERT_TRUE(IsRotation(m, 2e-6f));
        ASSERT_TRUE(Near(m.at, dir * (-1.0f / dir.length()), 1e-6f));
        ASSERT_NEAR(m.left.y, 0.0f, 1e-6f); // upright: left stays horizontal
        ASSERT_GT(m.up.y, 0.0f);

        const xVec3 from = RandomVec(rng, -10, 10);
        const xVec3 to = from + dir;
        xMat3x3 look;
        xMat3x3LookAt(&look, &from, &to);
        // Looking from one point at another equals looking along their difference. A small
        // tolerance is needed because from + dir - from rounds.
        ASSERT_TRUE(Near(look, m, 1e-6f));
    }
}

TEST_F(xMath3, LookVec3AndLookVec5BuildRotationsAlongTheDirection)
{
    Random rng(85);
    for (int n = 0; n < 200; ++n)
    {
        const xVec3 dir = RandomVec(rng, -10, 10);
        const xVec3 unit = dir * (1.0f / dir.length());
        xMat3x3 m;
        ASSERT_FLOAT_EQ(xMat3x3LookVec3(&m, &dir), dir.length());
        ASSERT_TRUE(IsRotation(m, 2e-6f));
        // Here at points along the direction, while xMat3x3LookVec points it the opposite way.
        ASSERT_TRUE(Near(m.at, unit, 1e-6f));

        ASSERT_FLOAT_EQ(xMat3x3LookVec5(&m, dir.x, dir.y, dir.z, &g_Y3), dir.length());
        ASSERT_TRUE(IsRotation(m, 2e-6f));
        ASSERT_TRUE(Near(m.at, unit, 1e-6f));
        ASSERT_NEAR(m.left.y, 0.0f, 1e-6f); // left = hint x at
        ASSERT_GT(m.up.y, 0.0f);
    }
    // Along the hint a fixed helper axis is used; the frame is still a rotation.
    for (float y : {1.0f, -1.0f})
    {
        xMat3x3 m;
        // The direction is parallel to the hint, so their cross product is zero and can't give a
        // left row.
        xMat3x3LookVec5(&m, 0, 2 * y, 0, &g_Y3);
        EXPECT_TRUE(IsRotation(m, 1e-6f));
        EXPECT_TRUE(Near(m.at, {0, y, 0}, 0.0f));
        xMat3x3LookVec5(&m, 0, 0, 1, &g_Z3);
        EXPECT_TRUE(IsRotation(m, 1e-6f));
        xMat3x3LookVec3(&m, &g_X3);
        EXPECT_TRUE(IsRotation(m, 1e-6f));
    }

    xMat3x3 m;
    m.flags = 5;
    const xVec3 null{0, 0, 0};
    EXPECT_EQ(xMat3x3LookVec3(&m, &null), 0.0f);
    // A zero direction returns 0 and leaves identity rows instead of dividing by the length.
    EXPECT_TRUE(Near(m, g_I3, 0.0f));
    EXPECT_EQ(m.flags, 5); // not written
    // A length of 0.00005 already counts as zero.
    EXPECT_EQ(xMat3x3LookVec5(&m, 0, 0.00005f, 0, &g_Y3), 0.0f);
    EXPECT_TRUE(Near(m, g_I3, 0.0f));
}

TEST_F(xMath3, ScaleReadsTheRowLengths)
{
    xMat3x3 m;
    xMat3x3Euler(&m, 1, 0.5f, 2);
    xMat3x3 scaled;
    xMat3x3MulScaleC(&scaled, &m, 2, 3, 4);
    xVec3 s;
    xMat3x3GetScale(&scaled, &s);
    // The rows of a rotation have length 1, so after scaling their lengths are the factors
    // themselves.
    EXPECT_TRUE(Near(s, {2, 3, 4}, 1e-5f));
}

// --- Products -------------------------------------------------------------------

TEST_F(xMath3, ProductsApplyTheFirstMatrixFirst)
{
    Random rng(86);
    for (int n = 0; n < 100; ++n)
    {
        xMat4x3 a = RandomAffine(rng), b = RandomAffine(rng);
        a.pad1 = b.pad1 = 0xABCD;
        const xVec3 p = RandomVec(rng, -5, 5);
        xMat4x3 ab;
        // The sources and the result carry different pads, which shows that the product neither
        // copies nor clears them.
        ab.pad1 = 0x1234;
        xMat4x3Mul(&ab, &a, &b);
        ASSERT_TRUE(Near(Apply(ab, p), Apply(b, Apply(a, p)), 1e-3f));
        ASSERT_EQ(ab.flags, 0);
        ASSERT_EQ(ab.pad1, 0x1234u);

        xMat4x3 first = a, second = b;
        // Either source may also be the destination. The results must match exactly: a function
        // that wrote rows before it had read them all would give different numbers.
        xMat4x3Mul(&first, &first, &b);
        xMat4x3Mul(&second, &a, &second);
        ASSERT_TRUE(Near(first, ab, 0.0f));
        ASSERT_TRUE(Near(first.pos, ab.pos, 0.0f));
        ASSERT_TRUE(Near(second, ab, 0.0f));
        ASSERT_TRUE(Near(second.pos, ab.pos, 0.0f));
    }
}

TEST_F(xMath3, RotateAboutYProducts)
{
    Random rng(87);
    const xMat4x3 m = RandomAffine(rng);
    const float a = 0.8f;
    xMat3x3 ry;
    xMat3x3RotY(&ry, a);

    xMat3x3 o;
    o.flags = 3;
    xMat3x3LMulRotY(&o, &m, a);
    // LMul puts the rotation on the left, so it acts before m; RMul puts it on the right, after m.
    EXPECT_TRUE(Near(o, Mul(ry, m), 1e-5f));
    EXPECT_EQ(o.flags, 0);
    xMat3x3RMulRotY(&o, &m, a);
    EXPECT_TRUE(Near(o, Mul(m, ry), 1e-5f));

    xMat3x3 inPlace = m;
    // Into another matrix the flags were cleared above; when source and destination are the same
    // they must survive.
    inPlace.flags = 3;
    xMat3x3LMulRotY(&inPlace, &inPlace, a);
    EXPECT_TRUE(Near(inPlace, Mul(ry, m), 1e-5f));
    EXPECT_EQ(inPlace.flags, 3); // in place keeps flags
    xMat3x3RMulRotY(&inPlace, &inPlace, -a);
    EXPECT_EQ(inPlace.flags, 3);

    xMat3x3 t = m;
    t.flags = 4;
    xMat3x3Transpose(&t, &t);
    // The expected rows come from the untouched m, as t has been overwritten in place.
    EXPECT_TRUE(Near(t, {{m.left.x, m.up.x, m.at.x}, 0, {m.left.y, m.up.y, m.at.y}, 0, {m.left.z, m.up.z, m.at.z}, 0},
                     0.0f));
    EXPECT_EQ(t.flags, 4);
}

TEST_F(xMath3, InverseTimesMatrixIsIdentity)
{
    Random rng(88);
    for (int n = 0; n < 500; ++n)
    {
        const xMat4x3 m = RandomAffine(rng);
        xMat4x3 inv;
        inv.flags = 6;
        xMat4x3Invert(&inv, &m);
        ASSERT_EQ(inv.flags, 6); // not written
        xMat4x3 prod;
        xMat4x3Mul(&prod, &m, &inv);
        ASSERT_TRUE(Near(prod, g_I3, 2e-4f)) << "sample " << n;
        // The position gets a wider tolerance than the rows, since its values reach 50 and so do
        // their rounding errors grow.
        ASSERT_TRUE(Near(prod.pos, g_O3, 2e-3f)) << "sample " << n;

        xMat4x3 inPlace = m;
        xMat4x3Invert(&inPlace, &inPlace);
        ASSERT_TRUE(Near(inPlace, inv, 0.0f));

        // xMat4x3OrthoInv gets a rotation with a position and no scale, the kind of matrix whose
        // inverse rotation is its transpose. The affine matrices above would not fit that.
        const xMat4x3 r = RandomRigid(rng);
        xMat4x3 rinv = r;
        xMat4x3OrthoInv(&rinv, &rinv);
        xMat4x3Mul(&prod, &r, &rinv);
        ASSERT_TRUE(Near(prod, g_I3, 2e-5f));
        ASSERT_TRUE(Near(prod.pos, g_O3, 2e-4f));
    }
}

TEST_F(xMath3, InverseOfASingularMatrixKeepsTheAdjugateUnscaled)
{
    xMat4x3 m{};
    m.left = {0, 0, 0};
    m.up = {0, 2, 0};
    m.at = {0, 0, 3};
    m.pos = {1, 1, 1};
    xMat4x3 inv;
    xMat4x3Invert(&inv, &m);
    // The determinant is 0 because left is null. The one cofactor row left is up x at = (0, 2, 0)
    // x (0, 0, 3) = (6, 0, 0), kept as it is instead of being divided by 0. The position follows
    // from it: -(1 * 6) = -6.
    EXPECT_TRUE(Near(inv, {{6, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0}, 0.0f)); // adjugate, inv = 1
    EXPECT_TRUE(Near(inv.pos, {-6, 0, 0}, 0.0f));
}

TEST_F(xMath3, OrthonormalizeStartsFromTheSourceRows)
{
    Random rng(89);
    for (int n = 0; n < 100; ++n)
    {
        xMat4x3 m = RandomRigid(rng);
        // Small errors on two rows make the frame slightly skewed, as after many products, yet
        // near enough for the result to stay close to the source.
        m.left += RandomVec(rng, -0.05f, 0.05f);
        m.up += RandomVec(rng, -0.05f, 0.05f);
        // Null rows in the destination would spoil the result if the function worked from them
        // instead of from the source.
        xMat4x3 o{}; // a different, null destination
        xMat4x3Orthonormalize(&o, &m);
        ASSERT_TRUE(IsRotation(o, 2e-6f));
        ASSERT_TRUE(Near(o.pos, m.pos, 0.0f));
        ASSERT_TRUE(Near(o.left, m.left, 0.2f));

        xMat4x3Orthonormalize(&m, &m);
        ASSERT_TRUE(Near(m, o, 0.0f));
    }
    xMat3x3 n{{3, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, -2}, 0};
    xMat3x3Normalize(&n, &n);
    // The null up row can't be scaled to length 1 and becomes (0, 1, 0); the others keep their
    // direction, so -2 gives -1.
    EXPECT_TRUE(Near(n, {{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, -1}, 0}, 0.0f)); // v3normalize's fallback
}

TEST_F(xMath3, VectorsToAndFromTheMatrixFrame)
{
    Random rng(90);
    xMat4x3 m = RandomRigid(rng);
    // Scaled rows make the check stricter: xMat4x3ToLocal has to undo the scale and the position
    // as well as the turn.
    xMat3x3MulScaleC(&m, &m, 2, 0.5f, 3);
    const xVec3 p = RandomVec(rng, -10, 10);
    xVec3 local;
    const xVec3 world = Apply(m, p);
    xMat4x3ToLocal(&local, &m, &world);
    EXPECT_TRUE(Near(local, p, 1e-4f));

    const xMat4x3 r = RandomRigid(rng);
    xVec3 out;
    const xVec3 v = Apply(static_cast<const xMat3x3&>(r), p);
    // LMul dots the vector with each row, which for a pure rotation undoes what Apply did.
    xMat3x3LMulVec(&out, &r, &v);
    EXPECT_TRUE(Near(out, p, 1e-4f));

    xMat4x3 moved = r;
    xMat4x3MoveLocalRight(&moved, 2.0f);
    xMat4x3MoveLocalUp(&moved, -1.0f);
    // Moving right by 2 goes along +left, and moving up by -1 subtracts one up row.
    EXPECT_TRUE(Near(moved.pos, r.pos + r.left * 2.0f - r.up, 1e-5f));
}

// --- Quaternions ----------------------------------------------------------------

::testing::AssertionResult SameRotation(const xQuat& a, const xQuat& b, float tol)
{
    // q and -q are the same rotation. Where their dot product is negative, b is negated before the
    // parts are compared.
    const float sign = a.v.dot(b.v) + a.s * b.s < 0.0f ? -1.0f : 1.0f;
    const xVec3 bv = b.v * sign;
    if (xVec3Eq(&a.v, &bv, tol) && std::fabs(a.s - sign * b.s) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.v.x << ", " << a.v.y << ", " << a.v.z << ", " << a.s
                                         << ") vs (" << b.v.x << ", " << b.v.y << ", " << b.v.z << ", " << b.s << ")";
}

xQuat RandomQuat(Random& rng)
{
    xQuat q{RandomVec(rng, -1, 1), rng.Uniform(-1, 1)};
    xQuatNormalize(&q, &q);
    return q;
}

xMat3x3 ToMat(const xQuat& q)
{
    xMat3x3 m;
    xQuatToMat(&q, &m);
    return m;
}

TEST_F(xMath3, QuaternionsAndMatricesAgree)
{
    Random rng(91);
    for (int n = 0; n < 1000; ++n)
    {
        const xVec3 axis = RandomUnit(rng);
        const float a = rng.Uniform(-3, 3);
        xQuat q;
        xQuatFromAxisAngle(&q, &axis, a);
        // The angle may be negative here, so the test also fixes that quaternion and matrix turn
        // the same way.
        ASSERT_TRUE(Near(ToMat(q), RotC(axis, a), 2e-6f));

        const xQuat r = RandomQuat(rng);
        const xMat3x3 m = ToMat(r);
        ASSERT_TRUE(IsRotation(m, 2e-6f));
        xQuat back;
        xQuatFromMat(&back, &m);
        ASSERT_TRUE(SameRotation(back, r, 2e-5f)) << "sample " << n;
        // Of the two quaternions for a matrix, the one with s at or above 0 is returned.
        ASSERT_GE(back.s, 0.0f);
        xVec3 look;
        xQuatToLookVec(&r, &look);
        // The look vector is the at row of the same rotation, equal to the last bit.
        ASSERT_TRUE(Near(look, m.at, 0.0f));
    }
    // Half turns take the largest-diagonal branch.
    for (const xVec3& axis : {g_X3, g_Y3, g_Z3})
    {
        xQuat q;
        // At a half turn s is 0, so the vector part can't be found by dividing by s.
        const xMat3x3 m = RotC(axis, PI);
        xQuatFromMat(&q, &m);
        EXPECT_TRUE(SameRotation(q, {axis, 0}, 1e-6f));
    }
    xQuat q;
    xQuatFromAxisAngle(&q, &g_X3, 0.0f);
    EXPECT_TRUE(SameRotation(q, g_IQ, 0.0f));
}

TEST_F(xMath3, QuaternionNormaliseInverseProductAndDifference)
{
    xQuat zero{{0, 0, 0}, 0};
    // A null quaternion returns length 0 and turns into the identity instead of a division by 0.
    EXPECT_EQ(xQuatNormalize(&zero, &zero), 0.0f);
    EXPECT_TRUE(SameRotation(zero, g_IQ, 0.0f));
    xQuat big{{0, 0, 3}, 4};
    // The length is sqrt(3 * 3 + 4 * 4) = 5, and the quaternion becomes (0, 0, 0.6) with s 0.8.
    EXPECT_FLOAT_EQ(xQuatNormalize(&big, &big), 5.0f);
    EXPECT_TRUE(SameRotation(big, {{0, 0, 0.6f}, 0.8f}, 1e-6f));

    const xQuat null{{0, 0, 0}, 0};
    xQuat inv;
    xQuatInv(&inv, &null); // no rotation to invert: the identity, not NaN
    EXPECT_TRUE(SameRotation(inv, g_IQ, 0.0f));

    Random rng(92);
    for (int n = 0; n < 500; ++n)
    {
        const xQuat a = RandomQuat(rng), b = RandomQuat(rng);
        xQuat ab;
        xQuatMul(&ab, &a, &b);
        // In the row convention the product a b applies b first, then a.
        ASSERT_TRUE(Near(ToMat(ab), Mul(ToMat(b), ToMat(a)), 2e-5f));

        const xQuat scaled{a.v * 3.0f, a.s * 3.0f};
        xQuatInv(&inv, &scaled);
        xQuat id;
        xQuatMul(&id, &a, &inv);
        // The strict inverse of 3a would give a product of 1/3. The identity expected here means
        // that xQuatInv answers a unit quaternion whatever the length of its input.
        ASSERT_TRUE(SameRotation(id, g_IQ, 2e-6f));

        xQuat d;
        xQuatDiff(&d, &a, &b);
        // The difference is what a must be multiplied by on the right to give b; with s not
        // negative it is the turn of at most half a circle.
        ASSERT_GE(d.s, 0.0f);
        xQuat again;
        xQuatMul(&again, &a, &d);
        ASSERT_TRUE(SameRotation(again, b, 2e-5f)) << "sample " << n;

        xQuat alias = a;
        xQuatMul(&alias, &alias, &b);
        ASSERT_TRUE(SameRotation(alias, ab, 0.0f));
    }
}

float Angle(const xQuat& a, const xQuat& b)
{
    // The absolute value takes the shorter of the two arcs between q and -q. The minimum keeps a
    // dot product rounded just above 1 from making acos return NaN.
    return 2.0f * std::acos(std::min(1.0f, std::fabs(a.v.dot(b.v) + a.s * b.s)));
}

TEST_F(xMath3, SlerpTakesTheShorterArc)
{
    Random rng(93);
    for (int n = 0; n < 500; ++n)
    {
        const xQuat a = RandomQuat(rng), b = RandomQuat(rng);
        const float t = rng.Uniform(0, 1);
        xQuat o;
        xQuatSlerp(&o, &a, &b, t);
        ASSERT_NEAR(o.v.dot(o.v) + o.s * o.s, 1.0f, 1e-5f);
        // The angle has to grow evenly: at t = 0.25 the result is a quarter of the way from a.
        ASSERT_NEAR(Angle(a, o), t * Angle(a, b), 3e-3f) << "sample " << n;
        xQuatSlerp(&o, &a, &b, 1.0f);
        ASSERT_TRUE(SameRotation(o, b, 1e-4f));

        // Between q and -q: q at any t.
        const xQuat neg{a.v * -1.0f, -a.s};
        xQuatSlerp(&o, &a, &neg, t);
        // The signs are compared directly and not through SameRotation, because the result must be
        // a itself, not -a. A straight blend of the two would pass through zero at t = 0.5.
        ASSERT_TRUE(Near(o.v, a.v, 1e-6f));
        ASSERT_NEAR(o.s, a.s, 1e-6f);
    }
}

// --- Rotating vectors and shapes -------------------------------------------------

TEST_F(xMath3, RotateTurnsTowardsTheTargetByAtMostTheLimit)
{
    Random rng(94);
    for (int n = 0; n < 300; ++n)
    {
        const xVec3 from = RandomUnit(rng), to = RandomUnit(rng);
        const float between = std::acos(std::clamp(from.dot(to), -1.0f, 1.0f));
        // Aligned vectors answer 1, as checked after the loop, so pairs this close are left out of
        // a loop that expects 0.
        if (from.dot(to) >= 0.9999f)
            continue;
        // The limit reaches slightly past a half turn, so some samples arrive at the target and
        // others stop on the way.
        const float limit = rng.Uniform(0, 3.2f);
        xVec3 out;
        ASSERT_EQ(xVec3Rotate(&out, &from, &to, limit), 0);
        // With 1.0 between the vectors, a limit of 0.4 turns by 0.4, while a limit of 2.0 turns by
        // 1.0 and no further.
        ASSERT_NEAR(std::acos(std::clamp(out.dot(from), -1.0f, 1.0f)), std::min(between, limit), 2e-3f);
        ASSERT_NEAR(out.dot(xVec3::cross(from, to)), 0.0f, 1e-5f); // in the plane of both
        if (limit >= between)
        {
            ASSERT_TRUE(Near(out, to, 2e-3f));
        }

        const xVec3 axis = RandomUnit(rng), v = RandomVec(rng, -3, 3);
        const float a = rng.Uniform(-3, 3);
        xVec3 turned;
        xVec3RotateOnAxis(&turned, &v, &axis, a);
        ASSERT_TRUE(Near(turned, Apply(RotC(axis, a), v), 1e-5f));
    }
    // Aligned: nothing to do, the matrix is left alone.
    xMat3x3 m = g_I3;
    // The 5 is a marker: if the function wrote an identity for aligned vectors, it would be gone.
    m.left.x = 5.0f;
    EXPECT_EQ(xVec3Rotate(&m, &g_X3, &g_X3, 1.0f), 1);
    EXPECT_EQ(m.left.x, 5.0f);
    xVec3 out;
    EXPECT_EQ(xVec3Rotate(&out, &g_Y3, &g_Y3, 1.0f), 1);
    // The vector overload returns 1 as well, but it does write its result.
    EXPECT_TRUE(Near(out, g_Y3, 0.0f));
}

TEST_F(xMath3, ClosestPointOnASegment)
{
    const xVec3 a{0, 0, 0}, b{10, 0, 0};
    struct Case
    {
        xVec3 p, expected;
    } const cases[] = {
        {{-5, 3, 0}, {0, 0, 0}}, {{15, 3, 0}, {10, 0, 0}}, {{4, 3, 1}, {4, 0, 0}}, {{10, 1, 0}, {10, 0, 0}}};
    // The four points lie before the start, past the end, beside the middle and beside the end;
    // the first two are held to the nearer end point.
    for (const Case& c : cases)
    {
        xVec3 out;
        xLine3VecClosestPoint(&a, &b, &c.p, &out);
        EXPECT_TRUE(Near(out, c.expected, 1e-6f));
    }
}

TEST_F(xMath3, ShapeTests)
{
    const xSphere s{{1, 2, 3}, 2};
    xIsect i{};
    const xVec3 p{1, 2, 6};
    iSphereIsectVec(&s, &p, &i);
    // norm is the plain difference from centre to point, not scaled to length 1, and dist is the 3
    // to the centre, not the 1 to the surface.
    EXPECT_TRUE(Near(i.norm, {0, 0, 3}, 0.0f));
    EXPECT_EQ(i.dist, 3.0f);
    EXPECT_EQ(i.penned, 1.0f);

    const xBox box{{3, 4, 12}, {-3, -4, 0}};
    xSphere bound;
    iSphereInitBoundBox(&bound, &box);
    EXPECT_TRUE(Near(bound.center, {0, 0, 6}, 0.0f));
    // The box is given by its upper and then its lower corner. Its half sizes are 3, 4 and 6, so
    // the sphere through the corners has radius sqrt(9 + 16 + 36) = sqrt(61).
    EXPECT_FLOAT_EQ(bound.r, std::sqrt(61.0f));

    const xCylinder cyl{{0, 0, 0}, 1, 2};
    struct Case
    {
        xVec3 p;
        float boxPenned, cylPenned;
    } const cases[] = {
        {{0, 0, 0}, -1, -1},  {{3, 4, 12}, -1, 1}, {{0, 2, 1}, -1, -1}, // bounds included
        {{0.5f, -2, -0.01f}, 1, -1}, {{0, 2.01f, 0}, -1, 1}, {{0.8f, 0, 0.7f}, -1, 1},
        {{-3.1f, 0, 5}, 1, 1},
    };
    // penned is -1 inside and 1 outside. The cylinder stands along y and reaches 2 to each side of
    // its centre, so y = -2 is inside and 2.01 is not. The point (0.8, 0, 0.7) lies outside it
    // although both values are below the radius 1, since 0.64 + 0.49 = 1.13.
    for (const Case& c : cases)
    {
        iBoxIsectVec(&box, &c.p, &i);
        EXPECT_EQ(i.penned, c.boxPenned) << c.p.x << ", " << c.p.y << ", " << c.p.z;
        iCylinderIsectVec(&cyl, &c.p, &i);
        EXPECT_EQ(i.penned, c.cylPenned) << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
}

// --- The newer engine's matrices ------------------------------------------------

TEST_F(xMath3, NewerEngineMatricesRoundTripBitForBit)
{
    Random rng(95);
    const float specials[] = {-0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max()};
    for (int n = 0; n < 200; ++n)
    {
        xMat4x3 m = RandomAffine(rng);
        xVec3* rows[4] = {&m.left, &m.up, &m.at, &m.pos};
        // Row and value both follow n % 4 and the component follows n % 3, so over twelve samples
        // each special value visits x, y and z of its row.
        float* f[3] = {&rows[n % 4]->x, &rows[n % 4]->y, &rows[n % 4]->z};
        *f[n % 3] = specials[n % 4];
        m.flags = 0x11;
        m.pad1 = 0x22;
        Math::Matrix43 ng;
        xMat4x3ToNGMatrix(ng, &m);
        xMat4x3 back;
        std::memset(&back, 0x77, sizeof(back));
        xMat4x3FromNGMatrix(&back, ng);
        const xVec3* backRows[4] = {&back.left, &back.up, &back.at, &back.pos};
        // The bytes are compared because == would take -0 for 0 and miss a lost sign.
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(std::memcmp(backRows[r], rows[r], sizeof(xVec3)), 0) << "row " << r;
        ASSERT_EQ(back.flags, 0x77777777); // only the rows are written
        ASSERT_EQ(back.pad1, 0x77777777u);
    }
}

// Both engines multiply row vectors: converting commutes with products and with
// transforming points, to the bit.
TEST_F(xMath3, ConversionCommutesWithProducts)
{
    Random rng(96);
    for (int n = 0; n < 200; ++n)
    {
        const xMat4x3 a = RandomAffine(rng), b = RandomAffine(rng);
        xMat4x3 ab;
        xMat4x3Mul(&ab, &a, &b);
        Math::Matrix43 na, nb, nab, expected;
        xMat4x3ToNGMatrix(na, &a);
        xMat4x3ToNGMatrix(nb, &b);
        Math::Mul(nab, na, nb);
        xMat4x3ToNGMatrix(expected, &ab);
        // Float sums depend on the order of the operations, so equal bytes show that both engines
        // add their products to the same result.
        ASSERT_EQ(std::memcmp(nab.v, expected.v, sizeof(nab.v)), 0) << "sample " << n;

        const xVec3 p = RandomVec(rng, -10, 10);
        Math::Vector np;
        Math::Mul(np, Math::Vector(p.x, p.y, p.z), na);
        const xVec3 xp = Apply(a, p);
        // Points get the same exact comparison, with a tolerance of 0.
        ASSERT_TRUE(Near(xp, {np.x(), np.y(), np.z()}, 0.0f));
    }
}

} // namespace
