// Exact overlap tests of triangles against spheres, boxes and segments, used by
// the shadow and light projection code on collision geometry.
#pragma once

#include "Engine/Math/Vector.h"

namespace Math {

// True when the triangle ABC meets the ball (centre xyz, radius w): a corner
// inside it, an edge through it, or its plane within the radius of the centre
// with the centre's projection inside the triangle. Touching counts.
bool TriSphereOverlap(const Vector4& sphere, const Vector& a, const Vector& b, const Vector& c);

// True when the segment from a to b (both relative to the ball's centre) meets
// the ball of squared radius r2, also when it lies wholly inside. A segment
// shorter than 1e-7 never does.
bool SphereEdgeTest(float r2, const Vector& a, const Vector& b);

// Separating-axis test of the triangle ABC against the axis-aligned box
// (centre, half extents): the three box axes, the triangle's plane and the nine
// cross products of its edges with the box axes. Touching counts as overlap.
bool TriBoxOverlap(const Vector& centre, const Vector& halfSize, const Vector& a, const Vector& b,
                   const Vector& c);

// Where the segment from p (t = 0) to q (t = 1) meets the triangle ABC (edges
// included), at a t within [0, tMax]: writes t and returns true. A segment in
// (or parallel to) the triangle's plane never hits.
bool TriLineOverlap(float& t, const Vector& p, const Vector& q, const Vector& a, const Vector& b, const Vector& c,
                    float tMax);

} // namespace Math
