// xEntMotion, the scripted motion of an entity from its stored motion record:
// following a curve entity, following a move-point network (xEntMP.h), or a
// mechanism that slides, rotates and scales with trapezoid speed profiles,
// return and stop options. Owners call xEntMotionMove from their move callback;
// it writes the entity's frame (dpos, the matrix rows, accumRelMat, which the
// riders follow) and the matrix it is given.
#pragma once

#include "Core/x/xEntMP.h"
#include "Core/x/xMath3.h"

#include <cstdint>

namespace Sext {
union xEntMotionAsset;
}
namespace World {
class CurveEntity;
}
class xEnt;
struct xEntFrame;
struct xScene;

// Bits of MotionFlags and xEntMotion::ent_motion_flags.
enum : uint16_t
{
    XENT_MOTION_TURN_ALONG = 0x0001, // spline and path motion turn the entity along the way
    XENT_MOTION_LOOK_AT_TARGET = 0x0002, // path motion looks at the motion's target
    XENT_MOTION_STOPPED = 0x0004,
    XENT_MOTION_LOOP = 0x0010, // spline motion starts the curve again at its end
};

// Bits of the mechanism record's flags.
enum : uint8_t
{
    XENT_MECH_RETURN = 0x01, // back to the start after ReturnDelay
    XENT_MECH_STOP = 0x02,   // stop at the end
};

// xEntMotion::type of a record the motion refused at init (a motion type
// outside 0-5, a mechanism type outside 0-6): no motion at all.
constexpr uint8_t XENT_MOTION_NONE = 0xFF;

// Mechanism kinds (MechType).
enum : uint8_t
{
    XENT_MECH_SLIDE = 0,
    XENT_MECH_ROTATE = 1,
    XENT_MECH_SLIDE_ROTATE = 2, // together, the rotation taking the slide's duration
    XENT_MECH_SLIDE_THEN_ROTATE = 3,
    XENT_MECH_ROTATE_THEN_SLIDE = 4, // the slide re-aimed along the rotated axis
    XENT_MECH_SCALE = 5,
    XENT_MECH_SCALE_SLIDE = 6, // together, the slide taking the scale's duration
};

// Mechanism states (xEntMechData::state).
enum : int32_t
{
    XENT_MECH_SLIDING_FORTH = 0,
    XENT_MECH_ROTATING_FORTH = 1,
    XENT_MECH_WAITING_RETURN = 2,
    XENT_MECH_SLIDING_BACK = 3,
    XENT_MECH_ROTATING_BACK = 4,
    XENT_MECH_WAITING_CYCLE = 5,
    XENT_MECH_STOPPED_FAR = 6,
    XENT_MECH_STOPPED_START = 7,
    XENT_MECH_SCALING_FORTH = 8,
    XENT_MECH_SCALING_BACK = 9,
};

struct xEntSplineData
{
    MovePointData speed_data; // only its speed fields
    World::CurveEntity* spline;
    float u; // the curve parameter
    bool arrived;
    bool arrivedSent;
    float position_blend_v;
    float orient_blend_v; // the orientation spring's velocity (radians per second)
    xQuat current_orient;
};

struct xEntMPData
{
    MovePointData speed_data;
    xSpline3* spl; // the current segment's curve, or null
    xQuat aquat;   // the orientation at departure
    xQuat bquat;   // the orientation towards the destination
};

struct xEntMechData
{
    xVec3 destination_diff; // the full slide offset
    xVec3 current_diff;     // the offset reached
    xVec3 direction;        // the slide axis in the world
    float original_rotation;    // radians
    float destination_rotation; // radians
    float sliding_speed;        // cruise speed, negative while going back
    float rotation_speed;       // cruise speed (radians per second), negative while going back
    int32_t state;
    float sliding_forth_decel_time; // phase times (seconds) at which braking starts
    float rotation_forth_decel_time;
    float sliding_back_decel_time;
    float rotating_back_decel_time;
    float scale_speed;
    float current_scale;
    float* entity_rotation_angle; // the component of our_rotation being turned
    int32_t num_iterations;       // slide cycles completed forwards minus backwards
};

struct xEntConveyorData
{
    bool reverse;
};

struct xEntMotion
{
    Sext::xEntMotionAsset* asset = nullptr;
    uint8_t type = 0;
    uint8_t pad = 0;
    uint16_t ent_motion_flags = 0; // MotionFlags; XENT_MOTION_STOPPED while stopped
    float t = 0.0f;   // seconds run in all
    float tmr = 0.0f; // seconds in the current phase
    float d = 0.0f;
    union
    {
        xEntSplineData spline;
        xEntMPData mp;
        xEntMechData mech;
        xEntConveyorData conv;
    };
    xEnt* owner = nullptr;
    xEnt* target = nullptr;
    xVec3 our_rotation = {0, 0, 0}; // (yaw, pitch, roll) radians added by a mechanism's rotation

    xEntMotion() : mech{} {}
};

// Takes the record; a mechanism's record is corrected in place (durations
// below 0.00001 become 1 s, acceleration and deceleration times that do not fit
// become half the duration each, delays below 0 become 0). Values the record's
// kinds do not define are said once each, naming the owner: a motion type
// outside 0-5 or a mechanism type outside 0-6 gives no motion (type
// XENT_MOTION_NONE); a mechanism axis outside 0-2 (a scale axis outside 0-6, a
// belt's outside 0-3) is corrected in place to X.
void xEntMotionInit(xEntMotion* motion, xEnt* owner, Sext::xEntMotionAsset* asset);
void xEntMotionSetup(xEntMotion* motion, xScene* scene);
void xEntMotionReset(xEntMotion* motion, xScene* scene);
// Clears the rotation added so far and the mechanism's iteration count.
void xEntMotionReallyReset(xEntMotion* motion, xScene* scene);
// One frame of dt seconds into the owner's frame and `mat` (the owner's model
// matrix); true when the entity moved.
bool xEntMotionMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat);

// The owner's events: run the mechanism forwards or back from where it is.
void xEntMechForward(xEntMotion* motion);
void xEntMechReverse(xEntMotion* motion);
// The owner was carried: a mechanism turns its slide with `mat`.
void xEntMotionTranslate(xEntMotion* motion, const xVec3* dpos, xMat4x3* mat);
void xEntMotionSetSpeed(xEntMotion* motion, float speed);
float xEntMotionGetSpeed(const xEntMotion* motion);
