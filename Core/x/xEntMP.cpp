// Path motion over move-point networks: the segment's speed record, the
// simple speed change and the position and turning along a segment's curve.
#include "Core/x/xEntMP.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEntMotion.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSpline.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kEpsilon = 0.00001f;
// Path-motion record flag: stop at every point reached.
constexpr uint32_t kMPStopAtPoints = 0x01;

// Path events go to the owner, not forced.
void Tell(World::xOGEntity* owner, uint32_t event)
{
    if (owner)
        zEntEvent(owner, 0, owner, event, nullptr, FE_NO);
}

// The total arc length of a curve.
float CurveLength(const xSpline3* spl)
{
    if (spl->arcLength && spl->arcSample)
        return spl->arcLength[spl->N * spl->arcSample - 1];
    return xSpline3_ArcSeg(spl, static_cast<float>(spl->N));
}

// The rotation of rows whose lengths are `scale`, as a unit quaternion.
xQuat RowsQuat(const xMat3x3& m, const xVec3& scale)
{
    xMat3x3 unit;
    xMat3x3MulScaleC(&unit, &m, scale.x > 0 ? 1 / scale.x : 1, scale.y > 0 ? 1 / scale.y : 1,
                     scale.z > 0 ? 1 / scale.z : 1);
    xQuat q;
    xQuatFromMat(&q, &unit);
    return q;
}

// Rows set to a rotation, keeping their lengths.
void SetRotationKeepingScale(xMat3x3& m, const xMat3x3& rotation, const xVec3& scale)
{
    xMat3x3MulScaleC(&m, &rotation, scale.x, scale.y, scale.z);
}

void SetRotationKeepingScale(xMat3x3& m, const xQuat& q, const xVec3& scale)
{
    xMat3x3 r;
    xQuatToMat(&q, &r);
    SetRotationKeepingScale(m, r, scale);
}

// The point a path motion looks at: a simple object's or a platform's model
// position, else the origin.
xVec3 TargetPoint(const xEnt* target)
{
    const bool placed = target->typeID == kTypeSimpleObject || target->typeID == kTypePlatform;
    return placed ? target->Mat()->pos : xVec3{0, 0, 0};
}

// The rows that lean into the curve: up against the curve's acceleration at
// the current speed and the scene's gravity, forward along the tangent.
void BankedRows(xMat3x3* m, xVec3 tangent, const xVec3& second, float speed)
{
    xVec3 a = second * (0.01f * speed);
    a.y -= zSceneGravity();
    xVec3NormalizeSafe(&tangent);
    xVec3 up = a - tangent * a.dot(tangent);
    xVec3NormalizeSafe(&up);
    const xVec3 left = xVec3::cross(up, tangent);
    xMat3x3Init(m, &left, &up, &tangent);
}

} // namespace

xQuat xEntMotionRotationOf(const xMat3x3& m)
{
    xVec3 scale;
    xMat3x3GetScale(&m, &scale);
    return RowsQuat(m, scale);
}

// --- The simple speed change --------------------------------------------------------

void xEntSpeedDataReset(MovePointData* sd)
{
    sd->acceleration = 0.0f;
    sd->speed = 0.0f;
    sd->dest_speed = 0.0f;
}

void xEntSpeedDataUpdate(MovePointData* sd, float dt)
{
    if (std::fabs(sd->acceleration) <= kEpsilon)
        return;
    sd->speed += sd->acceleration * dt;
    if (sd->acceleration > 0.0f ? sd->speed >= sd->dest_speed : sd->speed <= sd->dest_speed)
    {
        sd->speed = sd->dest_speed;
        sd->acceleration = 0.0f;
    }
}

// --- A segment's speeds ---------------------------------------------------------------

namespace {

// A segment that follows a curve is as long as the curve, from the first
// segment on as on every later one.
void ResetSegment(MovePointData& sd, const xEntMotion* motion)
{
    sd.Reset();
    if (motion && motion->mp.spl)
        sd.dist = CurveLength(motion->mp.spl);
}

} // namespace

void MovePointData::Setup(float speed)
{
    const Sext::xMovePointAsset* record = src ? src->asset : nullptr;
    if (record && record->ns.type.get() != 0)
    {
        speedStart = record->sp.SpeedStart.get();
        acceleration = record->sp.Acceleration.get();
        speedLimit = record->sp.SpeedLimit.get();
        deceleration = record->sp.Deceleration.get();
        speedEnd = record->sp.SpeedEnd.get();
    }
    else
    {
        speedStart = speedLimit = speedEnd = speed;
        acceleration = deceleration = 0.0f;
    }
    curdist = curdistBack = curdistStopAccelerate = curdistStartDecelerate = 0.0f;
}

void MovePointData::Reset()
{
    dist = src && dest ? xVec3::Distance(*src->pos, *dest->pos) : 0.0f;
    startedDecelerate = false;
    startedAccelerate = false;
}

void MovePointData::GetLinearPos(xVec3& out, float d, bool fromDest) const
{
    if (!src || !dest)
        return;
    const xVec3& from = fromDest ? *dest->pos : *src->pos;
    const xVec3& to = fromDest ? *src->pos : *dest->pos;
    // A child at its parent's position: there already.
    out = dist > 0.0f ? xVec3::Lerp(from, to, d / dist) : *dest->pos;
}

bool MovePointData::Move(xEntMotion* motion, float dt)
{
    if (!dest)
        return false;
    // The braking distance: the speed run up from the end speed to the limit
    // at the braking rate, as far as it has got; known once the limit is passed.
    if (curdistStartDecelerate < kEpsilon && std::fabs(deceleration) > kEpsilon)
    {
        speedEnd += deceleration * dt;
        if (deceleration > 0.0f ? speedEnd > speedLimit : speedEnd < speedLimit)
        {
            threshold = speedEnd - speedLimit;
            speedEnd = speedLimit;
            curdistStartDecelerate = curdistBack;
        }
    }
    curdistBack += speedEnd * dt;
    if (curdistStartDecelerate > 0.0f && !startedDecelerate)
    {
        startedDecelerate = true;
        Tell(owner, eEventOnStartDecelerate);
    }
    if (std::fabs(acceleration) > kEpsilon)
    {
        speedStart += acceleration * dt;
        if (speedStart > speedLimit)
        {
            speedStart = speedLimit;
            acceleration = 0.0f;
            curdistStopAccelerate = curdist;
            Tell(owner, eEventOnStopAccelerate);
        }
    }
    float v = speedStart;
    if (curdistStartDecelerate > 0.0f && dist - curdistStartDecelerate < curdist)
    {
        speedEnd = std::max(speedEnd - deceleration * dt, 2 * threshold);
        v = speedEnd;
    }
    curdist += v * dt;
    if (curdist <= dist && dist > 0.0f)
        return true;

    src = dest;
    if (motion)
        xEntMPGetNext(motion, src, nullptr);
    else
        dest = src->FirstChild();
    ResetSegment(*this, motion);
    curdist = curdistBack = t = 0.0f;
    Tell(owner, eEventOnArrive);
    return false;
}

// --- Path motion --------------------------------------------------------------------

void xEntMPSetup(xEntMotion* motion, float speed, float, xEnt* owner)
{
    MovePointData& sd = motion->mp.speed_data;
    sd.asset = motion->asset;
    sd.owner = owner;
    sd.Setup(speed);
}

bool xEntMPChooseLeg(xEntMPData& mp, const xMat3x3* from, bool turnAlong)
{
    MovePointData& sd = mp.speed_data;
    mp.spl = nullptr;
    sd.curdist = 0.0f;
    xMovePoint* next = nullptr;
    xVec3 heading = {0, 0, 0};
    sd.dist = sd.src ? sd.src->GetRandomChildren(&next, nullptr, &heading) : 0.0f;
    sd.dest = next;
    if (!next || next == sd.src)
        return false;
    if (turnAlong)
    {
        mp.aquat = from ? xEntMotionRotationOf(*from) : g_IQ;
        xMat3x3 look;
        xMat3x3LookVec(&look, &heading);
        xQuatFromMat(&mp.bquat, &look);
    }
    if (next->spl)
    {
        // The curve runs over the control points to the next ordinary point;
        // a run holds at most two control points.
        mp.spl = next->spl;
        for (int i = 0; i < 2 && sd.dest->bezIndex != 0 && sd.dest->FirstChild(); ++i)
            sd.dest = sd.dest->FirstChild();
        sd.dist = CurveLength(mp.spl);
    }
    return true;
}

void xEntMPGetNext(xEntMotion* motion, xMovePoint*, xScene*)
{
    const bool turnAlong = motion->asset->MP.MotionFlags.get() & XENT_MOTION_TURN_ALONG;
    if (!xEntMPChooseLeg(motion->mp, motion->owner ? motion->owner->Mat() : nullptr, turnAlong))
        motion->ent_motion_flags |= XENT_MOTION_STOPPED;
}

void xEntMPReset(xEntMotion* motion, xScene* scene)
{
    const uint64_t startID = motion->asset->MP.StartingMovePoint.Get();
    xMovePoint* start = startID ? dynamic_cast<xMovePoint*>(zSceneFindObject(startID)) : nullptr;
    if (!start)
        return;
    MovePointData& sd = motion->mp.speed_data;
    sd.src = start;
    xEntSpeedDataReset(&sd);
    const float speed = std::max(motion->asset->MP.Speed.get(), 0.0f);
    sd.speed = sd.speedStart = speed;
    xEntMPGetNext(motion, start, scene);
    if (motion->owner)
        motion->owner->Mat()->pos = *start->pos;
    motion->tmr = 0.0f;
    xEntMPSetup(motion, speed, 0.0f, motion->owner);
    ResetSegment(sd, motion);
}

void xEntMPMove(xEntMotion* motion, xScene*, float dt, xEntFrame* frame, xMat4x3* mat)
{
    xEntMPData& mp = motion->mp;
    MovePointData& sd = mp.speed_data;
    if (!sd.dest || sd.dest == sd.src)
        return;
    if (motion->tmr > 0.0f)
    {
        motion->tmr -= dt; // waiting at a point
        return;
    }
    frame->mode = XENT_FRAME_DPOS;
    if (!sd.Move(motion, dt))
    {
        if (motion->asset->MP.flags.get() & kMPStopAtPoints)
            motion->ent_motion_flags |= XENT_MOTION_STOPPED;
        else
            motion->tmr = sd.src->asset->delay.get();
    }
    if (motion->ent_motion_flags & XENT_MOTION_STOPPED)
        return;
    const uint16_t flags = motion->asset->MP.MotionFlags.get();
    xVec3 scale;
    xMat3x3GetScale(mat, &scale);
    xVec3 pos = mat->pos;
    if (mp.spl)
    {
        if (xGetSplinePos(dt, scale, pos, *mat, motion, mp.spl, flags, motion->asset->MP.use_banking.get()))
            frame->mode |= XENT_FRAME_MOTION_ROWS;
    }
    else
    {
        sd.GetLinearPos(pos, sd.curdist, false);
        if ((flags & XENT_MOTION_TURN_ALONG) &&
            (mp.aquat.s != mp.bquat.s || !(mp.aquat.v == mp.bquat.v)))
        {
            // A segment of no length has turned already.
            const float f = sd.dist > 0.0f ? std::min(1.0f, 6 * sd.curdist / sd.dist) : 1.0f;
            xQuat q;
            xQuatSlerp(&q, &mp.aquat, &mp.bquat, f);
            SetRotationKeepingScale(*mat, q, scale);
            frame->mode |= XENT_FRAME_MOTION_ROWS;
        }
        if ((flags & XENT_MOTION_LOOK_AT_TARGET) && motion->target)
        {
            const xVec3 at = TargetPoint(motion->target);
            xMat3x3 rotation;
            xMat3x3LookAt(&rotation, &mat->pos, &at);
            SetRotationKeepingScale(*mat, rotation, scale);
            frame->mode |= XENT_FRAME_MOTION_ROWS;
        }
    }
    if (sd.curdist < kEpsilon)
        sd.Setup(sd.curdistStartDecelerate >= kEpsilon ? sd.speedEnd : sd.speedStart);
    if (sd.t < kEpsilon && !sd.startedAccelerate)
    {
        sd.startedAccelerate = true; // departed
        Tell(sd.owner, eEventOnDepart);
    }
    sd.t += dt;
    frame->dpos = pos - mat->pos;
}

void xEntMPAccelerate(xEntMotion* motion, float speed, float time, xEnt*)
{
    MovePointData& sd = motion->mp.speed_data;
    sd.dest_speed = std::max(speed, 0.0f);
    if (time > 0.0f)
        sd.acceleration = (speed - sd.speed) / time;
    else
    {
        // No time to change in: the division would give an infinite rate, and
        // a step of 0 seconds would make the speed NaN.
        sd.speed = sd.dest_speed;
        sd.acceleration = 0.0f;
    }
}

bool xGetSplinePos(float dt, xVec3& scale, xVec3& pos, xMat4x3& mat, xEntMotion* motion, const xSpline3* spl,
                   unsigned short motionFlags, unsigned char use_banking)
{
    const MovePointData& sd = motion->mp.speed_data;
    return xEntMPSplineStep(dt, scale, pos, mat, sd.curdist, sd.speed, spl, motionFlags & XENT_MOTION_TURN_ALONG,
                            use_banking == 2);
}

bool xEntMPSplineStep(float dt, const xVec3& scale, xVec3& pos, xMat3x3& mat, float distance, float speed,
                      const xSpline3* spl, bool turnAlong, bool banking)
{
    float u = xSpline3_EvalArcApprox(spl, distance, 0, &pos);
    if (!turnAlong)
        return false;
    xVec3 tangent, second = {0, 0, 0};
    xSpline3_EvalSeg(spl, u, 1, &tangent);
    if (banking)
        xSpline3_EvalSeg(spl, u, 2, &second);
    if (tangent.length2() < 0.000001f)
    {
        // A cusp (coincident control points): the direction a little way on.
        u += u < 0.1f ? 0.01f : -0.01f;
        xSpline3_EvalSeg(spl, u, 1, &tangent);
        if (banking)
            xSpline3_EvalSeg(spl, u, 2, &second);
    }
    xMat3x3 target;
    if (banking)
        BankedRows(&target, tangent, second, speed);
    else
        xMat3x3LookVec(&target, &tangent);

    xQuat want, have = RowsQuat(mat, scale);
    xQuatFromMat(&want, &target);
    float dot = want.v.dot(have.v) + want.s * have.s;
    if (dot < 0.0f)
    {
        want.v *= -1.0f;
        want.s = -want.s;
        dot = -dot;
    }
    const float angle = 2.0f * std::acos(std::min(dot, 1.0f));
    const float step = kPi * dt;
    if (angle <= step)
    {
        SetRotationKeepingScale(mat, want, scale);
        return true;
    }
    xQuat turned;
    xQuatSlerp(&turned, &have, &want, step / angle);
    xQuatNormalize(&turned, &turned);
    SetRotationKeepingScale(mat, turned, scale);
    return false;
}
