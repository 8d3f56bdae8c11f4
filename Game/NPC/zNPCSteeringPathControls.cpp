// The follow-path, flee and wander steering controls.
#include "Game/NPC/zNPCSteeringPathControls.h"

#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zSteeringPath.h"

#include <cmath>

namespace {

// The construction defaults of the kinds that have none of their own: the
// budget and the sphere limiter of the move-to kinds.
void SetKindDefaults(zNPCSteeringControl& control)
{
    control.maxAcc = 16.0f;
    control.accLimiter.Set(16.0f, 16.0f, 16.0f);
}

} // namespace

// --- Follow path -----------------------------------------------------------------

zNPCSteeringFollowPathControl::zNPCSteeringFollowPathControl()
{
    // The shared defaults are set in the constructor body, so an owner can still replace them
    // afterwards.
    SetKindDefaults(*this);
    wanderData.enabled = false;
}

void zNPCSteeringFollowPathControl::Enter(const zNPCSteeringControl*)
{
    movementStyle = TemplateMovementStyle();
}

// The one test of whether there is path left to follow. The acceleration terms and the friction
// both use it, so steering stops at the same moment as braking starts.
bool zNPCSteeringFollowPathControl::OnPath() const
{
    return path && !path->IsPathEnd();
}

void zNPCSteeringFollowPathControl::CalculateAcc(xVec3* out, float dt)
{
    // Worked out once for both terms below. The entity is part of it because the first term reads
    // its body matrix and the second hands it to the wander.
    const bool onPath = OnPath() && npcEntity;
    *out = accAccum.Sum(
        maxAcc,
        [&](zNPCSteeringVec* v) {
            if (!onPath)
                return false;
            const xMat4x3& body = zNPCSteeringBodyMat(*npcEntity);
            // Probes a point ahead of the body, not the body itself, so the turn back begins
            // before the edge is crossed. With a unit forward vector, an NPC 0.4 from the edge and
            // facing it probes 0.6 outside and seeks. While the probe is inside, this term gives
            // nothing and wandering goes on.
            return path->IsPointOutsidePath(body.pos + body.at * kProbeAhead) && GetSeekAcc(v, dt);
        },
        // A corridor of no width leaves no room to wander.
        [&](zNPCSteeringVec* v) {
            return onPath && std::fabs(path->halfWidth) > kNPCSteeringTiny &&
                   GetWanderAcc(npcEntity, &wanderData, v, dt);
        });
}

bool zNPCSteeringFollowPathControl::GetSeekAcc(zNPCSteeringVec* out, float dt)
{
    // Tested again because this method is public and virtual and can be called without going
    // through CalculateAcc.
    if (!OnPath() || !npcEntity)
        return false;
    const xVec3 position = zNPCSteeringBodyMat(*npcEntity).pos;
    xVec3 ahead;
    path->GetFuturePointOnPath(ahead, position, kLookAhead);
    xVec3 d = ahead - position;
    // A point ahead that coincides with the body, as can happen close to the path's end, leaves no
    // direction to seek.
    if (d.NormalizeSafe() < kNPCSteeringTiny)
        return false;
    return GetVelCorrectionAcc(d * speedLimitXZ, accLimiter, out, dt, ignoreYComponent);
}

bool zNPCSteeringFollowPathControl::CalculateVelConstraints(const xVec3&, const xVec3& wantedVel, float dt, xVec3* out)
{
    // False while on the path leaves the velocity to the steering. Off it, with maxAcc at 16 and a
    // dt of 0.05, one step takes off up to 0.8 units/s.
    return !OnPath() && ApplyFrictionVel(maxAcc, wantedVel, dt, out);
}

// --- Flee ------------------------------------------------------------------------

zNPCSteeringFleeControl::zNPCSteeringFleeControl()
{
    SetKindDefaults(*this);
    wanderData.enabled = false;
}

void zNPCSteeringFleeControl::Enter(const zNPCSteeringControl*)
{
    movementStyle = TemplateMovementStyle();
}

// Wall avoidance comes before fleeing, so an NPC driven towards a boundary is kept off it first.
void zNPCSteeringFleeControl::CalculateAcc(xVec3* out, float dt)
{
    *out = accAccum.Sum(maxAcc, WallAvoidanceTerm(wallAvoidanceData, dt),
                        [&](zNPCSteeringVec* v) { return GetFleeAcc(v, dt); }, WanderTerm(wanderData, dt));
}

bool zNPCSteeringFleeControl::GetFleeAcc(zNPCSteeringVec* out, float dt)
{
    if (!fleeDestination.pDest || !npcEntity)
        return false;
    // Body minus flee point, so the vector points away from it. Y is dropped before normalising;
    // otherwise a height difference would take a share of the speed. An offset of (3, 7, 4)
    // becomes (0.6, 0, 0.8).
    xVec3 d = zNPCSteeringBodyMat(*npcEntity).pos - *fleeDestination.pDest;
    d.y = 0.0f;
    d.NormalizeSafe();
    // Passes true instead of ignoreYComponent, so fleeing stays horizontal whatever the control's
    // setting.
    return GetVelCorrectionAcc(d * speedLimitXZ, accLimiter, out, dt, true);
}

// --- Wander ----------------------------------------------------------------------

zNPCSteeringWanderControl::zNPCSteeringWanderControl()
{
    SetKindDefaults(*this);
}

void zNPCSteeringWanderControl::Enter(const zNPCSteeringControl*)
{
    movementStyle = TemplateMovementStyle();
}

// There is no goal term: the NPC drifts by wanderData alone, with the wall term ahead of it in the
// budget.
void zNPCSteeringWanderControl::CalculateAcc(xVec3* out, float dt)
{
    *out = accAccum.Sum(maxAcc, WallAvoidanceTerm(wallAvoidanceData, dt), WanderTerm(wanderData, dt));
}
