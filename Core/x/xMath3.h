// The older engine's matrices, quaternions and simple shapes.
//
// Vectors are rows multiplied from the left: a point p of a matrix's frame goes
// to p.x left + p.y up + p.z at + pos, and a product A*B applies A first. A
// rotation has orthonormal rows with left x up = at. Positive angles turn
// counter-clockwise looking down the axis towards the origin (RotY(a) takes
// (1, 0, 0) to (cos a, 0, -sin a)); Euler triples are (yaw about y, pitch about
// x, roll about z). Angles are radians.
//
// Builders and products write 0 into `flags` unless their comment says
// otherwise; edits in place (transpose, the rotate-about-y products) keep it;
// copies copy every word. Nothing but a copy writes the pad words.
#pragma once

#include "Core/x/xVec3.h"
#include "Engine/Math/Matrix.h"

#include <cstdint>

struct xVec4
{
    float x, y, z, w;
};

struct xMat3x3
{
    xVec3 left; // the x axis
    int32_t flags;
    xVec3 up; // the y axis
    uint32_t pad1;
    xVec3 at; // the z axis
    uint32_t pad2;
};
static_assert(sizeof(xMat3x3) == 48);

struct xMat4x3 : xMat3x3
{
    xVec3 pos;
    uint32_t pad3;
};
static_assert(sizeof(xMat4x3) == 64);

struct xQuat
{
    xVec3 v; // vector part
    float s; // scalar part
};

struct xRot
{
    xVec3 axis;
    float angle;
};

struct xBox
{
    xVec3 upper; // the maximum corner
    xVec3 lower; // the minimum corner
};

struct xSphere
{
    xVec3 center;
    float r;
};

struct xCylinder
{
    xVec3 center;
    float r; // radius in XZ
    float h; // half height in y
};

// The points origin + dir t for t in [min_t, max_t].
struct xRay3
{
    xVec3 origin;
    xVec3 dir;
    float min_t;
    float max_t;
};

// The points p with norm . p = d.
struct xPlane
{
    xVec3 norm;
    float d;
};

struct xIsect
{
    uint32_t flags;
    float penned; // negative inside
    float contained;
    float lapped;
    xVec3 point;
    xVec3 norm;
    float dist;
};

// Left, up, forward and position stored as columns: the x components first.
struct xTransform
{
    float lx, ux, fx, px;
    float ly, uy, fy, py;
    float lz, uz, fz, pz;
};

inline constexpr xQuat g_IQ{{0, 0, 0}, 1};
// The identity transform, from static initialisation on (code that runs
// before xMath3Init reads it too); xMath3Init sets it again.
extern xMat4x3 g_I3;

// Fills g_I3.
void xMath3Init();

// --- Builders -------------------------------------------------------------------

void xMat3x3Init(xMat3x3* m, const xVec3* left, const xVec3* up, const xVec3* at);
void xMat4x3Init(xMat4x3* m, const xVec3* left, const xVec3* up, const xVec3* at, const xVec3* pos);
inline void xMat3x3Copy(xMat3x3* o, const xMat3x3* m)
{
    *o = *m;
}
inline void xMat4x3Copy(xMat4x3* o, const xMat4x3* m)
{
    *o = *m;
}
void xMat3x3RotX(xMat3x3* m, float a);
void xMat3x3RotY(xMat3x3* m, float a);
void xMat3x3RotZ(xMat3x3* m, float a);
// Rotation by a about the unit axis (x, y, z); a exactly 0 gives the identity.
void xMat3x3RotC(xMat3x3* m, float x, float y, float z, float a);
void xMat3x3Rot(xMat3x3* m, const xVec3* axis, float a);
void xMat3x3ScaleC(xMat3x3* m, float sx, float sy, float sz);
// Diagonal scale with pos (0, 0, 0).
void xMat4x3Scale(xMat4x3* m, const xVec3* s);
// o.left = m.left sx, o.up = m.up sy, o.at = m.at sz.
void xMat3x3MulScaleC(xMat3x3* o, const xMat3x3* m, float sx, float sy, float sz);
// RotZ(roll) RotX(pitch) RotY(yaw).
void xMat3x3Euler(xMat3x3* m, float yaw, float pitch, float roll);
void xMat3x3Euler(xMat3x3* m, const xVec3* ypr);
void xMat4x3FromTransform(xMat4x3* m, const xTransform* t); // flags untouched

// An upright rotation whose `at` is -dir made unit (world up as reference);
// returns |dir|. Straight up or down gives a fixed basis.
float xMat3x3LookVec(xMat3x3* m, const xVec3* dir);
// A rotation whose `at` is dir made unit, left perpendicular to it from its
// smallest component and up = at x left; returns |dir|. flags is not written.
float xMat3x3LookVec3(xMat3x3* m, const xVec3* dir);
// A rotation whose `at` is (x, y, z) made unit and whose left is hint x at (a
// fixed helper when at is along hint); returns |(x, y, z)|. flags is not written
// unless the direction is null (then m is g_I3's rotation).
float xMat3x3LookVec5(xMat3x3* m, float x, float y, float z, const xVec3* hint);
// xMat3x3LookVec(m, to - from).
float xMat3x3LookAt(xMat3x3* m, const xVec3* from, const xVec3* to);

// --- Decompositions -------------------------------------------------------------

// (yaw, pitch, roll), yaw and roll in [0, 2 pi); at pitch +-pi/2 the roll is 0.
void xMat3x3GetEuler(const xMat3x3* m, xVec3* out);
// The lengths of the three rows.
void xMat3x3GetScale(const xMat3x3* m, xVec3* out);
// The unit axis and angle (0 to pi) of a rotation: xMat3x3RotC of them gives m
// back. An angle near 0 reports the axis (0, 1, 0).
void xMat3x3GetRotC(const xMat3x3* m, xVec3* axis, float* angle);

// --- Products -------------------------------------------------------------------

// o = a*b (a first). o may be a or b.
void xMat3x3Mul(xMat3x3* o, const xMat3x3* a, const xMat3x3* b);
void xMat4x3Mul(xMat4x3* o, const xMat4x3* a, const xMat4x3* b);
// o = RotY(a)*m: left and at turned about m's up.
void xMat3x3LMulRotY(xMat3x3* o, const xMat3x3* m, float a);
// o = m*RotY(a): every row turned about the world y axis.
void xMat3x3RMulRotY(xMat3x3* o, const xMat3x3* m, float a);
// In place when o is m.
void xMat3x3Transpose(xMat3x3* o, const xMat3x3* m);
// v3normalize of each row.
void xMat3x3Normalize(xMat3x3* o, const xMat3x3* m);
// The rows of m made orthonormal: left = up x at, up = at x left, at = left x up,
// each made unit; o.pos = m.pos.
void xMat4x3Orthonormalize(xMat4x3* o, const xMat4x3* m);
// General inverse (adjugate over the determinant; a determinant within 1e-15 of
// 0 leaves the adjugate unscaled). flags and pads are not written. o may be m.
void xMat4x3Invert(xMat4x3* o, const xMat4x3* m);
// Inverse of a rotation with translation. o may be m.
void xMat4x3OrthoInv(xMat4x3* o, const xMat4x3* m);

// v.x left + v.y up + v.z at: matrix-local to parent.
void xMat3x3RMulVec(xVec3* out, const xMat3x3* m, const xVec3* v);
// (left.v, up.v, at.v): parent to matrix-local for a rotation.
void xMat3x3LMulVec(xVec3* out, const xMat3x3* m, const xVec3* v);
// (left.v / left.left, up.v / up.up, at.v / at.at): parent to local for scaled
// orthogonal rows.
void xMat3x3Tolocal(xVec3* out, const xMat3x3* m, const xVec3* v);
void xMat4x3ToLocal(xVec3* out, const xMat4x3* m, const xVec3* p);
// The inverse of xMat4x3ToLocal: p.x left + p.y up + p.z at + pos (the point p x m).
void xMat4x3Toworld(xVec3* out, const xMat4x3* m, const xVec3* p);
void xMat4x3MoveLocalRight(xMat4x3* m, float d);
void xMat4x3MoveLocalUp(xMat4x3* m, float d);

// --- Quaternions ----------------------------------------------------------------

// s = cos(a/2), v = axis sin(a/2) (axis not normalised); a exactly 0 gives g_IQ.
void xQuatFromAxisAngle(xQuat* q, const xVec3* axis, float a);
void xQuatToMat(const xQuat* q, xMat3x3* m);
// The `at` row of xQuatToMat.
void xQuatToLookVec(const xQuat* q, xVec3* out);
// The unit quaternion of a rotation, s >= 0.
void xQuatFromMat(xQuat* q, const xMat3x3* m);
// Returns the length; a zero quaternion gives g_IQ and 0.
float xQuatNormalize(xQuat* o, const xQuat* q);
// The inverse rotation: the conjugate made unit (a zero quaternion gives g_IQ).
void xQuatInv(xQuat* o, const xQuat* q);
// Hamilton product a b, made unit. o may be a or b.
void xQuatMul(xQuat* o, const xQuat* a, const xQuat* b);
// The rotation from a to b: conj(a) b, with s >= 0.
void xQuatDiff(xQuat* o, const xQuat* a, const xQuat* b);
// Spherical interpolation along the shorter arc, linear when nearly equal.
void xQuatSlerp(xQuat* o, const xQuat* a, const xQuat* b, float t);
inline void xQuatCopy(xQuat* o, const xQuat* q)
{
    *o = *q;
}

// --- Rotating vectors -----------------------------------------------------------

// The rotation that turns unit `from` towards unit `to` by at most maxAngle:
// returns 1 and leaves m when they are aligned (from.to >= 0.9999), else 0.
int xVec3Rotate(xMat3x3* m, const xVec3* from, const xVec3* to, float maxAngle);
// from turned by that rotation (out = from when aligned, returning 1).
int xVec3Rotate(xVec3* out, const xVec3* from, const xVec3* to, float maxAngle);
// v turned by a about the unit axis.
void xVec3RotateOnAxis(xVec3* out, const xVec3* v, const xVec3* axis, float a);

// The point of segment ab nearest to p.
void xLine3VecClosestPoint(const xVec3* a, const xVec3* b, const xVec3* p, xVec3* out);

// --- Shapes ---------------------------------------------------------------------

// i.norm = p - center, i.dist = its length, i.penned = dist - r.
void iSphereIsectVec(const xSphere* s, const xVec3* p, xIsect* i);
// The sphere through the box's corners about its centre.
void iSphereInitBoundBox(xSphere* s, const xBox* box);
// i.penned = -1 when p is inside the cylinder (bounds included), else 1.
void iCylinderIsectVec(const xCylinder* c, const xVec3* p, xIsect* i);
// i.penned = -1 when p is inside the box (bounds included), else 1.
void iBoxIsectVec(const xBox* box, const xVec3* p, xIsect* i);

// --- The newer engine's matrices ------------------------------------------------

// left, up, at, pos as the logical rows of a Math::Matrix43.
void xMat4x3ToNGMatrix(Math::Matrix43& out, const xMat4x3* in);
// The inverse: writes left, up, at and pos (not flags nor the pads).
void xMat4x3FromNGMatrix(xMat4x3* out, const Math::Matrix43& in);
