// The NPC blackboard move-point writers.
#include "Game/NPC/zNPCBTMovePointWriters.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTUtility.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCPerception.h"
#include "Schema/Sext/NPCWriters.h"

// Chooses a move point for an NPC and passes it on through the NPC's blackboard, where a movement
// action such as the move-to reads the destination. The patrol steps keep their progress there
// too: each run starts from the target the last one wrote, and the shifted patrol also stores the
// point after it and its lane shift. The other actions start from the NPC's own move point, its
// children or its network. Setup only keeps the record, and Update does all the work in one call,
// ending in Complete or Fail and never in Running.
ZNPCBT_ACTION(zNPCBTWritePatrolMovePointAction);
ZNPCBT_ACTION(zNPCBTWritePatrolMovePointShiftedAction);
ZNPCBT_ACTION(zNPCBTWriteNetworkMovePointAction);
ZNPCBT_ACTION(zNPCBTWriteChildMovePointAction);
ZNPCBT_ACTION(zNPCBTWriteNumberOfMovepointsAction);

uint32_t zNPCBTWritePatrolMovePointShiftedAction::laneNumber = 0;

namespace {

// The point to NPC_VAR_TARGET_MP and its position to the destination; true
// when both took them.
bool WriteTarget(zBlackboard& board, xMovePoint* point, const xVec3& destination)
{
    // Written in a statement of its own, so that the destination is still attempted when the
    // target is refused.
    const bool target = board.Write<xMovePoint*>(NPC_VAR_TARGET_MP, point);
    return board.Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, destination) && target;
}

xMovePoint* RandomChild(const xMovePoint* point)
{
    // Stays null for a null point, so callers test only the result.
    xMovePoint* child = nullptr;
    if (point)
        point->GetRandomChildren(&child, nullptr, nullptr);
    return child;
}

} // namespace

// --- Patrols --------------------------------------------------------------------------

uint32_t zNPCBTWritePatrolMovePointAction::GetTypeID() const
{
    // The id is the hash of this string, so changing one letter gives the action another id.
    return xStrHash("Action_NPC_Write_PatrolMovePoint");
}

eTaskState zNPCBTWritePatrolMovePointAction::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!board || !npcBase)
        return eTaskState_Fail;
    xMovePoint* current = nullptr;
    board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, current);
    if (current)
    {
        // A point without children keeps the target and the destination.
        if (xMovePoint* next = RandomChild(current))
            WriteTarget(*board, next, next->Position());
        return eTaskState_Complete;
    }
    xMovePoint* home = npcBase->npcMovePoint;
    if (!home)
        return eTaskState_Fail;
    WriteTarget(*board, home, home->Position());
    return eTaskState_Complete;
}

uint32_t zNPCBTWritePatrolMovePointShiftedAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_PatrolMovePointShifted");
}

void zNPCBTWritePatrolMovePointShiftedAction::Setup(const Sext::EventAny* record)
{
    // The record is kept by pointer, not copied, so it must outlive its use here; the cast does
    // not check that it is of this type.
    asset = reinterpret_cast<const Sext::Action_NPC_Write_PatrolMovePointShifted*>(record);
}

// Works one point ahead, because the sideways shift needs the way on from a point before the NPC
// gets there. With home A, the first run targets A and draws B; the second targets B, draws C and
// places B's destination between the two.
eTaskState zNPCBTWritePatrolMovePointShiftedAction::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!board || !npcBase)
        return eTaskState_Fail;
    xVec3 here;
    npcBase->GetPosition(here);
    xMovePoint* current = nullptr;
    board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, current);
    if (!current)
    {
        xMovePoint* home = npcBase->npcMovePoint;
        if (!home)
            return eTaskState_Fail;
        board->Write<xMovePoint*>(NPC_VAR_TARGET_MP, home);
        xMovePoint* next = RandomChild(home);
        // Written even when null, so that a next point left from earlier is not followed; the next
        // run then completes and changes nothing.
        board->Write<xMovePoint*>(NPC_VAR_NEXT_TARGET_MP, next);
        // n lanes spread evenly from -100 to +100 percent; one lane is the path.
        const float shift = BT_Utility::LaneShift(laneNumber, asset ? asset->NumberOfLanes.get() : 0);
        // Stored so that later runs stay on the same lane; the counter advances only in this
        // branch, once per start.
        board->Write<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift);
        ++laneNumber;
        // No point lies behind the NPC yet, so null stands in for it and only the way ahead is
        // given.
        board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, home->GetPosShifted(&here, nullptr, nullptr, next, shift));
        return eTaskState_Complete;
    }
    xMovePoint* next = nullptr;
    board->Read<xMovePoint*>(NPC_VAR_NEXT_TARGET_MP, next);
    if (!next)
        return eTaskState_Complete;
    // The old target was read into current before this overwrites it, and is still needed below as
    // the point behind.
    board->Write<xMovePoint*>(NPC_VAR_TARGET_MP, next);
    xMovePoint* after = RandomChild(next);
    board->Write<xMovePoint*>(NPC_VAR_NEXT_TARGET_MP, after);
    // Without a stored shift the NPC walks the unshifted path.
    float shift = 0.0f;
    board->Read<float>(NPC_VAR_PATH_SHIFT_PERCENT, shift);
    // A dead end that turns back has no direction ahead but the one it came by.
    const xMovePoint* ahead = after == current ? nullptr : after;
    // Coming from A to B with C drawn next, this passes A behind and C ahead; if the draw after B
    // is A again, ahead is null.
    board->Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, next->GetPosShifted(&here, current, nullptr, ahead, shift));
    return eTaskState_Complete;
}

// --- A point of the network -------------------------------------------------------------

uint32_t zNPCBTWriteNetworkMovePointAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_NetworkMovePoint");
}

void zNPCBTWriteNetworkMovePointAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_NetworkMovePoint*>(record);
}

eTaskState zNPCBTWriteNetworkMovePointAction::Update(float)
{
    zBlackboard* board = Blackboard();
    xMovePoint* network = npcBase ? npcBase->npcMovePoint : nullptr;
    if (!board || !asset || !network)
        return eTaskState_Fail;
    // The position of the NPC's first perception target's entity.
    auto targetPosition = [this](xVec3& out) {
        // Without a perceived entity that has a model this returns false, no point is chosen and
        // the action fails.
        const zNPCPerception* perception = npcBase->npcPerception;
        const xEnt* target = perception ? perception->targets[0].targetEnt : nullptr;
        if (!target || !target->Model())
            return false;
        out = target->Model()->Mat.pos;
        return true;
    };
    using T = Sext::MovePointType;
    xMovePoint* chosen = nullptr;
    xVec3 from;
    switch (asset->Choice.get())
    {
    case T::eMovePointType_Closest:
        if (targetPosition(from))
            chosen = network->NetworkGetClosestXZ(from);
        break;
    case T::eMovePointType_Farthest:
        if (targetPosition(from))
            chosen = network->NetworkGetFarthestXZ(from);
        break;
    case T::eMovePointType_Random: chosen = network->NetworkGetRandom(false); break;
    case T::eMovePointType_ClosestToMe:
        // Measured from the NPC itself, so these two choices need no perception target.
        npcBase->GetPosition(from);
        chosen = network->NetworkGetClosestXZ(from);
        break;
    case T::eMovePointType_FarthestToMe:
        npcBase->GetPosition(from);
        chosen = network->NetworkGetFarthestXZ(from);
        break;
    default: break;
    }
    if (!chosen)
        return eTaskState_Fail;
    // Unlike in the patrol steps, a refused write fails the action here.
    return WriteTarget(*board, chosen, chosen->Position()) ? eTaskState_Complete : eTaskState_Fail;
}

// --- A child of the NPC's move point -------------------------------------------------------

uint32_t zNPCBTWriteChildMovePointAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_ChildMovePoint");
}

void zNPCBTWriteChildMovePointAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_Write_ChildMovePoint*>(record);
}

eTaskState zNPCBTWriteChildMovePointAction::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!board || !asset || !npcBase)
        return eTaskState_Fail;
    // Zero or less turns the exclusion off, and with it the need for exactly one player.
    const float exclude = asset->ExcludeRadius.get();
    // The exclusion is defined for one player only.
    if (exclude > 0.0f && xglobals->players.numPlayers != 1)
        return eTaskState_Fail;
    xMovePoint* current = nullptr;
    // A kept target leaves the blackboard untouched. Without StopOnFirst every run draws again.
    if (board->Read<xMovePoint*>(NPC_VAR_TARGET_MP, current) && current && asset->StopOnFirst.get())
        return eTaskState_Complete;
    const xMovePoint* home = npcBase->npcMovePoint;
    if (!home)
        return eTaskState_Fail;
    xVec3 player{};
    // If the player's position cannot be read, no child is refused for distance.
    const bool excluding = exclude > 0.0f && zPlayers().ModelPosition(0, player);
    auto accepted = [&](const xMovePoint* child) {
        if (!child || !child->on || child == home)
            return false;
        // Compares squared distances with height included; a child exactly on the radius is
        // refused, so radius 5 needs more than 25.
        return !excluding || (child->Position() - player).length2() > exclude * exclude;
    };
    const uint32_t count = home->numChildren;
    // Guards the modulo against a count of zero.
    const uint32_t start = count ? xrand_GenRandInt32() % count : 0;
    // The first accepted child from the start on, else the last one before it.
    xMovePoint* chosen = nullptr;
    // With four children and start 2, if only 0, 1 and 3 are accepted, 0 and then 1 are held until
    // 3 replaces them and ends the loop; if 3 is refused as well, 1 remains.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!accepted(home->children[i]))
            continue;
        chosen = home->children[i];
        if (i >= start)
            break;
    }
    // Reached with null when there are no children or all were refused.
    if (!chosen)
        return eTaskState_Fail;
    WriteTarget(*board, chosen, chosen->Position());
    return eTaskState_Complete;
}

// --- The size of the network ----------------------------------------------------------------

uint32_t zNPCBTWriteNumberOfMovepointsAction::GetTypeID() const
{
    return xStrHash("Action_NPC_Write_NumberOfMovepoints");
}

void zNPCBTWriteNumberOfMovepointsAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::NPC_Action_VariableName*>(record);
}

eTaskState zNPCBTWriteNumberOfMovepointsAction::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!board || !asset || !npcBase)
        return eTaskState_Fail;
    // An NPC without a move point is no failure: 0 is written.
    const int count = npcBase->npcMovePoint ? npcBase->npcMovePoint->NetworkGetNumberOfMPs() : 0;
    return board->Write<int>(asset->VariableName.get(), count) ? eTaskState_Complete : eTaskState_Fail;
}
