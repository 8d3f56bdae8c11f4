// Quaternions from Euler angles, spherical interpolation and the debug formatter.
#include "Engine/Math/Quaternion.h"

#include "Engine/Math/Matrix.h"

#include <cmath>
#include <cstdio>

namespace Math {

void Quaternion::MakeEuler(const Vector& e)
{
    Matrix33 m;
    m.MakeEulerInternal(e.data[0], e.data[1], e.data[2]);
    *this = m.GetQuaternion();
}

void Slerp(Quaternion& out, const Quaternion& a, const Quaternion& b, float t)
{
    float d = Dot(a.v, b.v);
    Vector4 from = a.v;
    if (d < 0.0f) // the other sign of a is on the shorter arc
    {
        Negate(from, from);
        d = -d;
    }
    // Nearly the same rotation (b close to a, or to -a, where the arc's angle
    // and its perpendicular vanish): the normalised linear path.
    if (d > 0.9995f)
    {
        Vector4 r;
        Sub(r, b.v, from);
        Mul(r, r, t);
        Add(out.v, from, r);
        out.v.Normalize();
        return;
    }
    const float theta = std::acos(d);
    float s, c;
    SinCos(s, c, t * theta);
    // The unit quaternion perpendicular to `from` in the plane of from and b.
    Vector4 perp;
    SubMul(perp, b.v, from, Vector4(d, d, d, d));
    perp.Normalize();
    Mul(from, from, c);
    AddMul(out.v, from, perp, Vector4(s, s, s, s));
}

} // namespace Math

namespace Debug {

int QuaternionFormatter::Format(char* buffer, size_t size, const Math::Quaternion& q)
{
    return std::snprintf(buffer, size, "%f : %f : %f : %f", q.v.data[0], q.v.data[1], q.v.data[2], q.v.data[3]);
}

} // namespace Debug
