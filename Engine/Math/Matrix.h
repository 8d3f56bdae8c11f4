// Matrices of the newer engine.
//
// A Matrix43 is an affine transform with four logical rows (x axis X, y axis Y,
// z axis Z, translation T) that transforms row vectors: p' = p.x X + p.y Y +
// p.z Z + T. It is stored transposed, as the console graphics library's 3x4
// matrix: stored row i = (X[i], Y[i], Z[i], T[i]). A Matrix33 is the same without
// the translation (its w floats mean nothing). Mul(out, a, b) applies a first,
// then b.
//
// The builders of a whole 3x3 part (Assign of nine floats, MakeScale,
// MakeEulerInternal, MakeLookInternal) write 0 into the w floats, that is a zero
// translation; SetRowInternal and SetInternal write only the floats they name.
#pragma once

#include "Engine/Math/Quaternion.h"
#include "Engine/Math/Vector.h"

namespace Math {

// One-value tag types that select an overload.
enum HintOrthogonalEnum
{
    HintOrthogonal // the axes are perpendicular, of any length
};
enum HintOrthonormalEnum
{
    HintOrthonormal // the axes are perpendicular and of unit length
};
enum HintInvertibleEnum
{
    HintInvertible // the 3x3 part has a non-zero determinant
};
enum MatrixOpScaleEnum
{
    MatrixOpScale
};
enum MatrixOpQuaternionEnum
{
    MatrixOpQuaternion
};

// The asset forms: plain floats in the stored layout.
struct Matrix33POD
{
    Vector4POD v[3];
};
struct Matrix43POD : Matrix33POD
{
};
static_assert(sizeof(Matrix33POD) == 48 && sizeof(Matrix43POD) == 48);

struct Matrix33
{
    Matrix33() = default;
    // From the three stored rows.
    constexpr Matrix33(const Vector4& r0, const Vector4& r1, const Vector4& r2) : v{r0, r1, r2} {}
    explicit Matrix33(const Matrix33POD& pod);

    // The three logical rows (X, Y, Z), stored transposed.
    void Assign(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz);

    // Logical row i (floats i, i + 4, i + 8 of the storage); w of the result is 0.
    Vector GetRowInternal(int i) const { return Vector(v[0].data[i], v[1].data[i], v[2].data[i]); }
    void SetRowInternal(int i, float x, float y, float z)
    {
        v[0].data[i] = x;
        v[1].data[i] = y;
        v[2].data[i] = z;
    }
    void SetRowInternal(int i, const Vector& row) { SetRowInternal(i, row.data[0], row.data[1], row.data[2]); }
    // Logical element (i, j): component j of logical row i.
    float GetInternal(int i, int j) const { return v[j].data[i]; }
    void SetInternal(int i, int j, float value) { v[j].data[i] = value; }

    // Diagonal scale.
    void MakeScale(const Vector& s);
    // The lengths of the three logical axes.
    Vector GetScale() const;
    // (1/|X|^2, 1/|Y|^2, 1/|Z|^2, |(v[0].w, v[1].w, v[2].w)|^2).
    Vector4 GetRecipScaleSqr() const;

    // Radians. X = (cz cx + sz sy sx, sz cy, sz sy cx - cz sx),
    // Y = (cz sy sx - sz cx, cz cy, cz sy cx + sz sx), Z = (cy sx, -sy, cy cx):
    // x turns about the vertical axis (heading), y about the x axis (pitch), z
    // about the z axis (roll); the matrix is roll, then pitch, then heading.
    void MakeEulerInternal(float x, float y, float z);
    // The angles of MakeEulerInternal; at pitch +-pi/2 the roll is 0.
    void GetEuler(float& x, float& y, float& z) const;
    // A rotation whose logical row a is dirA and whose row b lies in the plane of
    // dirA and dirB (a != b, both 0-2); the third row completes a right-handed
    // basis. dirA is used as given; parallel directions choose a helper axis.
    void MakeLookInternal(int a, const Vector& dirA, int b, const Vector& dirB);
    // The unit quaternion of a rotation matrix.
    Quaternion GetQuaternion() const;

    // The determinant of the 3x3 part.
    float RefGetDeterminant() const;
    // Mean of |X.Y| kX kY, |Y.Z| kY kZ, |Z.X| kZ kX, k = 1/length for axes longer
    // than 1, else 1.
    float GetOrthogonalError() const;
    // Mean of (|X| - 1), (|Y| - 1), (|Z| - 1), signed: short axes lower it.
    float GetNormalError() const;
    // Both errors at most 0.001.
    bool CheckHint(HintOrthonormalEnum) const;

    Vector4 v[3];
};
static_assert(sizeof(Matrix33) == 48);

struct Matrix43 : Matrix33
{
    Matrix43() = default;
    // The four logical rows in order: X, Y, Z, T.
    constexpr Matrix43(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz,
                       float tx, float ty, float tz)
        : Matrix33(Vector4(xx, yx, zx, tx), Vector4(xy, yy, zy, ty), Vector4(xz, yz, zz, tz))
    {
    }
    explicit Matrix43(const Matrix43POD& pod) : Matrix33(pod) {}

    void Assign(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz, float tx,
                float ty, float tz);

    Vector GetPos() const { return Vector(v[0].data[3], v[1].data[3], v[2].data[3]); }
    void SetPos(float x, float y, float z)
    {
        v[0].data[3] = x;
        v[1].data[3] = y;
        v[2].data[3] = z;
    }
    void SetPos(const Vector& p) { SetPos(p.data[0], p.data[1], p.data[2]); }

    // Identity rotation with the translation (x, y, z).
    void MakeTranslate(float x, float y, float z);
    // Diagonal scale, zero translation.
    void MakeScale(float x, float y, float z);
    void MakeScale(const Vector& s) { MakeScale(s.data[0], s.data[1], s.data[2]); }
    void MakeScale(float s) { MakeScale(s, s, s); }
    // MakeEulerInternal(e.x, e.y, e.z), zero translation.
    void MakeEuler(const Vector& e) { MakeEulerInternal(e.data[0], e.data[1], e.data[2]); }
    // The rotation of the unit quaternion q, zero translation.
    void MakeQuaternion(const Quaternion& q);

    // True only when the twelve floats equal the identity's bit for bit.
    bool IsIdentity() const;

    // In place, for a rotation with translation. When CheckHint accepts the
    // matrix: T' = -(T.X, T.Y, T.Z) and the 3x3 part is transposed. When it does
    // not, the matrix becomes the identity with translation -T.
    void Invert(HintOrthonormalEnum);
};
static_assert(sizeof(Matrix43) == 48);

inline constexpr Matrix43 _matZero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Matrix43 _matIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Transpose of the 3x3 part (in place allowed); the w floats are m's.
void Transpose(Matrix33& out, const Matrix33& m);

// a, then b. out may be a or b.
void Mul(Matrix33& out, const Matrix33& a, const Matrix33& b);
void Mul(Matrix43& out, const Matrix43& a, const Matrix43& b);
// m, then the rotation q.
void Mul(Matrix43& out, const Matrix43& m, MatrixOpQuaternionEnum, const Quaternion& q);
// Logical axis rows of m scaled by s.x, s.y, s.z (or s); translation kept.
void Mul(Matrix43& out, MatrixOpScaleEnum, const Matrix43& m, const Vector& s);
void Mul(Matrix43& out, MatrixOpScaleEnum, const Matrix43& m, float s);

// p x m: the transformed point.
void Mul(Vector& out, const Vector& p, const Matrix43& m);
// (v.X, v.Y, v.Z): v projected on the three logical axes.
void Mul(Vector& out, const Matrix33& m, const Vector& v);
void Mul(Vector& out, const Matrix43& m, const Vector& v);
// v.x v[0] + v.y v[1] + v.z v[2] + (0, 0, 0, 1): the projection with, in w,
// v.T + 1.
void Mul(Vector4& out, const Matrix43& m, const Vector& v);
// (p - T) projected on the axes: the inverse transform of an orthonormal m.
void MulInvert(Vector& out, const Vector& p, const Matrix43& m, HintOrthonormalEnum);
// b[i] = b[i], then a[i], for i < n.
void MulStream(const Matrix43* a, Matrix43* b, int n);

// Axes perpendicular, any lengths: the transposed 3x3 part scaled by
// GetRecipScaleSqr, T' = -(T rotated by it).
void Invert(Matrix43& out, const Matrix43& m, HintOrthogonalEnum);
// General inverse: with the stored rows r0, r1, r2 and d = r0.(r1 x r2), the
// logical rows of the result are (r1 x r2) (1/d), (r2 x r0) (1/d), (r0 x r1) (1/d)
// and T' = -((T.x X' + T.y Y') + T.z Z'). A singular matrix gives infinities.
void Invert(Matrix43& out, const Matrix43& m, HintInvertibleEnum);

// Every logical axis scaled to unit length; translation kept.
void Normalize(Matrix43& out, const Matrix43& m);
// Z' = unit Z, X' = unit (Y x Z'), Y' = Z' x X'; X' is negated when it points
// away from X (a mirroring matrix stays mirroring). Translation kept.
void Orthonormalize(Matrix43& out, const Matrix43& m);
// Normalize, with the axis of fallback for each axis whose length is at most eps.
void SafeNormalize(Matrix43& out, const Matrix43& m, const Matrix43& fallback, float eps);

} // namespace Math
