// Movement limits and flying heights of NPC behaviour actions.
#include "Game/NPC/zNPCBTUtility.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCWriters.h"

#include <algorithm>
#include <cfloat>

// The cast to unsigned turns a negative stored value into a very large one, so the range test in
// the other overload catches it too.
Sext::eNPCMoveType BT_Utility::MoveTypeOf(Sext::eNPCMoveType stored)
{
    return MoveTypeOf(static_cast<uint32_t>(stored));
}

// Anything above Custom counts as corrupt or unknown and becomes Walk, so callers can switch on
// the result or index with it.
Sext::eNPCMoveType BT_Utility::MoveTypeOf(uint32_t stored)
{
    return stored > static_cast<uint32_t>(Sext::eNPCMoveType::eNPCMoveType_Custom)
               ? Sext::eNPCMoveType::eNPCMoveType_Walk
               : static_cast<Sext::eNPCMoveType>(stored);
}

// Spreads the lanes evenly from -100 to 100. With 5 lanes, lane 1 gives 200 * 1 / 4 - 100 = -50
// and lane 4 gives 100; lane 5 wraps round to lane 0 and gives -100.
float BT_Utility::LaneShift(uint32_t lane, uint32_t lanes)
{
    // Zero lanes would break the modulo and one lane the division, so both stay in the middle.
    if (lanes <= 1)
        return 0.0f;
    return 200.0f * static_cast<float>(lane % lanes) / static_cast<float>(lanes - 1) - 100.0f;
}

// Custom uses the caller's four values; every other type ignores them and takes its row of the
// NPC's template. A speed, acceleration or radius that is not positive leaves the control's
// present limit alone.
void BT_Utility::SetMovementLimits(const zNPCBase* npc, zNPCSteering* steering, zNPCSteeringControl* control,
                                   Sext::eNPCMoveType moveType, float maxSpeed, float maxAcceleration,
                                   float turningRadius, float turnSpring)
{
    if (!control)
        return;
    zNPCTemplate::MoveData limits{maxSpeed, maxAcceleration, turningRadius, turnSpring};
    if (moveType != Sext::eNPCMoveType::eNPCMoveType_Custom)
    {
        int index = static_cast<int>(moveType);
        // A stored move type past the table's reads the walk entry.
        if (index < 0 || index >= zNPCTemplate::kMoveTypes)
            index = static_cast<int>(Sext::eNPCMoveType::eNPCMoveType_Walk);
        const zNPCTemplate* npcTemplate = npc ? npc->npcTemplate : nullptr;
        // Without a template all four values are -1, so nothing below changes a limit.
        limits = npcTemplate ? npcTemplate->moveData[index] : zNPCTemplate::MoveData{-1.0f, -1.0f, -1.0f, -1.0f};
    }
    if (limits.maxSpeed > 0.0f)
        control->speedLimitXZ = limits.maxSpeed;
    // The speed limit is set first: the sideways limit follows the new one.
    const float side = limits.turningRadius > 0.0f ? control->speedLimitXZ * control->speedLimitXZ / limits.turningRadius
                                                   : 0.0f;
    // Holding a circle of radius r at speed v takes v * v / r sideways: speed 4 and radius 2 give
    // 8. When only the radius is given, the other two components keep the control's own maxAcc.
    if (limits.maxAcceleration > 0.0f)
    {
        if (limits.turningRadius > 0.0f)
            control->SetMaxAcc(xVec3{side, limits.maxAcceleration, limits.maxAcceleration});
        else
            control->SetMaxAcc(limits.maxAcceleration);
    }
    else if (limits.turningRadius > 0.0f)
        control->SetMaxAcc(xVec3{side, control->maxAcc, control->maxAcc});
    // Only exactly -1 means unset here, so a spring of 0 is written. It goes to the steering, not
    // to this one control.
    if (limits.turnSpring != -1.0f && steering)
        steering->turnSpringK = limits.turnSpring;
}

const zWallNet* BT_Utility::NPCWallNet(const zNPCBase* npc)
{
    return npc && npc->npcSteering ? npc->npcSteering->wallNet : nullptr;
}

// Use y only when this returns true.
bool BT_Utility::WallNetHeightAt(const zWallNet* net, const xVec3& position, float& y)
{
    if (!net)
        return false;
    const int triangle = net->FindTriangleIDXZ(position);
    return triangle != zWallNet::kNoTriangle && net->FindYOnTriangleFromXZ(triangle, position.x, position.z, y);
}

// Fixed is relative to the given position, so feeding the result back in adds the offset again.
// The wall net case replaces the height: net at 1 and Height 2 give 3, whatever position.y was.
float BT_Utility::CalcFlyingNPCsAdjustedY(const Sext::FlyingNPCHeightAdjustment* rule, const zNPCBase* npc,
                                          const xVec3& position)
{
    if (!rule)
        return position.y;
    using T = Sext::eFlyingNPCHeightAdjustmentType;
    switch (rule->HeightAdjustmentType.get())
    {
    case T::eFlyingNPCHeightAdjustmentType_Fixed: return position.y + rule->Fixed.YOffset.get();
    case T::eFlyingNPCHeightAdjustmentType_HeightFromWN:
    {
        float y = 0.0f;
        return WallNetHeightAt(NPCWallNet(npc), position, y) ? y + rule->HeightFromWN.Height.get() : position.y;
    }
    case T::eFlyingNPCHeightAdjustmentType_SpawnHeight:
        return npc && npc->npcAsset ? npc->npcAsset->EntAsset.Pos.y.get() : position.y;
    default: return position.y;
    }
}

// The event is read before its ID is compared, so out may hold a different event when this returns
// false.
bool BT_Utility::ReadEventWithPayload(const zBlackboard* board, uint32_t key, uint32_t id, zVariableEventData& out)
{
    return board && key != 0 && board->Read<zVariableEventData>(key, out) && out.eventID == id && out.dataPointer;
}

// Reads four bytes, highest first: 00 00 01 02 gives 258.
uint32_t BT_Utility::EventPayloadWord(const zVariableEventData& event, uint32_t offset)
{
    // Subtracting from the size, not adding to the offset, keeps a huge offset from wrapping past
    // the test.
    if (offset > sizeof(event.eventDataBuffer) - 4)
        return 0;
    const uint8_t* p = event.eventDataBuffer + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The high word comes first in the payload.
uint64_t BT_Utility::EventPayloadID(const zVariableEventData& event, uint32_t offset)
{
    return uint64_t(EventPayloadWord(event, offset)) << 32 | EventPayloadWord(event, offset + 4);
}

xMovePoint* BT_Utility::EventMovePoint(const zVariableEventData& event, uint32_t offset)
{
    const uint64_t id = EventPayloadID(event, offset);
    // An ID of 0 means no object and skips the scene lookup.
    return id ? xBaseCast<xMovePoint>(zSceneFindObject(id)) : nullptr;
}

// Returns a player index, or -1 when there is no NPC or no human player with a model position.
int BT_Utility::ClosestHumanPlayer(const zNPCBase* npc)
{
    if (!npc)
        return -1;
    xVec3 here;
    npc->GetPosition(here);
    int best = -1;
    float bestD2 = FLT_MAX;
    const int count = std::min(xglobals->players.numPlayers, 4);
    for (int i = 0; i < count; ++i)
    {
        xVec3 at;
        if (zPlayers().IsAI(i) || !zPlayers().ModelPosition(i, at))
            continue;
        // Squared distances order the same as real ones and save the root; on a tie the lower
        // index stays.
        const float d2 = (at - here).length2();
        if (d2 < bestD2)
        {
            bestD2 = d2;
            best = i;
        }
    }
    return best;
}
