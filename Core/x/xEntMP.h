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
struct xMovePoint;
struct xSpline3;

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
};

// --- The simple speed change --------------------------------------------------------

void xEntSpeedDataReset(MovePointData* sd);
// speed moves by acceleration x dt until it reaches dest_speed, where it stays.
void xEntSpeedDataUpdate(MovePointData* sd, float dt);

// --- Path motion --------------------------------------------------------------------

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
