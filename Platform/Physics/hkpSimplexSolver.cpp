// The plane solver: a small quadratic programme (the nearest velocity inside a
// set of half-spaces), solved exactly by trying the active sets of one, two and
// three planes; in three dimensions the nearest point never needs more.
#include "Platform/Physics/hkpSimplexSolver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

namespace {

// v · n >= b.
struct Row
{
    hkVector4 n;
    hkReal b;
    const hkpSurfaceConstraintInfo* plane; // the plane that set b
};

constexpr hkReal kSlack = 1e-5f;     // metres a second a row may miss by
constexpr size_t kMaxRows = 32;         // the nearest planes, when more come
constexpr size_t kInlineRows = 16;      // rows kept on the stack; more take the heap

bool Feasible(std::span<const Row> rows, const hkVector4& v)
{
    for (const Row& r : rows)
    {
        if (v.dot(r.n) < r.b - kSlack)
            return false;
    }
    return true;
}

// The nearest point to v with both rows active, false when they are parallel.
bool OnTwo(const hkVector4& v, const Row& r1, const Row& r2, hkVector4& out)
{
    const hkReal c = r1.n.dot(r2.n);
    const hkReal det = 1.0f - c * c;
    if (det < 1e-6f)
        return false;
    const hkReal e1 = r1.b - v.dot(r1.n), e2 = r2.b - v.dot(r2.n);
    const hkReal a1 = (e1 - c * e2) / det, a2 = (e2 - c * e1) / det;
    out = v + r1.n * a1 + r2.n * a2;
    return true;
}

// The one point with all three rows active, false when they share a line.
bool OnThree(const Row& r1, const Row& r2, const Row& r3, hkVector4& out)
{
    const hkVector4 c23 = r2.n.cross(r3.n);
    const hkReal det = r1.n.dot(c23);
    if (std::fabs(det) < 1e-6f)
        return false;
    out = (c23 * r1.b + r3.n.cross(r1.n) * r2.b + r1.n.cross(r2.n) * r3.b) / det;
    return true;
}

// Keeps the nearest feasible candidate.
void Consider(std::span<const Row> rows, const hkVector4& v, const hkVector4& candidate, hkVector4& best,
              hkReal& bestDistance)
{
    const hkReal d = (candidate - v).length2();
    if (d < bestDistance && Feasible(rows, candidate))
    {
        best = candidate;
        bestDistance = d;
    }
}

} // namespace

hkVector4 hkSimplexSolverSolve(const hkArray<hkpSurfaceConstraintInfo>& planes, const hkVector4& velocity,
                               hkReal deltaTime, hkReal keepDistance, bool recover)
{
    hkpSimplexSolverParams params;
    params.m_deltaTime = deltaTime;
    params.m_keepDistance = keepDistance;
    params.m_recover = recover;
    return hkSimplexSolverSolve(planes, velocity, params);
}

namespace {

// The nearest velocity to `velocity` inside the rows. When there are too many
// to try in sets, `rows` is cut to the most demanding ones.
hkVector4 Nearest(std::span<Row>& rows, const hkVector4& velocity)
{
    if (Feasible(rows, velocity))
        return velocity;
    // The most demanding planes first when there are too many to try in sets.
    if (rows.size() > kMaxRows)
    {
        std::partial_sort(rows.begin(), rows.begin() + ptrdiff_t(kMaxRows), rows.end(),
                          [&](const Row& a, const Row& b) { return a.b - velocity.dot(a.n) > b.b - velocity.dot(b.n); });
        rows = rows.first(kMaxRows);
    }

    // The projection onto a violated plane, when feasible, is the answer: every
    // feasible velocity lies on that plane's far side, no nearer than it.
    for (const Row& r : rows)
    {
        const hkReal e = r.b - velocity.dot(r.n);
        if (e <= kSlack)
            continue;
        const hkVector4 c = velocity + r.n * e;
        if (Feasible(rows, c))
            return c;
    }
    hkVector4 best(0, 0, 0);
    hkReal bestDistance = FLT_MAX;
    hkVector4 c;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        for (size_t j = i + 1; j < rows.size(); ++j)
        {
            if (OnTwo(velocity, rows[i], rows[j], c))
                Consider(rows, velocity, c, best, bestDistance);
        }
    }
    if (bestDistance < FLT_MAX)
        return best;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        for (size_t j = i + 1; j < rows.size(); ++j)
        {
            for (size_t k = j + 1; k < rows.size(); ++k)
            {
                if (OnThree(rows[i], rows[j], rows[k], c))
                    Consider(rows, velocity, c, best, bestDistance);
            }
        }
    }
    return bestDistance < FLT_MAX ? best : hkVector4(0, 0, 0);
}

// Friction of each plane the answer rests on that stopped part of the wanted
// velocity: the slide along it, relative to the plane's own motion, is held
// when static friction allows, else kept by the dynamic friction's share.
// A change that would break another plane is not made.
hkVector4 ApplyFriction(std::span<const Row> rows, const hkVector4& wanted, const hkVector4& up, hkVector4 v)
{
    for (const Row& r : rows)
    {
        const hkReal stopped = v.dot(r.n) - wanted.dot(r.n);
        if (stopped <= kSlack || std::fabs(v.dot(r.n) - r.b) > 1e-3f)
            continue;
        const hkpSurfaceConstraintInfo& p = *r.plane;
        hkVector4 carried = p.m_velocity - r.n * p.m_velocity.dot(r.n);
        const hkVector4 along = v - r.n * v.dot(r.n);
        const hkVector4 slide = along - carried;
        const hkReal rise = slide.dot(up);
        hkReal grip = p.m_staticFriction;
        if (rise > kSlack)
            grip += p.m_extraUpStaticFriction;
        else if (rise < -kSlack)
            grip += p.m_extraDownStaticFriction;
        const hkReal kept = slide.length() <= grip * stopped ? 0.0f : std::clamp(p.m_dynamicFriction, 0.0f, 1.0f);
        if (kept == 1.0f)
            continue;
        const hkVector4 candidate = v - slide * (1.0f - kept);
        if (Feasible(rows, candidate))
            v = candidate;
    }
    return v;
}

} // namespace

hkVector4 hkSimplexSolverSolve(const hkArray<hkpSurfaceConstraintInfo>& planes, const hkVector4& velocity,
                               const hkpSimplexSolverParams& params)
{
    // Rows on the stack for the usual few planes (at most one row a plane).
    Row inlineRows[kInlineRows];
    hkArray<Row> heapRows;
    Row* storage = inlineRows;
    if (planes.size() > kInlineRows)
    {
        heapRows.resize(planes.size());
        storage = heapRows.data();
    }
    size_t count = 0;
    const hkReal invDt = params.m_deltaTime > 0 ? 1.0f / params.m_deltaTime : 0.0f;
    for (const hkpSurfaceConstraintInfo& p : planes)
    {
        hkVector4 n = p.m_plane;
        n.setW(0);
        if (n.length2() < 1e-12f)
            continue;
        n.normalize();
        // The gap may close down to the keep distance within the step: a plane
        // further away lets the character approach, a nearer one holds it.
        const hkReal gap = p.m_plane.w();
        hkReal b = -(gap - params.m_keepDistance) * invDt;
        if (!params.m_recover && b > 0)
            b = 0;
        // Out of a plane it is inside of no faster than the recovery speed.
        if (gap < 0 && b > params.m_penetrationRecoverySpeed)
            b = std::max(0.0f, params.m_penetrationRecoverySpeed);
        b += p.m_velocity.dot(n);
        bool merged = false;
        for (Row& r : std::span<Row>(storage, count))
        {
            if (r.n.dot(n) > params.m_sameNormalCosine)
            {
                if (b > r.b)
                {
                    r.b = b;
                    r.plane = &p;
                }
                merged = true;
                break;
            }
        }
        if (!merged)
            storage[count++] = {n, b, &p};
    }
    std::span<Row> rows(storage, count);
    hkVector4 v = Nearest(rows, velocity);
    v = ApplyFriction(rows, velocity, params.m_up, v);
    const hkReal speed = v.length();
    if (speed > params.m_maxSpeed)
        v *= params.m_maxSpeed / speed;
    return v;
}

void hkpCheckSupport(const hkArray<hkpRootCdPoint>& manifold, const hkVector4& direction, hkReal maxSlopeCosine,
                     hkReal tolerance, hkpSurfaceInfo& out)
{
    const hkVector4 up = -direction;
    hkVector4 walkable(0, 0, 0), facing(0, 0, 0);
    bool anyWalkable = false;
    int holding = 0;
    out = hkpSurfaceInfo();
    out.m_surfaceNormal = up;
    out.m_surfaceDistanceExcess = FLT_MAX;
    // The surface normals that face against the direction within the tolerance
    // (they hold the character up); a surface that does not holds nothing up.
    const auto holds = [&](const hkpRootCdPoint& p, hkVector4& n) {
        n = p.m_contact.getNormal();
        n.setW(0);
        return !(p.m_contact.getDistance() > tolerance || n.dot(up) <= 0.01f);
    };
    for (const hkpRootCdPoint& p : manifold)
    {
        hkVector4 n;
        if (!holds(p, n))
            continue;
        out.m_surfaceDistanceExcess = std::min(out.m_surfaceDistanceExcess, p.m_contact.getDistance());
        facing += n;
        if (n.dot(up) >= maxSlopeCosine)
        {
            walkable += n;
            anyWalkable = true;
        }
        ++holding;
    }
    if (holding == 0)
    {
        out.m_surfaceDistanceExcess = 0;
        return;
    }
    if (anyWalkable)
    {
        out.m_supportedState = hkpSurfaceInfo::SUPPORTED;
        out.m_surfaceNormal = walkable.normalized();
        return;
    }
    // Steep surfaces alone: supported only when together they stop the motion
    // (their planes are gathered only then).
    hkArray<hkpSurfaceConstraintInfo> planes;
    planes.reserve(size_t(holding));
    for (const hkpRootCdPoint& p : manifold)
    {
        hkpSurfaceConstraintInfo plane;
        if (holds(p, plane.m_plane))
            planes.push_back(plane);
    }
    const hkVector4 left = hkSimplexSolverSolve(planes, direction, 1.0f, 0.0f, false);
    out.m_supportedState = left.dot(direction) < 1e-3f ? hkpSurfaceInfo::SUPPORTED : hkpSurfaceInfo::SLIDING;
    out.m_surfaceNormal = facing.normalized();
}
