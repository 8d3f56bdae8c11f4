// The NPC blackboard position writers.
#include "Game/NPC/zNPCBTPositionWriters.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPCWriters.h"

// Works out a point in the world and puts it in the NPC's blackboard, mostly as the current
// destination that the jump and teleport actions can read. A ground action does the search in a
// Find method that returns false when there is no point; its flying form calls the same method,
// then adjusts the height by its record's rule and writes. The flying forms view the inherited
// record pointer as their own record type, so the two layouts must agree on the shared fields. The
// inside-wallnet pair differs in writing back to the variable it read.
ZNPCBT_ACTION(zNPCBTWriteCurrentPosition);
ZNPCBT_ACTION(zNPCFlyingBTWriteCurrentPosition);
ZNPCBT_ACTION(zNPCBTWriteInsideWallnetAction);
ZNPCBT_ACTION(zNPCFlyingBTWriteInsideWallnetAction);
ZNPCBT_ACTION(zNPCBTWritePlayerPositionAction);
ZNPCBT_ACTION(zNPCFlyingBTWritePlayerPositionAction);
ZNPCBT_ACTION(zNPCBTWriteWanderPositionAction);
ZNPCBT_ACTION(zNPCFlyingBTWriteWanderPositionAction);
ZNPCBT_ACTION(zNPCBTWriteTrapPositionAction);
ZNPCBT_ACTION(zNPCBTWriteBlackboardUidPosition);

namespace {

xVec3 StoredVec(const Sext::vec3& v)
{
    return xVec3{v.x.get(), v.y.get(), v.z.get()};
}

// v turned into the frame's axes.
xVec3 InFrame(const xMat3x3& m, const xVec3& v)
{
    // Rotates without moving, so callers add the result to a position. With at = (1, 0, 0), an
    // offset of (0, 0, 2) becomes (2, 0, 0).
    return m.left * v.x + m.up * v.y + m.at * v.z;
}

// Complete when the destination took the position.
eTaskState WriteDestination(zBlackboard* board, const xVec3& position)
{
    // Accepts a null board and reports it as Fail, so callers pass Blackboard() without a test.
    return board && board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, position) ? eTaskState_Complete
                                                                                : eTaskState_Fail;
}

// A flying form's answer: the ground form's position at the height of the
// rule, into the destination.
eTaskState WriteFlyingDestination(zBlackboard* board, xVec3 position, const Sext::FlyingNPCHeightAdjustment& rule,
                                  const zNPCBase* npc)
{
    // Replaces y alone, in a by-value copy, so the caller's point stays as it was.
    position.y = BT_Utility::CalcFlyingNPCsAdjustedY(&rule, npc, position);
    return WriteDestination(board, position);
}

} // namespace

// Fails for a null NPC and nothing else. Without a body model the frame has unit axes at the NPC's
// position, so offsets given in the NPC's frame then act as world offsets.
bool zNPCBTNPCMatrix(const zNPCBase* npc, xMat4x3& out)
{
    if (!npc)
        return false;
    if (npc->npcEntity && npc->npcEntity->Model())
    {
        out = npc->npcEntity->Model()->Mat;
        return true;
    }
    out = xMat4x3{};
    out.left = xVec3{1, 0, 0};
    out.up = xVec3{0, 1, 0};
    out.at = xVec3{0, 0, 1};
    npc->GetPosition(out.pos);
    return true;
}

// --- The NPC's own position -------------------------------------------------------

uint32_t zNPCBTWriteCurrentPosition::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_CurrentPosition");
}

void zNPCBTWriteCurrentPosition::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_CurrentPosition*>(record);
}

// The offset is turned with the NPC before it is added. On false, out may already hold the
// unconstrained point, so callers must not use it.
bool zNPCBTWriteCurrentPosition::FindCurrentPos(xVec3& out)
{
    xMat4x3 m;
    if (!asset || !zNPCBTNPCMatrix(npcBase, m))
        return false;
    out = m.pos + InFrame(m, StoredVec(asset->Offset));
    if (!asset->ConstrainToWallnet.get())
        return true;
    float y = 0.0f;
    // The height is looked up under the point with its offset, not under the NPC. Its x and z are
    // not pulled in: a point for which the net gives no height makes the search fail.
    if (!BT_Utility::WallNetHeightAt(BT_Utility::NPCWallNet(npcBase), out, y))
        return false;
    out.y = y;
    return true;
}

eTaskState zNPCBTWriteCurrentPosition::Update(float)
{
    xVec3 position;
    return FindCurrentPos(position) ? WriteDestination(Blackboard(), position) : eTaskState_Fail;
}

uint32_t zNPCFlyingBTWriteCurrentPosition::GetTypeID() const
{
    return xStrHash("Action_NPC_Flying_Write_CurrentPosition");
}

eTaskState zNPCFlyingBTWriteCurrentPosition::Update(float)
{
    xVec3 position;
    if (!FindCurrentPos(position))
        return eTaskState_Fail;
    // On the net's surface when constrained; else by the height rule.
    if (asset->ConstrainToWallnet.get())
        return WriteDestination(Blackboard(), position);
    // The record needs no null test here, because FindCurrentPos fails without one.
    const auto* flying = reinterpret_cast<const Sext::Action_NPC_Flying_Write_CurrentPosition*>(asset);
    return WriteFlyingDestination(Blackboard(), position, flying->HeightAdjustment, npcBase);
}

// --- A stored position inside the wall net -------------------------------------------

uint32_t zNPCBTWriteInsideWallnetAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_InsideWallnet");
}

void zNPCBTWriteInsideWallnetAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_InsideWallnet*>(record);
}

// Reads the point from the record's variable and moves it only if it is too close to the net's
// edge. A point that already keeps the margin is returned exactly as it was read.
bool zNPCBTWriteInsideWallnetAction::FindInsideWNPos(xVec3& out)
{
    const zWallNet* net = BT_Utility::NPCWallNet(npcBase);
    const zBlackboard* board = Blackboard();
    if (!asset || !net || !board || !board->Read<xVec3>(asset->VariableName.get(), out))
        return false;
    zWallNetPositionXZ tracker;
    tracker.SetupPosition(out, net);
    // An NPC without an entity is treated as having a radius of 1.
    const float radius = npcBase->npcEntity ? npcBase->npcEntity->GetBoundRadiusXZ() : 1.0f;
    // With a radius of 0.5 and a DistanceFromEdge of 2 the margin is 2.5. In a corridor 3 wide no
    // point is further than 1.5 from both sides, so the second try below asks for 0.5 alone.
    const float margin = radius + asset->DistanceFromEdge.get();
    if (tracker.IsRInsideXZ(margin))
        return true;
    // Where the margin does not fit (a narrow net), at least the NPC's radius.
    if (!tracker.MakeValidByMovingInside(margin) && !tracker.MakeValidByMovingInside(radius))
        return false;
    out = tracker.curPos;
    return true;
}

eTaskState zNPCBTWriteInsideWallnetAction::Update(float)
{
    xVec3 position;
    if (!FindInsideWNPos(position))
        return eTaskState_Fail;
    // The board needs no test, since the search has just read from it. The result replaces its own
    // input, so a later run starts from the corrected point.
    return Blackboard()->Write<xVec3>(asset->VariableName.get(), position) ? eTaskState_Complete : eTaskState_Fail;
}

uint32_t zNPCFlyingBTWriteInsideWallnetAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flying_Write_InsideWallnet");
}

eTaskState zNPCFlyingBTWriteInsideWallnetAction::Update(float)
{
    xVec3 position;
    if (!FindInsideWNPos(position))
        return eTaskState_Fail;
    const auto* flying = reinterpret_cast<const Sext::Action_NPC_Flying_Write_InsideWallnet*>(asset);
    // The height is worked out after the sideways move because it depends on the final position.
    // It is applied even when the point was already far enough inside.
    position.y = BT_Utility::CalcFlyingNPCsAdjustedY(&flying->HeightAdjustment, npcBase, position);
    return Blackboard()->Write<xVec3>(asset->VariableName.get(), position) ? eTaskState_Complete : eTaskState_Fail;
}

// --- A player's position ---------------------------------------------------------------

uint32_t zNPCBTWritePlayerPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_PlayerPosition");
}

void zNPCBTWritePlayerPositionAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_PlayerPosition*>(record);
}

// Finds a player, then optionally levels the point with the NPC, then adds the offset. The order
// matters, as the later steps work on the result of the earlier ones.
bool zNPCBTWritePlayerPositionAction::FindPlayerPos(xVec3& out)
{
    if (!asset || !npcBase)
        return false;
    const bool ignoreHeight = asset->IgnoreHeight.get();
    int index = -1;
    // A non-zero key is binding: if the variable cannot be read, the index stays -1 and the search
    // fails with no fallback to the closest player. A key of 0 asks for the closest player on the
    // wall net.
    if (const uint32_t key = asset->PlayerVariable.get())
    {
        const zBlackboard* board = Blackboard();
        zPlayer* player = nullptr;
        if (board && board->Read<zPlayer*>(key, player))
            index = zBTPlayerIndex(player);
    }
    else
        index = zBTPlayerIndexOfObject(npcBase->GetClosestPlayerOnWallnet(ignoreHeight));
    if (index < 0 || !zPlayers().ModelPosition(index, out))
        return false;
    // Done before the offset so that the offset's own height still counts: with the player at y 5,
    // the NPC at y 1 and an absolute offset of 2 up, the result is y 3.
    if (ignoreHeight)
    {
        xVec3 here;
        npcBase->GetPosition(here);
        out.y = here.y;
    }
    const xVec3 offset = StoredVec(asset->Offset);
    // The type decides whose axes the offset follows: the world's, the NPC's or the player's.
    // Another value adds nothing and the search still succeeds.
    switch (asset->OffsetType.get())
    {
    case Sext::OffsetTypes::eOffsetType_Absolute: out += offset; break;
    case Sext::OffsetTypes::eOffsetType_NPCFrame:
    {
        xMat4x3 m;
        // The result can be ignored because npcBase was tested at the top, and a null NPC is the
        // one case that leaves the matrix unfilled.
        zNPCBTNPCMatrix(npcBase, m);
        out += InFrame(m, offset);
        break;
    }
    case Sext::OffsetTypes::eOffsetType_PlayerFrame:
    {
        // A player whose matrix the players do not give has unit axes.
        xMat4x3 m;
        out += zPlayers().ModelMatrix(index, m) ? InFrame(m, offset) : offset;
        break;
    }
    default: break;
    }
    return true;
}

eTaskState zNPCBTWritePlayerPositionAction::Update(float)
{
    xVec3 position;
    return FindPlayerPos(position) ? WriteDestination(Blackboard(), position) : eTaskState_Fail;
}

uint32_t zNPCFlyingBTWritePlayerPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flying_Write_PlayerPosition");
}

eTaskState zNPCFlyingBTWritePlayerPositionAction::Update(float)
{
    xVec3 position;
    if (!FindPlayerPos(position))
        return eTaskState_Fail;
    const auto* flying = reinterpret_cast<const Sext::Action_NPC_Flying_Write_PlayerPosition*>(asset);
    return WriteFlyingDestination(Blackboard(), position, flying->HeightAdjustment, npcBase);
}

// --- A point to wander to -------------------------------------------------------------

uint32_t zNPCBTWriteWanderPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_WanderPosition");
}

void zNPCBTWriteWanderPositionAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_WanderPosition*>(record);
}

// With a wall net, the net's own random search decides and may fail. Without one, a point is drawn
// in the half circle the NPC faces, and that succeeds every time. A radius of 0 or less means
// unbounded on a net.
bool zNPCBTWriteWanderPositionAction::FindWanderPosition(xVec3& out)
{
    xMat4x3 m;
    if (!asset || !zNPCBTNPCMatrix(npcBase, m))
        return false;
    const float radius = asset->Radius.get();
    const xMovePoint* point = npcBase->npcMovePoint;
    // Around the NPC's own move point when the wander is bounded.
    const xVec3 centre = radius > 0.0f && point ? point->Position() : m.pos;
    if (const zWallNet* net = BT_Utility::NPCWallNet(npcBase))
    {
        return radius > 0.0f ? zIWallNet::FindRandomPositionOnWallNetXZ(net, centre, radius, out)
                             : zIWallNet::FindRandomPositionOnWallNetXZ(net, out);
    }
    // A radius of 8 gives distances from 1 to 8, and 0.5 gives 0 to 0.5, since a minimum of 1
    // would lie beyond so small a radius. A radius of 0 or less keeps 1 to 5.
    float nearest = 1.0f, farthest = 5.0f;
    if (radius > 1.0f)
        farthest = radius;
    else if (radius > 0.0f)
        nearest = 0.0f, farthest = radius;
    // Each draw is u b + (1 - u) a: the angle first, then the distance.
    float u = xrand_GenRandFloat();
    // Spans 90 degrees to either side of the NPC's facing: a draw of 0.25 gives -45 degrees and
    // 0.5 gives straight ahead.
    const float angle = u * (PI / 2) + (1.0f - u) * (-PI / 2);
    u = xrand_GenRandFloat();
    // A draw of 0.25 with a radius of 8 gives 2 + 0.75 = 2.75.
    const float distance = u * farthest + (1.0f - u) * nearest;
    xMat3x3 turned;
    xMat3x3RMulRotY(&turned, &m, angle);
    // The direction comes from the NPC's facing even when the centre is its move point. The height
    // is not fitted to any ground here.
    out = centre + turned.at * distance;
    return true;
}

eTaskState zNPCBTWriteWanderPositionAction::Update(float)
{
    xVec3 position;
    return FindWanderPosition(position) ? WriteDestination(Blackboard(), position) : eTaskState_Fail;
}

uint32_t zNPCFlyingBTWriteWanderPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Flying_Write_WanderPosition");
}

eTaskState zNPCFlyingBTWriteWanderPositionAction::Update(float)
{
    xVec3 position;
    if (!FindWanderPosition(position))
        return eTaskState_Fail;
    const auto* flying = reinterpret_cast<const Sext::Action_NPC_Flying_Write_WanderPosition*>(asset);
    return WriteFlyingDestination(Blackboard(), position, flying->HeightAdjustment, npcBase);
}

// --- The trap's position and a move point by uid -----------------------------------------

uint32_t zNPCBTWriteTrapPositionAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_TrapPosition");
}

// Copies the stored trap position into the destination. If it cannot be read, the action fails and
// the old destination stays.
eTaskState zNPCBTWriteTrapPositionAction::Update(float)
{
    const zBlackboard* board = Blackboard();
    xVec3 trap;
    if (!board || !board->Read<xVec3>(NPC_VAR_TRAP_POS, trap))
        return eTaskState_Fail;
    return WriteDestination(Blackboard(), trap);
}

uint32_t zNPCBTWriteBlackboardUidPosition::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_BlackboardUidPosition");
}

void zNPCBTWriteBlackboardUidPosition::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::NPC_Action_VariableName*>(record);
}

eTaskState zNPCBTWriteBlackboardUidPosition::Update(float)
{
    zBlackboard* board = Blackboard();
    Sext::uid id{};
    // An id of 0 counts as unset and fails before the scene is searched.
    if (!asset || !board || !board->Read<Sext::uid>(asset->VariableName.get(), id) || id.Get() == 0)
        return eTaskState_Fail;
    // Fails on a null result, so an object of another type does not become a destination.
    const xMovePoint* point = xBaseCast<xMovePoint>(zSceneFindObject(id.Get()));
    if (!point)
        return eTaskState_Fail;
    // Complete once the point is found, written or not.
    board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, point->Position());
    return eTaskState_Complete;
}
