// The four steering-path shapes.
#include "Game/Nav/zSteeringPath.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xSpline.h"

namespace {

// A move point tells its NPC walker it was reached.
constexpr uint32_t eEventArrive = Util::EventId("Arrive");
static_assert(eEventArrive == 0x870BB3A3);

// Lengths and radii below this are points (metres).
constexpr float kTinyLength = 0.00001f;

// The up row of a frame looking along dir with world up as the hint; world
// up for no direction.
void UpAlong(xVec3& out, const xVec3& dir)
{
    const xVec3 worldUp{0, 1, 0};
    // Compares squared lengths, which spares a root. A line collapsed to a point and a missing
    // spline both come here with a zero direction.
    if (dir.length2() < kTinyLength * kTinyLength)
    {
        out = worldUp;
        return;
    }
    xMat3x3 frame{};
    xMat3x3LookVec5(&frame, dir.x, dir.y, dir.z, &worldUp);
    out = frame.up;
}

} // namespace

bool zSteeringPath::IsPointOutsidePath(const xVec3& p) const
{
    xVec3 q;
    GetProjectionOnPath(q, p);
    // Squared on both sides; a point exactly at the half width is still inside. A shape that
    // answers p itself as the projection gives distance 0.
    return (q - p).length2() > halfWidthSqr;
}

// --- Line ------------------------------------------------------------------------

void zSteeringPathLine::Setup(const xVec3& a, const xVec3& b)
{
    line.origin = a;
    line.dir = b - a;
    line.min_t = 0.0f;
    line.max_t = line.dir.NormalizeSafe();
    // Ends this close make the segment a point: direction and length both become exactly zero, and
    // the other methods test max_t for that before dividing by it.
    if (line.max_t < kTinyLength)
    {
        line.dir = {0, 0, 0};
        line.max_t = 0.0f;
    }
}

float zSteeringPathLine::GetProjectionOnPath(xVec3& out, const xVec3& p) const
{
    if (line.max_t <= 0.0f)
    {
        out = line.origin;
        return 0.0f;
    }
    // The dot product is the distance along the line, and the division makes it a fraction: 4 m
    // along a 10 m segment gives 0.4. The clamp keeps points before or past the ends on the
    // segment.
    float t = (p - line.origin).dot(line.dir) / line.max_t;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    out = line.origin + line.dir * (t * line.max_t);
    return t;
}

void zSteeringPathLine::GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist)
{
    xVec3 q;
    const float t = GetProjectionOnPath(q, p);
    // At fraction 0.8 of a 10 m segment, looking 3 m ahead gives 0.8 + 0.3 = 1.1, so the answer is
    // the end point.
    if (line.max_t <= 0.0f || t + dist / line.max_t >= 1.0f)
        out = line.origin + line.dir * line.max_t;
    else
        out = q + line.dir * dist;
}

void zSteeringPathLine::GetUpVecAtPoint(xVec3& out, const xVec3&) const
{
    UpAlong(out, line.dir);
}

// --- Spline ----------------------------------------------------------------------

float zSteeringPathSpline::GetProjectionOnPath(xVec3& out, const xVec3& p) const
{
    if (!spline)
    {
        out = p;
        return 0.0f;
    }
    return xSpline3_ProjectPoint(spline, &p, &out, 1e38f);
}

void zSteeringPathSpline::GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist)
{
    xVec3 q;
    const float u = GetProjectionOnPath(q, p);
    if (!spline)
    {
        out = p;
        return;
    }
    // Equal steps of the spline parameter are not equal distances, so the parameter is turned into
    // arc length before dist is added.
    xSpline3_EvalArcApprox(spline, xSpline3_ArcSeg(spline, u) + dist, 0, &out);
}

void zSteeringPathSpline::GetUpVecAtPoint(xVec3& out, const xVec3& p) const
{
    // The tangent starts at zero so that without a spline UpAlong answers world up.
    xVec3 q, tangent{0, 0, 0};
    const float u = GetProjectionOnPath(q, p);
    if (spline)
        xSpline3_EvalSeg(spline, u, 1, &tangent);
    UpAlong(out, tangent);
}

// --- Circle ----------------------------------------------------------------------

float zSteeringPathCircle::GetProjectionOnPath(xVec3& out, const xVec3& p) const
{
    // Drops p onto the plane along its unit normal: with normal (0, 1, 0) and d 2, a p at height 5
    // comes down by 3.
    const xVec3 onPlane = p - plane.norm * (plane.norm.dot(p) - plane.d);
    xVec3 radial = onPlane - center;
    radial.NormalizeSafe();
    out = center + radial * radius;
    return 0.0f;
}

void zSteeringPathCircle::GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist)
{
    xVec3 q;
    GetProjectionOnPath(q, p);
    if (radius < kTinyLength)
    {
        out = q;
        return;
    }
    // Arc length over radius is the angle in radians: 2 m on a radius of 4 m turns by 0.5. The
    // tiny radius was handled above, so this does not divide by zero.
    const float angle = clockwise ? -dist / radius : dist / radius;
    const xVec3 radial = q - center;
    xVec3 turned;
    xVec3RotateOnAxis(&turned, &radial, &plane.norm, angle);
    out = center + turned;
}

void zSteeringPathCircle::GetUpVecAtPoint(xVec3& out, const xVec3&) const
{
    out = plane.norm;
}

// --- Move points -----------------------------------------------------------------

float zSteeringPathMovePoints::GetProjectionOnPath(xVec3& out, const xVec3& p) const
{
    if (IsPathEnd() || !currPath)
    {
        out = p;
        return 0.0f;
    }
    return currPath->GetProjectionOnPath(out, p);
}

void zSteeringPathMovePoints::GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist)
{
    if (IsPathEnd() || !currPath)
    {
        out = p;
        return;
    }
    // Answered from the current segment before the walk may move on, so the new segment is first
    // used by the next query.
    currPath->GetFuturePointOnPath(out, p, dist);
    const xVec3& at = currMP->Position();
    // Height is left out, so a walker above or below the point still arrives.
    const float dx = at.x - p.x, dz = at.z - p.z;
    if (dx * dx + dz * dz <= arriveTol2)
    {
        // Sent before UpdateToNextMP replaces currMP, so the event goes to the point that was
        // reached.
        zEntEvent(nullptr, currMP, eEventArrive, nullptr);
        UpdateToNextMP(p);
    }
}

void zSteeringPathMovePoints::GetUpVecAtPoint(xVec3& out, const xVec3& p) const
{
    if (IsPathEnd() || !currPath)
    {
        out = {0, 1, 0};
        return;
    }
    currPath->GetUpVecAtPoint(out, p);
}

void zSteeringPathMovePoints::UpdateToNextMP(const xVec3& pos)
{
    if (!currMP)
        return;
    // Stays null when no child is drawn, which SetupNextMP takes as the end of the walk.
    xMovePoint* next = nullptr;
    currMP->GetRandomChildren(&next, nullptr, nullptr);
    SetupNextMP(next, pos);
}

void zSteeringPathMovePoints::SetupNextMP(xMovePoint* mp, const xVec3& pos)
{
    prevMP = currMP;
    currMP = mp;
    // currPath keeps the old segment here, which is why the queries test IsPathEnd first.
    if (!mp)
        return;
    if (mp->spl)
    {
        // The curve is kept on the run's first control point; the walk goes on
        // from the run's end point.
        splinePath.spline = mp->spl;
        // Arrival is then measured at the run's end, not at its first control point. If the first
        // children run out before an index of 0, currMP is null and the walk has ended.
        while (currMP && currMP->bezIndex != 0)
            currMP = currMP->FirstChild();
        currPath = &splinePath;
        return;
    }
    // Later lines start at the previous point, not at the walker, so the corridor follows the
    // network.
    linePath.Setup(prevMP ? prevMP->Position() : pos, mp->Position());
    currPath = &linePath;
}
