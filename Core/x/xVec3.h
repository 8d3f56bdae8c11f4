// The older engine's 3D vector: three packed floats, member arithmetic, the free
// functions on pointers (v3*, xVec3*) and the normalisations, each with its own
// threshold and fallback so that none divides by zero.
//
// Lengths are the squared length times its reciprocal square root
// (Math::sqrt), so the length of a zero vector is 0.
#pragma once

#include "Engine/Math/Vector.h"

#include <concepts>

struct xVec3
{
    xVec3& assign(float s)
    {
        x = y = z = s;
        return *this;
    }
    xVec3& assign(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
        return *this;
    }
    xVec3& operator=(float s) { return assign(s); }
    // x, y, z of the newer engine's vector (a template, so that braced lists
    // still assign an xVec3).
    template <std::same_as<Math::Vector> V>
    xVec3& operator=(const V& v)
    {
        return assign(v.data[0], v.data[1], v.data[2]);
    }

    xVec3 operator+(const xVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    xVec3 operator-(const xVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    xVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    xVec3& operator+=(const xVec3& v) { return assign(x + v.x, y + v.y, z + v.z); }
    xVec3& operator-=(const xVec3& v) { return assign(x - v.x, y - v.y, z - v.z); }
    xVec3& operator*=(float s) { return assign(x * s, y * s, z * s); }
    xVec3& operator/=(float s) { return *this *= 1.0f / s; }
    xVec3& operator+=(float s) { return assign(x + s, y + s, z + s); }

    // this = a + b.
    xVec3& Add(const xVec3& a, const xVec3& b) { return assign(a.x + b.x, a.y + b.y, a.z + b.z); }
    // this += (ax, ay, az).
    xVec3& Add(float ax, float ay, float az) { return assign(x + ax, y + ay, z + az); }
    // this = a - b.
    xVec3& Sub(const xVec3& a, const xVec3& b) { return assign(a.x - b.x, a.y - b.y, a.z - b.z); }
    // this = v s.
    xVec3& Scale(const xVec3& v, float s) { return assign(v.x * s, v.y * s, v.z * s); }
    // this = a + b s.
    xVec3& AddScale(const xVec3& a, const xVec3& b, float s) { return assign(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s); }
    // this += v s.
    xVec3& AddScale(const xVec3& v, float s) { return AddScale(*this, v, s); }
    // Component-wise product.
    xVec3& ScaleComponents(const xVec3& v) { return assign(x * v.x, y * v.y, z * v.z); }
    xVec3& negate() { return assign(-x, -y, -z); }

    float dot(const xVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    float dotXZ(const xVec3& v) const { return x * v.x + z * v.z; }
    float length2() const { return dot(*this); }
    float length2XZ() const { return dotXZ(*this); }
    float length() const { return Math::sqrt(length2()); }
    float lengthXZ() const { return Math::sqrt(length2XZ()); }

    static float Distance(const xVec3& a, const xVec3& b) { return (a - b).length(); }
    static float DistanceXZ(const xVec3& a, const xVec3& b) { return (a - b).lengthXZ(); }
    static float Distance2XZ(const xVec3& a, const xVec3& b) { return (a - b).length2XZ(); }
    // a + t (b - a).
    static xVec3 Lerp(const xVec3& a, const xVec3& b, float t) { return a + (b - a) * t; }

    // a x b.
    static xVec3 cross(const xVec3& a, const xVec3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // v x (0, 1, 0) = (-v.z, 0, v.x).
    static xVec3 cross_ypos(const xVec3& v) { return {-v.z, 0.0f, v.x}; }
    // v x (1, 0, 0) = (0, v.z, -v.y).
    static xVec3 cross_xpos(const xVec3& v) { return {0.0f, v.z, -v.y}; }

    // this *= 1/|this|; returns the length. No guard: a zero vector becomes NaN.
    float normalize();
    // Below a squared length of 1e-10 returns 0 and leaves the vector; else
    // normalises and returns the length.
    float NormalizeSafe();
    // Below a length of 0.00001 becomes fallback; else normalises. Returns the
    // length.
    float safe_normalize(const xVec3& fallback);
    // Normalises through the reciprocal square root of the squared length, at
    // least 1e-24 (a zero vector stays zero).
    void normalizeFast();

    // Turns about the y axis by a radians: (x cos a + z sin a, y, z cos a - x sin a).
    xVec3& rotateY(const float& a);
    // this = v turned about the y axis by a radians.
    xVec3& receiveRotationY(const xVec3& v, const float& a);

    static const xVec3 m_Null;
    static const xVec3 m_Ones;
    static const xVec3 m_UnitAxisX;
    static const xVec3 m_UnitAxisY;
    static const xVec3 m_UnitAxisZ;
    static const xVec3 m_HalfVec;
    static const xVec3 m_NegHalfVec;
    static const xVec3 m_DoubleVec;

    float x, y, z;
};
static_assert(sizeof(xVec3) == 12);

inline constexpr xVec3 xVec3::m_Null{0, 0, 0};
inline constexpr xVec3 xVec3::m_Ones{1, 1, 1};
inline constexpr xVec3 xVec3::m_UnitAxisX{1, 0, 0};
inline constexpr xVec3 xVec3::m_UnitAxisY{0, 1, 0};
inline constexpr xVec3 xVec3::m_UnitAxisZ{0, 0, 1};
inline constexpr xVec3 xVec3::m_HalfVec{0.5f, 0.5f, 0.5f};
inline constexpr xVec3 xVec3::m_NegHalfVec{-0.5f, -0.5f, -0.5f};
inline constexpr xVec3 xVec3::m_DoubleVec{2, 2, 2};

inline constexpr xVec3 g_O3{0, 0, 0};
inline constexpr xVec3 g_X3{1, 0, 0};
inline constexpr xVec3 g_Y3{0, 1, 0};
inline constexpr xVec3 g_Z3{0, 0, 1};

inline xVec3 ConstructxVec3(float x, float y, float z)
{
    return {x, y, z};
}

// --- Free functions on pointers -------------------------------------------------

inline void v3add(xVec3* o, const xVec3* a, const xVec3* b)
{
    o->Add(*a, *b);
}
inline void v3sub(xVec3* o, const xVec3* a, const xVec3* b)
{
    o->Sub(*a, *b);
}
// a += b.
inline void v3addto(xVec3* a, const xVec3* b)
{
    *a += *b;
}
// a += b s.
inline void v3maddto(xVec3* a, const xVec3* b, float s)
{
    a->AddScale(*b, s);
}
// Component-wise product.
inline void v3scale(xVec3* o, const xVec3* a, const xVec3* b)
{
    o->assign(a->x * b->x, a->y * b->y, a->z * b->z);
}
// Component `axis` of v: 0 x, 1 y, any other z.
inline float& xVec3Component(xVec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
inline float xVec3Component(const xVec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
inline void xVec3Copy(xVec3* o, const xVec3* v)
{
    *o = *v;
}
// o = -v.
inline void xVec3Inv(xVec3* o, const xVec3* v)
{
    o->assign(-v->x, -v->y, -v->z);
}
inline void v3cross(xVec3* o, const xVec3* a, const xVec3* b)
{
    *o = xVec3::cross(*a, *b);
}
inline float v3length(const xVec3* v)
{
    return v->length();
}
inline float xVec3Dist(const xVec3* a, const xVec3* b)
{
    return xVec3::Distance(*a, *b);
}
inline float xVec3Dist2(const xVec3* a, const xVec3* b)
{
    return (*a - *b).length2();
}
inline float v3dist2(const xVec3* a, const xVec3* b)
{
    return xVec3Dist2(a, b);
}
// a (1 - t) + b t.
inline void xVec3Lerp(xVec3* o, const xVec3* a, const xVec3* b, float t)
{
    o->assign(a->x * (1.0f - t) + b->x * t, a->y * (1.0f - t) + b->y * t, a->z * (1.0f - t) + b->z * t);
}
inline void v3lerp(xVec3* o, const xVec3* a, const xVec3* b, float t)
{
    xVec3Lerp(o, a, b, t);
}
// Exact equality of all three components.
inline bool xVec3Equals(const xVec3* a, const xVec3* b)
{
    return a->x == b->x && a->y == b->y && a->z == b->z;
}
inline bool operator==(const xVec3& a, const xVec3& b)
{
    return xVec3Equals(&a, &b);
}
// Every |a_i - b_i| <= tol.
bool xVec3Eq(const xVec3* a, const xVec3* b, float tol);
// 2 (n.v) n - v: v mirrored about the unit normal n.
void xVec3Reflect(xVec3* o, const xVec3* v, const xVec3* n);
// Each component rounded to a multiple of step, halves away from zero.
void v3quantize(xVec3* o, const xVec3* v, float step);

// --- Normalisations -------------------------------------------------------------

// A squared length within 0.00001 of 1 copies in (len 1); one within 0.00001 of 0
// gives (0, 1, 0) and len 0; otherwise out = in / len.
void v3normalize(float& len, xVec3* out, const xVec3* in);
void xVec3Normalize(xVec3* out, const xVec3* in);
// The same on (x, z) alone; out.y is not written; the near-zero case gives
// x = z = 0.
void v3normalizexz(float& len, xVec3* out, const xVec3* in);
// xVec3::NormalizeSafe of v.
float xVec3NormalizeSafe(xVec3* v);
// out = in / |in| unless |in|^2 < 1e-10 (out unchanged, 0 returned).
float xVec3NormalizeSafe(xVec3* out, const xVec3* in);
