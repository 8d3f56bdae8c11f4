#include "Engine/Math/Matrix.h"

#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Math::Matrix33;
using Math::Matrix43;
using Math::Vector;
using Math::Vector4;
using MathTesting::Near;
using MathTesting::Near3;
using MathTesting::SameBits;

using MathTesting::kPi;

Matrix43 Identity()
{
    return Math::_matIdentity;
}

Matrix43 Product(const Matrix43& a, const Matrix43& b)
{
    Matrix43 out;
    Math::Mul(out, a, b);
    return out;
}

Vector Transform(const Vector& p, const Matrix43& m)
{
    Vector out;
    Math::Mul(out, p, m);
    return out;
}

float Determinant(const Matrix43& m)
{
    return m.RefGetDeterminant();
}

// --- Scalar references, written over logical elements --------------------------

// Logical element (i, j) of a then b: sum_k A(i, k) B(k, j), plus B(3, j) in the
// translation row; stored, float i of row j.
Matrix43 ReferenceMul(const Matrix43& a, const Matrix43& b)
{
    Matrix43 out;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
        {
            float sum = a.v[0].data[i] * b.v[j].data[0] + a.v[1].data[i] * b.v[j].data[1] +
                        a.v[2].data[i] * b.v[j].data[2];
            if (i == 3)
                sum = sum + b.v[j].data[3];
            out.v[j].data[i] = sum;
        }
    return out;
}

Vector ReferenceCross(const Vector4& a, const Vector4& b)
{
    return Vector(a.data[1] * b.data[2] - a.data[2] * b.data[1], a.data[2] * b.data[0] - a.data[0] * b.data[2],
                  a.data[0] * b.data[1] - a.data[1] * b.data[0]);
}

Matrix43 ReferenceInvert(const Matrix43& m)
{
    const Vector c[3] = {ReferenceCross(m.v[1], m.v[2]), ReferenceCross(m.v[2], m.v[0]),
                         ReferenceCross(m.v[0], m.v[1])};
    const float det = m.v[0].data[0] * c[0].data[0] + m.v[0].data[1] * c[0].data[1] + m.v[0].data[2] * c[0].data[2];
    const float inv = 1.0f / det;
    float rows[4][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            rows[k][j] = c[k].data[j] * inv;
    for (int j = 0; j < 3; ++j)
        rows[3][j] = -((m.v[0].data[3] * rows[0][j] + m.v[1].data[3] * rows[1][j]) + m.v[2].data[3] * rows[2][j]);
    return Matrix43(rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2], rows[2][0], rows[2][1],
                    rows[2][2], rows[3][0], rows[3][1], rows[3][2]);
}

void ExpectSameBits(const Matrix43& a, const Matrix43& b, int w)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < w; ++j)
            ASSERT_TRUE(SameBits(a.v[i].data[j], b.v[i].data[j]))
                << "stored (" << i << ", " << j << "): " << a.v[i].data[j] << " vs " << b.v[i].data[j];
}

// --- Storage ------------------------------------------------------------------

TEST(Matrix43, TwelveFloatsAreTheLogicalRowsStoredTransposed)
{
    const Matrix43 m(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7);
    const float stored[3][4] = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.v[i].data[j], stored[i][j]) << "stored (" << i << ", " << j << ")";
    EXPECT_TRUE(Near3(m.GetPos(), Vector(5, 6, 7), 0.0f));

    Matrix43 a;
    a.Assign(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const float rows[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ(a.v[j].data[i], rows[i][j]);
            if (i < 3)
            {
                EXPECT_EQ(a.GetInternal(i, j), rows[i][j]);
            }
        }
    EXPECT_TRUE(Near3(a.GetRowInternal(1), Vector(4, 5, 6), 0.0f));

    a.SetInternal(2, 0, -1.0f);
    EXPECT_EQ(a.v[0].data[2], -1.0f);
    a.SetRowInternal(0, Vector(7, 7, 7));
    EXPECT_EQ(a.v[2].data[0], 7.0f);
    EXPECT_EQ(a.v[2].data[3], 12.0f); // the translation is not a row of the 3x3 part
}

TEST(Matrix43, AssetFormsCopyAsStored)
{
    Math::Matrix43POD pod;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            pod.v[i].data[j] = static_cast<float>(i * 4 + j);
    const Matrix43 m(pod);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.v[i].data[j], pod.v[i].data[j]);
}

TEST(Matrix43, IsIdentityComparesBits)
{
    EXPECT_TRUE(Identity().IsIdentity());
    Matrix43 m = Identity();
    m.v[1].data[0] = -0.0f; // equal to 0, different bits
    EXPECT_FALSE(m.IsIdentity());
    m = Identity();
    m.SetPos(0, 0, 1e-30f);
    EXPECT_FALSE(m.IsIdentity());
}

TEST(Matrix43, BuildersWriteZeroTranslation)
{
    Matrix43 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    m.MakeScale(2, 3, 4);
    EXPECT_TRUE(Near(m, Matrix43(2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0), 0.0f));
    m.SetPos(1, 1, 1);
    m.MakeEuler(Vector(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(Near3(m.GetPos(), Math::vec3Zero, 0.0f));
    m.MakeTranslate(4, 5, 6);
    EXPECT_TRUE(Near(m, Matrix43(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6), 0.0f));
}

// --- Products -----------------------------------------------------------------

TEST(Matrix43, MulAppliesTheFirstMatrixFirst)
{
    Matrix43 a;
    a.MakeTranslate(1, 0, 0);
    Matrix43 b;
    b.MakeEuler(Vector(kPi / 2, 0, 0)); // heading 90 degrees: x axis to -z
    const Matrix43 ab = Product(a, b);
    EXPECT_TRUE(Near3(Transform(Math::vec3Zero, ab), Transform(Vector(1, 0, 0), b), 1e-6f));
    EXPECT_TRUE(Near3(Transform(Math::vec3Zero, ab), Vector(0, 0, -1), 1e-6f));
    // The other order turns first and moves afterwards.
    EXPECT_TRUE(Near3(Transform(Math::vec3Zero, Product(b, a)), Vector(1, 0, 0), 1e-6f));
}

TEST(Matrix43, SimdProductsMatchTheScalarSumsBitForBit)
{
    MathTesting::Random rng(11);
    for (int n = 0; n < 500; ++n)
    {
        const Matrix43 a = rng.Affine(), b = rng.Affine();
        ExpectSameBits(Product(a, b), ReferenceMul(a, b), 4);

        Matrix33 a33 = a, b33 = b, out33;
        Math::Mul(out33, a33, b33);
        Matrix43 out43;
        static_cast<Matrix33&>(out43) = out33;
        ExpectSameBits(out43, ReferenceMul(a, b), 3);

        Matrix43 inv;
        Math::Invert(inv, a, Math::HintInvertible);
        ExpectSameBits(inv, ReferenceInvert(a), 4);
        if (HasFatalFailure())
            return;
    }
}

TEST(Matrix43, ProductsMayWriteEitherOperand)
{
    MathTesting::Random rng(12);
    const Matrix43 a = rng.Affine(), b = rng.Affine();
    const Matrix43 expected = Product(a, b);
    Matrix43 first = a;
    Math::Mul(first, first, b);
    ExpectSameBits(first, expected, 4);
    Matrix43 second = b;
    Math::Mul(second, a, second);
    ExpectSameBits(second, expected, 4);
}

TEST(Matrix43, MulStreamAppliesEachMatrixAfterItsPartner)
{
    MathTesting::Random rng(13);
    Matrix43 a[5], b[5], expected[5];
    for (int i = 0; i < 5; ++i)
    {
        a[i] = rng.Affine();
        b[i] = rng.Affine();
        expected[i] = Product(b[i], a[i]);
    }
    Math::MulStream(a, b, 4);
    for (int i = 0; i < 4; ++i)
        ExpectSameBits(b[i], expected[i], 4);
    EXPECT_FALSE(Near(b[4], expected[4], 1e-3f)); // beyond n untouched
}

TEST(Matrix43, VectorProducts)
{
    const Matrix43 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30);
    // p' = p.x X + p.y Y + p.z Z + T.
    EXPECT_TRUE(Near3(Transform(Vector(1, 1, 0), m), Vector(15, 27, 39), 0.0f));

    // Projections on the logical axes: (v.X, v.Y, v.Z).
    Vector proj;
    Math::Mul(proj, static_cast<const Matrix33&>(m), Vector(1, 0, 2));
    EXPECT_TRUE(Near3(proj, Vector(7, 16, 25), 0.0f));
    Math::Mul(proj, m, Vector(1, 0, 2));
    EXPECT_TRUE(Near3(proj, Vector(7, 16, 25), 0.0f));

    Vector4 out4;
    Math::Mul(out4, m, Vector(1, 0, 2));
    EXPECT_TRUE(Near3(out4, Vector(7, 16, 25), 0.0f));
    EXPECT_EQ(out4.w(), 1 * 10 + 2 * 30 + 1.0f); // v.T + 1

    MathTesting::Random rng(14);
    for (int n = 0; n < 100; ++n)
    {
        const Matrix43 r = rng.Rigid();
        const Vector p = rng.Vec(-100, 100);
        Vector back;
        Math::MulInvert(back, Transform(p, r), r, Math::HintOrthonormal);
        ASSERT_TRUE(Near3(back, p, 1e-3f));
    }
}

TEST(Matrix43, ScaleAndQuaternionOperators)
{
    MathTesting::Random rng(15);
    const Matrix43 m = rng.Affine();
    Matrix43 scaled;
    Math::Mul(scaled, Math::MatrixOpScale, m, Vector(2, 3, 4));
    const float s[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i)
    {
        Vector expected;
        Math::Mul(expected, m.GetRowInternal(i), s[i]);
        EXPECT_TRUE(Near3(scaled.GetRowInternal(i), expected, 0.0f)) << "axis " << i;
    }
    EXPECT_TRUE(Near3(scaled.GetPos(), m.GetPos(), 0.0f));

    Math::Mul(scaled, Math::MatrixOpScale, m, 0.5f);
    EXPECT_EQ(scaled.GetInternal(1, 2), m.GetInternal(1, 2) * 0.5f);
    EXPECT_TRUE(Near3(scaled.GetPos(), m.GetPos(), 0.0f));

    const Math::Quaternion q = rng.UnitQuat();
    Matrix43 rot, viaQuat;
    rot.MakeQuaternion(q);
    Math::Mul(viaQuat, m, Math::MatrixOpQuaternion, q);
    ExpectSameBits(viaQuat, Product(m, rot), 4);
}

TEST(Matrix33, TransposeSwapsTheThreeByThreeAndKeepsW)
{
    const Matrix43 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    Matrix43 t;
    Math::Transpose(t, m);
    EXPECT_TRUE(Near(t, Matrix43(1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 11, 12), 0.0f));
    Matrix43 inPlace = m;
    Math::Transpose(inPlace, inPlace);
    EXPECT_TRUE(Near(inPlace, t, 0.0f));
}

// --- Euler angles, look-at, scale ---------------------------------------------

TEST(Matrix33, EulerHeadingTurnsTheZAxisTowardsX)
{
    for (float x : {0.3f, 1.0f, -2.0f})
    {
        Matrix33 m;
        m.MakeEulerInternal(x, 0, 0);
        EXPECT_TRUE(Near3(m.GetRowInternal(2), Vector(std::sin(x), 0, std::cos(x)), 1e-6f));
    }
}

TEST(Matrix33, EulerAnglesRoundTrip)
{
    Matrix33 m;
    m.MakeEulerInternal(0.3f, 0.2f, 0.1f);
    float x, y, z;
    m.GetEuler(x, y, z);
    EXPECT_NEAR(x, 0.3f, 1e-6f);
    EXPECT_NEAR(y, 0.2f, 1e-6f);
    EXPECT_NEAR(z, 0.1f, 1e-6f);

    MathTesting::Random rng(21);
    for (int n = 0; n < 500; ++n)
    {
        const float ex = rng.Uniform(-3.1f, 3.1f), ey = rng.Uniform(-1.5f, 1.5f), ez = rng.Uniform(-3.1f, 3.1f);
        m.MakeEulerInternal(ex, ey, ez);
        m.GetEuler(x, y, z);
        ASSERT_NEAR(x, ex, 2e-4f);
        ASSERT_NEAR(y, ey, 2e-4f);
        ASSERT_NEAR(z, ez, 2e-4f);
    }
}

TEST(Matrix33, EulerAtGimbalLockPutsAllTurnInTheHeading)
{
    for (float pitch : {kPi / 2, -kPi / 2})
    {
        Matrix33 m;
        m.MakeEulerInternal(0.7f, pitch, 0.3f);
        float x, y, z;
        m.GetEuler(x, y, z);
        EXPECT_EQ(z, 0.0f);
        EXPECT_FLOAT_EQ(y, pitch);
        Matrix33 back;
        back.MakeEulerInternal(x, y, z);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Near3(back.GetRowInternal(i), m.GetRowInternal(i), 1e-5f)) << "pitch " << pitch;
    }
}

TEST(Matrix33, EulerOfASineJustPastOneIsTheGimbalCaseNotNaN)
{
    Matrix33 m;
    m.MakeEulerInternal(0.5f, kPi / 2, 0.0f);
    m.SetInternal(2, 1, -1.0000001f); // rounding of a composed rotation
    float x, y, z;
    m.GetEuler(x, y, z);
    EXPECT_FLOAT_EQ(y, kPi / 2);
    EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(z, 0.0f);
}

::testing::AssertionResult RightHandedOrthonormal(const Matrix43& m, float tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const float d = Math::Dot3(m.GetRowInternal(i), m.GetRowInternal(j));
            if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > tol)
                return ::testing::AssertionFailure() << "rows " << i << ", " << j << " dot " << d;
        }
    if (std::fabs(Determinant(m) - 1.0f) > tol)
        return ::testing::AssertionFailure() << "determinant " << Determinant(m);
    return ::testing::AssertionSuccess();
}

TEST(Matrix33, LookKeepsRowAAndPutsRowBInThePlaneOfBothDirections)
{
    MathTesting::Random rng(22);
    const int pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {2, 1}, {0, 2}};
    for (const auto& [a, b] : pairs)
        for (int n = 0; n < 50; ++n)
        {
            Vector dirA = rng.Vec(-1, 1), dirB = rng.Vec(-1, 1);
            dirA.Normalize();
            Matrix43 m = Identity();
            m.MakeLookInternal(a, dirA, b, dirB);
            ASSERT_TRUE(Near3(m.GetRowInternal(a), dirA, 0.0f));
            ASSERT_TRUE(RightHandedOrthonormal(m, 1e-5f)) << "a " << a << " b " << b;
            Vector w = m.GetRowInternal(a ^ b ^ 3);
            ASSERT_NEAR(Math::Dot3(w, dirB), 0.0f, 1e-5f); // row b lies in the plane
            ASSERT_GT(Math::Dot3(m.GetRowInternal(b), dirB), 0.0f); // on dirB's side
        }
}

TEST(Matrix33, LookWithParallelDirectionsStillGivesABasis)
{
    Matrix43 m = Identity();
    m.MakeLookInternal(2, Vector(0, 0, 1), 1, Vector(0, 0, 1));
    EXPECT_TRUE(Near3(m.GetRowInternal(2), Vector(0, 0, 1), 0.0f));
    EXPECT_TRUE(RightHandedOrthonormal(m, 1e-6f));
}

TEST(Matrix33, ScaleReadsTheAxisLengths)
{
    Matrix43 rot;
    rot.MakeEuler(Vector(0.4f, -0.3f, 1.2f));
    Matrix43 m;
    Math::Mul(m, Math::MatrixOpScale, rot, Vector(2, 3, 4));
    m.SetPos(1, 2, 2);
    EXPECT_TRUE(Near3(m.GetScale(), Vector(2, 3, 4), 1e-5f));
    const Vector4 r = m.GetRecipScaleSqr();
    EXPECT_TRUE(Near3(r, Vector(0.25f, 1.0f / 9, 1.0f / 16), 1e-6f));
    EXPECT_NEAR(r.w(), 9.0f, 1e-5f); // squared length of the translation column, not inverted
}

// --- Inverses -----------------------------------------------------------------

TEST(Matrix43, OrthonormalHintChecksTheMatrix)
{
    struct Case
    {
        Vector scale;
        float normalError;
        bool accepted;
    } const cases[] = {
        {Vector(1, 1, 1), 0.0f, true},
        {Vector(2, 2, 2), 1.0f, false},
        {Vector(0.5f, 0.5f, 0.5f), -0.5f, true}, // short axes lower the signed error
        {Vector(1.002f, 1.002f, 1.002f), 0.002f, false},
    };
    for (const Case& c : cases)
    {
        Matrix43 m;
        m.MakeScale(c.scale);
        EXPECT_NEAR(m.GetNormalError(), c.normalError, 1e-6f);
        EXPECT_EQ(m.GetOrthogonalError(), 0.0f);
        EXPECT_EQ(m.CheckHint(Math::HintOrthonormal), c.accepted) << "scale " << c.scale.x();
    }
    Matrix43 skew(1, 0, 0, 0.1f, 1, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_NEAR(skew.GetOrthogonalError(), 0.1f / std::sqrt(1.01f) / 3, 1e-6f);
    EXPECT_FALSE(skew.CheckHint(Math::HintOrthonormal));
}

TEST(Matrix43, OrthonormalInvertTransposesAcceptedMatrices)
{
    Matrix43 twice;
    twice.MakeScale(2);
    twice.SetPos(1, 2, 3);
    twice.Invert(Math::HintOrthonormal);
    EXPECT_TRUE(Near(twice, Matrix43(1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -2, -3), 0.0f)); // only T inverted

    Matrix43 half;
    half.MakeScale(0.5f);
    half.SetPos(2, 4, 6);
    half.Invert(Math::HintOrthonormal);
    EXPECT_TRUE(Near(half, Matrix43(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, -1, -2, -3), 0.0f));

    MathTesting::Random rng(31);
    for (int n = 0; n < 200; ++n)
    {
        const Matrix43 m = rng.Rigid();
        Matrix43 inv = m;
        inv.Invert(Math::HintOrthonormal);
        ASSERT_TRUE(Near(Product(m, inv), Identity(), 2e-5f));
    }
}

TEST(Matrix43, InverseTimesMatrixIsIdentity)
{
    MathTesting::Random rng(32);
    for (int n = 0; n < 1000; ++n)
    {
        const Matrix43 m = rng.Affine();
        Matrix43 inv;
        Math::Invert(inv, m, Math::HintInvertible);
        ASSERT_TRUE(Near(Product(m, inv), Identity(), 2e-4f)) << "sample " << n;
        ASSERT_TRUE(Near(Product(inv, m), Identity(), 2e-4f)) << "sample " << n;

        // Perpendicular axes of any length.
        Matrix43 orth;
        Math::Mul(orth, Math::MatrixOpScale, rng.Rigid(), rng.Vec(0.2f, 5.0f));
        Math::Invert(inv, orth, Math::HintOrthogonal);
        ASSERT_TRUE(Near(Product(orth, inv), Identity(), 2e-4f)) << "sample " << n;
    }
}

TEST(Matrix43, InversesMayWriteTheirInput)
{
    MathTesting::Random rng(33);
    const Matrix43 m = rng.Affine();
    Matrix43 expected, inPlace = m;
    Math::Invert(expected, m, Math::HintInvertible);
    Math::Invert(inPlace, inPlace, Math::HintInvertible);
    ExpectSameBits(inPlace, expected, 4);

    const Matrix43 r = rng.Rigid();
    Math::Invert(expected, r, Math::HintOrthogonal);
    inPlace = r;
    Math::Invert(inPlace, inPlace, Math::HintOrthogonal);
    ExpectSameBits(inPlace, expected, 4);
}

// --- Normalisation ------------------------------------------------------------

TEST(Matrix43, NormalizeMakesUnitAxesAndKeepsTranslation)
{
    MathTesting::Random rng(41);
    for (int n = 0; n < 100; ++n)
    {
        const Matrix43 m = rng.Affine();
        Matrix43 out;
        Math::Normalize(out, m);
        const Vector s = out.GetScale();
        ASSERT_TRUE(Near3(s, Math::vec3One, 1e-6f));
        ASSERT_TRUE(Near3(out.GetPos(), m.GetPos(), 0.0f));
        for (int i = 0; i < 3; ++i) // directions unchanged
            ASSERT_NEAR(Math::Dot3(out.GetRowInternal(i), m.GetRowInternal(i)), m.GetScale().data[i], 1e-4f);
    }
}

TEST(Matrix43, OrthonormalizeKeepsZAndHandedness)
{
    MathTesting::Random rng(42);
    for (int n = 0; n < 100; ++n)
    {
        Matrix43 m = rng.Rigid();
        for (Vector4& row : m.v) // disturb the axes a little
            for (int j = 0; j < 3; ++j)
                row.data[j] += rng.Uniform(-0.05f, 0.05f);
        Matrix43 out;
        Math::Orthonormalize(out, m);
        ASSERT_TRUE(RightHandedOrthonormal(out, 1e-5f));
        Vector z = m.GetRowInternal(2);
        z.Normalize();
        ASSERT_TRUE(Near3(out.GetRowInternal(2), z, 1e-6f));
        ASSERT_TRUE(Near3(out.GetPos(), m.GetPos(), 0.0f));

        // A mirroring matrix stays mirroring: X is flipped back towards the input.
        Matrix43 mirror = m;
        Vector x = m.GetRowInternal(0);
        Math::Negate(x, x);
        mirror.SetRowInternal(0, x);
        Math::Orthonormalize(out, mirror);
        ASSERT_GT(Math::Dot3(out.GetRowInternal(0), x), 0.0f);
        ASSERT_NEAR(Determinant(out), -1.0f, 1e-5f);
    }
}

TEST(Matrix43, SafeNormalizeTakesFallbackAxesForShortOnes)
{
    Matrix43 m(0, 0, 0, 0, 3, 0, 0, 0, 0.00001f, 7, 8, 9);
    Matrix43 out;
    Math::SafeNormalize(out, m, Identity(), 0.0001f);
    EXPECT_TRUE(Near(out, Matrix43(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9), 0.0f));
}

TEST(Math, ConvertOBBToAABBBoundsTheTransformedCorners)
{
    MathTesting::Random rng(51);
    for (int n = 0; n < 200; ++n)
    {
        const Matrix43 m = rng.Affine();
        const Vector lo = rng.Vec(-5, 0), hi = rng.Vec(0.1f, 5);
        Vector outMin, outMax;
        Math::ConvertOBBToAABB(outMin, outMax, lo, hi, m);
        Vector expMin(1e30f, 1e30f, 1e30f), expMax(-1e30f, -1e30f, -1e30f);
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
                           (corner & 4) ? hi.z() : lo.z());
            const Vector p = Transform(c, m);
            Math::Min(expMin, expMin, p);
            Math::Max(expMax, expMax, p);
        }
        ASSERT_TRUE(Near3(outMin, expMin, 1e-3f));
        ASSERT_TRUE(Near3(outMax, expMax, 1e-3f));
    }
}

} // namespace
