// The speed record of a move between two move points (MovePointData), its
// simple speed change (xEntSpeedData*), and the scripted path motion over a
// move-point network (xEntMP*): from point to point, a speed profile on each
// segment, Bezier stretches followed by arc length, waits at points and the
// owner told of departure, the end of accelerating, the start of braking and
// arrival.
#pragma once

#include "Core/x/xMath3.h"

namespace Sext {
union xEntMotionAsset;
}
namespace World {
class xOGEntity;
}
class xEnt;
struct xEntMotion;
struct xEntMPData;
class xMovePoint;
struct xSpline3;
struct xEntFrame;
struct xScene;

// One segment's speeds and distances. Distances in units, speeds in units per
// second, accelerations in units per second squared.
struct MovePointData
{
    xMovePoint* dest = nullptr;
    xMovePoint* src = nullptr;
    float speed = 0.0f;
    float dest_speed = 0.0f; // the target of a speed change
    float dist = 0.0f;       // the segment's length
    float curdist = 0.0f;    // covered so far
    float acceleration = 0.0f;
    float t = 0.0f;          // seconds on the segment
    float speedStart = 0.0f; // the cruise speed while accelerating
    float speedLimit = 0.0f;
    float speedEnd = 0.0f; // the speed while braking
    float deceleration = 0.0f;
    float curdistBack = 0.0f; // the braking distance simulated so far
    float curdistStopAccelerate = 0.0f;
    float curdistStartDecelerate = 0.0f; // braking starts this far before the end; 0 until known
    float threshold = 0.0f;
    bool startedDecelerate = false;
    bool startedAccelerate = false;
    const Sext::xEntMotionAsset* asset = nullptr;
    World::xOGEntity* owner = nullptr; // receives the path events

    // The speeds of the source point's record when it has them, else `speed`
    // throughout with no acceleration or braking; the distances cleared.
    void Setup(float speed);
    // The segment's straight length (0 without both points).
    void Reset();
    // One step of dt seconds along the segment; false when there is no
    // destination or the destination was reached (which becomes the source of
    // the next segment: the first child without a motion, else the motion's
    // choice).
    bool Move(xEntMotion* motion, float dt);
    // The point d along the segment from the source (from the destination when
    // fromDest); the destination for a segment of no length.
    void GetLinearPos(xVec3& out, float d, bool fromDest) const;
};

// The rotation of a matrix whose rows may be scaled (rows of no length kept).
xQuat xEntMotionRotationOf(const xMat3x3& m);

// --- The simple speed change --------------------------------------------------------

void xEntSpeedDataReset(MovePointData* sd);
// speed moves by acceleration x dt until it reaches dest_speed, where it stays.
void xEntSpeedDataUpdate(MovePointData* sd, float dt);

// --- Path motion --------------------------------------------------------------------

// The speed record takes the motion's record and owner, then the speeds.
void xEntMPSetup(xEntMotion* motion, float speed, float, xEnt* owner);
// The next segment from the source: a child drawn by weight (the motion stops
// without one); a child that carries a curve is followed over its control
// points by arc length.
void xEntMPGetNext(xEntMotion* motion, xMovePoint*, xScene* scene);
// From the record's starting point (nothing without one): the first segment,
// the owner placed on the point.
void xEntMPReset(xEntMotion* motion, xScene* scene);
// One frame along the path: waiting at a point, or moving (and turning) along
// the segment into the frame's dpos and the rows of `mat`.
void xEntMPMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat);

// The next leg of `mp` from its source (distances cleared): a child drawn by
// weight, followed over its curve's control points by arc length when it
// carries a curve; with turnAlong the rotation at departure (of `from`, the
// identity without it) and the one facing the child. False without a child
// other than the source.
bool xEntMPChooseLeg(xEntMPData& mp, const xMat3x3* from, bool turnAlong);

// The path motion's speed changes towards max(speed, 0) over `time` seconds (at
// once for no time).
void xEntMPAccelerate(xEntMotion* motion, float speed, float time, xEnt* owner);
// The point of the segment's curve `spl` at the covered distance into `pos`;
// with motionFlags XENT_MOTION_TURN_ALONG the rows of `mat` (lengths `scale`)
// turn towards the curve's direction by at most pi radians a second (with
// use_banking 2 also leaning into the curve against the scene's gravity). True
// when the rows reached that direction this step.
bool xGetSplinePos(float dt, xVec3& scale, xVec3& pos, xMat4x3& mat, xEntMotion* motion, const xSpline3* spl,
                   unsigned short motionFlags, unsigned char use_banking);
// The same for a mover of its own: `distance` along the curve, banking at
// `speed`.
bool xEntMPSplineStep(float dt, const xVec3& scale, xVec3& pos, xMat3x3& mat, float distance, float speed,
                      const xSpline3* spl, bool turnAlong, bool banking);
