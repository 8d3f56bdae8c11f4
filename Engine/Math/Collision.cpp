// Triangle overlap tests.
#include "Engine/Math/Collision.h"

#include <algorithm>
#include <cmath>

namespace Math {

namespace {

Vector Diff(const Vector& a, const Vector& b)
{
    Vector r;
    Sub(r, a, b);
    return r;
}

Vector CrossOf(const Vector& a, const Vector& b)
{
    Vector r;
    Cross(r, a, b);
    return r;
}

// The triangle (corners relative to the box centre) and the box do not overlap
// along `axis`: the corners' projections lie all beyond the box's radius on one
// side.
bool Separates(const Vector& axis, const Vector (&v)[3], const Vector& half)
{
    const float p0 = Dot3(axis, v[0]), p1 = Dot3(axis, v[1]), p2 = Dot3(axis, v[2]);
    const float r = half.data[0] * std::fabs(axis.data[0]) + half.data[1] * std::fabs(axis.data[1]) +
                    half.data[2] * std::fabs(axis.data[2]);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

} // namespace

bool SphereEdgeTest(float r2, const Vector& a, const Vector& b)
{
    const Vector d = Diff(b, a);
    const float dd = Dot3(d, d);
    if (dd < 1e-14f)
        return false;
    // |a + s d|^2 = r2: dd s^2 + 2 (a.d) s + (a.a - r2) = 0.
    const float ad = Dot3(a, d);
    const float disc = ad * ad - dd * (Dot3(a, a) - r2);
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float sNear = (-ad - root) / dd;
    const float sFar = (-ad + root) / dd;
    return sFar >= 0.0f && sNear <= 1.0f;
}

bool TriSphereOverlap(const Vector4& sphere, const Vector& a, const Vector& b, const Vector& c)
{
    const Vector centre(sphere.data[0], sphere.data[1], sphere.data[2]);
    const float r2 = sphere.data[3] * sphere.data[3];
    const Vector ra = Diff(a, centre), rb = Diff(b, centre), rc = Diff(c, centre);
    if (Dot3(ra, ra) <= r2 || Dot3(rb, rb) <= r2 || Dot3(rc, rc) <= r2)
        return true;
    if (SphereEdgeTest(r2, ra, rb) || SphereEdgeTest(r2, rb, rc) || SphereEdgeTest(r2, rc, ra))
        return true;

    const Vector n = CrossOf(Diff(b, a), Diff(c, a));
    const float nn = Dot3(n, n);
    if (nn == 0.0f) // a degenerate triangle is its edges
        return false;
    const float dist = -Dot3(n, ra); // n.(centre - a): the signed distance times |n|
    if (dist * dist > r2 * nn)
        return false;
    // The centre's projection on the plane lies inside when it is on the inner
    // side of every edge.
    Vector q;
    AddMul(q, centre, n, -dist / nn);
    return Dot3(CrossOf(Diff(b, a), Diff(q, a)), n) >= 0.0f && Dot3(CrossOf(Diff(c, b), Diff(q, b)), n) >= 0.0f &&
           Dot3(CrossOf(Diff(a, c), Diff(q, c)), n) >= 0.0f;
}

bool TriBoxOverlap(const Vector& centre, const Vector& halfSize, const Vector& a, const Vector& b,
                   const Vector& c)
{
    const Vector v[3] = {Diff(a, centre), Diff(b, centre), Diff(c, centre)};
    const Vector edges[3] = {Diff(v[1], v[0]), Diff(v[2], v[1]), Diff(v[0], v[2])};
    constexpr Vector kAxes[3] = {vec3OneX, vec3OneY, vec3OneZ};

    for (const Vector& axis : kAxes)
        if (Separates(axis, v, halfSize))
            return false;
    const Vector n = CrossOf(edges[0], edges[1]);
    if (Separates(n, v, halfSize))
        return false;
    for (const Vector& e : edges)
        for (const Vector& axis : kAxes)
            if (Separates(CrossOf(e, axis), v, halfSize))
                return false;
    return true;
}

bool TriLineOverlap(float& t, const Vector& p, const Vector& q, const Vector& a, const Vector& b, const Vector& c,
                    float tMax)
{
    const Vector e1 = Diff(b, a), e2 = Diff(c, a);
    const Vector n = CrossOf(e1, e2);
    const Vector dir = Diff(q, p);
    const float den = Dot3(n, dir);
    if (std::fabs(den) < 1e-9f)
        return false;
    const float hitT = Dot3(n, Diff(a, p)) / den;
    if (!(hitT >= 0.0f && hitT <= tMax))
        return false;
    // Barycentric coordinates of the hit along the two edges: w = beta e1 +
    // gamma e2 gives (w x e2).n = beta n.n and (e1 x w).n = gamma n.n.
    Vector hit;
    AddMul(hit, p, dir, hitT);
    const Vector w = Diff(hit, a);
    const float nn = Dot3(n, n);
    const float beta = Dot3(CrossOf(w, e2), n) / nn;
    const float gamma = Dot3(CrossOf(e1, w), n) / nn;
    if (beta < 0.0f || gamma < 0.0f || beta + gamma > 1.0f)
        return false;
    t = hitT;
    return true;
}

} // namespace Math
