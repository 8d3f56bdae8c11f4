// The NPC actions that walk move points.
#include "Game/NPC/zNPCBTMovePointPaths.h"

#include "Core/x/xMovePoint.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPCMoveRecords.h"

#include <cfloat>

// Two leaves that lead an NPC along a network of move points. The shifted one builds on
// zNPCBTMoveToAction: it saves the real destination, puts one move point after another in its
// place on the blackboard, and turns the base's completion of each leg into the start of the next.
// The path follow instead gives steering a control that points at its own path, advances that path
// on arrival, and leaves the last point passed on the blackboard, where a later path follow can
// pick it up.
ZNPCBT_ACTION(zNPCBTPathThruMPsShiftedAction);
ZNPCBT_ACTION(zNPCBTPathFollowMPAction);

namespace {

float DotXZ(const xVec3& a, const xVec3& b)
{
    // Height is ignored. A negative result means the two directions are more than 90 degrees apart
    // on the ground.
    return a.x * b.x + a.z * b.z;
}

} // namespace

// --- Through move points, shifted ---------------------------------------------------------

uint32_t zNPCBTPathThruMPsShiftedAction::laneNumber = 0;

uint32_t zNPCBTPathThruMPsShiftedAction::GetTypeID() const
{
    return xStrHash("Action_NPC_PathThruMPsShifted");
}

const Sext::Action_NPC_PathThruMPsShifted* zNPCBTPathThruMPsShiftedAction::Record() const
{
    return static_cast<const Sext::Action_NPC_PathThruMPsShifted*>(asset);
}

void zNPCBTPathThruMPsShiftedAction::Begin()
{
    // Goes first, so that the blackboard already holds the first move point when the base class
    // begins.
    InitializeMPs();
    zNPCBTMoveToAction::Begin();
}

xMovePoint* zNPCBTPathThruMPsShiftedAction::NextOnPath(xMovePoint* from) const
{
    xMovePoint* next = nullptr;
    if (from && endMP)
        from->NetworkGetNextOnPath_Null(endMP, next);
    return next;
}

void zNPCBTPathThruMPsShiftedAction::InitializeMPs()
{
    // Every early return below that leaves currentMP null turns the action into a plain move-to:
    // Update then passes the base's result straight through.
    startMP = endMP = currentMP = nextMP = nullptr;
    zBlackboard* board = Blackboard();
    if (!npcBase || !board || !asset)
        return;
    xVec3 p{};
    npcBase->GetPosition(p);
    // The real destination is saved in pathThruDest here, before the blackboard value is
    // overwritten. When it can be walked to directly, no move points are used.
    if (!board->Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, pathThruDest) || IsWalkable(&p, &pathThruDest))
        return;
    xMovePoint* network = npcBase->npcMovePointNetwork;
    if (!network)
        return;
    // The start point must be walkable from the NPC and the end point from the destination, so
    // both ends of the route join up.
    startMP = NetworkGetClosestWalkable(network, &p);
    endMP = NetworkGetClosestWalkable(network, &pathThruDest);
    if (!startMP || !endMP)
    {
        startMP = endMP = nullptr;
        return;
    }
    currentMP = startMP;
    const uint32_t lanes = Record()->NumberOfLanes.get();
    // laneNumber is static, so all NPCs running this action share it and successive starts pass
    // successive numbers. A record with one lane does not use up a number.
    const float shift = BT_Utility::LaneShift(laneNumber, lanes);
    if (lanes > 1)
        ++laneNumber;
    if (!board->Write<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift))
        return;
    nextMP = NextOnPath(currentMP);
    // Already past the nearest point: on to the next when it can be walked to.
    if (nextMP && DotXZ(currentMP->Position() - p, nextMP->Position() - currentMP->Position()) < 0.0f &&
        IsWalkable(&p, &nextMP->Position()))
    {
        // With points at x 0 and 10 and the NPC at x 4, (0 - 4) * 10 = -40, so it heads for 10
        // instead of turning back. From x -2 the product is 20 and the first point stays.
        currentMP = nextMP;
        nextMP = NextOnPath(currentMP);
    }
    board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, currentMP->GetPosShifted(&p, nullptr, nullptr, nextMP, shift));
}

eTaskState zNPCBTPathThruMPsShiftedAction::Update(float dt)
{
    const eTaskState state = zNPCBTMoveToAction::Update(dt);
    // Complete from the base means one leg is done. With currentMP null, that leg was the one to
    // the real destination, or there was no route, and the result stands.
    if (state != eTaskState_Complete || !currentMP)
        return state;
    zBlackboard* board = Blackboard();
    if (!board)
        return state;
    // The last point is skipped when the destination lies beyond it and can be
    // walked to straight from here.
    if (nextMP == endMP && nextMP &&
        DotXZ(endMP->Position() - currentMP->Position(), pathThruDest - endMP->Position()) < 0.0f &&
        IsWalkable(&currentMP->Position(), &pathThruDest))
        nextMP = nullptr;
    // nextMP is null by now if the last point was dropped. With the current point at x 0, the last
    // at 10 and the destination at 6, 10 * (6 - 10) = -40 drops it, as the NPC would have to come
    // back; a destination at 14 gives 40 and keeps it.
    xMovePoint* prev = currentMP;
    currentMP = nextMP;
    xVec3 p{};
    npcBase->GetPosition(p);
    // Without a further point the real destination goes back on the blackboard, and the next
    // Complete ends the action.
    if (currentMP)
    {
        nextMP = NextOnPath(currentMP);
        float shift = 0.0f;
        board->Read<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift);
        board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION,
                            currentMP->GetPosShifted(&p, prev, &pathThruDest, nextMP, shift));
    }
    else
        board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, pathThruDest);
    // A search still under way was for the leg just finished.
    if (asset->UsePathFinding.get() && pathFinderSetupDone)
        pathFinder.CancelSearch();
    updateDestTimer = updatePathTimer = 0.0f;
    UpdateDestination();
    return eTaskState_Running;
}

void zNPCBTPathThruMPsShiftedAction::End()
{
    zNPCBTMoveToAction::End();
}

// True when both points lie on the same wall net and the straight line between them, seen from
// above, meets none of its boundary edges.
bool zNPCBTPathThruMPsShiftedAction::IsWalkable(const xVec3* a, const xVec3* b) const
{
    if (!a || !b || !npcBase)
        return false;
    const zWallNet* net = zIWallNet::FindWallNet(*a, eWallNetUserType_NPC, npcBase, nullptr, true);
    if (!net || net != zIWallNet::FindWallNet(*b, eWallNetUserType_NPC, npcBase, nullptr, true))
        return false;
    const float dx = b->x - a->x, dz = b->z - a->z;
    for (int e = 0; e < net->NumBoundEdges(); ++e)
    {
        const xVec3 e0 = net->EdgeSrc(e), e1 = net->EdgeDst(e);
        // Cross product of the path and edge directions, and the divisor below, so zero must be
        // skipped. When a and b coincide on the ground it is zero for every edge, and the points
        // count as walkable.
        const float m = dx * (e1.z - e0.z) - dz * (e1.x - e0.x);
        if (m == 0.0f)
            continue; // parallel edges never block
        // t is the crossing's fraction along a to b, u along the edge. In x and z, a path from
        // (0,0) to (10,0) and an edge from (4,-1) to (4,3) give m = 40, t = 16/40 = 0.4 and u =
        // 10/40 = 0.25, so the edge blocks. The limits are inclusive: touching an edge's end
        // blocks too.
        const float t = ((a->z - e0.z) * (e1.x - e0.x) - (a->x - e0.x) * (e1.z - e0.z)) / m;
        const float u = ((a->z - e0.z) * dx - (a->x - e0.x) * dz) / m;
        if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)
            return false;
    }
    return true;
}

xMovePoint* zNPCBTPathThruMPsShiftedAction::NetworkGetClosestWalkable(xMovePoint* network, const xVec3* p) const
{
    // A network with kMaxNetworkPoints points or more is refused outright rather than searched in
    // part.
    if (!network || !p || !npcBase || network->NetworkGetNumberOfMPs() >= kMaxNetworkPoints)
        return nullptr;
    xMovePoint* points[kMaxNetworkPoints];
    const int count = network->NetworkFillMovepoints(points, kMaxNetworkPoints);
    xMovePoint* best = nullptr;
    float bestD2 = FLT_MAX;
    for (int i = 0; i < count; ++i)
    {
        const xVec3& at = points[i]->Position();
        const float d2 = (at.x - p->x) * (at.x - p->x) + (at.z - p->z) * (at.z - p->z);
        // The distance is compared first, so the costlier edge test runs only for a point that
        // would win. On a tie the earlier point stays.
        if (d2 < bestD2 && IsWalkable(p, &at))
        {
            best = points[i];
            bestD2 = d2;
        }
    }
    return best;
}

// --- Path follow ---------------------------------------------------------------------------

uint32_t zNPCBTPathFollowMPAction::GetTypeID() const
{
    return xStrHash("Action_NPC_PathFollowMP");
}

void zNPCBTPathFollowMPAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_PathFollowMP*>(record);
    begun = false;
}

// Tries the start event's point, then the blackboard's target point, then the NPC's own. The
// event's move type replaces the caller's even when the event carries no point.
xMovePoint* zNPCBTPathFollowMPAction::StartPoint(Sext::eNPCMoveType& moveType) const
{
    const zBlackboard* board = Blackboard();
    zVariableEventData event;
    if (BT_Utility::ReadEventWithPayload(board, asset->MovementVariable.get(), kEventPathFollowStart, event))
    {
        moveType = BT_Utility::MoveTypeOf(BT_Utility::EventPayloadWord(event, 0));
        if (xMovePoint* start = BT_Utility::EventMovePoint(event, 8))
            return start;
    }
    xMovePoint* target = nullptr;
    if (board && board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, target) && target)
        return target;
    return npcBase->npcMovePoint;
}

void zNPCBTPathFollowMPAction::Begin()
{
    zNPCSteering* steering = npcBase ? npcBase->npcSteering : nullptr;
    if (!asset || !steering || !npcBase->npcEntity)
        return; // Update fails
    // Set only after the checks above, because Update uses the NPC, its entity and its steering
    // without testing them.
    begun = true;
    const Sext::NPC_Action_MovementData& move = asset->MovementData;
    const float tolerance = move.ArriveTolerance.get();
    // Squared once to spare a root at each arrival test: a tolerance of 2 becomes 4, and a point 1
    // away in x and 1.5 in z, 3.25 squared, counts as reached.
    arriveTol2 = tolerance * tolerance;
    Sext::eNPCMoveType moveType = BT_Utility::MoveTypeOf(move.MoveType.get());
    xVec3 here{};
    npcBase->GetPosition(here);
    path = zSteeringPathMovePoints();
    // Has to precede the movement limits and the animation, since StartPoint may change moveType.
    path.currMP = StartPoint(moveType);
    // From the start point on to one of its children.
    path.UpdateToNextMP(here);
    path.SetHalfWidth(asset->PathWidth.get() / 2);
    path.arriveTol2 = arriveTol2;
    followControl.path = &path;
    followControl.wanderData.enabled = true;
    followControl.wanderData.wanderFOV = 1.0f;
    if (npcBase->flying)
    {
        followControl.wanderData.ignoreY = false;
        followControl.ignoreYComponent = false;
    }
    const Sext::NPC_Action_MovementData::CustomStruct& custom = move.Custom;
    BT_Utility::SetMovementLimits(npcBase, steering, &followControl, moveType, custom.MaxSpeed.get(),
                                  custom.MaxAcceleration.get(), custom.TurningRadius.get(), custom.TurnSpring.get());
    followControl.headingCalcType = static_cast<eHeadingCalcType>(move.Heading.get());
    actionAnim.SetAnimation(moveType, custom.AnimationName.Get());
    actionAnim.StartOnNPC(npcBase->npcEntity, false);
    steering->SetControl(&followControl);
    // Otherwise a value left by an earlier run could make IsStuck fail this one at once.
    stuckRangeMultiplier.curMultiplier = 1.0f;
}

bool zNPCBTPathFollowMPAction::ArrivedAtMP() const
{
    if (!path.currMP)
        return false;
    xVec3 here{};
    npcBase->GetPosition(here);
    const xVec3& at = path.currMP->Position();
    const float dx = at.x - here.x, dz = at.z - here.z;
    return dx * dx + dz * dz < arriveTol2;
}

bool zNPCBTPathFollowMPAction::IsStuck() const
{
    return path.IsPathEnd() || stuckRangeMultiplier.curMultiplier >= stuckRangeMultiplier.maxMultiplier;
}

eTaskState zNPCBTPathFollowMPAction::Update(float dt)
{
    if (!begun || path.IsPathEnd())
        return eTaskState_Fail;
    xVec3 here{};
    npcBase->GetPosition(here);
    // Advances before steering, so this frame already steers for the new point.
    if (ArrivedAtMP())
        path.UpdateToNextMP(here);
    if (path.IsPathEnd())
        return eTaskState_Complete;
    npcBase->npcSteering->ApplySteering(dt);
    // The control holds a pointer to this path, so its end is tested again after steering;
    // otherwise IsStuck would report a finished path as a failure.
    if (path.IsPathEnd())
        return eTaskState_Complete;
    if (const xEntFrame* frame = npcBase->npcEntity->frame)
        stuckRangeMultiplier.Update(frame->vel, dt);
    return IsStuck() ? eTaskState_Fail : eTaskState_Running;
}

void zNPCBTPathFollowMPAction::End()
{
    if (!begun)
        return;
    // Steering was given the address of a member of this action, so the control must be taken out
    // before the action goes back to the pool.
    if (zNPCSteering* steering = npcBase->npcSteering)
        steering->RemoveControl(&followControl);
    // A following path follow goes on from the last point passed.
    if (zBlackboard* board = Blackboard())
        board->Write<xMovePoint*>(NPC_VAR_TARGET_MP, path.prevMP);
    followControl.path = nullptr;
}
