// The older engine's vector normalisations, comparisons and rotations.
#include "Core/x/xVec3.h"

#include <algorithm>
#include <cmath>

// Scales, turns, mirrors, rounds and compares vectors of three floats. The normalisations differ
// in the threshold below which they stop dividing and in what they then leave in the vector, so
// one cannot simply replace another. The pointer forms either hold their own thresholds or pass
// the work to the members.
float xVec3::normalize()
{
    const float len = length();
    *this *= 1.0f / len;
    return len;
}

float xVec3::NormalizeSafe()
{
    if (length2() < 1e-10f)
        return 0.0f;
    return normalize();
}

float xVec3::safe_normalize(const xVec3& fallback)
{
    const float len = length();
    if (len < 0.00001f)
        *this = fallback;
    else
        *this *= 1.0f / len;
    return len;
}

// The lower bound keeps the argument of the reciprocal root positive. Below a length of 1e-12 the
// factor stays near 1e12, so the result is shorter than a unit.
void xVec3::normalizeFast()
{
    *this *= Math::rsqrt(std::max(x * x + y * y + z * z, 1e-24f));
}

xVec3& xVec3::rotateY(const float& a)
{
    return receiveRotationY(*this, a);
}

xVec3& xVec3::receiveRotationY(const xVec3& v, const float& a)
{
    float s, c;
    Math::SinCos(s, c, a);
    // The arguments are computed before any component is written, so v may be this vector, as in
    // rotateY.
    return assign(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

bool xVec3Eq(const xVec3* a, const xVec3* b, float tol)
{
    return std::fabs(a->x - b->x) <= tol && std::fabs(a->y - b->y) <= tol && std::fabs(a->z - b->z) <= tol;
}

void xVec3Reflect(xVec3* o, const xVec3* v, const xVec3* n)
{
    // With n = (0, 1, 0) and v = (1, 2, 0), d2 is 4 and the result (-1, 2, 0).
    const float d2 = 2.0f * n->dot(*v);
    o->assign(d2 * n->x - v->x, d2 * n->y - v->y, d2 * n->z - v->z);
}

namespace {

float Quantize(float c, float step)
{
    // Half a step is added away from zero before truncating: with step 0.5, 1.3 gives 3.1, then 3,
    // then 1.5.
    return step * std::trunc(c >= 0.0f ? c / step + 0.5f : c / step - 0.5f);
}

} // namespace

void v3quantize(xVec3* o, const xVec3* v, float step)
{
    o->assign(Quantize(v->x, step), Quantize(v->y, step), Quantize(v->z, step));
}

void v3normalize(float& len, xVec3* out, const xVec3* in)
{
    const float len2 = in->x * in->x + in->y * in->y + in->z * in->z;
    // Nearly unit input is copied bit for bit, so repeated calls do not make it drift.
    if (std::fabs(len2 - 1.0f) <= 0.00001f)
    {
        *out = *in;
        len = 1.0f;
    }
    else if (std::fabs(len2) <= 0.00001f)
    {
        *out = g_Y3;
        len = 0.0f;
    }
    else
    {
        len = Math::sqrt(len2);
        out->Scale(*in, 1.0f / len);
    }
}

void xVec3Normalize(xVec3* out, const xVec3* in)
{
    float len;
    v3normalize(len, out, in);
}

void v3normalizexz(float& len, xVec3* out, const xVec3* in)
{
    const float len2 = in->x * in->x + in->z * in->z;
    if (std::fabs(len2 - 1.0f) <= 0.00001f)
    {
        out->x = in->x;
        out->z = in->z;
        len = 1.0f;
    }
    else if (std::fabs(len2) <= 0.00001f)
    {
        out->x = 0.0f;
        out->z = 0.0f;
        len = 0.0f;
    }
    else
    {
        len = Math::sqrt(len2);
        const float inv = 1.0f / len;
        out->x = in->x * inv;
        out->z = in->z * inv;
    }
}

float xVec3NormalizeSafe(xVec3* v)
{
    return v->NormalizeSafe();
}

float xVec3NormalizeSafe(xVec3* out, const xVec3* in)
{
    xVec3 v = *in;
    const float len = v.NormalizeSafe();
    // Working on a copy leaves out untouched when the input is too short.
    if (len != 0.0f)
        *out = v;
    return len;
}
