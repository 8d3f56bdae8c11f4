// The plain vectors of the controller libraries' samples, with the little
// arithmetic the host library and its back ends do on them.
#pragma once

#include <cmath>

constexpr float kPadTwoPi = 6.28318530718f;

struct PadVec2
{
    float x, y;
};

struct PadVec3
{
    float x, y, z;
};

inline PadVec2 operator+(PadVec2 a, PadVec2 b) { return {a.x + b.x, a.y + b.y}; }
inline PadVec2 operator-(PadVec2 a, PadVec2 b) { return {a.x - b.x, a.y - b.y}; }
inline PadVec2 operator*(PadVec2 a, float s) { return {a.x * s, a.y * s}; }
inline float Length(PadVec2 a) { return std::hypot(a.x, a.y); }

inline PadVec3 operator+(PadVec3 a, PadVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline PadVec3 operator-(PadVec3 a, PadVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline PadVec3 operator*(PadVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(PadVec3 a, PadVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(PadVec3 a) { return std::sqrt(Dot(a, a)); }
inline PadVec3 Cross(PadVec3 a, PadVec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a scaled to unit length, or fallback when a is (nearly) zero.
inline PadVec3 Normalized(PadVec3 a, PadVec3 fallback)
{
    const float len = Length(a);
    return len > 1e-6f ? a * (1.0f / len) : fallback;
}
