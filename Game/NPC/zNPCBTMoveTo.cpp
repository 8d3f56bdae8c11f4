// The NPC move-to action.
#include "Game/NPC/zNPCBTMoveTo.h"

#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTFactory.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Schema/Sext/BehaviorTree.h"

#include <algorithm>

ZNPCBT_ACTION(zNPCBTMoveToAction);

uint32_t zNPCBTMoveToAction::GetTypeID() const
{
    return xStrHash("Action_NPC_MoveTo");
}

void zNPCBTMoveToAction::Initialize()
{
    endWhenArrived = true;
}

void zNPCBTMoveToAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_MoveTo*>(record);
    pathFinderSetupDone = false;
    begun = false;
}

zNPCSteering* zNPCBTMoveToAction::Steering() const
{
    return npcBase ? npcBase->npcSteering : nullptr;
}

bool zNPCBTMoveToAction::CanMove() const
{
    return Steering() && npcBase->npcEntity && asset;
}

void zNPCBTMoveToAction::Begin()
{
    if (!CanMove())
        return; // Update fails: an NPC that cannot move goes nowhere
    begun = true;
    actionAnim.SetAnimation(BT_Utility::MoveTypeOf(asset->MoveType.get()), asset->Custom.AnimationName.Get());
    InitMovement();
    InitPathFinder();
    UpdateDestination();
    zNPCSteeringMoveToControl* control = SteeringControl();
    if (npcBase->flying)
    {
        // It steers in three dimensions.
        control->ignoreYComponent = false;
        control->wanderData.ignoreY = false;
    }
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    Steering()->SetControl(control);
}

void zNPCBTMoveToAction::InitMovement()
{
    zNPCSteeringMoveToControl* control = SteeringControl();
    const Sext::NPC_Action_MovementData::CustomStruct& custom = asset->Custom;
    BT_Utility::SetMovementLimits(npcBase, Steering(), control, BT_Utility::MoveTypeOf(asset->MoveType.get()),
                                  custom.MaxSpeed.get(), custom.MaxAcceleration.get(), custom.TurningRadius.get(),
                                  custom.TurnSpring.get());
    control->headingCalcType = static_cast<eHeadingCalcType>(asset->Heading.get());
    const float tolerance = asset->ArriveTolerance.get();
    control->arriveTolerance2 = tolerance * tolerance;
    control->arriveToDest = asset->Arrive.get() ? 1 : 0;
    // Kept inside its wall net, or free to leave it (to cross a navigation
    // link between parts of the net that no edge joins).
    const bool edges = asset->CheckForWallNetEdges.get();
    control->wallAvoidanceData.enabled = edges;
    control->useWallNet = edges;
    control->objectAvoidanceData.enabled = asset->EnableObjectAvoidance.get();
    stuckRangeMultiplier.curMultiplier = 1.0f;
    Steering()->SetCheckForWallNetEdges(edges);
}

void zNPCBTMoveToAction::InitPathFinder()
{
    if (!asset->UsePathFinding.get())
        return;
    if (!pathFinder.Setup(npcBase))
        return; // the pool is short: nothing is planned and the action fails
    costCalculator.npcBase = npcBase;
    pathFinder.SetCostCalculator(&costCalculator);
    actionCode = eNavLinkActionCode_None;
    updateDestTimer = updatePathTimer = 0.0f;
    pathResult = ePathEvalResult_Searching;
    xVec3 here{};
    npcBase->GetPosition(here);
    SetMoveToDestination(here);
    pathFinderSetupDone = true;
}

void zNPCBTMoveToAction::UpdateDestination()
{
    xVec3 d{};
    if (btClient && btClient->blackboard.Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d))
        SetDestination(d);
}

void zNPCBTMoveToAction::SetDestination(const xVec3& d)
{
    if (asset->UsePathFinding.get())
        UpdateFinalDestination(d);
    else
        SetMoveToDestination(d);
}

void zNPCBTMoveToAction::SetMoveToDestination(const xVec3& d)
{
    SteeringControl()->destination.SetFixed(d);
}

bool zNPCBTMoveToAction::IsCrossingNavLink() const
{
    return actionCode != eNavLinkActionCode_None || pathFinder.CurrentLink();
}

void zNPCBTMoveToAction::UpdateFinalDestination(const xVec3& d)
{
    if (!pathFinderSetupDone || updateDestTimer > 0.0f || IsCrossingNavLink())
        return;
    finalDest = d;
    FindPath();
    updateDestTimer = kUpdateDestTime;
    updatePathTimer = kUpdatePathTime;
}

void zNPCBTMoveToAction::FindPath()
{
    xVec3 here{};
    npcBase->GetPosition(here);
    pathFinder.FindPath(&here, &finalDest, npcBase->npcEntity->GetBoundRadiusXZ(), eWallNetUserType_NPC);
}

void zNPCBTMoveToAction::UpdatePathFinding(float dt)
{
    if (!asset->UsePathFinding.get() || !pathFinderSetupDone)
        return;
    // The search for the destination is repeated when its time comes, but not
    // while the NPC crosses a navigation link: it waits until the link is
    // crossed.
    if (updatePathTimer >= 0.0f)
        updatePathTimer -= dt;
    if (updatePathTimer < 0.0f && !IsCrossingNavLink())
    {
        FindPath();
        updatePathTimer = kUpdatePathTime;
    }
    if (updateDestTimer > 0.0f)
        updateDestTimer -= dt;
    if (EvaluatePath())
        UpdateMoveTo(dt);
}

bool zNPCBTMoveToAction::EvaluatePath()
{
    xVec3 here{};
    npcBase->GetPosition(here);
    eNavLinkActionCode code = eNavLinkActionCode_None;
    pathResult = pathFinder.EvaluatePath(&here, &currentDest, npcBase->npcEntity->GetBoundRadiusXZ(), &code);
    switch (pathResult)
    {
    case ePathEvalResult_Searching:
        return false;
    case ePathEvalResult_Ok:
    case ePathEvalResult_Pause:
        actionCode = code;
        return true;
    default:
        // The end of the route, or none: straight to the destination.
        currentDest = finalDest;
        actionCode = eNavLinkActionCode_None;
        return true;
    }
}

void zNPCBTMoveToAction::UpdateMoveTo(float)
{
    // Intermediate waypoints are passed through; only the last leg arrives.
    zNPCSteeringMoveToControl* control = SteeringControl();
    SetMoveToDestination(currentDest);
    control->arriveToDest = pathResult == ePathEvalResult_PathEnd && asset->Arrive.get() ? 1 : 0;
}

void zNPCBTMoveToAction::Measure(const xVec3& d, float& r2, float& s) const
{
    const zNPCEntity& body = *npcBase->npcEntity;
    xVec3 here{};
    npcBase->GetPosition(here);
    xVec3 off = d - here;
    float r = body.npcBound.GetBoundMinRadiusXZ();
    if (npcBase->flying)
        r = std::min(r, body.npcBound.extent.y);
    else
        off.y = 0.0f;
    r2 = r * r;
    s = off.length2();
}

bool zNPCBTMoveToAction::IsArrived() const
{
    const zNPCSteeringMoveToControl* control = SteeringControl();
    // With a route, only on its last leg: while the control heads for the
    // destination the search was made for.
    if (asset->UsePathFinding.get() && !(control->destination.pDest && *control->destination.pDest == finalDest))
        return false;
    const xVec3* d = control->GetReachableDest();
    if (!d)
        return false;
    float r2 = 0.0f, s = 0.0f;
    Measure(*d, r2, s);
    const float tolerance = asset->ArriveTolerance.get();
    return s < r2 + tolerance * tolerance;
}

bool zNPCBTMoveToAction::IsStuck() const
{
    const zNPCSteeringMoveToControl* control = SteeringControl();
    const xVec3* d = control->GetReachableDest();
    if (asset->UsePathFinding.get() && !(control->destination.pDest && *control->destination.pDest == finalDest))
        d = &finalDest;
    if (!d)
        return stuckRangeMultiplier.curMultiplier >= stuckRangeMultiplier.maxMultiplier;
    float r2 = 0.0f, s = 0.0f;
    Measure(*d, r2, s);
    const float m = stuckRangeMultiplier.curMultiplier;
    return s < r2 * m * m || m >= stuckRangeMultiplier.maxMultiplier;
}

bool zNPCBTMoveToAction::AnimationDone() const
{
    return npcBase->npcEntity->IsAnimationStopped(actionAnim.animStateID);
}

eTaskState zNPCBTMoveToAction::Update(float dt)
{
    // Not begun, or a route to plan without a path finder (the pool was short).
    if (!begun || !CanMove() || (asset->UsePathFinding.get() && !pathFinderSetupDone))
        return eTaskState_Fail;
    zNPCEntity* body = npcBase->npcEntity;
    UpdateDestination();
    UpdatePathFinding(dt);
    Steering()->ApplySteering(dt);
    if (body->frame)
        stuckRangeMultiplier.Update(body->frame->vel, dt);
    if (asset->ExitWhenAnimationIsDone.get() && AnimationDone())
    {
        if (asset->StopAtExit.get())
            body->KillVelocity();
        return eTaskState_Complete;
    }
    if (endWhenArrived)
    {
        if (IsArrived())
        {
            if (asset->Arrive.get() || asset->StopAtExit.get())
                body->KillVelocity();
            if (asset->DontExitBeforeAnimationIsDone.get() && !AnimationDone())
                return eTaskState_Running;
            return eTaskState_Complete;
        }
        if (IsStuck())
            return eTaskState_Fail;
    }
    return eTaskState_Running;
}

void zNPCBTMoveToAction::End()
{
    if (pathFinderSetupDone)
        pathFinder.CancelSearch();
    if (zNPCSteering* steering = Steering())
        steering->RemoveControl(SteeringControl());
    // An NPC let off its wall net is kept on it again, as by default. (At its
    // end, not at its clean-up: a finished leaf is cleaned up in a later update,
    // after the next leaf has begun and set the NPC's edges its own way.)
    if (begun && asset && !asset->CheckForWallNetEdges.get())
    {
        if (zNPCSteering* steering = Steering())
            steering->SetCheckForWallNetEdges(true);
    }
}

void zNPCBTMoveToAction::Cleanup()
{
    // Also after a set-up the pool cut short: the strategy and the waypoints
    // it did get would otherwise stay taken until the scene ends.
    pathFinder.Cleanup();
    pathFinderSetupDone = false;
    begun = false;
}
