// Scalar helpers of the newer engine: comparisons with tolerance, the reciprocal
// square root every length is computed with, branch-free selects, the critically
// damped spring, the box conversion of culling and the binomial table the math
// module fills at start-up.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <emmintrin.h>

namespace Math {

struct Vector;
struct Matrix43;

// |a - b| <= eps.
inline bool feq(float a, float b, float eps)
{
    return std::fabs(a - b) <= eps;
}

// 1/sqrt(x). A value that is not positive (or above the largest float) comes back
// unchanged, so rsqrt(0) is 0 and lengths of zero vectors stay 0. The estimate is
// the correctly rounded reciprocal of the correctly rounded root: every host
// gives the same bits, and no refinement step is needed.
inline float rsqrt(float x)
{
    if (x <= 0.0f || x > FLT_MAX)
        return x;
    const __m128 v = _mm_set_ss(x);
    return _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(1.0f), _mm_sqrt_ss(v)));
}

// x * rsqrt(x): 0 gives 0 and a negative x gives x * x.
inline float sqrt(float x)
{
    return x * rsqrt(x);
}

// sin x and cos x, computed in double precision.
inline void SinCos(float& s, float& c, float x)
{
    s = static_cast<float>(std::sin(static_cast<double>(x)));
    c = static_cast<float>(std::cos(static_cast<double>(x)));
}

// a when c >= 0, else b (a NaN c selects b).
inline float fsels(float c, float a, float b)
{
    return c >= 0.0f ? a : b;
}

template <typename T>
constexpr T min(T a, T b)
{
    return b < a ? b : a;
}

template <typename T>
constexpr T max(T a, T b)
{
    return a < b ? b : a;
}

template <>
inline float min<float>(float a, float b)
{
    return fsels(a - b, b, a);
}

template <>
inline float max<float>(float a, float b)
{
    return fsels(a - b, a, b);
}

// x - floor(x), in [0, 1) for all but the tiniest negative x (which round to 1).
inline float fmod1(float x)
{
    const float r = x - std::nearbyint(x);
    return r >= 0.0f ? r : r + 1.0f;
}

template <std::floating_point T>
inline void Lerp(T& out, T a, T b, T t)
{
    out = a * (1 - t) + b * t;
}

// x as a byte, truncated as a colour channel is: 0 below 1 (NaN too), 255 from
// 255 up. A float outside a byte's range is never converted to one: data from
// outside may hold any value, NaN and infinities among them.
inline uint8_t TruncateToByte(float x)
{
    return x >= 1.0f ? (x < 255.0f ? static_cast<uint8_t>(x) : uint8_t(255)) : uint8_t(0);
}

// One exact step of a critically damped spring of rate k (1/seconds) over h
// seconds, pulling x towards 0; decay = exp(-k h) is supplied by the caller.
inline void DampSpring(float& x, float& v, float h, float k, float decay)
{
    const float vk = v + k * x;
    x = decay * (x + vk * h);
    v = decay * vk - k * x;
}

// The world-space axis-aligned box of the box [boxMin, boxMax] transformed by m.
void ConvertOBBToAABB(Vector& outMin, Vector& outMax, const Vector& boxMin, const Vector& boxMax, const Matrix43& m);

// Rows 0 to 31 of Pascal's triangle, packed row after row: row n (n + 1 entries)
// starts at n (n + 1) / 2. Filled by StartupMathUtil.
constexpr int kBinomRows = 32;
extern int binomTriangle[kBinomRows * (kBinomRows + 1) / 2];

// The math module's start-up: fills binomTriangle.
void StartupMathUtil();

} // namespace Math
