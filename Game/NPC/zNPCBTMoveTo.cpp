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

namespace {

bool IsNoPath(ePathEvalResult r)
{
    return r == ePathEvalResult_NoPath_OutsideOfWallNet || r == ePathEvalResult_NoPath_NoConnection ||
           r == ePathEvalResult_NoPath_InvalidSetup;
}

} // namespace

ZNPCBT_ACTION(zNPCBTMoveToAction);

uint32_t zNPCBTMoveToAction::GetTypeID() const
{
    return xStrHash("Action_NPC_MoveTo");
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

void zNPCBTMoveToAction::Begin()
{
    if (!Steering() || !npcBase->npcEntity || !asset)
        return; // Update fails: an NPC that cannot move goes nowhere
    begun = true;
    InitMovement();
    InitPathFinder();
    UpdateDestination();
    if (npcBase->flying)
        SteeringControl()->ignoreYComponent = false;
    Steering()->SetControl(SteeringControl());
}

void zNPCBTMoveToAction::InitMovement()
{
    zNPCSteeringMoveToControl* control = SteeringControl();
    const Sext::NPC_Action_MovementData::CustomStruct& custom = asset->Custom;
    BT_Utility::SetMovementLimits(npcBase, Steering(), control, asset->MoveType.get(), custom.MaxSpeed.get(),
                                  custom.MaxAcceleration.get(), custom.TurningRadius.get(), custom.TurnSpring.get());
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
    SteeringControl()->destination.SetFixed(here);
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
    if (!asset->UsePathFinding.get())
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
    if (!EvaluatePath())
        return;
    // Intermediate waypoints are passed through; only the last leg arrives.
    zNPCSteeringMoveToControl* control = SteeringControl();
    control->destination.SetFixed(currentDest);
    control->arriveToDest = pathResult == ePathEvalResult_PathEnd && asset->Arrive.get() ? 1 : 0;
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
        currentDest = finalDest;
        actionCode = eNavLinkActionCode_None;
        return true;
    }
}

bool zNPCBTMoveToAction::IsArrived() const
{
    // With a route, only on its last leg.
    if (asset->UsePathFinding.get() && pathResult != ePathEvalResult_PathEnd)
        return false;
    const xVec3* d = moveToControl.GetReachableDest();
    if (!d)
        return false;
    const zNPCEntity& body = *npcBase->npcEntity;
    xVec3 here{};
    npcBase->GetPosition(here);
    xVec3 off = *d - here;
    float r = body.npcBound.GetBoundMinRadiusXZ();
    if (npcBase->flying)
        r = std::min(r, body.npcBound.extent.y);
    else
        off.y = 0.0f;
    const float tolerance = asset->ArriveTolerance.get();
    return off.length2() < r * r + tolerance * tolerance;
}

eTaskState zNPCBTMoveToAction::Update(float dt)
{
    // Not begun, or a route to plan without a path finder (the pool was short).
    if (!begun || !Steering() || (asset->UsePathFinding.get() && !pathFinderSetupDone))
        return eTaskState_Fail;
    UpdateDestination();
    UpdatePathFinding(dt);
    if (IsNoPath(pathResult))
        return eTaskState_Fail;
    Steering()->ApplySteering(dt);
    if (!IsArrived())
        return eTaskState_Running;
    if (asset->Arrive.get() || asset->StopAtExit.get())
        npcBase->npcEntity->KillVelocity();
    return eTaskState_Complete;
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
    if (begun && !asset->CheckForWallNetEdges.get())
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
