#include "Engine/Math/Matrix.h"
#include "Engine/Math/Quaternion.h"

#include "Tests/Engine/Math/MathTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using Math::Matrix43;
using Math::Quaternion;
using Math::Vector;
using Math::Vector4;
using MathTesting::Near;

using MathTesting::kPi;

// Quaternions q and -q are the same rotation.
::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tol)
{
    const float sign = Math::Dot(a.v, b.v) < 0.0f ? -1.0f : 1.0f;
    for (int j = 0; j < 4; ++j)
        if (!(std::fabs(a.v.data[j] - sign * b.v.data[j]) <= tol))
            return ::testing::AssertionFailure() << "(" << a.v.x() << ", " << a.v.y() << ", " << a.v.z() << ", "
                                                 << a.v.w() << ") vs (" << b.v.x() << ", " << b.v.y() << ", "
                                                 << b.v.z() << ", " << b.v.w() << ")";
    return ::testing::AssertionSuccess();
}

Quaternion AxisAngle(const Vector& unitAxis, float angle)
{
    const float s = std::sin(angle / 2);
    return Quaternion(unitAxis.x() * s, unitAxis.y() * s, unitAxis.z() * s, std::cos(angle / 2));
}

TEST(Quaternion, FromMatrixOfKnownRotations)
{
    struct Case
    {
        const char* name;
        Quaternion rotation;
        Quaternion expected;
    } const cases[] = {
        {"identity", Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 1)},
        {"180 about y", Quaternion(0, 1, 0, 0), Quaternion(0, 1, 0, 0)},
        {"180 about x", Quaternion(1, 0, 0, 0), Quaternion(1, 0, 0, 0)},
        {"180 about z", Quaternion(0, 0, 1, 0), Quaternion(0, 0, 1, 0)},
        {"90 about z", AxisAngle(Math::vec3OneZ, kPi / 2), AxisAngle(Math::vec3OneZ, kPi / 2)},
    };
    for (const Case& c : cases)
    {
        Matrix43 m;
        m.MakeQuaternion(c.rotation);
        const Quaternion q = m.GetQuaternion();
        EXPECT_TRUE(SameRotation(q, c.expected, 1e-6f)) << c.name;
        EXPECT_GE(q.v.w(), 0.0f) << c.name;
    }
    // A half turn about y: the matrix is diag(-1, 1, -1), and w is exactly 0.
    Matrix43 m(-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0);
    const Quaternion q = m.GetQuaternion();
    EXPECT_EQ(q.v.w(), 0.0f);
    EXPECT_EQ(std::fabs(q.v.y()), 1.0f);
}

TEST(Quaternion, MatrixRoundTripsOverRandomRotations)
{
    MathTesting::Random rng(61);
    for (int n = 0; n < 2000; ++n)
    {
        const Quaternion q = rng.UnitQuat();
        Matrix43 m;
        m.MakeQuaternion(q);
        const Quaternion back = m.GetQuaternion();
        ASSERT_TRUE(SameRotation(back, q, 2e-5f)) << "sample " << n;
        ASSERT_GE(back.v.w(), 0.0f);

        // And matrix -> quaternion -> matrix.
        Matrix43 rot;
        rot.MakeEuler(rng.Vec(-3, 3));
        Matrix43 again;
        again.MakeQuaternion(rot.GetQuaternion());
        ASSERT_TRUE(Near(again, rot, 2e-5f)) << "sample " << n;
    }
}

TEST(Quaternion, MakeEulerIsTheRotationOfTheEulerMatrix)
{
    const Vector e(0.3f, -0.4f, 1.1f);
    Quaternion q;
    q.MakeEuler(e);
    Matrix43 fromQuat, fromEuler;
    fromQuat.MakeQuaternion(q);
    fromEuler.MakeEuler(e);
    EXPECT_TRUE(Near(fromQuat, fromEuler, 1e-6f));
}

float Angle(const Quaternion& a, const Quaternion& b)
{
    return 2.0f * std::acos(std::min(1.0f, std::fabs(Math::Dot(a.v, b.v))));
}

TEST(Slerp, EndsMidpointAndUnitLength)
{
    MathTesting::Random rng(62);
    for (int n = 0; n < 500; ++n)
    {
        const Quaternion a = rng.UnitQuat(), b = rng.UnitQuat();
        Quaternion out;
        Math::Slerp(out, a, b, 0.0f);
        ASSERT_TRUE(SameRotation(out, a, 1e-5f));
        Math::Slerp(out, a, b, 1.0f);
        ASSERT_TRUE(SameRotation(out, b, 1e-4f));
        const float t = rng.Uniform(0, 1);
        Math::Slerp(out, a, b, t);
        ASSERT_NEAR(Math::Dot(out.v, out.v), 1.0f, 1e-5f);
        // Constant angular speed along the shorter arc.
        ASSERT_NEAR(Angle(a, out), t * Angle(a, b), 2e-3f) << "sample " << n;
    }
}

TEST(Slerp, NearlyEqualQuaternionsTakeTheNormalisedLinearPath)
{
    const Quaternion a(0, 0, 0, 1);
    const float d = 0.9996f; // a.b
    const Quaternion b(std::sqrt(1 - d * d), 0, 0, d);
    Quaternion out;
    Math::Slerp(out, a, b, 0.5f);
    Vector4 lerp(b.v.x() * 0.5f, 0, 0, 0.5f + 0.5f * d);
    lerp.Normalize();
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(out.v.data[j], lerp.data[j]);
}

TEST(Slerp, NegativeDotStartsFromTheNegatedQuaternion)
{
    const Quaternion a(0, 0, 0, 1);
    const Quaternion b = AxisAngle(Math::vec3OneY, 2 * kPi / 3); // a.b = 0.5
    const Quaternion negB(-b.v.x(), -b.v.y(), -b.v.z(), -b.v.w()); // a.(-b) = -0.5
    Quaternion out;
    Math::Slerp(out, a, negB, 0.0f);
    EXPECT_TRUE(SameRotation(out, a, 1e-6f));
    EXPECT_LT(out.v.w(), 0.0f); // -a
    Math::Slerp(out, a, negB, 0.5f);
    EXPECT_TRUE(SameRotation(out, AxisAngle(Math::vec3OneY, kPi / 3), 1e-6f)); // the short arc
}

TEST(Slerp, NeverGivesNaNEvenBetweenAQuaternionAndItsNegation)
{
    MathTesting::Random rng(63);
    for (int n = 0; n < 100000; ++n)
    {
        const Quaternion a = rng.UnitQuat();
        // Half the pairs are q and -q, the same rotation, whose dot product
        // rounds to either side of -1.
        const Quaternion b = n % 2 ? Quaternion(-a.v.x(), -a.v.y(), -a.v.z(), -a.v.w()) : rng.UnitQuat();
        const float t = rng.Uniform(0, 1);
        Quaternion out;
        Math::Slerp(out, a, b, t);
        for (int j = 0; j < 4; ++j)
            ASSERT_FALSE(std::isnan(out.v.data[j])) << "pair " << n << ", t " << t;
        ASSERT_NEAR(Math::Dot(out.v, out.v), 1.0f, 1e-4f) << "pair " << n;
        if (n % 2)
        {
            ASSERT_TRUE(SameRotation(out, a, 1e-5f)) << "q to -q stays the rotation q, pair " << n;
        }
    }
}

TEST(QuaternionFormatter, PrintsFourComponents)
{
    char text[64];
    Debug::QuaternionFormatter::Format(text, sizeof(text), Quaternion(0.5f, -1, 0, 2));
    EXPECT_EQ(std::string(text), "0.500000 : -1.000000 : 0.000000 : 2.000000");
}

} // namespace
