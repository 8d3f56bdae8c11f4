// The camera helpers and the player target.
#include "Game/Cameras/zCamHelper.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"

#include <algorithm>
#include <cmath>

namespace zCamHelperNS {

// Gives camera code its scalar and angle arithmetic, its stick limiting and its obstacle-clearing
// angles, then smooths a look target that follows a player. The free functions keep no state:
// results leave through return values, references and optional pointers. In
// accumulateAngleDepenetration a ray hit becomes a point, the point becomes signed turns around
// two axes, and the smaller geometry helpers do each step. The player target does keep state,
// since every update blends from the positions the previous one stored.
float blend2(float a, float b, float t)
{
    // t is not limited, so values beyond 1 extrapolate: a 2, b 6 and t 1.5 give 8.
    return a + t * (b - a);
}

float calcAngleDiff(float a, float b)
{
    // One correction is enough only while the raw difference stays within three half turns. From
    // 6.0 to 0.2 it is -5.8, which becomes about 0.483, the short way across zero.
    float d = b - a;
    if (d > PI)
        d -= TWO_PI;
    else if (d <= -PI)
        d += TWO_PI;
    return d;
}

float blendThetaAngle(float a, float b, float t)
{
    return xrmod(a + t * calcAngleDiff(a, b));
}

float calcBlendFactor(float a, float b, float c)
{
    // With no span, b is either past its end or not.
    if (c == a)
        return b > a ? 1.0f : 0.0f;
    // A falling range works too, because both signs cancel: a 10, b 4, c 0 gives -6 / -10 = 0.6.
    const float f = (b - a) / (c - a);
    return f < 0.0f ? 0.0f : std::min(f, 1.0f);
}

namespace {

// Stops the velocities that push into the limit; `into` tells which sign does.
void LimitVelocity(float& autoSpeed, float& speed, bool (*into)(float, bool), bool positiveInto, bool& stopped,
                   bool& moving)
{
    // The automatic speed is stopped silently; only the stick speed reports through the flags.
    // Both flags are only ever raised here, so one pair can collect the results of several limits.
    if (into(autoSpeed, positiveInto))
        autoSpeed = 0.0f;
    if (into(speed, positiveInto))
    {
        speed = 0.0f;
        stopped = true;
    }
    else if (std::fabs(speed) > 1e-5f)
        moving = true;
}

bool PushesInto(float speed, bool positiveInto)
{
    return positiveInto ? speed > 0.0f : speed < 0.0f;
}

} // namespace

void adjustInputTheta(float current, float limit, zCamVelocity& v, bool& stopped, bool& moving)
{
    // The wrapped distance shows the side: above PI the limit lies below current, so positive
    // speeds lead further past it. With current 1.0 and limit 0.8, d is about 6.08 and positive
    // speeds stop. Next to either end of the range the two angles coincide and nothing is changed.
    const float d = xrmod(limit - current);
    if (d <= 1e-6f || d >= 6.2831845f)
        return;
    if (d == PI)
    {
        // Half a turn away the limit lies on neither side.
        if (std::fabs(v.theta) > 1e-5f)
            moving = true;
        return;
    }
    LimitVelocity(v.auto_theta, v.theta, PushesInto, d > PI, stopped, moving);
}

void adjustInputPhi(float current, float limit, zCamVelocity& v, bool& stopped, bool& moving, bool& atFloor)
{
    // Must run before LimitVelocity, which may zero a downward v.phi: a speed of -0.5 would then
    // read as 0 and wrongly keep atFloor. The flag can only be cleared here, never raised.
    atFloor = atFloor && limit >= current && v.phi >= -0.25f;
    if (std::fabs(limit - current) <= 1e-6f)
        return;
    LimitVelocity(v.auto_phi, v.phi, PushesInto, limit < current, stopped, moving);
}

bool isPlayerDead(int player)
{
    float current = 0.0f, maximum = 0.0f;
    // A player whose hit points cannot be read counts as not dead.
    return zPlayers().CombatHitPoints(player, current, maximum) && current <= 1e-5f;
}

void adjustRestDist(float dist, zCamRestConfig& rest)
{
    rest.dist = dist;
    rest.overrideDist = true;
}

xVec3 calcRayIntersection(const xVec3& from, const zCamRayHelper::rayInfo& ray)
{
    // hitDist is a length, not a fraction of the ray, hence the unit direction: 3 on a ray 10 long
    // is the point 3 units out.
    xVec3 dir = ray.endpoint - from;
    dir.NormalizeSafe();
    return from + dir * ray.hitDist;
}

float calcConeAngleOffset(const xVec3& apex, const xVec3& axis, const xVec3& a, const xVec3& b)
{
    // Each point's direction from the apex within the plane normal to the axis.
    auto across = [&](const xVec3& p) {
        xVec3 d = p - apex;
        d -= axis * d.dot(axis);
        d.NormalizeSafe();
        return d;
    };
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    return std::acos(std::clamp(across(a).dot(across(b)), -1.0f, 1.0f));
}

void calcAngleDepenetration(bool signA, bool signB, const xVec3& apex, const xVec3& axisA, const xVec3& axisB,
                            const xVec3& hit, const xVec3& goal, float* angleA, float* angleB)
{
    if (angleB)
        *angleB = calcConeAngleOffset(apex, axisB, hit, goal) * (signB ? 1.0f : -1.0f);
    if (angleA)
        *angleA = calcConeAngleOffset(apex, axisA, hit, goal) * (signA ? 1.0f : -1.0f);
}

void calcApproachDir(const xVec3& a, const xVec3& b, xVec3* sum)
{
    if (!sum)
        return;
    xVec3 d = a - b;
    // Points this close give no usable direction, so the sum stays as it was.
    if (d.length() <= 1e-5f)
        return;
    d.normalize();
    *sum += d;
}

// The first probe with a distinct hit decides the result and the later ones are not cast. The
// angles are overwritten, while the approach direction is added to what the caller already holds.
// ray.hitDist must be filled in before the call.
void accumulateAngleDepenetration(bool signA, bool signB, bool useTargetOnMiss, const zCamBasis& basis,
                                  const xVec3& target, zCamRayHelper::rayInfo& ray, const xVec3& planeNormal,
                                  const xVec3& axisA, const xVec3& axisB, xVec3* approach, float* angleA,
                                  float* angleB)
{
    // Where the pivot-to-camera ray was stopped.
    const xVec3 e1 = calcRayIntersection(basis.origin, ray);
    // The third probe starts half way between the wanted position and e1,
    // brought onto the plane through the target.
    xVec3 mid = (ray.endpoint + e1) * 0.5f;
    // Removes the height above the plane, which needs a unit normal: with the target at the origin
    // and normal (0, 1, 0), (2, 3, 4) becomes (2, 0, 4).
    mid -= planeNormal * (mid - target).dot(planeNormal);
    const struct
    {
        xVec3 from, to;
    } probes[] = {{target, e1}, {target, ray.endpoint}, {mid, e1}};
    for (const auto& probe : probes)
    {
        float t = 0.0f;
        if (!zCamDriver::CastCameraRay(&probe.from, &probe.to, t, 0.0f))
            continue;
        xVec3 dir = probe.to - probe.from;
        dir.NormalizeSafe();
        const xVec3 e2 = probe.from + dir * t;
        // e1 lies on the line from the pivot to the wanted position, so a hit there would yield a
        // turn of zero; the next probe is tried instead.
        if ((e2 - e1).length() < 0.001f)
            continue;
        calcAngleDepenetration(signA, signB, basis.origin, axisA, axisB, e2, ray.endpoint, angleA, angleB);
        calcApproachDir(e1, e2, approach);
        return;
    }
    if (useTargetOnMiss)
    {
        calcAngleDepenetration(signA, signB, basis.origin, axisA, axisB, target, ray.endpoint, angleA, angleB);
        return;
    }
    // The tiny value is not zero, so it still carries the turn direction asked for by the sign
    // flag.
    if (angleA)
        *angleA = signA ? 1e-5f : -1e-5f;
    if (angleB)
        *angleB = signB ? 1e-5f : -1e-5f;
}

} // namespace zCamHelperNS

void zCamPlayerTarget::reset()
{
    xVec3 p;
    if (!zPlayers().PositionToTarget(static_cast<int>(playerIdx), p))
        return;
    loc_base = p;
    blended_loc = p;
    loc = p;
}

bool zCamPlayerTarget::update(float dt, const zCamBlendValues* bv)
{
    xVec3 p;
    if (!bv || !zPlayers().PositionToTarget(static_cast<int>(playerIdx), p))
        return false;
    // Measured from the smoothed base, not from the last raw position, so the lag already built up
    // counts towards the teleport distance.
    if ((p - loc_base).length() > bv->target.teleport_dist)
    {
        reset();
        return true;
    }
    // The first smoothing stage takes a fixed 40 percent per call, whatever dt is: a base of 0 and
    // an aim point at 10 give 4, then 6.4. The second stage below is the one that uses dt.
    loc_base = p * 0.4f + loc_base * 0.6f;
    const xVec3 previous = blended_loc;
    zCamDriver::pc_interp3d(blended_loc, loc_base, dt, bv->target.pos_scale);
    loc_motion = blended_loc - previous;
    loc_unrooted = blended_loc;
    loc = blended_loc;
    return false;
}
