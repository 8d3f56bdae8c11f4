// Matrix builders, decompositions and products, quaternions, vector rotations
// and shape tests of the older engine.
#include "Core/x/xMath3.h"

#include "Core/x/xMath.h"

#include <algorithm>
#include <cmath>

// Builds, takes apart and multiplies matrices whose rows are the images of the axes, converts them
// to and from quaternions, turns vectors and tests points against simple shapes. Many builders
// write through SetRows, which clears flags and leaves the pads. The matrix products instead load
// rows as four lanes and must put the fourth word back themselves. Results that need several input
// rows are worked out in locals before the output is written, which lets an output be an input.
// Quaternion products, inverses and interpolation end in xQuatNormalize, so rounding does not
// build up along a chain. The global g_I3 is writable and is read for null directions.
xMat4x3 g_I3 = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};

namespace {

inline bool NearZero(float v)
{
    // The tolerance is absolute, so it suits values of order one such as unit components and
    // angles. A NaN counts as not near zero.
    return v >= -0.00001f && v <= 0.00001f;
}

// The three rows and flags 0; pads untouched.
void SetRows(xMat3x3* m, const xVec3& left, const xVec3& up, const xVec3& at)
{
    // The rows arrive by reference and are stored in turn, so passing m's own rows in another
    // order would read ones already overwritten. Callers that allow o == m pass temporaries or
    // locals.
    m->left = left;
    m->up = up;
    m->at = at;
    m->flags = 0;
}

void SetIdentity(xMat3x3* m)
{
    SetRows(m, g_X3, g_Y3, g_Z3);
}

// v.x a + v.y b + v.z c.
inline xVec3 Combine(const xVec3& v, const xVec3& a, const xVec3& b, const xVec3& c)
{
    return {v.x * a.x + v.y * b.x + v.z * c.x, v.x * a.y + v.y * b.y + v.z * c.y, v.x * a.z + v.y * b.z + v.z * c.z};
}

xVec3 Unit(const xVec3& v)
{
    float len;
    xVec3 out;
    v3normalize(len, &out, &v);
    return out;
}

// Element (i, j): row i (left, up, at), column j.
inline float Element(const xMat3x3* m, int i, int j)
{
    return xVec3Component(i == 0 ? m->left : (i == 1 ? m->up : m->at), j);
}

inline float& QuatComponent(xQuat& q, int k)
{
    return xVec3Component(q.v, k);
}

} // namespace

void xMath3Init()
{
    // Restores the rotation, flags and pos should something have written to the global; the pad
    // words keep their values.
    SetIdentity(&g_I3);
    g_I3.pos = g_O3;
}

// --- Builders -------------------------------------------------------------------

void xMat3x3Init(xMat3x3* m, const xVec3* left, const xVec3* up, const xVec3* at)
{
    SetRows(m, *left, *up, *at);
}

void xMat4x3Init(xMat4x3* m, const xVec3* left, const xVec3* up, const xVec3* at, const xVec3* pos)
{
    SetRows(m, *left, *up, *at);
    m->pos = *pos;
}

void xMat3x3RotX(xMat3x3* m, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    // The rows are the images of the axes: at a = pi/2, up becomes (0, 0, 1), so y turns to z. In
    // the same way RotY turns z to x and RotZ turns x to y.
    SetRows(m, {1, 0, 0}, {0, c, s}, {0, -s, c});
}

void xMat3x3RotY(xMat3x3* m, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    SetRows(m, {c, 0, -s}, {0, 1, 0}, {s, 0, c});
}

void xMat3x3RotZ(xMat3x3* m, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    SetRows(m, {c, s, 0}, {-s, c, 0}, {0, 0, 1});
}

void xMat3x3RotC(xMat3x3* m, float x, float y, float z, float a)
{
    if (a == 0.0f)
    {
        SetIdentity(m);
        return;
    }
    float s, c;
    Math::SinCos(s, c, a);
    // Rodrigues' formula with the images of the axes as rows. The axis (0, 1, 0) reduces it to (c,
    // 0, -s), (0, 1, 0), (s, 0, c), the matrix of xMat3x3RotY. The axis is not normalised here,
    // and one that is not unit gives rows that are not orthonormal.
    const float t = 1.0f - c;
    SetRows(m, {t * x * x + c, t * x * y + s * z, t * x * z - s * y},
            {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
            {t * x * z + s * y, t * y * z - s * x, t * z * z + c});
}

void xMat3x3Rot(xMat3x3* m, const xVec3* axis, float a)
{
    xMat3x3RotC(m, axis->x, axis->y, axis->z, a);
}

void xMat3x3ScaleC(xMat3x3* m, float sx, float sy, float sz)
{
    SetRows(m, {sx, 0, 0}, {0, sy, 0}, {0, 0, sz});
}

void xMat4x3Scale(xMat4x3* m, const xVec3* s)
{
    xMat3x3ScaleC(m, s->x, s->y, s->z);
    m->pos = g_O3;
}

void xMat3x3MulScaleC(xMat3x3* o, const xMat3x3* m, float sx, float sy, float sz)
{
    // Scaling the rows is the product Scale * m: the scale acts along m's own axes, before its
    // rotation.
    SetRows(o, m->left * sx, m->up * sy, m->at * sz);
}

void xMat3x3Euler(xMat3x3* m, float yaw, float pitch, float roll)
{
    float sy, cy, sp, cp, sr, cr;
    Math::SinCos(sy, cy, yaw);
    Math::SinCos(sp, cp, pitch);
    Math::SinCos(sr, cr, roll);
    // The at row holds no roll, and cos(pitch) is a common factor of at.x and at.z and of left.y
    // and up.y. xMat3x3GetEuler relies on both facts to read the angles back.
    SetRows(m, {cy * cr + sy * sp * sr, cp * sr, cy * sp * sr - sy * cr},
            {sy * sp * cr - cy * sr, cp * cr, sy * sr + cy * sp * cr}, {sy * cp, -sp, cy * cp});
}

void xMat3x3Euler(xMat3x3* m, const xVec3* ypr)
{
    xMat3x3Euler(m, ypr->x, ypr->y, ypr->z);
}

void xMat4x3FromTransform(xMat4x3* m, const xTransform* t)
{
    m->left = {t->lx, t->ly, t->lz};
    m->up = {t->ux, t->uy, t->uz};
    m->at = {t->fx, t->fy, t->fz};
    m->pos = {t->px, t->py, t->pz};
}

float xMat3x3LookVec(xMat3x3* m, const xVec3* dir)
{
    float len;
    xVec3 at;
    v3normalize(len, &at, dir);
    at.negate();
    // The poles come first because the left vector built below, (at.z, 0, -at.x), vanishes there.
    // at is already negated, so at.y near -1 means dir points up. The third test reads dir itself
    // rather than its unit form, which catches very short vectors the first two let through.
    if (std::fabs(1.0f + at.y) < 0.00001f) // looking straight up
        SetRows(m, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    else if (std::fabs(1.0f - at.y) < 0.00001f) // straight down
        SetRows(m, {1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    else if (std::fabs(dir->z) < 0.00001f && std::fabs(dir->x) < 0.00001f)
        SetIdentity(m);
    else
    {
        // This is (0, 1, 0) x at, which is horizontal, so the frame has no roll. For dir (0, 0,
        // -1), at is (0, 0, 1), left (1, 0, 0) and up (0, 1, 0): the identity.
        const xVec3 left = Unit({at.z, 0.0f, -at.x});
        const xVec3 up = xVec3::cross(at, left);
        SetRows(m, xVec3::cross(up, at), up, at);
    }
    return len;
}

float xMat3x3LookVec3(xMat3x3* m, const xVec3* dir)
{
    const float len = dir->length();
    if (NearZero(len))
    {
        m->left = g_X3;
        m->up = g_Y3;
        m->at = g_Z3;
        return 0.0f;
    }
    const xVec3 at = *dir * (1.0f / len);
    const float ax = std::fabs(at.x), ay = std::fabs(at.y), az = std::fabs(at.z);
    xVec3 left;
    // Swapping two components and negating one gives a vector perpendicular to at. Leaving out the
    // smallest component keeps the largest, so the length is far from 0 when normalised. For at
    // (0, 0, 1) the second case gives left (-1, 0, 0) and so up (0, -1, 0), not the identity.
    if (ax < ay && ax < az)
        left = {0.0f, at.z, -at.y};
    else if (ay < az)
        left = {-at.z, 0.0f, at.x};
    else
        left = {at.y, -at.x, 0.0f};
    left.normalize();
    m->left = left;
    m->up = xVec3::cross(at, left); // left x up = at: a rotation, not a mirror
    m->at = at;
    return len;
}

float xMat3x3LookVec5(xMat3x3* m, float x, float y, float z, const xVec3* hint)
{
    const xVec3 dir{x, y, z};
    // The limit is on the squared length, so directions shorter than 0.0001 count as null.
    if (dir.length2() < 1e-8f)
    {
        xMat3x3Copy(m, &g_I3);
        return 0.0f;
    }
    const float len = dir.length();
    const xVec3 at = dir * (1.0f / len);
    xVec3 left;
    // hint x at vanishes when the two are parallel. The threshold reads the dot product as a
    // cosine, so hint must be a unit vector.
    if (std::fabs(at.dot(*hint)) > 0.99999f)
    {
        // (-at.z, 0, at.x) itself vanishes when at lies along y, hence the other helper there.
        left = std::fabs(at.y) > 0.99999f ? xVec3{0.0f, at.z, -at.y} : xVec3{-at.z, 0.0f, at.x};
        left.normalize();
    }
    else
    {
        // With this left, up = at x left works out as hint less its part along at, scaled to unit
        // length, so up leans to hint's side.
        left = xVec3::cross(*hint, at);
        left.normalize();
    }
    m->up = xVec3::cross(at, left); // in both cases left x up = at
    m->left = left;
    m->at = at;
    return len;
}

float xMat3x3LookAt(xMat3x3* m, const xVec3* from, const xVec3* to)
{
    // xMat3x3LookVec negates its direction, so the resulting at points from `to` back towards
    // `from`. The return value is the distance between them.
    const xVec3 dir = *to - *from;
    return xMat3x3LookVec(m, &dir);
}

// --- Decompositions -------------------------------------------------------------

void xMat3x3GetEuler(const xMat3x3* m, xVec3* out)
{
    const float pitch = -xasin(m->at.y);
    float yaw, roll = 0.0f;
    // Between the poles cos(pitch) is positive and cancels out of both arctangents. At a pole it
    // is 0 and just one combination of the other two angles can be told from left.x and up.x: yaw
    // + roll at -pi/2, yaw - roll at pi/2. It is reported as yaw, with roll left at 0.
    if (pitch < PI / 2 && pitch > -PI / 2)
    {
        yaw = xatan2(m->at.x, m->at.z);
        roll = xatan2(m->left.y, m->up.y);
    }
    else if (pitch <= -PI / 2)
        yaw = xatan2(-m->up.x, m->left.x);
    else
        yaw = -xatan2(-m->up.x, m->left.x);
    out->assign(yaw, pitch, roll);
}

void xMat3x3GetScale(const xMat3x3* m, xVec3* out)
{
    out->assign(m->left.length(), m->up.length(), m->at.length());
}

// The trace of a rotation is 1 + 2 cos a, which gives the angle. The axis normally comes from the
// antisymmetric part, but that shrinks with sin a, so angles near 0 and near pi are handled apart.
// RotY(pi/2) has trace 1, hence the angle pi/2, and d = (0, 2, 0), hence the axis (0, 1, 0).
void xMat3x3GetRotC(const xMat3x3* m, xVec3* axis, float* angle)
{
    *angle = xacos(0.5f * (m->left.x + m->up.y + m->at.z - 1.0f));
    if (NearZero(*angle))
    {
        *axis = g_Y3;
        return;
    }
    // Angles within 1% of pi, about 0.031 radians, are reported as exactly pi.
    if (std::fabs(*angle / PI - 1.0f) <= 0.01f)
    {
        // A half turn: m = 2 n n^T - I, so the diagonal gives the axis up to the
        // signs, which the off-diagonal terms 2 n_i n_j fix (relative to one
        // component taken positive).
        *angle = PI;
        // Rounding can push a diagonal term slightly below -1, and the square root must not see a
        // negative number.
        auto root = [](float d) { return d > 0.0f ? Math::sqrt(d) : 0.0f; };
        xVec3 n{root(0.5f * (1.0f + m->left.x)), root(0.5f * (1.0f + m->up.y)), root(0.5f * (1.0f + m->at.z))};
        if (NearZero(n.x) && !NearZero(n.y) && !NearZero(n.z))
        {
            if (!(m->up.z > 0.0f))
                n.y = -n.y;
        }
        else if (NearZero(n.y) && !NearZero(n.z))
        {
            if (!(m->left.z > 0.0f))
                n.z = -n.z;
        }
        else if (NearZero(n.z))
        {
            if (!(m->left.y > 0.0f))
                n.x = -n.x;
        }
        xVec3NormalizeSafe(&n);
        *axis = n;
        return;
    }
    // The antisymmetric part of a rotation about n by a is sin a times the cross
    // product matrix of n: up.z - at.y = 2 n.x sin a, and so on.
    xVec3 d{m->up.z - m->at.y, m->at.x - m->left.z, m->left.y - m->up.x};
    // For a rotation this length is 2 sin a. A symmetric matrix that is not a rotation can bring
    // it to 0, and the substitute 1 avoids the division by zero.
    float len = d.length();
    if (NearZero(len))
        len = 1.0f;
    d *= 1.0f / len;
    xVec3NormalizeSafe(&d);
    *axis = d;
}

// --- Products -------------------------------------------------------------------

namespace {

// A row and the word after it (flags or a pad, inside the same matrix) as four
// lanes.
inline __m128 LoadRow(const xVec3& row)
{
    // Reads 16 bytes where an xVec3 holds 12, so a free-standing vector must not be passed. The
    // load is unaligned, so matrices need no 16-byte alignment.
    return _mm_loadu_ps(&row.x);
}

// The row with its fourth lane cleared.
inline __m128 LoadXyz(const xVec3& row)
{
    // Flags and pads are arbitrary bits that may form a NaN or a denormal when taken as a float;
    // clearing them keeps them out of the sums.
    return _mm_andnot_ps(Math::Simd::MaskW(), LoadRow(row));
}

// Writes x, y, z of r into row and `word` into the word after it.
inline void StoreRow(xVec3& row, __m128 r, __m128 word)
{
    // The store covers the fourth word too, so a caller that wants it kept has to pass its present
    // value in.
    _mm_storeu_ps(&row.x, Math::Simd::SelectW(r, word));
}

// Combine on SSE: (v.x b0 + v.y b1) + v.z b2, lane by lane as the scalar sum.
inline __m128 CombineRows(__m128 v, const __m128 (&b)[3])
{
    using Math::Simd::Splat;
    // Keep this grouping: float addition is not associative, and another order or a fused
    // multiply-add could change the last bits against Combine.
    const __m128 r = _mm_add_ps(_mm_mul_ps(Splat<0>(v), b[0]), _mm_mul_ps(Splat<1>(v), b[1]));
    return _mm_add_ps(r, _mm_mul_ps(Splat<2>(v), b[2]));
}

// o's rows = a's rows times b; flags 0, pads kept. Returns nothing of pos.
inline void Mul3x3(xMat3x3* o, const xMat3x3* a, const __m128 (&b)[3])
{
    // All three rows are computed before the first store, so o may be a. b is already in
    // registers, so o may be b as well.
    const __m128 left = CombineRows(LoadRow(a->left), b);
    const __m128 up = CombineRows(LoadRow(a->up), b);
    const __m128 at = CombineRows(LoadRow(a->at), b);
    StoreRow(o->left, left, _mm_setzero_ps()); // flags 0
    StoreRow(o->up, up, LoadRow(o->up));
    StoreRow(o->at, at, LoadRow(o->at));
}

} // namespace

void xMat3x3Mul(xMat3x3* o, const xMat3x3* a, const xMat3x3* b)
{
    const __m128 rows[3] = {LoadXyz(b->left), LoadXyz(b->up), LoadXyz(b->at)};
    Mul3x3(o, a, rows);
}

void xMat4x3Mul(xMat4x3* o, const xMat4x3* a, const xMat4x3* b)
{
    const __m128 rows[3] = {LoadXyz(b->left), LoadXyz(b->up), LoadXyz(b->at)};
    // a's origin goes through b's rotation and then b's translation. With a.pos (1, 0, 0) and b a
    // RotY(pi/2) at (0, 0, 5), the rows give (0, 0, -1) and pos becomes (0, 0, 4).
    const __m128 pos = _mm_add_ps(CombineRows(LoadRow(a->pos), rows), LoadXyz(b->pos));
    Mul3x3(o, a, rows);
    StoreRow(o->pos, pos, LoadRow(o->pos));
}

void xMat3x3LMulRotY(xMat3x3* o, const xMat3x3* m, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    // Both new rows need both old ones, so locals hold them in case o is m. At a = pi/2, left
    // becomes the old -at and at the old left.
    const xVec3 left = m->left * c - m->at * s;
    const xVec3 at = m->at * c + m->left * s;
    if (o != m)
        o->flags = 0;
    o->left = left;
    o->up = m->up;
    o->at = at;
}

void xMat3x3RMulRotY(xMat3x3* o, const xMat3x3* m, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    // Multiplies a row by RotY(a): at a = pi/2, (1, 0, 0) goes to (0, 0, -1). Just the rows turn;
    // the pos of an xMat4x3 passed here stays where it is.
    auto turn = [&](const xVec3& r) { return xVec3{r.x * c + r.z * s, r.y, r.z * c - r.x * s}; };
    const xVec3 left = turn(m->left), up = turn(m->up), at = turn(m->at);
    if (o != m)
        o->flags = 0;
    o->left = left;
    o->up = up;
    o->at = at;
}

void xMat3x3Transpose(xMat3x3* o, const xMat3x3* m)
{
    const xVec3 left{m->left.x, m->up.x, m->at.x};
    const xVec3 up{m->left.y, m->up.y, m->at.y};
    const xVec3 at{m->left.z, m->up.z, m->at.z};
    if (o != m)
        o->flags = 0;
    o->left = left;
    o->up = up;
    o->at = at;
}

void xMat3x3Normalize(xMat3x3* o, const xMat3x3* m)
{
    // Corrects lengths alone; rows that are not perpendicular stay so.
    SetRows(o, Unit(m->left), Unit(m->up), Unit(m->at));
}

void xMat4x3Orthonormalize(xMat4x3* o, const xMat4x3* m)
{
    // at keeps its direction and up gives way to it. m's left is not read, so a mirrored matrix
    // comes out as a proper rotation. up and at must not be parallel, or this cross product has no
    // direction.
    const xVec3 left = Unit(xVec3::cross(m->up, m->at));
    const xVec3 up = Unit(xVec3::cross(m->at, left));
    const xVec3 at = Unit(xVec3::cross(left, up));
    SetRows(o, left, up, at);
    o->pos = m->pos;
}

void xMat4x3Invert(xMat4x3* o, const xMat4x3* m)
{
    // These refer into m, which may be o, so nothing is written to o until the whole inverse, pos
    // included, sits in locals.
    const xVec3& l = m->left;
    const xVec3& u = m->up;
    const xVec3& f = m->at;
    // The columns of the adjugate are u x f, f x l and l x u.
    const float c00 = u.y * f.z - u.z * f.y, c01 = l.z * f.y - l.y * f.z, c02 = l.y * u.z - l.z * u.y;
    const float c10 = u.z * f.x - u.x * f.z, c11 = l.x * f.z - l.z * f.x, c12 = l.z * u.x - l.x * u.z;
    const float c20 = u.x * f.y - u.y * f.x, c21 = l.y * f.x - l.x * f.y, c22 = l.x * u.y - l.y * u.x;
    const float det = c00 * l.x + c01 * u.x + c02 * f.x;
    // The determinant shrinks with the cube of a uniform scale: a scale of 0.0001 gives 1e-12,
    // which is still inverted.
    const float inv = (det >= -1e-15f && det <= 1e-15f) ? 1.0f : 1.0f / det;
    const xVec3 left{c00 * inv, c01 * inv, c02 * inv};
    const xVec3 up{c10 * inv, c11 * inv, c12 * inv};
    const xVec3 at{c20 * inv, c21 * inv, c22 * inv};
    const xVec3 pos = Combine(m->pos, left, up, at) * -1.0f;
    o->left = left;
    o->up = up;
    o->at = at;
    o->pos = pos;
}

void xMat4x3OrthoInv(xMat4x3* o, const xMat4x3* m)
{
    const xVec3 p = m->pos;
    xMat3x3Transpose(o, m);
    // The transpose keeps flags when o is m, so they are cleared here for both cases.
    o->flags = 0;
    // Undoing p R + pos means (p - pos) times the transpose, so the new pos is -pos through the
    // rows just written to o.
    o->pos = Combine(p, o->left, o->up, o->at) * -1.0f;
}

void xMat3x3RMulVec(xVec3* out, const xMat3x3* m, const xVec3* v)
{
    *out = Combine(*v, m->left, m->up, m->at);
}

void xMat3x3LMulVec(xVec3* out, const xMat3x3* m, const xVec3* v)
{
    out->assign(m->left.dot(*v), m->up.dot(*v), m->at.dot(*v));
}

void xMat3x3Tolocal(xVec3* out, const xMat3x3* m, const xVec3* v)
{
    // Dividing by the squared length removes the scale twice, once for the dot product and once
    // for the row itself. With left (2, 0, 0) and v (6, 0, 0), 12 / 4 gives 3, and 3 left is v
    // again. A zero row divides by zero.
    out->assign(m->left.dot(*v) / m->left.length2(), m->up.dot(*v) / m->up.length2(),
                m->at.dot(*v) / m->at.length2());
}

void xMat4x3ToLocal(xVec3* out, const xMat4x3* m, const xVec3* p)
{
    const xVec3 d = *p - m->pos;
    xMat3x3Tolocal(out, m, &d);
}

void xMat4x3Toworld(xVec3* out, const xMat4x3* m, const xVec3* p)
{
    xVec3 v;
    xMat3x3RMulVec(&v, m, p);
    *out = v + m->pos;
}

void xMat4x3MoveLocalRight(xMat4x3* m, float d)
{
    // left is not normalised: if its length is 2, a d of 3 moves pos by 6.
    m->pos.AddScale(m->left, d);
}

void xMat4x3MoveLocalUp(xMat4x3* m, float d)
{
    m->pos.AddScale(m->up, d);
}

// --- Quaternions ----------------------------------------------------------------

void xQuatFromAxisAngle(xQuat* q, const xVec3* axis, float a)
{
    if (a == 0.0f)
    {
        *q = g_IQ;
        return;
    }
    float s, c;
    // A quaternion acts on both sides of a vector, so it carries half the angle. For pi/2 about y,
    // v.y and s are both about 0.7071, and xQuatToMat gives at.x = 2 v.y s = 1, as RotY does.
    Math::SinCos(s, c, 0.5f * a);
    q->v = *axis * s;
    q->s = c;
}

void xQuatToMat(const xQuat* q, xMat3x3* m)
{
    const float x = q->v.x, y = q->v.y, z = q->v.z, s = q->s;
    // The formula assumes a unit quaternion and does not divide by its length; other lengths give
    // a matrix that is not a rotation.
    SetRows(m, {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * s), 2.0f * (x * z - y * s)},
            {2.0f * (x * y - z * s), 1.0f - 2.0f * (z * z + x * x), 2.0f * (y * z + x * s)},
            {2.0f * (x * z + y * s), 2.0f * (y * z - x * s), 1.0f - 2.0f * (x * x + y * y)});
}

void xQuatToLookVec(const xQuat* q, xVec3* out)
{
    const float x = q->v.x, y = q->v.y, z = q->v.z, s = q->s;
    out->assign(2.0f * (x * z + y * s), 2.0f * (y * z - x * s), 1.0f - 2.0f * (x * x + y * y));
}

void xQuatFromMat(xQuat* q, const xMat3x3* m)
{
    const float trace = m->left.x + m->up.y + m->at.z;
    if (trace > 0.0f)
    {
        // For a rotation 1 + trace is 4 s^2, so r is 2 s and f is 1 / (4 s). The identity has
        // trace 3, giving r = 2 and s = 1.
        const float r = Math::sqrt(1.0f + trace);
        const float f = 0.5f / r;
        q->s = 0.5f * r;
        q->v.assign(f * (m->up.z - m->at.y), f * (m->at.x - m->left.z), f * (m->left.y - m->up.x));
        return;
    }
    // With the trace at or below 0, s may be close to 0 and unfit to divide by. The largest
    // diagonal term marks the largest vector component, which is used instead.
    int i = 0;
    if (m->up.y > m->left.x)
        i = 1;
    if (m->at.z > Element(m, i, i))
        i = 2;
    // i, j, k stay in cyclic order, which the sign of s below depends on.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = Math::sqrt(1.0f + Element(m, i, i) - Element(m, j, j) - Element(m, k, k));
    // A rotation reaching this point has r of at least about 1, so this catches matrices that are
    // not rotations.
    if (std::fabs(r) < 0.00001f)
    {
        *q = g_IQ;
        return;
    }
    const float f = 0.5f / r;
    QuatComponent(*q, i) = 0.5f * r;
    q->s = f * (Element(m, j, k) - Element(m, k, j));
    QuatComponent(*q, j) = f * (Element(m, i, j) + Element(m, j, i));
    QuatComponent(*q, k) = f * (Element(m, i, k) + Element(m, k, i));
    // q and -q are the same rotation; the one with s >= 0 is chosen.
    if (q->s < 0.0f)
    {
        q->v.negate();
        q->s = -q->s;
    }
}

float xQuatNormalize(xQuat* o, const xQuat* q)
{
    const float nn = q->v.dot(q->v) + q->s * q->s;
    // An exactly unit quaternion is copied bit for bit, without a square root.
    if (nn == 1.0f)
    {
        *o = *q;
        return 1.0f;
    }
    if (nn == 0.0f)
    {
        *o = g_IQ;
        return 0.0f;
    }
    const float len = Math::sqrt(nn);
    const float inv = 1.0f / len;
    o->v = q->v * inv;
    o->s = q->s * inv;
    return len;
}

void xQuatInv(xQuat* o, const xQuat* q)
{
    const xQuat conj{q->v * -1.0f, q->s};
    xQuatNormalize(o, &conj);
}

void xQuatMul(xQuat* o, const xQuat* a, const xQuat* b)
{
    // In this Hamilton product b's rotation acts first, whereas the matrix product a*b applies a
    // first. The matrix of a b is therefore b's matrix times a's.
    const float s = a->s * b->s - a->v.dot(b->v);
    const xVec3 v = b->v * a->s + a->v * b->s + xVec3::cross(a->v, b->v);
    const xQuat r{v, s};
    xQuatNormalize(o, &r);
}

void xQuatDiff(xQuat* o, const xQuat* a, const xQuat* b)
{
    // The result d satisfies a d = b for unit inputs.
    const xQuat conj{a->v * -1.0f, a->s};
    xQuatMul(o, &conj, b);
    // A scalar part of at least 0 means a turn of at most pi, so the difference is the shorter way
    // round.
    if (o->s < 0.0f)
    {
        o->v.negate();
        o->s = -o->s;
    }
}

void xQuatSlerp(xQuat* o, const xQuat* a, const xQuat* b, float t)
{
    float c = a->v.dot(b->v) + a->s * b->s;
    xQuat to = *b;
    if (c < 0.0f) // the other sign of b is on the shorter arc
    {
        to.v.negate();
        to.s = -to.s;
        c = -c;
    }
    float wa, wb;
    // Here the arc is below about 0.045 radians and its sine would be a small divisor. Linear
    // weights are close enough, and the final normalise restores the length. Rounding that takes c
    // above 1 lands here too.
    if (c >= 0.999f)
    {
        wa = 1.0f - t;
        wb = t;
    }
    else
    {
        const float th = xacos(c);
        const float inv = 1.0f / std::sin(th);
        // The weights are 1 and 0 at t = 0 and swap at t = 1. For an arc of pi/2 and t = 0.5 both
        // are about 0.7071. t is not clamped.
        wa = std::sin((1.0f - t) * th) * inv;
        wb = std::sin(t * th) * inv;
    }
    const xQuat r{a->v * wa + to.v * wb, a->s * wa + to.s * wb};
    xQuatNormalize(o, &r);
}

// --- Rotating vectors -----------------------------------------------------------

int xVec3Rotate(xMat3x3* m, const xVec3* from, const xVec3* to, float maxAngle)
{
    const float d = from->dot(*to);
    // A cosine of 0.9999 is about 0.014 radians; for smaller angles the cross product is too short
    // to give a steady axis.
    if (d >= 0.9999f)
        return 1;
    const xVec3 axis = Unit(xVec3::cross(*from, *to));
    // From (1, 0, 0) to (0, 1, 0) with maxAngle 0.1, this turns by 0.1 about z rather than by
    // pi/2.
    xMat3x3RotC(m, axis.x, axis.y, axis.z, std::min(xacos(d), maxAngle));
    return 0;
}

int xVec3Rotate(xVec3* out, const xVec3* from, const xVec3* to, float maxAngle)
{
    xMat3x3 m;
    // m is still uninitialised when the call returns 1, so it must not be used on this path.
    if (xVec3Rotate(&m, from, to, maxAngle))
    {
        *out = *from;
        return 1;
    }
    xMat3x3RMulVec(out, &m, from);
    return 0;
}

void xVec3RotateOnAxis(xVec3* out, const xVec3* v, const xVec3* axis, float a)
{
    float s, c;
    Math::SinCos(s, c, a);
    *out = *v * c + xVec3::cross(*axis, *v) * s + *axis * (axis->dot(*v) * (1.0f - c));
}

void xLine3VecClosestPoint(const xVec3* a, const xVec3* b, const xVec3* p, xVec3* out)
{
    const xVec3 d = *b - *a;
    const float t = d.dot(*p - *a);
    const float dd = d.length2();
    // t is a dot product, not a fraction, until it is divided by dd. A zero-length segment has t =
    // 0 and takes this branch, so the division is not reached with dd = 0.
    if (t < 0.00001f)
        *out = *a;
    else if (t > dd)
        *out = *b;
    else
        *out = *a + d * (t / dd);
}

// --- Shapes ---------------------------------------------------------------------

void iSphereIsectVec(const xSphere* s, const xVec3* p, xIsect* i)
{
    // norm keeps its full length and is not made unit. penned is a signed distance to the surface:
    // with r = 2, a point 3 from the centre gives 1.
    i->norm = *p - s->center;
    i->dist = i->norm.length();
    i->penned = i->dist - s->r;
}

void iSphereInitBoundBox(xSphere* s, const xBox* box)
{
    s->center = (box->upper + box->lower) * 0.5f;
    // The centre is equally far from all eight corners, so one is enough. A box from (-1, -2, -2)
    // to (1, 2, 2) gives r = 3.
    s->r = (box->upper - s->center).length();
}

void iCylinderIsectVec(const xCylinder* c, const xVec3* p, xIsect* i)
{
    // h reaches both up and down from the centre, so the cylinder is 2 h tall. Unlike the
    // sphere's, this penned carries just a sign, not a depth.
    const bool inside = c->center.y - c->h <= p->y && p->y <= c->center.y + c->h &&
                        xVec3::DistanceXZ(*p, c->center) <= c->r;
    i->penned = inside ? -1.0f : 1.0f;
}

void iBoxIsectVec(const xBox* box, const xVec3* p, xIsect* i)
{
    // A box whose lower exceeds its upper on some axis contains no point.
    const bool inside = box->lower.x <= p->x && p->x <= box->upper.x && box->lower.y <= p->y &&
                        p->y <= box->upper.y && box->lower.z <= p->z && p->z <= box->upper.z;
    i->penned = inside ? -1.0f : 1.0f;
}

// --- The newer engine's matrices ------------------------------------------------

void xMat4x3ToNGMatrix(Math::Matrix43& out, const xMat4x3* in)
{
    out.Assign(in->left.x, in->left.y, in->left.z, in->up.x, in->up.y, in->up.z, in->at.x, in->at.y, in->at.z,
               in->pos.x, in->pos.y, in->pos.z);
}

void xMat4x3FromNGMatrix(xMat4x3* out, const Math::Matrix43& in)
{
    // The source holds one component per vector: v[0] is left.x, up.x, at.x, pos.x. Row r is
    // therefore gathered from lane r of the three vectors.
    xVec3* rows[4] = {&out->left, &out->up, &out->at, &out->pos};
    for (int r = 0; r < 4; ++r)
        rows[r]->assign(in.v[0].data[r], in.v[1].data[r], in.v[2].data[r]);
}
