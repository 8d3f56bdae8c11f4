// The steering controls' base: the limiter, the budgeted accumulator, the
// velocity correction both movement styles share, friction, and the wall,
// wander, player and object contributions; and the stop, jump and float kinds.
#include "Game/NPC/zNPCSteeringControl.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xRand.h"
#include "Game/NPC/zNPCAvoidance.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Squared horizontal distance (1.5²) within which an obstacle counts as standing
// at the destination.
constexpr float kAtDestination2 = 2.25f;

// out = (v normalised, |v|); a zero v gives a zero contribution.
void SetFromVector(zNPCSteeringVec* out, const xVec3& v)
{
    out->dir = v;
    out->mag = out->dir.NormalizeSafe();
}

// The horizontal direction of the body's velocity, or its forward row when it
// stands; `speed` gets the horizontal speed.
xVec3 HorizontalHeading(const zNPCEntity& entity, float& speed)
{
    xVec3 dir = zNPCSteeringBodyVel(entity);
    dir.y = 0.0f;
    speed = dir.length();
    dir.safe_normalize(zNPCSteeringBodyMat(entity).at);
    return dir;
}

} // namespace

// --- Limiter and accumulator -----------------------------------------------------

float zNPCSteeringVecLimiter::Get(const xVec3* dir, const xMat3x3* frame) const
{
    if (isSphere)
        return limitV.x;
    // The radius of the ellipsoid with semi-axes (a, b, c) along the unit
    // direction (x, y, z) in the body's frame.
    xVec3 local;
    xMat3x3LMulVec(&local, frame, dir);
    const float a = limitV.x, b = limitV.y, c = limitV.z;
    const float x2 = local.x * local.x, y2 = local.y * local.y, z2 = local.z * local.z;
    return a * b * c / std::sqrt(x2 * b * b * c * c + y2 * a * a * c * c + z2 * a * a * b * b);
}

bool zNPCSteeringAccumulator::Accumulate(float maxMag, const zNPCSteeringVec* v)
{
    if (curAccumulatedMag + kNPCSteeringTiny > maxMag)
        return true;
    if (v->mag < kNPCSteeringTiny)
        return false;
    if (curAccumulatedMag + v->mag >= maxMag)
    {
        curAccumulatedVec.AddScale(v->dir, maxMag - curAccumulatedMag);
        curAccumulatedMag = maxMag;
        return true;
    }
    curAccumulatedVec.AddScale(v->dir, v->mag);
    curAccumulatedMag += v->mag;
    return false;
}

// --- Configuration ---------------------------------------------------------------

void zNPCSteeringControl::SetMaxAcc(float a)
{
    maxAcc = a;
    accLimiter.Set(a, a, a);
    accLimiter.isSphere = 0;
}

void zNPCSteeringControl::SetMaxAcc(const xVec3& v)
{
    maxAcc = std::max({v.x, v.y, v.z});
    accLimiter.limitV = v;
    accLimiter.isSphere = 0;
}

uint8_t zNPCSteeringControl::TemplateMovementStyle() const
{
    const zNPCTemplate* npcTemplate = npcBase ? npcBase->npcTemplate : nullptr;
    return npcTemplate && npcTemplate->templateAsset ? npcTemplate->templateAsset->MovementStyle.get() : 0;
}

// --- Shared contributions --------------------------------------------------------

bool zNPCSteeringControl::GetVelCorrectionAcc(const xVec3& desired, const zNPCSteeringVecLimiter& limiter,
                                              zNPCSteeringVec* out, float dt, bool ignoreY)
{
    const xVec3& velocity = zNPCSteeringBodyVel(*npcEntity);
    const xMat3x3& frame = zNPCSteeringBodyMat(*npcEntity);
    xVec3 d = desired - velocity;
    if (ignoreY)
        d.y = 0.0f;
    const float length = d.length();
    if (length < kNPCSteeringTiny)
        return false;
    switch (movementStyle)
    {
    case 0:
    {
        d *= 1.0f / length;
        const float mag = dt < kNPCSteeringTiny ? FLT_MAX : length / dt;
        out->dir = d;
        out->mag = std::min(mag, limiter.Get(&d, &frame));
        return true;
    }
    case 1:
    {
        // Turn with the sideways limit towards the side of the wanted
        // direction (all the way when it lies behind), and speed up or slow
        // down along the body's forward row.
        const float s = velocity.length();
        const float S = desired.length();
        const xVec3 w = S < kNPCSteeringTiny ? xVec3::m_Null : desired * (1.0f / S);
        float side = frame.left.dot(w);
        if (frame.at.dot(w) < 0.0f)
            side = side < 0.0f ? -1.0f : 1.0f;
        xVec3 change = frame.left * (limiter.limitV.x * side) + frame.at * (S - s);
        const float changeLength = change.length();
        if (changeLength <= kNPCSteeringTiny)
        {
            *out = {};
            return true;
        }
        change *= 1.0f / changeLength;
        // Without a frame time the change is wanted at once: the limiter's
        // largest acceleration, as the first style does, instead of a division
        // by zero.
        const float limit = limiter.Get(&change, &frame);
        out->dir = change;
        out->mag = dt < kNPCSteeringTiny ? limit : std::min(changeLength / dt, limit);
        return true;
    }
    default:
        return true;
    }
}

bool zNPCSteeringControl::ApplyFrictionVel(float decel, const xVec3& vel, float dt, xVec3* out)
{
    const xVec3 h{vel.x, 0.0f, vel.z};
    const float speed = h.length();
    if (speed == 0.0f)
        return false;
    if (dt > speed / decel)
        out->assign(0.0f, vel.y, 0.0f);
    else
        *out = vel - h * (decel * dt / speed);
    return true;
}

bool zNPCSteeringControl::GetWallAvoidanceAcc(zNPCEntity* entity, zWallNetPositionXZ* position,
                                              zWallAvoidanceData* data, zNPCSteeringVec* out, float /*dt*/)
{
    if (!data->enabled || !position || !position->IsOnWallNet())
        return false;
    float speed = 0.0f;
    const xVec3 dir = HorizontalHeading(*entity, speed);
    const float length = data->avoidanceTime * speed + data->avoidanceMinDist;
    if (length <= 0.0f)
        return false;
    zWallNetCollis collis;
    collis.Reset();
    collis.calculateDistance = collis.calculateNormal = true;
    const zWallNetPositionXZ from = *position;
    zIWallNet::IntersectsSweptCircle(from.curWallNet, &from, &dir, entity->GetBoundRadiusXZ(), length,
                                     collis);
    if (!collis.hitIt)
        return false;
    // Each wall pushes along its normal, harder the nearer it is.
    xVec3 acc{};
    for (int k = 0; k < collis.numberOfCollisions; ++k)
        acc.AddScale(collis.collisionNormals[k], data->avoidanceMaxAcc * (1.0f - collis.collisionDist[k] / length));
    acc *= 1.0f / float(collis.numberOfCollisions);
    SetFromVector(out, acc);
    return true;
}

bool zNPCSteeringControl::GetWanderAcc(zNPCEntity* entity, zWanderData* data, zNPCSteeringVec* out, float dt)
{
    if (!data->enabled)
        return false;
    // Jitter the carried direction (the draws in x, y, z order).
    const float jitter = data->wanderJitterPerSec * dt;
    xVec3 r;
    r.x = 2.0f * xrand_GenRandFloat() - 1.0f;
    r.y = data->ignoreY ? 0.0f : 2.0f * xrand_GenRandFloat() - 1.0f;
    r.z = 2.0f * xrand_GenRandFloat() - 1.0f;
    data->prevWanderDir.AddScale(r, jitter);
    data->prevWanderDir.NormalizeSafe();
    // A point wanderAcc ahead in the body's frame, pushed sideways by the
    // wander direction, then turned into the world by the heading.
    xVec3 t = data->prevWanderDir * (data->wanderAcc * data->wanderFOV);
    t.z += data->wanderAcc;
    const xVec3& f = zNPCSteeringBodyMat(*entity).at;
    SetFromVector(out, {f.x * t.z + f.z * t.x, t.y, f.z * t.z - f.x * t.x});
    return true;
}

bool zNPCSteeringControl::GetPlayerAvoidanceAcc(zNPCEntity* entity, zPlayerAvoidanceData* data, zNPCSteeringVec* out,
                                                float /*dt*/)
{
    if (!data->enabled)
        return false;
    const xVec3& position = zNPCSteeringBodyMat(*entity).pos;
    xVec3 acc{};
    for (int i = 0; i < xglobals->players.numPlayers && i < 4; ++i)
    {
        xVec3 player;
        if (!zPlayers().ModelPosition(i, player))
            continue;
        xVec3 d = position - player;
        if (data->ignoreY)
            d.y = 0.0f;
        const float dist = d.safe_normalize(g_X3);
        if (dist >= data->avoidanceMaxDist)
            continue;
        const float a =
            std::fabs(dist) <= kNPCSteeringTiny ? data->avoidanceMaxAcc : std::min(data->avoidanceAcc / dist, data->avoidanceMaxAcc);
        acc.AddScale(d, a);
    }
    SetFromVector(out, acc);
    return true;
}

bool zNPCSteeringControl::GetObjectAvoidanceAcc(zNPCEntity* entity, zObjectAvoidanceData* data, zNPCSteeringVec* out,
                                                float /*dt*/, const xVec3* destination)
{
    if (!data->enabled || !entity->GetCharacterProxy())
        return false;
    const xVec3& start = zNPCSteeringBodyMat(*entity).pos;
    float speed = 0.0f;
    const xVec3 dir = HorizontalHeading(*entity, speed);
    const float length = data->avoidanceTime * speed + data->avoidanceMinDist;
    if (length <= 0.0f)
        return false;
    const float width = 2.0f * entity->GetBoundRadiusXZ();
    xVec3 hitPos, avoidDir;
    xBase* hitObject = nullptr;
    xVec3 acc{};
    // An obstacle standing at the destination is where the NPC goes: not avoided.
    if (DetectAvoidance(&entity->characterController, start, dir, width, width, length, hitPos, avoidDir, hitObject) &&
        !(destination && xVec3::Distance2XZ(hitPos, *destination) <= kAtDestination2))
    {
        // Nearer obstacles push harder; the push fades out (rather than turning
        // towards the obstacle) where d² reaches the probe's length.
        const float falloff = std::max(1.0f - xVec3::Distance2XZ(start, hitPos) / length, 0.0f);
        acc = avoidDir * (data->avoidanceMaxAcc * falloff);
    }
    SetFromVector(out, acc);
    return true;
}

// --- Stop ------------------------------------------------------------------------

zNPCSteeringStopControl::zNPCSteeringStopControl()
{
    maxAcc = 10.0f;
}

bool zNPCSteeringStopControl::CalculateVelConstraints(const xVec3& /*previousVel*/, const xVec3& wantedVel, float dt,
                                                      xVec3* out)
{
    return ApplyFrictionVel(maxAcc, wantedVel, dt, out);
}

// --- Jump ------------------------------------------------------------------------

zNPCSteeringJumpControl::zNPCSteeringJumpControl()
{
    maxAcc = 16.0f;
    accLimiter.Set(16.0f, 16.0f, 16.0f);
}

void zNPCSteeringJumpControl::Enter(const zNPCSteeringControl* /*previous*/)
{
    movementStyle = TemplateMovementStyle();
    jumped = false;
}

void zNPCSteeringJumpControl::SetDestination(const xVec3* p)
{
    if (p)
        destination.SetFixed(*p);
}

float zNPCSteeringJumpControl::Gravity() const
{
    return steering ? steering->gravity : zNPCSteering::kDefaultGravity;
}

xVec3 zNPCSteeringJumpControl::GetJumpVelFromHeight(const xVec3& start, const xVec3& dest) const
{
    const xVec3 delta = dest - start;
    const float g = Gravity();
    // Rise apexHeight above the higher end, then fall to the other.
    const float rise = delta.y > 0.0f ? delta.y + apexHeight : apexHeight;
    const float fall = delta.y > 0.0f ? apexHeight : apexHeight - delta.y;
    const float up = std::sqrt(2.0f * rise / g);
    const float down = std::sqrt(2.0f * fall / g);
    const float flight = up + down;
    return {delta.x / flight, std::min(g * up, maxLaunchVelY), delta.z / flight};
}

xVec3 zNPCSteeringJumpControl::GetJumpVelFromJumpVelXZ(const xVec3& start, const xVec3& dest) const
{
    const xVec3 delta = dest - start;
    const float flight = delta.lengthXZ() / launchVelXZ;
    // No horizontal distance gives no flight time to divide by: the jump goes
    // straight up and down by the height rule instead.
    if (!(flight >= kNPCSteeringTiny))
        return GetJumpVelFromHeight(start, dest);
    const float g = Gravity();
    return {delta.x / flight, std::min(delta.y / flight + 0.5f * g * flight, maxLaunchVelY), delta.z / flight};
}

void zNPCSteeringJumpControl::CalculateAcc(xVec3* out, float dt)
{
    // Without a frame time no acceleration can reach the launch velocity: the
    // launch waits for the next frame.
    if (jumped || dt < kNPCSteeringTiny)
        return;
    const xVec3& start = zNPCSteeringBodyMat(*npcEntity).pos;
    const xVec3& dest = destination.pDest ? *destination.pDest : start;
    const xVec3 launch = useHeight ? GetJumpVelFromHeight(start, dest) : GetJumpVelFromJumpVelXZ(start, dest);
    *out = (launch - zNPCSteeringBodyVel(*npcEntity)) * (1.0f / dt);
    jumped = true;
}

// --- Float -----------------------------------------------------------------------

zNPCSteeringFloatControl::zNPCSteeringFloatControl()
{
    maxAcc = 16.0f;
    accLimiter.Set(16.0f, 16.0f, 16.0f);
}

void zNPCSteeringFloatControl::Enter(const zNPCSteeringControl* /*previous*/)
{
    ignoreYComponent = false;
    gravityEnabled = false;
}

void zNPCSteeringFloatControl::CalculateAcc(xVec3* out, float dt)
{
    *out = floatAcc * dt;
}
