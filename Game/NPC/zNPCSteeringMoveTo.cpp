// The move-to steering control: its contributions in priority order and its
// two goal terms, seek and arrive.
#include "Game/NPC/zNPCSteeringMoveTo.h"

#include "Game/NPC/zNPCSteering.h"

zNPCSteeringMoveToControl::zNPCSteeringMoveToControl()
{
    maxAcc = 16.0f;
    accLimiter.Set(16.0f, 16.0f, 16.0f);
    wanderData.enabled = false;
    pidController.Reset(2.5f, 2.0f, 1.0f);
}

// Runs when the control takes over. The style is taken again here, and the wall-net destination is
// rebuilt from the current destination, so the earlier control is not consulted.
void zNPCSteeringMoveToControl::Enter(const zNPCSteeringControl* /*previous*/)
{
    movementStyle = TemplateMovementStyle();
    // Cleared before the test below, so a point left from an earlier run cannot steer the NPC when
    // there is no destination or wall net this time.
    wallNetDestination.isValid = false;
    if (destination.pDest && steering && steering->wallNet && useWallNet)
        wallNetDestination.SetupPosition(*destination.pDest, steering->wallNet, npcEntity->GetBoundRadiusXZ());
}

// The order of the arguments is the priority order: walls, objects, players, the goal, then
// wandering, all within the one maxAcc budget. Moving a term changes what gives way when the
// budget is short.
void zNPCSteeringMoveToControl::CalculateAcc(xVec3* out, float dt)
{
    *out = accAccum.Sum(
        maxAcc, WallAvoidanceTerm(wallAvoidanceData, dt),
        [&](zNPCSteeringVec* v) {
            return GetObjectAvoidanceAcc(npcEntity, &objectAvoidanceData, v, dt, destination.pDest);
        },
        PlayerAvoidanceTerm(playerAvoidanceData, dt), [&](zNPCSteeringVec* v) { return GetGoalAcc(v, dt); },
        WanderTerm(wanderData, dt));
}

bool zNPCSteeringMoveToControl::GetGoalAcc(zNPCSteeringVec* out, float dt)
{
    return arriveToDest ? GetArriveAcc(out, dt) : GetSeekAcc(out, dt);
}

// Does not test isValid, so callers do that first. The reference is into wallNetDestination and
// its contents change with the next update.
const xVec3& zNPCSteeringMoveToControl::WallNetTarget() const
{
    return wallNetDestination.isWantedModified ? wallNetDestination.modifiedDestination.curPos
                                               : wallNetDestination.wantedDestination.curPos;
}

const xVec3* zNPCSteeringMoveToControl::GetReachableDest() const
{
    return wallNetDestination.isValid ? &WallNetTarget() : destination.pDest;
}

bool zNPCSteeringMoveToControl::GetArriveAcc(zNPCSteeringVec* out, float dt)
{
    if (!destination.pDest)
        return false;
    const xVec3& position = zNPCSteeringBodyMat(*npcEntity).pos;
    xVec3 desired;
    if (wallNetDestination.isValid)
    {
        // The destination may be a moving target, so the wall-net point is refreshed before
        // WallNetTarget reads it.
        wallNetDestination.UpdatePosition(*destination.pDest, npcEntity->GetBoundRadiusXZ());
        const xVec3& target = WallNetTarget();
        // The tolerance is a squared distance: the default 0.01 means braking starts within 0.1
        // units.
        if (xVec3::Distance2XZ(target, position) < arriveTolerance2)
            return GetVelCorrectionAcc(xVec3::m_Null, accLimiter, out, dt, ignoreYComponent);
        pidController.Update(desired, &target, &position, dt);
        if (ignoreYComponent)
            desired.y = 0.0f;
        // Caps the length and keeps the direction: a wanted velocity of length 10 with a limit of
        // 4 is scaled by 0.4.
        const float speed = desired.length();
        if (speed > speedLimitXZ)
            desired *= speedLimitXZ / speed;
    }
    else
    {
        const xVec3& target = *destination.pDest;
        // With Y ignored, height must not count: a target 2 units overhead would give 4 against
        // 0.01 and the NPC would never count as arrived.
        const float distance2 =
            ignoreYComponent ? xVec3::Distance2XZ(target, position) : (target - position).length2();
        if (distance2 < arriveTolerance2)
            return GetVelCorrectionAcc(xVec3::m_Null, accLimiter, out, dt, ignoreYComponent);
        pidController.Update(desired, &target, &position, dt);
        if (ignoreYComponent)
            desired.y = 0.0f;
    }
    return GetVelCorrectionAcc(desired, accLimiter, out, dt, ignoreYComponent);
}

bool zNPCSteeringMoveToControl::GetSeekAcc(zNPCSteeringVec* out, float dt)
{
    if (!destination.pDest)
        return false;
    xVec3 desired;
    // The update runs only when the wall net is in use, and a false result falls back to the
    // straight line to the destination.
    if (wallNetDestination.isValid && wallNetPosition &&
        wallNetDestination.UpdatePosition(*destination.pDest, npcEntity->GetBoundRadiusXZ()))
    {
        xVec3 direction = WallNetTarget() - wallNetPosition->curPos;
        direction.safe_normalize(g_X3);
        desired = direction * speedLimitXZ;
    }
    else
    {
        xVec3 d = *destination.pDest - zNPCSteeringBodyMat(*npcEntity).pos;
        d.y = 0.0f;
        const float length = d.length();
        // Also guards the division below; standing on the destination gives no direction to seek.
        if (length < kNPCSteeringTiny)
            return false;
        // Normalises and scales in one step: an offset of (3, 0, 4) with a limit of 10 is
        // multiplied by 2 and gives (6, 0, 8).
        desired = d * (speedLimitXZ / length);
    }
    return GetVelCorrectionAcc(desired, accLimiter, out, dt, ignoreYComponent);
}
