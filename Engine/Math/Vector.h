// Vectors of the newer engine: the 16-byte aligned Vector4 that all vector
// arithmetic works on, the 3D Vector stored in one (its w is carried along and
// means nothing), the packed Vector3 and Vector2 of asset data, the asset form
// Vector4POD and the constant vectors. Free functions write their first argument.
#pragma once

#include "Engine/Math/MathUtil.h"
#include "Engine/Math/Simd.h"

namespace Math {

// Tag that selects the cross product with the unit y axis.
struct Vector4OneYType
{
};

struct alignas(16) Vector4
{
    Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : data{x, y, z, w} {}

    void Assign(float x, float y, float z, float w)
    {
        data[0] = x;
        data[1] = y;
        data[2] = z;
        data[3] = w;
    }

    float x() const { return data[0]; }
    float y() const { return data[1]; }
    float z() const { return data[2]; }
    float w() const { return data[3]; }
    float& x() { return data[0]; }
    float& y() { return data[1]; }
    float& z() { return data[2]; }
    float& w() { return data[3]; }

    // This times rsqrt of the dot product of all four components.
    void Normalize();
    // this = a x (0, 1, 0) = (-a.z, 0, a.x); w unchanged.
    void Cross(const Vector4& a, Vector4OneYType)
    {
        const float ax = a.data[0];
        data[0] = -a.data[2];
        data[1] = 0.0f;
        data[2] = ax;
    }

    float data[4];
};
static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 16);

struct Vector : Vector4
{
    Vector() = default;
    // w is set to 0; it means nothing.
    constexpr Vector(float x, float y, float z) : Vector4(x, y, z, 0.0f) {}
    constexpr explicit Vector(const Vector4& v) : Vector4(v) {}

    using Vector4::Assign;
    // x, y, z from three floats; w unchanged.
    void Assign(const float* xyz)
    {
        data[0] = xyz[0];
        data[1] = xyz[1];
        data[2] = xyz[2];
    }
    void CopyToArray(float* xyz) const
    {
        xyz[0] = data[0];
        xyz[1] = data[1];
        xyz[2] = data[2];
    }

    // This (all four floats) times rsqrt of the squared length over x, y, z.
    void Normalize();
    // len = |(x, y, z)|; at or below eps this becomes fallback, else this times
    // 1/len. Returns len.
    float SafeNormalize(const Vector& fallback, float eps);
};
static_assert(sizeof(Vector) == 16);

// Packed 3D vector of asset data and spline coefficients.
struct Vector3
{
    float x() const { return data[0]; }
    float y() const { return data[1]; }
    float z() const { return data[2]; }

    float data[3];
};
static_assert(sizeof(Vector3) == 12);

// The packed vector widened to a Vector (w 0).
inline Vector ToVector(const Vector3& v)
{
    return Vector(v.data[0], v.data[1], v.data[2]);
}

struct Vector2
{
    float x() const { return data[0]; }
    float y() const { return data[1]; }

    float data[2];
};
static_assert(sizeof(Vector2) == 8);

// The asset form of a Vector4: four floats, no alignment.
struct Vector4POD
{
    float data[4];
};
static_assert(sizeof(Vector4POD) == 16);

// --- Arithmetic (component-wise over the four floats) ------------------------

namespace Simd {
inline __m128 Load(const Vector4& v)
{
    return _mm_load_ps(v.data);
}
inline void Store(Vector4& out, __m128 r)
{
    _mm_store_ps(out.data, r);
}
} // namespace Simd

inline void Add(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_add_ps(Simd::Load(a), Simd::Load(b)));
}
inline void Add(Vector4& out, const Vector4& a, float s)
{
    Simd::Store(out, _mm_add_ps(Simd::Load(a), _mm_set1_ps(s)));
}
inline void Add(Vector4& out, float s, const Vector4& a)
{
    Simd::Store(out, _mm_add_ps(_mm_set1_ps(s), Simd::Load(a)));
}
inline void Sub(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_sub_ps(Simd::Load(a), Simd::Load(b)));
}
// s - a.
inline void Sub(Vector4& out, float s, const Vector4& a)
{
    Simd::Store(out, _mm_sub_ps(_mm_set1_ps(s), Simd::Load(a)));
}
inline void Mul(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_mul_ps(Simd::Load(a), Simd::Load(b)));
}
inline void Mul(Vector4& out, const Vector4& a, float s)
{
    Simd::Store(out, _mm_mul_ps(Simd::Load(a), _mm_set1_ps(s)));
}
inline void Negate(Vector4& out, const Vector4& a)
{
    Simd::Store(out, _mm_xor_ps(Simd::Load(a), _mm_set1_ps(-0.0f)));
}
// a + b c.
inline void AddMul(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    Simd::Store(out, _mm_add_ps(Simd::Load(a), _mm_mul_ps(Simd::Load(b), Simd::Load(c))));
}
// a - b c.
inline void SubMul(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    Simd::Store(out, _mm_sub_ps(Simd::Load(a), _mm_mul_ps(Simd::Load(b), Simd::Load(c))));
}
// a + b s.
inline void AddMul(Vector& out, const Vector& a, const Vector& b, float s)
{
    Simd::Store(out, _mm_add_ps(Simd::Load(a), _mm_mul_ps(Simd::Load(b), _mm_set1_ps(s))));
}
// a (1 - t) + b t.
inline void Lerp(Vector4& out, const Vector4& a, const Vector4& b, float t)
{
    const __m128 r = _mm_add_ps(_mm_mul_ps(Simd::Load(a), _mm_set1_ps(1.0f - t)),
                                _mm_mul_ps(Simd::Load(b), _mm_set1_ps(t)));
    Simd::Store(out, r);
}
inline void Min(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_min_ps(Simd::Load(a), Simd::Load(b)));
}
inline void Max(Vector4& out, const Vector4& a, const Vector4& b)
{
    Simd::Store(out, _mm_max_ps(Simd::Load(a), Simd::Load(b)));
}

// Dot product of all four components, summed x, y, z, w in that order.
inline float Dot(const Vector4& a, const Vector4& b)
{
    return a.data[0] * b.data[0] + a.data[1] * b.data[1] + a.data[2] * b.data[2] + a.data[3] * b.data[3];
}
// Dot product of x, y and z.
inline float Dot3(const Vector4& a, const Vector4& b)
{
    return a.data[0] * b.data[0] + a.data[1] * b.data[1] + a.data[2] * b.data[2];
}
// a x b; w of out is 0.
inline void Cross(Vector& out, const Vector& a, const Vector& b)
{
    Simd::Store(out, Simd::Cross(Simd::Load(a), Simd::Load(b)));
    out.data[3] = 0.0f;
}

// feq on each of the four components.
inline bool Equal4(const Vector4& a, const Vector4& b, float eps)
{
    return feq(a.data[0], b.data[0], eps) && feq(a.data[1], b.data[1], eps) && feq(a.data[2], b.data[2], eps) &&
           feq(a.data[3], b.data[3], eps);
}

// (1/x, 1/y, 1/z, w).
inline Vector4 recip(const Vector4& v)
{
    return Vector4(1.0f / v.data[0], 1.0f / v.data[1], 1.0f / v.data[2], v.data[3]);
}
// (rsqrt x, rsqrt y, rsqrt z, NaN).
inline Vector4 rsqrt3(const Vector4& v)
{
    return Vector4(rsqrt(v.data[0]), rsqrt(v.data[1]), rsqrt(v.data[2]), __builtin_nanf(""));
}

// out = v times rsqrt of its squared length over x, y, z (all four floats scaled).
inline void Normalize3(Vector& out, const Vector& v)
{
    Mul(out, v, rsqrt(Dot3(v, v)));
}

inline void Vector4::Normalize()
{
    Mul(*this, *this, rsqrt(Dot(*this, *this)));
}

inline void Vector::Normalize()
{
    Normalize3(*this, *this);
}

inline float Vector::SafeNormalize(const Vector& fallback, float eps)
{
    const float len = Math::sqrt(Dot3(*this, *this));
    if (len <= eps)
        *this = fallback;
    else
        Mul(*this, *this, 1.0f / len);
    return len;
}

inline void Mul(Vector2& out, const Vector2& w, float s)
{
    out.data[0] = w.data[0] * s;
    out.data[1] = w.data[1] * s;
}
inline Vector2 operator*(const Vector2& w, float s)
{
    return Vector2{{w.data[0] * s, w.data[1] * s}};
}

// --- Constants ----------------------------------------------------------------

inline constexpr Vector4 vec4Zero{0, 0, 0, 0};
inline constexpr Vector4 vec4One{1, 1, 1, 1};
inline constexpr Vector4 vec4OneX{1, 0, 0, 0};
inline constexpr Vector4 vec4OneY{0, 1, 0, 0};
inline constexpr Vector4 vec4OneZ{0, 0, 1, 0};
inline constexpr Vector4 vec4OneW{0, 0, 0, 1};
inline constexpr Vector4 vec4NegOne{-1, -1, -1, -1};
inline constexpr Vector4 vec4NegOneX{-1, 0, 0, 0};
inline constexpr Vector4 vec4NegOneY{0, -1, 0, 0};
inline constexpr Vector4 vec4NegOneZ{0, 0, -1, 0};
inline constexpr Vector4 vec4NegOneW{0, 0, 0, -1};
inline constexpr Vector4 vec4NotX{0, 1, 1, 1};
inline constexpr Vector4 vec4NotY{1, 0, 1, 1};
inline constexpr Vector4 vec4NotZ{1, 1, 0, 1};
inline constexpr Vector4 vec4NotW{1, 1, 1, 0};
inline constexpr Vector4 vec4N1N1N1P1{-1, -1, -1, 1};
inline constexpr Vector4 vec4Half{0.5f, 0.5f, 0.5f, 0.5f};
inline constexpr Vector4 vec4HalfX{0.5f, 0, 0, 0};
inline constexpr Vector4 vec4HalfY{0, 0.5f, 0, 0};
inline constexpr Vector4 vec4HalfZ{0, 0, 0.5f, 0};
inline constexpr Vector4 vec4HalfW{0, 0, 0, 0.5f};
inline constexpr Vector4 vec4NegHalf{-0.5f, -0.5f, -0.5f, -0.5f};
inline constexpr Vector4 vec4NegHalfX{-0.5f, 0, 0, 0};
inline constexpr Vector4 vec4NegHalfY{0, -0.5f, 0, 0};
inline constexpr Vector4 vec4NegHalfZ{0, 0, -0.5f, 0};
inline constexpr Vector4 vec4NegHalfW{0, 0, 0, -0.5f};

inline constexpr Vector vec3Zero{0, 0, 0};
inline constexpr Vector vec3One{1, 1, 1};
inline constexpr Vector vec3OneX{1, 0, 0};
inline constexpr Vector vec3OneY{0, 1, 0};
inline constexpr Vector vec3OneZ{0, 0, 1};
inline constexpr Vector vec3NegOne{-1, -1, -1};
inline constexpr Vector vec3NegOneX{-1, 0, 0};
inline constexpr Vector vec3NegOneY{0, -1, 0};
inline constexpr Vector vec3NegOneZ{0, 0, -1};
inline constexpr Vector vec3NotX{0, 1, 1};
inline constexpr Vector vec3NotY{1, 0, 1};
inline constexpr Vector vec3NotZ{1, 1, 0};
inline constexpr Vector vec3Half{0.5f, 0.5f, 0.5f};
inline constexpr Vector vec3HalfX{0.5f, 0, 0};
inline constexpr Vector vec3HalfY{0, 0.5f, 0};
inline constexpr Vector vec3HalfZ{0, 0, 0.5f};
inline constexpr Vector vec3NegHalf{-0.5f, -0.5f, -0.5f};
inline constexpr Vector vec3NegHalfX{-0.5f, 0, 0};
inline constexpr Vector vec3NegHalfY{0, -0.5f, 0};
inline constexpr Vector vec3NegHalfZ{0, 0, -0.5f};

inline constexpr Vector2 vec2Zero{{0, 0}};
inline constexpr Vector2 vec2One{{1, 1}};
inline constexpr Vector2 vec2OneX{{1, 0}};
inline constexpr Vector2 vec2OneY{{0, 1}};
inline constexpr Vector2 vec2NegOne{{-1, -1}};
inline constexpr Vector2 vec2NegOneX{{-1, 0}};
inline constexpr Vector2 vec2NegOneY{{0, -1}};
inline constexpr Vector2 vec2Half{{0.5f, 0.5f}};
inline constexpr Vector2 vec2HalfX{{0.5f, 0}};
inline constexpr Vector2 vec2HalfY{{0, 0.5f}};
inline constexpr Vector2 vec2NegHalf{{-0.5f, -0.5f}};
inline constexpr Vector2 vec2NegHalfX{{-0.5f, 0}};
inline constexpr Vector2 vec2NegHalfY{{0, -0.5f}};

} // namespace Math
