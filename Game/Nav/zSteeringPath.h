// Steering paths: the corridors a path-following steering control keeps an NPC
// in, each a centre curve with a half width. A path answers the nearest point
// of its curve, a point further along it, the up vector there, whether a point
// lies outside the corridor and whether it has ended. Shapes: a straight line, a
// spline, a circle in a plane, and a walk over a move-point network that sets up
// a line or a spline segment for each step.
#pragma once

#include "Core/x/xMath3.h"

class xMovePoint;
struct xSpline3;

class zSteeringPath
{
public:
    virtual ~zSteeringPath() = default;

    // The nearest point of the centre curve; answers a curve parameter where the
    // shape has one (else 0).
    virtual float GetProjectionOnPath(xVec3& out, const xVec3& p) const = 0;
    // The point `dist` further along the curve than p's projection.
    virtual void GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist) = 0;
    virtual void GetUpVecAtPoint(xVec3& out, const xVec3& p) const = 0;
    // Farther than the half width from the projection (in 3D).
    virtual bool IsPointOutsidePath(const xVec3& p) const;
    virtual bool IsPathEnd() const { return false; }

    void SetHalfWidth(float w)
    {
        halfWidth = w;
        halfWidthSqr = w * w;
    }

    float halfWidth = 0.5f;
    float halfWidthSqr = 0.25f;
};

// The segment from a to b. A segment whose ends coincide is a point: every
// projection and look-ahead answers it, and its up vector is world up.
class zSteeringPathLine : public zSteeringPath
{
public:
    void Setup(const xVec3& a, const xVec3& b);
    // Answers the projection's fraction of the length, in [0, 1].
    float GetProjectionOnPath(xVec3& out, const xVec3& p) const override;
    // Never beyond the segment's end.
    void GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist) override;
    void GetUpVecAtPoint(xVec3& out, const xVec3& p) const override;

    xRay3 line{{0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f}; // unit dir; max_t = the length
};

// A spline (not owned) followed by arc length; without one it answers the
// query point and world up.
class zSteeringPathSpline : public zSteeringPath
{
public:
    // Answers the spline parameter of the projection.
    float GetProjectionOnPath(xVec3& out, const xVec3& p) const override;
    void GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist) override;
    void GetUpVecAtPoint(xVec3& out, const xVec3& p) const override;

    xSpline3* spline = nullptr;
};

// A circle about `center` in the plane, run counter-clockwise about the plane's
// normal unless `clockwise`. A circle of zero radius is its centre.
class zSteeringPathCircle : public zSteeringPath
{
public:
    // Answers 0.
    float GetProjectionOnPath(xVec3& out, const xVec3& p) const override;
    void GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist) override;
    // The plane's normal.
    void GetUpVecAtPoint(xVec3& out, const xVec3& p) const override;

    xVec3 center{};
    xPlane plane{{0, 1, 0}, 0.0f};
    float radius = 0.0f;
    bool clockwise = false;
};

// A walk forward over a move-point network: each step is a line from the
// previous point (or the walker) to the current one, or the curve of a run of
// control points. The look-ahead moves the walk on when the walker has
// arrived at the current point (it gets "Arrive"); the walk ends at a point
// without children. Once ended, every answer is the query point itself (never
// outside) with world up.
class zSteeringPathMovePoints : public zSteeringPath
{
public:
    float GetProjectionOnPath(xVec3& out, const xVec3& p) const override;
    void GetFuturePointOnPath(xVec3& out, const xVec3& p, float dist) override;
    void GetUpVecAtPoint(xVec3& out, const xVec3& p) const override;
    bool IsPathEnd() const override { return currMP == nullptr; }

    // mp becomes the current point (null ends the walk); `pos` starts the first
    // line when there is no previous point.
    void SetupNextMP(xMovePoint* mp, const xVec3& pos);
    // On to a child of the current point drawn by weight (the end without one).
    void UpdateToNextMP(const xVec3& pos);

    xMovePoint* currMP = nullptr;
    xMovePoint* prevMP = nullptr;
    zSteeringPathLine linePath;
    zSteeringPathSpline splinePath;
    zSteeringPath* currPath = nullptr; // one of the two above; null before the first point
    float arriveTol2 = 0.001f;         // squared horizontal arrival distance
};
