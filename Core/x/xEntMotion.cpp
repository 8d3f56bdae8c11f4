// Scripted motion: init with the record's corrections, set-up, reset, the
// per-frame move of each kind, and the mechanism's phase loop with its slide,
// rotation and scale steps.
#include "Core/x/xEntMotion.h"

#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;
// Shorter than this a duration is taken as unset (1 s instead); closer than
// this to a phase boundary the next part of the profile begins.
constexpr float kTimeEpsilon = 0.00001f;

using Mech = Sext::xEntMotionAsset::Mech_Type;

const Mech& MechAsset(const xEntMotion* motion)
{
    return motion->asset->Mech;
}

uint8_t MechType(const xEntMotion* motion)
{
    return MechAsset(motion).MechType.get();
}

// 1 for a stored scale within 0.00001 of 0.
float ScaleOr1(float s)
{
    return std::fabs(s) < kTimeEpsilon ? 1.0f : s;
}

// Axes beyond Z from level data are taken as X rather than read past the
// three rows.
int Axis(uint8_t stored)
{
    return stored <= 2 ? stored : 0;
}

xVec3& Row(xMat3x3& m, int axis)
{
    return axis == 0 ? m.left : axis == 1 ? m.up : m.at;
}

xVec3 UnitAxis(int axis)
{
    xVec3 v = {0, 0, 0};
    xVec3Component(v, axis) = 1.0f;
    return v;
}

// The owner asset's scale on a slide axis; 0 is left for the caller to skip.
float AssetScale(const xEntMotion* motion, int axis)
{
    const Sext::vec3& s = motion->owner->asset->Scale;
    return axis == 0 ? s.x.get() : axis == 1 ? s.y.get() : s.z.get();
}

// When the accelerating and braking times together exceed the duration, each
// takes half of it.
void FitRamps(be<float>& duration, be<float>& accel, be<float>& decel)
{
    if (accel.get() + decel.get() > duration.get())
    {
        accel = duration.get() * 0.5f;
        decel = duration.get() * 0.5f;
    }
}

void FixDuration(be<float>& duration)
{
    if (!(duration.get() >= kTimeEpsilon)) // NaN too
        duration = 1.0f;
}

void CorrectMechAsset(Mech& a)
{
    FixDuration(a.SlideDuration);
    FixDuration(a.RotationDuration);
    FixDuration(a.ScaleDuration);
    FitRamps(a.SlideDuration, a.SlideAccelTime, a.SlideDecelTime);
    if (a.MechType.get() == XENT_MECH_SLIDE_ROTATE)
        a.RotationDuration = a.SlideDuration.get();
    if (a.MechType.get() == XENT_MECH_SCALE_SLIDE)
        a.SlideDuration = a.ScaleDuration.get();
    FitRamps(a.RotationDuration, a.RotationAccelTime, a.RotationDecelTime);
    // A negative delay would hand back more time than the wait was given, and
    // the phase loop would never run out of time.
    a.ReturnDelay = std::max(a.ReturnDelay.get(), 0.0f);
    a.EndCycleDelay = std::max(a.EndCycleDelay.get(), 0.0f);
}

// An owner without a model moves its own placement (xEnt::Mat), so a frame
// is all the motion needs.
bool HasFrame(const xEntMotion* motion)
{
    return motion->owner && motion->owner->frame;
}

// The scale of the owner's model on an axis; 1 without a model.
float ModelScale(const xEntMotion* motion, int axis)
{
    const World::xOGModel* model = motion->owner->Model();
    return model ? xVec3Component(model->Scale, axis) : 1.0f;
}

void TellRiders(const xEntMotion* motion)
{
    if (motion->owner && motion->owner->isDriving)
        motion->owner->DriveMoved();
}

// --- Mechanism set-up -----------------------------------------------------------------

// The slide along the owner's current row of the slide axis.
void xEntMotionSetSldData(xEntMotion* motion)
{
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    const int axis = Axis(a.SlideAxis.get());
    mech.direction = Row(*motion->owner->Mat(), axis);
    const float s = ScaleOr1(AssetScale(motion, axis)) * ScaleOr1(ModelScale(motion, axis));
    mech.destination_diff = mech.direction * (a.SlideDistance.get() / s);
    mech.current_diff = 0.0f;
}

void MechReset(xEntMotion* motion)
{
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    mech.current_scale = 1.0f;
    if (!HasFrame(motion))
        return;
    xEntMotionSetSldData(motion);
    mech.sliding_speed = a.SlideDistance.get() / (a.SlideDuration.get() - (a.SlideAccelTime + a.SlideDecelTime) / 2);
    mech.sliding_forth_decel_time = a.SlideDuration.get() - a.SlideDecelTime.get();
    mech.sliding_back_decel_time = a.SlideDuration.get() - a.SlideAccelTime.get();
    mech.original_rotation = mech.entity_rotation_angle ? *mech.entity_rotation_angle : 0.0f;
    const float r = a.RotationDistance.get() * kDegToRad;
    mech.destination_rotation = xAngleClamp(mech.original_rotation + r);
    mech.rotation_speed = r / (a.RotationDuration.get() - (a.RotationAccelTime + a.RotationDecelTime) / 2);
    mech.rotation_forth_decel_time = a.RotationDuration.get() - a.RotationDecelTime.get();
    mech.rotating_back_decel_time = a.RotationDuration.get() - a.RotationAccelTime.get();
    switch (a.MechType.get())
    {
    case XENT_MECH_SLIDE:
    case XENT_MECH_SLIDE_ROTATE:
    case XENT_MECH_SLIDE_THEN_ROTATE:
        mech.state = XENT_MECH_SLIDING_FORTH;
        ++mech.num_iterations;
        break;
    case XENT_MECH_SCALE:
    case XENT_MECH_SCALE_SLIDE: mech.state = XENT_MECH_SCALING_FORTH; break;
    case XENT_MECH_ROTATE:
    case XENT_MECH_ROTATE_THEN_SLIDE: mech.state = XENT_MECH_ROTATING_FORTH; break;
    default: break;
    }
    motion->tmr = 0.0f;
}

// --- The steps ----------------------------------------------------------------------

// A trapezoid speed profile over one phase of `duration` seconds: speed rises
// linearly for `rampIn` seconds, cruises until `cruiseEnd`, then falls over
// `rampOut` seconds to 0 at the end. `margin` is how close to a boundary a
// phase time may come before the next part of the profile begins.
struct Profile
{
    float duration, rampIn, cruiseEnd, rampOut, margin;
};

// The part of the step [t0, t0 + dt) inside the profile's current part (t0 is
// before the phase's end), and the mean speed over it in units of the cruise
// speed: the exact integral of the profile over that part, divided by its
// length.
struct Piece
{
    float used;
    float speedFactor;
};

Piece ProfilePiece(const Profile& p, float t0, float dt)
{
    const float t1 = t0 + dt;
    if (t0 < p.rampIn - p.margin)
    {
        const float used = std::min(t1, p.rampIn) - t0;
        return {used, (t0 + used / 2) / p.rampIn};
    }
    if (t0 < p.cruiseEnd - p.margin)
        return {std::min(t1, p.cruiseEnd) - t0, 1.0f};
    // Braking: the margin can leave t0 just before cruiseEnd, where the speed
    // is still the cruise speed; no braking time is no braking.
    const float factor = p.rampOut > 0.0f ? ((p.duration - t0) - dt / 2) / p.rampOut : 1.0f;
    return {dt, std::min(factor, 1.0f)};
}

// A step's outcome: the phase ended, and the time it did not use.
struct StepEnd
{
    bool ended;
    float remaining;
};

bool SlidesForth(const xEntMotion* motion)
{
    const int32_t state = motion->mech.state;
    return state == XENT_MECH_SLIDING_FORTH ||
           (state == XENT_MECH_SCALING_FORTH && MechType(motion) == XENT_MECH_SCALE_SLIDE);
}

void MoveBy(xEntMotion* motion, xEntFrame* frame, const xVec3& move)
{
    motion->mech.current_diff += move;
    frame->dpos += move;
    frame->mode |= XENT_FRAME_DPOS;
}

// One piece of the slide from phase time t0.
StepEnd xEntSldMove(xEntMotion* motion, float t0, float dt, xEntFrame* frame)
{
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    const int axis = Axis(a.SlideAxis.get());
    const float D = a.SlideDuration.get();
    const bool forth = SlidesForth(motion);
    if (t0 + dt >= D)
    {
        xVec3 rest;
        if (forth)
            rest.Sub(mech.destination_diff, mech.current_diff);
        else
            rest = mech.current_diff * -1.0f;
        MoveBy(motion, frame, rest);
        // The riding transform ends exactly at the cycle's offset, whatever the
        // frame times were.
        const float along = forth ? mech.num_iterations * a.SlideDistance.get() / ScaleOr1(AssetScale(motion, axis)) : 0.0f;
        xVec3Component(frame->accumRelMat.pos, axis) = along;
        return {true, dt - (D - t0)};
    }
    const Profile profile = forth ? Profile{D, a.SlideAccelTime, mech.sliding_forth_decel_time, a.SlideDecelTime,
                                            kTimeEpsilon}
                                  : Profile{D, a.SlideDecelTime, mech.sliding_back_decel_time, a.SlideAccelTime,
                                            kTimeEpsilon};
    const Piece piece = ProfilePiece(profile, t0, dt);
    float speed = mech.sliding_speed * piece.speedFactor;
    if (const float s = AssetScale(motion, axis); s != 0.0f)
        speed /= s;
    MoveBy(motion, frame, mech.direction * (speed * piece.used));
    frame->accumRelMat.pos += UnitAxis(axis) * (speed * piece.used);
    return {false, dt - piece.used};
}

bool RotatesForth(const xEntMotion* motion)
{
    return motion->mech.state == XENT_MECH_ROTATING_FORTH || motion->mech.state == XENT_MECH_SLIDING_FORTH;
}

// One piece of the rotation from phase time t0; afterwards the matrix is built
// again from the turned angles and the riding transform turns with it.
StepEnd xEntRotMove(xEntMotion* motion, float t0, float dt, xEntFrame* frame, xMat4x3* mat)
{
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    // Only the rotating kinds (1-4) reach a rotation step, and init aimed
    // their angle; a phase without one ends at once, turning nothing.
    if (!mech.entity_rotation_angle)
        return {true, dt};
    float& angle = *mech.entity_rotation_angle;
    const float before = angle;
    const float D = a.RotationDuration.get();
    const bool forth = RotatesForth(motion);
    StepEnd end;
    if (t0 + dt >= D)
    {
        if (forth)
        {
            angle = mech.destination_rotation;
            if (!(a.flags.get() & (XENT_MECH_RETURN | XENT_MECH_STOP)))
            {
                // Turning on: the next turn starts where this one ended.
                mech.original_rotation = angle;
                mech.destination_rotation = xAngleClamp(angle + kDegToRad * a.RotationDistance.get());
            }
        }
        else
            angle = mech.original_rotation;
        end = {true, dt - (D - t0)};
    }
    else
    {
        const Profile profile = forth ? Profile{D, a.RotationAccelTime, mech.rotation_forth_decel_time,
                                                a.RotationDecelTime, 0.0f}
                                      : Profile{D, a.RotationDecelTime, mech.rotating_back_decel_time,
                                                a.RotationAccelTime, 0.0f};
        const Piece piece = ProfilePiece(profile, t0, dt);
        angle = xAngleClamp(angle + mech.rotation_speed * piece.speedFactor * piece.used);
        end = {false, dt - piece.used};
    }

    xMat3x3 own, placed;
    xMat3x3Euler(&own, &motion->our_rotation);
    xMat3x3Euler(&placed, &frame->rot.axis);
    xMat3x3Mul(mat, &own, &placed);
    const xVec3 unit = UnitAxis(Axis(a.RotationAxis.get()));
    xMat3x3 turn;
    xMat3x3Rot(&turn, &unit, angle - before);
    xMat3x3Mul(&frame->accumRelMat, &frame->accumRelMat, &turn);
    const Sext::vec3& s = motion->owner->asset->Scale;
    xMat3x3MulScaleC(mat, mat, s.x, s.y, s.z);
    frame->mode |= XENT_FRAME_MOTION_ROWS;
    // Along the axis as the completed turn left it, so after the rows are
    // written.
    if (end.ended && MechType(motion) == XENT_MECH_ROTATE_THEN_SLIDE)
        xEntMotionSetSldData(motion);
    return end;
}

// The rows the scale axis selects multiplied by k.
void ScaleRows(xMat3x3& m, uint8_t scaleAxis, float k)
{
    static constexpr uint8_t kRows[] = {0x1, 0x2, 0x4, 0x3, 0x5, 0x6, 0x7}; // X, Y, Z, XY, XZ, YZ, all
    const uint8_t rows = scaleAxis < std::size(kRows) ? kRows[scaleAxis] : 0;
    for (int axis = 0; axis < 3; ++axis)
        if (rows & (1 << axis))
            Row(m, axis) *= k;
}

// One step of the scale, linear in the phase time.
StepEnd xEntScale(xEntMotion* motion, float t0, float dt, xEntFrame* frame, xMat4x3* mat)
{
    xMat4x3& placement = *motion->owner->Mat();
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    const float D = a.ScaleDuration.get();
    float f = (t0 + dt) / D;
    StepEnd end = {false, 0.0f};
    if (f >= 1.0f)
    {
        f = 1.0f;
        end = {true, dt - (D - t0)};
    }
    const float amount = a.ScaleAmount.get();
    const float s = mech.state == XENT_MECH_SCALING_FORTH ? 1 + (amount - 1) * f : amount + (1 - amount) * f;
    const float k = s / mech.current_scale;
    mech.current_scale = s;
    const uint8_t axis = a.ScaleAxis.get();
    ScaleRows(placement, axis, k);
    ScaleRows(frame->accumRelMat, axis, k);
    // The matrix moved is normally the owner's placement: scaled once, so that
    // it reaches ScaleAmount as the riding transform does.
    if (mat && mat != &placement)
        ScaleRows(*mat, axis, k);
    return end;
}

using StepFn = StepEnd (*)(xEntMotion*, float, float, xEntFrame*, xMat4x3*);

StepEnd SlideStep(xEntMotion* motion, float t0, float dt, xEntFrame* frame, xMat4x3*)
{
    return xEntSldMove(motion, t0, dt, frame);
}

// A step that goes along with another runs over the whole time the other
// used, piece by piece across its own profile's parts.
void RunAlong(StepFn step, xEntMotion* motion, float t0, float span, xEntFrame* frame, xMat4x3* mat)
{
    while (span > 0.0f)
    {
        const StepEnd end = step(motion, t0, span, frame, mat);
        const float used = span - end.remaining;
        if (end.ended || !(used > 0.0f))
            return;
        t0 += used;
        span = end.remaining;
    }
}

void FlipSpeeds(xEntMechData& mech)
{
    mech.sliding_speed = -mech.sliding_speed;
    mech.rotation_speed = -mech.rotation_speed;
    mech.scale_speed = -mech.scale_speed;
}

// The wait of state 2 or 5: over once the phase has lasted longer than
// `delay`, handing back the time past it, never more than the step has.
StepEnd Wait(const xEntMotion* motion, float delay, float dt)
{
    if (!(motion->tmr > delay))
        return {false, 0.0f};
    return {true, std::min(motion->tmr + dt - delay, dt)};
}

// The end of a forward phase that is not followed by another forward phase.
int32_t FarEndState(xEntMotion* motion)
{
    const uint8_t flags = MechAsset(motion).flags.get();
    if (flags & XENT_MECH_RETURN)
    {
        FlipSpeeds(motion->mech);
        return XENT_MECH_WAITING_RETURN;
    }
    return flags & XENT_MECH_STOP ? XENT_MECH_STOPPED_FAR : XENT_MECH_WAITING_CYCLE;
}

int32_t StartEndState(const xEntMotion* motion)
{
    return MechAsset(motion).flags.get() & XENT_MECH_STOP ? XENT_MECH_STOPPED_START : XENT_MECH_WAITING_CYCLE;
}

void CountBack(xEntMechData& mech)
{
    if (mech.num_iterations > 0)
        --mech.num_iterations;
}

// Which step a mechanism's cycle returns with and starts again with from a
// stop: the slide for the kinds that end with a slide (0, 2, 4), the scale for
// 5 and 6, else the rotation.
struct Phases
{
    int32_t forth, back;
};

Phases ReturnPhases(uint8_t type)
{
    switch (type)
    {
    case XENT_MECH_SLIDE:
    case XENT_MECH_SLIDE_ROTATE:
    case XENT_MECH_ROTATE_THEN_SLIDE: return {XENT_MECH_SLIDING_FORTH, XENT_MECH_SLIDING_BACK};
    case XENT_MECH_SCALE:
    case XENT_MECH_SCALE_SLIDE: return {XENT_MECH_SCALING_FORTH, XENT_MECH_SCALING_BACK};
    default: return {XENT_MECH_ROTATING_FORTH, XENT_MECH_ROTATING_BACK};
    }
}

// One phase step in the current state.
StepEnd doMechMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat)
{
    xEntMechData& mech = motion->mech;
    const Mech& a = MechAsset(motion);
    const uint8_t type = a.MechType.get();
    const int32_t state = mech.state;
    const float t0 = motion->tmr;
    StepEnd end = {false, 0.0f};
    switch (state)
    {
    case XENT_MECH_SLIDING_FORTH:
    case XENT_MECH_SLIDING_BACK:
        end = xEntSldMove(motion, t0, dt, frame);
        if (type == XENT_MECH_SLIDE_ROTATE)
            RunAlong(xEntRotMove, motion, t0, dt - end.remaining, frame, mat);
        if (!end.ended)
            break;
        if (state == XENT_MECH_SLIDING_FORTH)
            mech.state = type == XENT_MECH_SLIDE_THEN_ROTATE ? XENT_MECH_ROTATING_FORTH : FarEndState(motion);
        else
            mech.state = type == XENT_MECH_ROTATE_THEN_SLIDE ? XENT_MECH_ROTATING_BACK : StartEndState(motion);
        break;
    case XENT_MECH_ROTATING_FORTH:
        end = xEntRotMove(motion, t0, dt, frame, mat);
        if (!end.ended)
            break;
        if (type == XENT_MECH_ROTATE_THEN_SLIDE)
        {
            mech.state = XENT_MECH_SLIDING_FORTH;
            ++mech.num_iterations;
        }
        else if (a.flags.get() & (XENT_MECH_RETURN | XENT_MECH_STOP) || a.EndCycleDelay.get() != 0.0f)
            mech.state = FarEndState(motion);
        // else: turning on, a new turn already begun
        break;
    case XENT_MECH_WAITING_RETURN:
        end = Wait(motion, a.ReturnDelay, dt);
        if (!end.ended)
            break;
        mech.state = ReturnPhases(type).back;
        if (mech.state == XENT_MECH_SLIDING_BACK)
            CountBack(mech);
        break;
    case XENT_MECH_ROTATING_BACK:
        end = xEntRotMove(motion, t0, dt, frame, mat);
        if (!end.ended)
            break;
        if (type == XENT_MECH_SLIDE_THEN_ROTATE)
        {
            mech.state = XENT_MECH_SLIDING_BACK;
            CountBack(mech);
        }
        else
            mech.state = StartEndState(motion);
        break;
    case XENT_MECH_WAITING_CYCLE:
        end = Wait(motion, a.EndCycleDelay, dt);
        if (end.ended)
        {
            xEntMotionReset(motion, scene);
            motion->ent_motion_flags &= uint16_t(~XENT_MOTION_STOPPED);
        }
        break;
    case XENT_MECH_SCALING_FORTH:
    case XENT_MECH_SCALING_BACK:
        end = xEntScale(motion, t0, dt, frame, mat);
        if (type == XENT_MECH_SCALE_SLIDE)
            RunAlong(SlideStep, motion, t0, dt - end.remaining, frame, mat);
        if (end.ended)
            mech.state = state == XENT_MECH_SCALING_FORTH ? FarEndState(motion) : StartEndState(motion);
        break;
    default: return end; // stopped: riders are not told
    }
    TellRiders(motion);
    return end;
}

// --- Spline motion --------------------------------------------------------------------

xVec3 CurvePoint(World::CurveEntity* curve, float u)
{
    xVec3 p;
    p = curve->spline->GetPoint(u);
    return p;
}

// The live curve entity of a uid, or null.
World::CurveEntity* FindCurve(uint64_t id)
{
    const World::EntityManager* manager = id ? World::GetEntityManager() : nullptr;
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    return handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
}

void SplineReset(xEntMotion* motion)
{
    xEntSplineData& sp = motion->spline;
    xMat4x3* placement = motion->owner ? motion->owner->Mat() : nullptr;
    xEntFrame* frame = motion->owner ? motion->owner->frame : nullptr;
    if (frame && placement)
        sp.current_orient = xEntMotionRotationOf(*placement);
    xEntSpeedDataReset(&sp.speed_data);
    sp.speed_data.speed = motion->asset->Spline.Speed.get();
    sp.arrived = false;
    sp.arrivedSent = false;
    sp.position_blend_v = 0.0f;
    sp.orient_blend_v = 0.0f;
    if (!sp.spline)
        return;
    sp.u = 0.0f;
    const xVec3 start = CurvePoint(sp.spline, 0.0f);
    if (placement)
        placement->pos = start;
    if (frame)
        frame->oldmat.pos = start;
}

// The orientation along the curve at u: forward along the curve's velocity
// (against it when going backwards), up leaning into the curve's acceleration.
xQuat SplineTarget(const xEntMotion* motion, const xMat4x3& mat, float speed)
{
    const xEntSplineData& sp = motion->spline;
    World::CurveEntity* curve = sp.spline;
    xVec3 accel, velocity;
    accel = curve->spline->GetAcceleration(sp.u);
    velocity = curve->spline->GetVelocity(sp.u);
    xVec3 up = xVec3{0, 1, 0} + accel * (motion->asset->Spline.lean_modifier.get() * speed);
    xVec3NormalizeSafe(&up);
    xVec3 currentAt = mat.at;
    xVec3NormalizeSafe(&currentAt);
    xVec3 forward = velocity;
    forward.safe_normalize(currentAt);
    if (speed < 0.0f)
        forward *= -1.0f;
    xVec3 currentUp = mat.up;
    xVec3NormalizeSafe(&currentUp);
    up -= forward * up.dot(forward);
    up.safe_normalize(currentUp);
    const xVec3 right = xVec3::cross(up, forward);
    xMat3x3 rows;
    xMat3x3Init(&rows, &right, &up, &forward);
    xQuat q;
    xQuatFromMat(&q, &rows);
    return q;
}

// The orientation follows the curve through a critically damped spring on
// the angle left to turn.
void SplineTurn(xEntMotion* motion, float dt, xEntFrame* frame, xMat4x3* mat)
{
    xEntSplineData& sp = motion->spline;
    xVec3 lengths;
    xMat3x3GetScale(mat, &lengths);
    const xQuat target = SplineTarget(motion, *mat, sp.speed_data.speed);
    const xQuat& current = sp.current_orient;
    const float dot = std::fabs(current.v.dot(target.v) + current.s * target.s);
    constexpr float kPi = 3.14159265f;
    const float angle = std::fabs(std::fmod(std::acos(std::min(dot, 1.0f)) + kPi, 2 * kPi) - kPi);
    if (angle < 0.001f)
    {
        sp.current_orient = target;
        sp.orient_blend_v = 0.0f;
    }
    else
    {
        float remaining = angle;
        xDampSpring(remaining, sp.orient_blend_v, dt, 5.0f, std::exp(-5.0f * dt));
        sp.orient_blend_v = std::min(sp.orient_blend_v, 0.0f);
        if (remaining <= 0.0f)
            sp.current_orient = target;
        else
        {
            xQuat blended;
            xQuatSlerp(&blended, &target, &current, remaining / angle);
            sp.current_orient = blended;
        }
    }
    // The same bit as a frame taken from physics: the rows are this frame's.
    frame->mode |= XENT_FRAME_PHYSICS;
    xMat3x3 rows;
    xQuatToMat(&sp.current_orient, &rows);
    xMat3x3MulScaleC(mat, &rows, lengths.x, lengths.y, lengths.z);
}

void SplineMove(xEntMotion* motion, float dt, xEntFrame* frame, xMat4x3* mat)
{
    xEntSplineData& sp = motion->spline;
    if (sp.arrived || !sp.spline)
        return;
    xEntSpeedDataUpdate(&sp.speed_data, dt);
    float u = sp.u;
    if (sp.spline->AdvanceU(sp.u, dt * sp.speed_data.speed, true, u, -1.0f, -1.0f))
        sp.u = u;
    else if (motion->asset->Spline.MotionFlags.get() & XENT_MOTION_LOOP)
        sp.u = 0.0f;
    else
    {
        sp.u = u;
        sp.arrived = true;
    }
    frame->mode = XENT_FRAME_DPOS;
    frame->dpos = CurvePoint(sp.spline, sp.u) - mat->pos;
    if (motion->asset->Spline.MotionFlags.get() & XENT_MOTION_TURN_ALONG)
        SplineTurn(motion, dt, frame, mat);
}

// --- Per kind -------------------------------------------------------------------------

bool MechMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat)
{
    frame->mode = 0;
    float remaining = dt;
    while (remaining > 0.0f)
    {
        StepEnd end = doMechMove(motion, scene, remaining, frame, mat);
        end.remaining = std::clamp(end.remaining, 0.0f, remaining);
        if (end.ended)
            motion->tmr = 0.0f;
        else
        {
            motion->tmr += remaining - end.remaining;
            if (end.remaining == remaining) // a stopped state: no time is spent
                break;
        }
        remaining = end.remaining;
    }
    return true;
}

bool IsRotating(uint8_t type)
{
    return type >= XENT_MECH_ROTATE && type <= XENT_MECH_ROTATE_THEN_SLIDE;
}

// Rotating kinds turn one component of our_rotation: pitch about X, yaw
// about Y, roll about Z.
void AimRotation(xEntMotion* motion)
{
    if (!IsRotating(MechType(motion)))
        return;
    const int axis = Axis(MechAsset(motion).RotationAxis.get());
    xVec3& r = motion->our_rotation;
    motion->mech.entity_rotation_angle = axis == 0 ? &r.y : axis == 1 ? &r.x : &r.z;
}

// --- The record's kinds -----------------------------------------------------------------

using Kind = Sext::xEntMotionAsset::Kind;

unsigned long long OwnerID(const xEntMotion* motion)
{
    return motion->owner ? static_cast<unsigned long long>(motion->owner->id) : 0ull;
}

// An axis field outside the values its kind gives is said and corrected in
// place to X, so that every later reader of the record agrees.
template <class T>
void CheckAxis(const xEntMotion* motion, be<T>& axis, unsigned last, const char* what)
{
    if (axis.get() <= last)
        return;
    OSReport("xEntMotion 0x%016llX: %s %u is none of 0-%u; X is taken\n", OwnerID(motion), what, unsigned(axis.get()),
             last);
    axis = T(0);
}

// The kind the motion runs: the record's type, or XENT_MOTION_NONE for a
// type (or mechanism type) that the record's kinds do not define, said once.
uint8_t CheckedKind(const xEntMotion* motion, Sext::xEntMotionAsset& asset)
{
    const auto type = static_cast<uint8_t>(asset.Type());
    if (type > static_cast<uint8_t>(Kind::FM))
    {
        OSReport("xEntMotion 0x%016llX: motion type %u is none of 0-5; it does not move\n", OwnerID(motion), type);
        return XENT_MOTION_NONE;
    }
    if (asset.Type() == Kind::Mech)
    {
        Mech& mech = asset.Mech;
        if (mech.MechType.get() > XENT_MECH_SCALE_SLIDE)
        {
            OSReport("xEntMotion 0x%016llX: mechanism type %u is none of 0-6; it does not move\n", OwnerID(motion),
                     unsigned(mech.MechType.get()));
            return XENT_MOTION_NONE;
        }
        CheckAxis(motion, mech.SlideAxis, 2, "slide axis");
        CheckAxis(motion, mech.RotationAxis, 2, "rotation axis");
        CheckAxis(motion, mech.ScaleAxis, 6, "scale axis");
    }
    if (asset.Type() == Kind::ConvBelt)
        CheckAxis(motion, asset.ConvBelt.MotionAxis, 3, "belt axis");
    return type;
}

} // namespace

// --- Life cycle -----------------------------------------------------------------------

void xEntMotionInit(xEntMotion* motion, xEnt* owner, Sext::xEntMotionAsset* asset)
{
    motion->asset = asset;
    motion->ent_motion_flags = asset->FM.MotionFlags.get();
    motion->owner = owner;
    motion->target = nullptr;
    motion->type = CheckedKind(motion, *asset);
    switch (static_cast<Kind>(motion->type))
    {
    case Sext::xEntMotionAsset::Kind::Spline: motion->spline = xEntSplineData{}; break;
    case Sext::xEntMotionAsset::Kind::MP: motion->mp = xEntMPData{}; break;
    case Sext::xEntMotionAsset::Kind::Mech:
        motion->mech = xEntMechData{};
        CorrectMechAsset(asset->Mech);
        AimRotation(motion);
        break;
    default: motion->conv = xEntConveyorData{}; break;
    }
    if (owner && owner->frame)
        owner->frame->accumRelMat = g_I3;
}

void xEntMotionSetup(xEntMotion* motion, xScene*)
{
    if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Spline))
    {
        if (const uint64_t id = motion->asset->Spline.StartingCurve.Get())
            motion->spline.spline = FindCurve(id);
        return;
    }
    if (motion->type != static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Mech))
        return;
    xEntMechData& mech = motion->mech;
    mech.current_scale = 1.0f;
    const uint8_t type = MechType(motion);
    World::xOGModel* model = motion->owner ? motion->owner->Model() : nullptr;
    if (model && (type == XENT_MECH_SCALE || type == XENT_MECH_SCALE_SLIDE))
    {
        const xVec3& s = model->Scale;
        if (std::fabs(s.x) < kTimeEpsilon || std::fabs(s.y) < kTimeEpsilon || std::fabs(s.z) < kTimeEpsilon)
            model->Scale = {1, 1, 1};
    }
    AimRotation(motion);
    if (mech.entity_rotation_angle)
        mech.original_rotation = *mech.entity_rotation_angle;
}

void xEntMotionReset(xEntMotion* motion, xScene* scene)
{
    TellRiders(motion);
    motion->ent_motion_flags = motion->asset->FM.MotionFlags.get();
    motion->t = 0.0f;
    switch (static_cast<Kind>(motion->type))
    {
    case Sext::xEntMotionAsset::Kind::MP: xEntMPReset(motion, scene); break;
    case Sext::xEntMotionAsset::Kind::Spline: SplineReset(motion); break;
    case Sext::xEntMotionAsset::Kind::ConvBelt: motion->conv.reverse = false; break;
    case Sext::xEntMotionAsset::Kind::Mech: MechReset(motion); break;
    default: break;
    }
}

void xEntMotionReallyReset(xEntMotion* motion, xScene*)
{
    motion->our_rotation = 0.0f;
    if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Mech))
        motion->mech.num_iterations = 0;
}

bool xEntMotionMove(xEntMotion* motion, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat)
{
    if (motion->ent_motion_flags & XENT_MOTION_STOPPED)
        return false;
    bool moved = false;
    switch (static_cast<Kind>(motion->type))
    {
    case Sext::xEntMotionAsset::Kind::Spline:
        SplineMove(motion, dt, frame, mat);
        moved = true;
        break;
    case Sext::xEntMotionAsset::Kind::MP:
        xEntMPMove(motion, scene, dt, frame, mat);
        moved = true;
        break;
    case Sext::xEntMotionAsset::Kind::Mech: moved = MechMove(motion, scene, dt, frame, mat); break;
    case Sext::xEntMotionAsset::Kind::ConvBelt:
    case Sext::xEntMotionAsset::Kind::Teeter:
    case Sext::xEntMotionAsset::Kind::FM: break; // moved by their owners
    default: frame->mode = 0; break;
    }
    motion->t += dt;
    return moved;
}

// --- Owner's controls -----------------------------------------------------------------

namespace {

// Running the other way: a moving phase becomes its mirror at the mirrored
// time (the slide counting its cycle); the stop at the end the motion is
// turned away from starts the cycle's phase that leads away from it.
void TurnMech(xEntMotion* motion, bool forth)
{
    motion->ent_motion_flags &= uint16_t(~XENT_MOTION_STOPPED);
    if (motion->type != static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Mech))
        return;
    const Mech& a = MechAsset(motion);
    xEntMechData& mech = motion->mech;
    struct Mirror
    {
        int32_t forth, back;
        float duration;
    };
    const Mirror mirrors[] = {{XENT_MECH_SLIDING_FORTH, XENT_MECH_SLIDING_BACK, a.SlideDuration},
                              {XENT_MECH_ROTATING_FORTH, XENT_MECH_ROTATING_BACK, a.RotationDuration},
                              {XENT_MECH_SCALING_FORTH, XENT_MECH_SCALING_BACK, a.ScaleDuration}};
    for (const Mirror& m : mirrors)
    {
        if (mech.state != (forth ? m.back : m.forth))
            continue;
        mech.state = forth ? m.forth : m.back;
        FlipSpeeds(mech);
        motion->tmr = m.duration - motion->tmr;
        if (m.forth == XENT_MECH_SLIDING_FORTH)
            forth ? void(++mech.num_iterations) : CountBack(mech);
        return;
    }
    if (mech.state != (forth ? XENT_MECH_STOPPED_START : XENT_MECH_STOPPED_FAR))
        return;
    FlipSpeeds(mech);
    motion->tmr = 0.0f;
    const Phases phases = ReturnPhases(a.MechType.get());
    mech.state = forth ? phases.forth : phases.back;
    if (forth && mech.state == XENT_MECH_SLIDING_FORTH)
        ++mech.num_iterations;
}

} // namespace

void xEntMechForward(xEntMotion* motion)
{
    TurnMech(motion, true);
}

void xEntMechReverse(xEntMotion* motion)
{
    TurnMech(motion, false);
}

void xEntMotionTranslate(xEntMotion* motion, const xVec3*, xMat4x3* mat)
{
    if (!mat || motion->type != static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Mech))
        return;
    xEntMechData& mech = motion->mech;
    for (xVec3* v : {&mech.destination_diff, &mech.current_diff, &mech.direction})
        xMat3x3RMulVec(v, mat, v);
}

void xEntMotionSetSpeed(xEntMotion* motion, float speed)
{
    // Only the two kinds that have a speed hold one; the others' data share
    // its place.
    if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::MP))
    {
        motion->mp.speed_data.speed = std::max(speed, 0.0f);
        motion->mp.speed_data.speedStart = std::max(speed, 0.0f);
    }
    else if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Spline))
    {
        xEntSplineData& spline = motion->spline;
        if ((speed < 0.0f) != (spline.speed_data.speed < 0.0f))
        {
            spline.arrived = false;
            spline.arrivedSent = false;
        }
        spline.speed_data.speed = speed;
    }
}

float xEntMotionGetSpeed(const xEntMotion* motion)
{
    if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::MP))
        return motion->mp.speed_data.speedStart;
    if (motion->type == static_cast<uint8_t>(Sext::xEntMotionAsset::Kind::Spline))
        return motion->spline.speed_data.speed;
    return 0.0f;
}
