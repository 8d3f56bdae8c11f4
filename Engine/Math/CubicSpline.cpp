// Spline evaluation: t (a fraction of the length) to segment and local
// parameter through the cumulative length table, then the segment's cubic.
#include "Engine/Math/CubicSpline.h"

#include <algorithm>
#include <cmath>

namespace Math {

namespace {

// 0.5 (a + u (b + u (c + u d))) on x, y and z.
Vector Horner(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float u)
{
    Vector r;
    AddMul(r, c, d, u);
    AddMul(r, b, r, u);
    AddMul(r, a, r, u);
    Mul(r, r, 0.5f);
    return r;
}

struct Segment
{
    Vector c0, c1, c2, c3;
    float u;
    int index;
};

Segment At(CubicSpline& spline, float t)
{
    int seg;
    float u;
    spline.Reparameterize(t, seg, u);
    const Vector3* c = spline.coefficients + 4 * seg;
    return {ToVector(c[0]), ToVector(c[1]), ToVector(c[2]), ToVector(c[3]), u, seg};
}

Vector Point(const Segment& s)
{
    return Horner(s.c0, s.c1, s.c2, s.c3, s.u);
}

// 0.5 (c1 + u (2 c2 + 3 u c3)).
Vector Velocity(const Segment& s)
{
    Vector c2, c3;
    Mul(c2, s.c2, 2.0f);
    Mul(c3, s.c3, 3.0f);
    return Horner(s.c1, c2, c3, vec3Zero, s.u);
}

// 0.5 (2 c2 + 6 u c3).
Vector Acceleration(const Segment& s)
{
    Vector c2, c3;
    Mul(c2, s.c2, 2.0f);
    Mul(c3, s.c3, 6.0f);
    return Horner(c2, c3, vec3Zero, vec3Zero, s.u);
}

} // namespace

void CubicSpline::Reparameterize(float t, int& seg, float& localT)
{
    if (t == savedT)
    {
        seg = savedSegment;
        localT = savedLocalT;
        return;
    }
    if (numSegments == 1)
    {
        seg = 0;
        localT = t;
        return;
    }
    if (t == 1.0f)
    {
        seg = numSegments - 1;
        localT = 1.0f;
        return;
    }
    const float* lengths = segmentLengths;
    const float s = t * lengths[numSegments - 1];
    // The first segment whose cumulative end reaches s: L[i - 1] < s <= L[i]
    // (the last segment for s past the end).
    const int i = std::min(static_cast<int>(std::lower_bound(lengths, lengths + numSegments, s) - lengths),
                           numSegments - 1);
    const float start = i > 0 ? lengths[i - 1] : 0.0f;
    const float span = lengths[i] - start;
    seg = i;
    localT = span > 0.0f ? (s - start) / span : 0.0f;
    savedT = t;
    savedSegment = seg;
    savedLocalT = localT;
}

Vector CubicSpline::GetPoint(float t)
{
    return Point(At(*this, t));
}

Vector CubicSpline::GetVelocity(float t)
{
    return Velocity(At(*this, t));
}

Vector CubicSpline::GetAcceleration(float t)
{
    return Acceleration(At(*this, t));
}

float CubicSpline::SegmentShare(int seg) const
{
    const float start = seg > 0 ? segmentLengths[seg - 1] : 0.0f;
    return (segmentLengths[seg] - start) / ApproximateLength();
}

float CubicSpline::GetSquareDistanceNewtonCorrection(float t, const Vector& p)
{
    const Segment s = At(*this, t);
    Vector d;
    Sub(d, Point(s), p);
    const Vector v = Velocity(s);
    const Vector a = Acceleration(s);
    // f' = 2 d.v and f'' = 2 (v.v + d.a); the factors 2 cancel.
    const float f2 = Dot3(v, v) + Dot3(d, a);
    if (f2 == 0.0f)
        return 0.0f;
    return Dot3(d, v) / f2 * SegmentShare(s.index);
}

float CubicSpline::GetSpeed(float t)
{
    const Segment s = At(*this, t);
    const Vector v = Velocity(s);
    return std::sqrt(Dot3(v, v)) / SegmentShare(s.index);
}

namespace {

// |P'(u)| of the cubic with axes x, y, z in power form: with a, b, c the vectors
// of the u^3, u^2 and u coefficients, |P'|^2 = 9|a|^2 u^4 + 12 (a.b) u^3 +
// (6 a.c + 4|b|^2) u^2 + 4 (b.c) u + |c|^2.
struct CubicSpeed
{
    CubicSpeed(const float* x, const float* y, const float* z)
    {
        for (const float* axis : {x, y, z})
        {
            const double a = axis[0], b = axis[1], c = axis[2];
            k4 += 9 * a * a;
            k3 += 12 * a * b;
            k2 += 6 * a * c + 4 * b * b;
            k1 += 4 * b * c;
            k0 += c * c;
        }
    }
    double operator()(double u) const
    {
        const double s2 = (((k4 * u + k3) * u + k2) * u + k1) * u + k0;
        return s2 > 0 ? std::sqrt(s2) : 0.0;
    }
    double k4 = 0, k3 = 0, k2 = 0, k1 = 0, k0 = 0;
};

} // namespace

float CubicArcLength(const float* x, const float* y, const float* z, double u0, double u1)
{
    constexpr int kIntervals = 50;
    const CubicSpeed speed(x, y, z);
    const double h = (u1 - u0) / kIntervals;
    double sum = speed(u0) + speed(u1);
    for (int i = 1; i < kIntervals; ++i)
        sum += (i & 1 ? 4 : 2) * speed(u0 + i * h);
    return static_cast<float>(sum * h / 3.0);
}

} // namespace Math
