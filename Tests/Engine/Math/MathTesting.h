// Random inputs and comparisons shared by the math tests.
#pragma once

#include "Engine/Math/Matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <random>

namespace MathTesting {

constexpr float kPi = std::numbers::pi_v<float>;

class Random
{
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    Math::Vector Vec(float lo, float hi) { return Math::Vector(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)); }
    Math::Quaternion UnitQuat()
    {
        Math::Quaternion q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        q.v.Normalize();
        return q;
    }
    // A rotation with translation.
    Math::Matrix43 Rigid()
    {
        Math::Matrix43 m;
        m.MakeEuler(Vec(-3.0f, 3.0f));
        m.SetPos(Vec(-50, 50));
        return m;
    }
    // Any matrix whose 3x3 part is well away from singular.
    Math::Matrix43 Affine()
    {
        for (;;)
        {
            Math::Matrix43 m;
            for (Math::Vector4& row : m.v)
                row.Assign(Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2), Uniform(-50, 50));
            if (std::fabs(m.RefGetDeterminant()) > 0.5f)
                return m;
        }
    }

private:
    std::mt19937 engine_;
};

// The identity moved by (x, y, z).
inline Math::Matrix43 Translation(float x, float y, float z)
{
    Math::Matrix43 m;
    m.MakeTranslate(x, y, z);
    return m;
}

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Every float of the stored rows (w included when `withW`) within tol of b's.
inline ::testing::AssertionResult Near(const Math::Matrix43& a, const Math::Matrix43& b, float tol, bool withW = true)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < (withW ? 4 : 3); ++j)
            if (!(std::fabs(a.v[i].data[j] - b.v[i].data[j]) <= tol))
                return ::testing::AssertionFailure() << "stored (" << i << ", " << j << "): " << a.v[i].data[j]
                                                     << " vs " << b.v[i].data[j];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near3(const Math::Vector4& a, const Math::Vector4& b, float tol)
{
    for (int j = 0; j < 3; ++j)
        if (!(std::fabs(a.data[j] - b.data[j]) <= tol))
            return ::testing::AssertionFailure() << "component " << j << ": (" << a.data[0] << ", " << a.data[1]
                                                 << ", " << a.data[2] << ") vs (" << b.data[0] << ", " << b.data[1]
                                                 << ", " << b.data[2] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace MathTesting
