// Matrix builders, decompositions, products and inverses. The products and the
// general inverse work on the stored rows with SSE; each states the scalar sum
// it computes, in the order it computes it.
#include "Engine/Math/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Math {

namespace {

// Squared lengths of the logical axes X, Y, Z and, in w, of the stored w column:
// lane i = (v[0][i]^2 + v[1][i]^2) + v[2][i]^2.
__m128 AxisLengthsSqr(const Matrix33& m)
{
    // Column i of the three stored rows is logical axis i, so squaring whole rows and adding them
    // gives every axis length at once without a transpose.
    const __m128 r0 = Simd::Load(m.v[0]);
    const __m128 r1 = Simd::Load(m.v[1]);
    const __m128 r2 = Simd::Load(m.v[2]);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, r0), _mm_mul_ps(r1, r1)), _mm_mul_ps(r2, r2));
}

// Stored row i of a then b: (b[i].x a[0] + b[i].y a[1]) + b[i].z a[2].
inline __m128 MulRow(__m128 bi, __m128 a0, __m128 a1, __m128 a2)
{
    // When a belongs to a Matrix43 its rows carry the translation in w, so lane w comes out as
    // that translation rotated and scaled by b. The Matrix43 product then has only b's own
    // translation left to add.
    const __m128 r = _mm_add_ps(_mm_mul_ps(Simd::Splat<0>(bi), a0), _mm_mul_ps(Simd::Splat<1>(bi), a1));
    return _mm_add_ps(r, _mm_mul_ps(Simd::Splat<2>(bi), a2));
}

// (v.x r0 + v.y r1) + v.z r2: v projected on the logical axes of the rows.
inline __m128 Project(const Vector& v, const Matrix33& m)
{
    // Lane w gets v dotted with the stored w column. For a Matrix43 that is v.translation, which
    // the Vector4 overload of Mul below makes use of.
    const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.data[0]), Simd::Load(m.v[0])),
                                _mm_mul_ps(_mm_set1_ps(v.data[1]), Simd::Load(m.v[1])));
    return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.data[2]), Simd::Load(m.v[2])));
}

// Each stored row times (s.x, s.y, s.z, 1): logical axis i scaled by s_i.
void ScaleAxes(Matrix43& out, const Matrix43& m, __m128 s)
{
    // The 1 in w keeps the translation as it is. The scale therefore acts in the local space of m,
    // before its rotation, and does not move the origin.
    const __m128 scale = Simd::SelectW(s, _mm_set1_ps(1.0f));
    for (int i = 0; i < 3; ++i)
        Simd::Store(out.v[i], _mm_mul_ps(Simd::Load(m.v[i]), scale));
}

// Index of the unit axis that makes the best helper for a cross product with
// d: its smallest-magnitude component, x before y before z on ties.
int SmallestAxis(const Vector& d)
{
    const float ax = std::fabs(d.data[0]), ay = std::fabs(d.data[1]), az = std::fabs(d.data[2]);
    if (ax <= ay && ax <= az)
        return 0;
    return ay <= az ? 1 : 2;
}

constexpr Vector kUnitAxes[3] = {vec3OneX, vec3OneY, vec3OneZ};

} // namespace

// --- Builders -----------------------------------------------------------------

Matrix33::Matrix33(const Matrix33POD& pod)
{
    for (int i = 0; i < 3; ++i)
        v[i].Assign(pod.v[i].data[0], pod.v[i].data[1], pod.v[i].data[2], pod.v[i].data[3]);
}

// The arguments come axis by axis, X then Y then Z, while storage is transposed: v[0] gathers the
// x components of all three axes, v[1] the y and v[2] the z components.
void Matrix33::Assign(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
{
    v[0].Assign(xx, yx, zx, 0.0f);
    v[1].Assign(xy, yy, zy, 0.0f);
    v[2].Assign(xz, yz, zz, 0.0f);
}

void Matrix33::MakeScale(const Vector& s)
{
    Assign(s.data[0], 0, 0, 0, s.data[1], 0, 0, 0, s.data[2]);
}

void Matrix43::Assign(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz,
                      float tx, float ty, float tz)
{
    // The translation fills the w lanes, so a point is transformed by one four-term sum per stored
    // row.
    v[0].Assign(xx, yx, zx, tx);
    v[1].Assign(xy, yy, zy, ty);
    v[2].Assign(xz, yz, zz, tz);
}

void Matrix43::MakeTranslate(float x, float y, float z)
{
    Assign(1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z);
}

void Matrix43::MakeScale(float x, float y, float z)
{
    Assign(x, 0, 0, 0, y, 0, 0, 0, z, 0, 0, 0);
}

void Matrix33::MakeEulerInternal(float x, float y, float z)
{
    // With row vectors this is the product of a turn by z about Z, then by y about X, then by x
    // about Y. GetEuler reads its angles back from the elements of this product, so the two must
    // change together.
    float sx, cx, sy, cy, sz, cz;
    SinCos(sx, cx, x);
    SinCos(sy, cy, y);
    SinCos(sz, cz, z);
    Assign(cz * cx + sz * sy * sx, sz * cy, sz * sy * cx - cz * sx, //
           cz * sy * sx - sz * cx, cz * cy, cz * sy * cx + sz * sx, //
           cy * sx, -sy, cy * cx);
}

void Matrix43::MakeQuaternion(const Quaternion& q)
{
    // q must have unit length, as nothing here normalises it. For q = (0, 0, 0.7071, 0.7071) the
    // first row becomes about (0, 1, 0): X turns to Y, a quarter turn about Z.
    const float x = q.v.data[0], y = q.v.data[1], z = q.v.data[2], w = q.v.data[3];
    Assign(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, //
           2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, //
           2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, //
           0, 0, 0);
}

// Builds a frame whose axis a is exactly dirA and whose axis b is as near to dirB as a right angle
// to dirA allows; the remaining axis c is perpendicular to both. dirA is stored as given, so it
// has to be of unit length, and a and b must be different axes from 0 to 2.
void Matrix33::MakeLookInternal(int a, const Vector& dirA, int b, const Vector& dirB)
{
    // The indices 0, 1 and 2 xor to 3, so this leaves the third one: a = 0 and b = 2 give 1.
    const int c = a ^ b ^ 3;
    const bool parity = b == (a + 1) % 3; // b follows a cyclically

    Vector w;
    Cross(w, dirA, dirB);
    if (Dot3(w, w) < 9.999999e-9f) // parallel: cross with a helper axis instead
        Cross(w, dirA, kUnitAxes[SmallestAxis(dirA)]);
    Mul(w, w, rsqrt(Dot3(w, w)));
    Vector u;
    // Both branches yield a right-handed frame. For a = 0, b = 1 the cross X x Y is already Z, and
    // Z x X gives Y back. For a = 1, b = 0 the cross Y x X is -Z, so w is negated first and Y x Z
    // then gives X.
    if (parity)
    {
        Cross(u, w, dirA);
    }
    else
    {
        Negate(w, w);
        Cross(u, dirA, w);
    }
    for (int i = 0; i < 3; ++i)
        v[i].data[3] = 0.0f;
    SetRowInternal(a, dirA);
    SetRowInternal(b, u);
    SetRowInternal(c, w);
}

// --- Decompositions -----------------------------------------------------------

Vector Matrix33::GetScale() const
{
    alignas(16) float sq[4];
    _mm_store_ps(sq, AxisLengthsSqr(*this));
    return Vector(Math::sqrt(sq[0]), Math::sqrt(sq[1]), Math::sqrt(sq[2]));
}

Vector4 Matrix33::GetRecipScaleSqr() const
{
    // The w lane is the reciprocal of the stored w column's squared length and means nothing as a
    // scale; the orthogonal Invert reads the first three lanes only.
    Vector4 sq;
    Simd::Store(sq, AxisLengthsSqr(*this));
    return recip(sq);
}

void Matrix33::GetEuler(float& x, float& y, float& z) const
{
    constexpr float kHalfPi = 1.5707964f;
    // Rounding can push the sine just past 1 for a pure rotation; clamped, such a
    // matrix reads as the gimbal case instead of giving a NaN pitch.
    const float sinPitch = std::clamp(GetInternal(2, 1), -1.0f, 1.0f);
    y = -std::asin(sinPitch);
    if (y > -kHalfPi && y < kHalfPi)
    {
        x = std::atan2(GetInternal(2, 0), GetInternal(2, 2));
        z = std::atan2(GetInternal(0, 1), GetInternal(1, 1));
    }
    else
    {
        // At a pitch of 90 degrees either way, the turns about Y and Z share one axis and only x -
        // s z can be recovered. The elements reduce to cos(x - s z) and s sin(x - s z), so the
        // whole turn is given to x and z is set to 0.
        const float s = y > 0.0f ? 1.0f : -1.0f;
        x = std::atan2(s * GetInternal(1, 0), GetInternal(0, 0));
        z = 0.0f;
    }
}

Quaternion Matrix33::GetQuaternion() const
{
    const float tr = GetInternal(0, 0) + GetInternal(1, 1) + GetInternal(2, 2);
    // For a rotation the trace is 4 w^2 - 1, so s is 2 w, and each difference of mirrored elements
    // is 4 w times a component. A positive trace keeps s above 1 and the division well
    // conditioned.
    if (tr > 0.0f)
    {
        const float s = std::sqrt(tr + 1.0f);
        const float f = 0.5f / s;
        return Quaternion((GetInternal(1, 2) - GetInternal(2, 1)) * f, (GetInternal(2, 0) - GetInternal(0, 2)) * f,
                          (GetInternal(0, 1) - GetInternal(1, 0)) * f, s * 0.5f);
    }
    // With w small, the largest diagonal element marks the largest of x, y and z, and s is twice
    // its magnitude. Dividing by that one keeps precision: a half turn about X has the diagonal
    // (1, -1, -1), so i = 0, s = 2 and q = (1, 0, 0, 0).
    int i = 0;
    if (GetInternal(1, 1) > GetInternal(0, 0))
        i = 1;
    if (GetInternal(2, 2) > GetInternal(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(1.0f + GetInternal(i, i) - GetInternal(j, j) - GetInternal(k, k));
    if (std::fabs(s) < 0.00001f)
        return Quaternion(0, 0, 0, 1);
    const float f = 0.5f / s;
    Quaternion q;
    q.v.data[i] = s * 0.5f;
    q.v.data[j] = (GetInternal(i, j) + GetInternal(j, i)) * f;
    q.v.data[k] = (GetInternal(i, k) + GetInternal(k, i)) * f;
    q.v.data[3] = (GetInternal(j, k) - GetInternal(k, j)) * f;
    // q and -q are the same rotation; the one with w not negative is returned, matching the trace
    // branch, where w is s / 2.
    if (q.v.data[3] < 0.0f)
        Negate(q.v, q.v);
    return q;
}

float Matrix33::RefGetDeterminant() const
{
    // This works on stored rows, the transpose of the logical matrix, which has the same
    // determinant. It is negative for a mirrored matrix.
    Vector c;
    Cross(c, static_cast<const Vector&>(v[1]), static_cast<const Vector&>(v[2]));
    return Dot3(v[0], c);
}

float Matrix33::GetOrthogonalError() const
{
    const Vector x = GetRowInternal(0), y = GetRowInternal(1), z = GetRowInternal(2);
    const Vector len = GetScale();
    // Axes longer than 1 are scaled down to unit length, so a large scale does not inflate the
    // error; shorter ones count as they are. X = (2, 0, 0), Y = (0.6, 0.8, 0), Z = (0, 0, 1) give
    // 1.2 * 0.5 / 3 = 0.2.
    float k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = len.data[i] > 1.0f ? 1.0f / len.data[i] : 1.0f;
    return (std::fabs(Dot3(x, y)) * k[0] * k[1] + std::fabs(Dot3(y, z)) * k[1] * k[2] +
            std::fabs(Dot3(z, x)) * k[2] * k[0]) /
           3.0f;
}

float Matrix33::GetNormalError() const
{
    const Vector len = GetScale();
    return ((len.data[0] - 1.0f) + (len.data[1] - 1.0f) + (len.data[2] - 1.0f)) / 3.0f;
}

bool Matrix33::CheckHint(HintOrthonormalEnum) const
{
    return GetOrthogonalError() <= 0.001f && GetNormalError() <= 0.001f;
}

bool Matrix43::IsIdentity() const
{
    // The comparison is bitwise: an element of -0.0 or one off by a rounding error makes the
    // answer false.
    return std::memcmp(v, _matIdentity.v, sizeof(v)) == 0;
}

// --- Products -----------------------------------------------------------------

void Transpose(Matrix33& out, const Matrix33& m)
{
    // The copy lets out be m itself, as the orthonormal Invert needs. The w column is carried over
    // untransposed.
    const Matrix33 t = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.v[i].data[j] = t.v[j].data[i];
    for (int i = 0; i < 3; ++i)
        out.v[i].data[3] = t.v[i].data[3];
}

void Mul(Matrix33& out, const Matrix33& a, const Matrix33& b)
{
    const __m128 a0 = Simd::Load(a.v[0]), a1 = Simd::Load(a.v[1]), a2 = Simd::Load(a.v[2]);
    const __m128 b0 = Simd::Load(b.v[0]), b1 = Simd::Load(b.v[1]), b2 = Simd::Load(b.v[2]);
    Simd::Store(out.v[0], MulRow(b0, a0, a1, a2));
    Simd::Store(out.v[1], MulRow(b1, a0, a1, a2));
    Simd::Store(out.v[2], MulRow(b2, a0, a1, a2));
}

// Logical element (i, j) of the product is sum_k A(i, k) B(k, j), plus B(3, j) for
// the translation row: stored row j is b[j].x a[0] + b[j].y a[1] + b[j].z a[2],
// with b[j].w added to its w only.
void Mul(Matrix43& out, const Matrix43& a, const Matrix43& b)
{
    // All six rows are loaded before the first store, so out may be a or b. MulStream depends on
    // this.
    const __m128 a0 = Simd::Load(a.v[0]), a1 = Simd::Load(a.v[1]), a2 = Simd::Load(a.v[2]);
    const __m128 b0 = Simd::Load(b.v[0]), b1 = Simd::Load(b.v[1]), b2 = Simd::Load(b.v[2]);
    Simd::Store(out.v[0], _mm_add_ps(MulRow(b0, a0, a1, a2), Simd::OnlyW(b0)));
    Simd::Store(out.v[1], _mm_add_ps(MulRow(b1, a0, a1, a2), Simd::OnlyW(b1)));
    Simd::Store(out.v[2], _mm_add_ps(MulRow(b2, a0, a1, a2), Simd::OnlyW(b2)));
}

void Mul(Matrix43& out, const Matrix43& m, MatrixOpQuaternionEnum, const Quaternion& q)
{
    // The rotation is applied after m, so it also turns the translation of m about the origin.
    Matrix43 r;
    r.MakeQuaternion(q);
    Mul(out, m, r);
}

void Mul(Matrix43& out, MatrixOpScaleEnum, const Matrix43& m, const Vector& s)
{
    ScaleAxes(out, m, Simd::Load(s));
}

void Mul(Matrix43& out, MatrixOpScaleEnum, const Matrix43& m, float s)
{
    ScaleAxes(out, m, _mm_set1_ps(s));
}

void Mul(Vector& out, const Vector& p, const Matrix43& m)
{
    // The results are gathered in r because out may be p, whose components every pass of the loop
    // still reads.
    float r[3];
    for (int j = 0; j < 3; ++j)
    {
        const float* row = m.v[j].data;
        r[j] = p.data[0] * row[0] + p.data[1] * row[1] + p.data[2] * row[2] + row[3];
    }
    out.Assign(r[0], r[1], r[2], 0.0f);
}

void Mul(Vector& out, const Matrix33& m, const Vector& v)
{
    Simd::Store(out, Project(v, m));
}

void Mul(Vector& out, const Matrix43& m, const Vector& v)
{
    Simd::Store(out, Project(v, m));
}

void Mul(Vector4& out, const Matrix43& m, const Vector& v)
{
    // Treats v as the plane v.p + 1 and carries it into the space of m: for a local point p, xyz.p
    // + w equals v.(p m) + 1, since lane w already holds v.translation.
    Simd::Store(out, _mm_add_ps(Project(v, m), _mm_setr_ps(0, 0, 0, 1)));
}

void MulInvert(Vector& out, const Vector& p, const Matrix43& m, HintOrthonormalEnum)
{
    // Subtracting the position first and then projecting on the axes undoes m only if they are
    // orthonormal, which is not checked. Along an axis of length 2, a local 1 maps to 2 and would
    // come back as 4.
    Vector d;
    Sub(d, p, m.GetPos());
    Simd::Store(out, Project(d, m));
}

void MulStream(const Matrix43* a, Matrix43* b, int n)
{
    // Each b[i] is replaced by b[i] followed by a[i], in place.
    for (int i = 0; i < n; ++i)
        Mul(b[i], b[i], a[i]);
}

// --- Inverses -----------------------------------------------------------------

void Matrix43::Invert(HintOrthonormalEnum)
{
    const Vector t = GetPos();
    // A matrix that fails the check becomes the pure translation by -t, and its axes are dropped.
    if (!CheckHint(HintOrthonormal))
    {
        MakeTranslate(-t.data[0], -t.data[1], -t.data[2]);
        return;
    }
    Vector p;
    // The position has to be projected on the original axes, so this comes before the transpose.
    // SetPos afterwards replaces the old translation that Transpose leaves in w.
    Mul(p, static_cast<const Matrix33&>(*this), t); // (T.X, T.Y, T.Z)
    Transpose(*this, *this);
    SetPos(-p.data[0], -p.data[1], -p.data[2]);
}

void Invert(Matrix43& out, const Matrix43& m, HintOrthogonalEnum)
{
    // Transposing inverts a rotation; dividing each axis by its squared length also inverts its
    // scale. An axis (2, 0, 0) has the factor 0.25 and becomes 0.5.
    const Vector4 s = m.GetRecipScaleSqr();
    Matrix43 r;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            r.v[j].data[i] = m.v[i].data[j] * s.data[j];
    // The new translation is -t taken through the finished inverse axes, so the loop above must
    // have filled r first. Building in r lets out be m.
    const Vector t = m.GetPos();
    for (int j = 0; j < 3; ++j)
        r.v[j].data[3] = -Dot3(t, r.v[j]);
    out = r;
}

void Invert(Matrix43& out, const Matrix43& m, HintInvertibleEnum)
{
    const __m128 r0 = Simd::Load(m.v[0]), r1 = Simd::Load(m.v[1]), r2 = Simd::Load(m.v[2]);
    // The stored rows are the columns of the logical matrix, so their cross products over the
    // determinant are the rows of its inverse. This holds for skewed, scaled and mirrored axes
    // alike.
    const __m128 c0 = Simd::Cross(r1, r2);
    const __m128 c1 = Simd::Cross(r2, r0);
    const __m128 c2 = Simd::Cross(r0, r1);

    alignas(16) float p[4];
    _mm_store_ps(p, _mm_mul_ps(r0, c0));
    // Lane 3 is left out because it involves the translation. The determinant is not tested for 0,
    // so an invertible m is the caller's duty.
    const float det = p[0] + p[1] + p[2];
    const __m128 inv = _mm_set1_ps(1.0f / det);

    __m128 x = _mm_mul_ps(c0, inv); // the logical rows of the inverse
    __m128 y = _mm_mul_ps(c1, inv);
    __m128 z = _mm_mul_ps(c2, inv);
    const __m128 tx = Simd::Splat<3>(r0), ty = Simd::Splat<3>(r1), tz = Simd::Splat<3>(r2);
    __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, x), _mm_mul_ps(ty, y)), _mm_mul_ps(tz, z));
    // Flipping the sign bits negates t, giving the inverse translation.
    t = _mm_xor_ps(t, _mm_set1_ps(-0.0f));

    // Afterwards x, y and z each hold one component of the three axes with that of t in w, the
    // stored layout. The former w lanes of the axes land in t, which is not stored.
    _MM_TRANSPOSE4_PS(x, y, z, t); // logical rows to stored rows
    Simd::Store(out.v[0], x);
    Simd::Store(out.v[1], y);
    Simd::Store(out.v[2], z);
}

// --- Normalisation ------------------------------------------------------------

void Normalize(Matrix43& out, const Matrix43& m)
{
    alignas(16) float sq[4];
    _mm_store_ps(sq, AxisLengthsSqr(m));
    // rsqrt(0) is 0, so an axis of no length stays zero instead of turning into NaN. The
    // translation passes through ScaleAxes unchanged.
    ScaleAxes(out, m, _mm_setr_ps(rsqrt(sq[0]), rsqrt(sq[1]), rsqrt(sq[2]), 0.0f));
}

void Orthonormalize(Matrix43& out, const Matrix43& m)
{
    const Vector x = m.GetRowInternal(0);
    // Z keeps its direction and leads; X is rebuilt perpendicular to Y and Z, and Y last from the
    // other two.
    Vector z = m.GetRowInternal(2);
    Normalize3(z, z);
    Vector x1;
    Cross(x1, m.GetRowInternal(1), z);
    Normalize3(x1, x1);
    Vector y1;
    Cross(y1, z, x1);
    // The flip comes after y1 is computed, so a mirrored matrix stays mirrored. With X = (-1, 0,
    // 0), Y = (0, 1, 0) and Z = (0, 0, 1), x1 is first (1, 0, 0), y1 is (0, 1, 0), and then x1
    // turns back to (-1, 0, 0).
    if (Dot3(x1, x) < 0.0f)
        Negate(x1, x1);
    out.v[0].data[3] = m.v[0].data[3];
    out.v[1].data[3] = m.v[1].data[3];
    out.v[2].data[3] = m.v[2].data[3];
    out.SetRowInternal(0, x1);
    out.SetRowInternal(1, y1);
    out.SetRowInternal(2, z);
}

void SafeNormalize(Matrix43& out, const Matrix43& m, const Matrix43& fallback, float eps)
{
    // Each axis is treated by itself, so skew between axes remains. All three are read before out
    // is written, which lets out be m or fallback.
    Vector axes[3];
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = m.GetRowInternal(i);
        axes[i].SafeNormalize(fallback.GetRowInternal(i), eps);
    }
    out.SetPos(m.GetPos());
    for (int i = 0; i < 3; ++i)
        out.SetRowInternal(i, axes[i]);
}

} // namespace Math
