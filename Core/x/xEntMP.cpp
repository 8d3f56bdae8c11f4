// Path motion over move-point networks: the segment's speed record, the
// simple speed change and the position and turning along a segment's curve.
#include "Core/x/xEntMP.h"

#include "Core/x/xEntMotion.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xSpline.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// The rotation of rows whose lengths are `scale`, as a unit quaternion.
xQuat RowsQuat(const xMat3x3& m, const xVec3& scale)
{
    xMat3x3 unit = m;
    xMat3x3MulScaleC(&unit, &m, 1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    xQuat q;
    xQuatFromMat(&q, &unit);
    return q;
}

void SetRows(xMat3x3& m, const xQuat& q, const xVec3& scale)
{
    xMat3x3 r;
    xQuatToMat(&q, &r);
    xMat3x3MulScaleC(&m, &r, scale.x, scale.y, scale.z);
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

// --- The simple speed change --------------------------------------------------------

void xEntSpeedDataReset(MovePointData* sd)
{
    sd->acceleration = 0.0f;
    sd->speed = 0.0f;
    sd->dest_speed = 0.0f;
}

void xEntSpeedDataUpdate(MovePointData* sd, float dt)
{
    if (std::fabs(sd->acceleration) <= 0.00001f)
        return;
    sd->speed += sd->acceleration * dt;
    if (sd->acceleration > 0.0f ? sd->speed >= sd->dest_speed : sd->speed <= sd->dest_speed)
    {
        sd->speed = sd->dest_speed;
        sd->acceleration = 0.0f;
    }
}

// --- Path motion --------------------------------------------------------------------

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
    float u = xSpline3_EvalArcApprox(spl, sd.curdist, 0, &pos);
    if (!(motionFlags & XENT_MOTION_TURN_ALONG))
        return false;
    const bool banking = use_banking == 2;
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
        BankedRows(&target, tangent, second, sd.speed);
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
        SetRows(mat, want, scale);
        return true;
    }
    xQuat turned;
    xQuatSlerp(&turned, &have, &want, step / angle);
    xQuatNormalize(&turned, &turned);
    SetRows(mat, turned, scale);
    return false;
}
