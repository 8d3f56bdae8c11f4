// The older engine's piecewise cubic curve in three dimensions: segments given
// by stored coefficients, Hermite tangents, Bezier control points or an
// interpolating B-spline; an optional arc-length table for moving along the
// curve by distance; the projection of a point onto the curve. Splines live in
// the current memory level and are never freed one at a time.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

// One cubic in the local parameter u: a[0] u^3 + a[1] u^2 + a[2] u + a[3].
struct xCoef
{
    float a[4];
};

struct xCoef3
{
    xCoef x, y, z;
};

enum xSpline3Type : uint16_t
{
    xSpline3_TypeCoef = 1,    // coef per segment
    xSpline3_TypeHermite = 2, // p12: start and end tangent per segment
    xSpline3_TypeBezier = 3,  // p12: two inner control points per segment
    xSpline3_TypeBspline = 4, // bctrl solved through points; knot per point
};

struct xSpline3
{
    uint16_t type;
    uint16_t flags;      // kept from the allocation; not read here
    uint32_t N;          // segments in use (points - 1), at least 1
    uint32_t allocN;     // segments allocated (at least N)
    xVec3* points;       // allocN + 1; segment i runs from points[i] to points[i + 1]
    float* time;         // allocN + 1 per-point times, or null; not read here
    xVec3* p12;          // two vectors per allocated segment (Hermite, Bezier)
    xVec3* bctrl;        // B-spline control points, N + 3
    float* knot;         // B-spline knots, N + 7; data point j sits at knot[j + 3]
    xCoef3* coef;        // per-segment coefficients (stored-coefficient type)
    uint32_t arcSample;  // arc-length samples per segment
    float* arcLength;    // cumulative lengths, allocN x arcSample, or null
};

// A spline of `numpoints` points with room for `numalloc` (the larger counts),
// its points and times copied, every derived array null. Null (with a report)
// for fewer than two points or when memory is short.
xSpline3* AllocSpline3(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                       unsigned int flags, unsigned int type);

// A cubic Bezier run: segment i has the inner control points p1[i] and p2[i].
// Without both arrays the control points stay zero.
xSpline3* xSpline3_Bezier(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                          const xVec3* p1, const xVec3* p2);
// Segment i leaves points[i] with tangent t0[i] and reaches points[i + 1] with
// tangent t1[i] (both in the segment's own parameter).
xSpline3* xSpline3_Hermite(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc,
                           const xVec3* t0, const xVec3* t1);
// `numsegments` segments given by their coefficients; the points are the
// segments' ends.
xSpline3* xSpline3_FromCoefficients(const xCoef3* coef, unsigned int numsegments);
// The cubic B-spline through every point, knots at 0, 1, ..., numpoints - 1
// (the ends repeated four times so the curve starts and ends on its points).
xSpline3* xSpline3_Bspline(const xVec3* points, const float* time, unsigned int numpoints, unsigned int numalloc);

// Recomputes what derives from the points: the B-spline control points, then
// the arc-length table when the spline has one.
void xSpline3_Update(xSpline3* spl);

// Builds the cumulative arc-length table with `sample` samples a segment (0
// counts as 1).
void xSpline3_ArcInit(xSpline3* spl, unsigned int sample);

// The position (order 0) or its first, second or third derivative with respect
// to the curve parameter t (0 at the first point, N at the last).
void xSpline3_EvalSeg(const xSpline3* spl, float t, unsigned int order, xVec3* out);

// The point s along the curve (by the arc table, interpolating linearly between
// samples; without a table s is taken as the parameter); returns its parameter.
float xSpline3_EvalArcApprox(const xSpline3* spl, float s, unsigned int order, xVec3* out);

// The arc length from the start of the curve to parameter t.
float xSpline3_ArcSeg(const xSpline3* spl, float t);

// The parameter in [0, 1] of the curve point nearest to `point` (written to o
// when o is not null). A guess above 5e37 means none: 20 samples are scanned.
float xSpline3_ProjectPoint(const xSpline3* spl, const xVec3* point, xVec3* o, float guess);
