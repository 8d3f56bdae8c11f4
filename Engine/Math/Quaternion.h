// Rotation quaternions of the newer engine and their interpolation.
#pragma once

#include "Engine/Math/Vector.h"

#include <cstddef>

namespace Math {

// (x, y, z, w) in v; w is the scalar part.
struct Quaternion
{
    Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : v(x, y, z, w) {}

    // The rotation of Matrix33::MakeEulerInternal(e.x, e.y, e.z).
    void MakeEuler(const Vector& e);

    Vector4 v;
};

// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
// Nearly equal quaternions (a.b > 0.9995) are interpolated linearly and
// normalised.
void Slerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t);

} // namespace Math

namespace Debug {

struct QuaternionFormatter
{
    // Writes "x : y : z : w" (each "%f") into buffer; returns what snprintf returns.
    static int Format(char* buffer, size_t size, const Math::Quaternion& q);
};

} // namespace Debug
