// The piecewise cubic curve of curve entities, cameras, world objects and
// effects, viewed over arrays that its owner keeps (a curve record's arrays).
#pragma once

#include "Engine/Math/Vector.h"

namespace Math {

struct CubicSpline
{
    // The segment and local parameter (0 to 1 within the segment) of t, the
    // fraction of the whole length (0 to 1). The last answer is cached.
    void Reparameterize(float t, int& seg, float& localT);

    // P(u) = 0.5 (c0 + u (c1 + u (c2 + u c3))) of t's segment at its local
    // parameter u, and its first and second derivatives with respect to u.
    Vector GetPoint(float t);
    Vector GetVelocity(float t);
    Vector GetAcceleration(float t);

    // The last cumulative length.
    float ApproximateLength() const { return segmentLengths[numSegments - 1]; }
    // The segment's part of the whole length: du/dt within it.
    float SegmentShare(int seg) const;
    // |dP/dt|, the length the curve covers per unit of t at t (infinite on a
    // segment of no length).
    float GetSpeed(float t);

    // With f(u) = |P(u) - p|^2 in the local parameter of t's segment: the Newton
    // step f'(u) / f''(u) expressed in t (times segment length / total length),
    // to be subtracted from t. 0 where f'' is 0.
    float GetSquareDistanceNewtonCorrection(float t, const Vector& p);

    const Vector3* coefficients;  // c0 to c3 of each segment
    const float* segmentLengths;  // cumulative length at the end of each segment
    const float* paramValues;     // parameter at each segment joint
    int numSegments;              // at least 1
    float savedT;                 // the last reparameterised t (the cache's key)
    int savedSegment;
    float savedLocalT;
};

} // namespace Math

namespace Math {

// The length from u0 to u1 of the cubic curve whose axes are x[0] u^3 + x[1]
// u^2 + x[2] u + x[3] (and y, z alike): composite Simpson's rule over 50
// intervals of |P'(u)|, in double precision.
float CubicArcLength(const float* x, const float* y, const float* z, double u0, double u1);

} // namespace Math
