// Movement limits and flying heights of NPC behaviour actions.
#include "Game/NPC/zNPCBTUtility.h"

#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Nav/zWallNet.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCWriters.h"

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
        limits = npcTemplate ? npcTemplate->moveData[index] : zNPCTemplate::MoveData{-1.0f, -1.0f, -1.0f, -1.0f};
    }
    if (limits.maxSpeed > 0.0f)
        control->speedLimitXZ = limits.maxSpeed;
    // The speed limit is set first: the sideways limit follows the new one.
    const float side = limits.turningRadius > 0.0f ? control->speedLimitXZ * control->speedLimitXZ / limits.turningRadius
                                                   : 0.0f;
    if (limits.maxAcceleration > 0.0f)
    {
        if (limits.turningRadius > 0.0f)
            control->SetMaxAcc(xVec3{side, limits.maxAcceleration, limits.maxAcceleration});
        else
            control->SetMaxAcc(limits.maxAcceleration);
    }
    else if (limits.turningRadius > 0.0f)
        control->SetMaxAcc(xVec3{side, control->maxAcc, control->maxAcc});
    if (limits.turnSpring != -1.0f && steering)
        steering->turnSpringK = limits.turnSpring;
}

const zWallNet* BT_Utility::NPCWallNet(const zNPCBase* npc)
{
    return npc && npc->npcSteering ? npc->npcSteering->wallNet : nullptr;
}

bool BT_Utility::WallNetHeightAt(const zWallNet* net, const xVec3& position, float& y)
{
    if (!net)
        return false;
    const int triangle = net->FindTriangleIDXZ(position);
    return triangle != zWallNet::kNoTriangle && net->FindYOnTriangleFromXZ(triangle, position.x, position.z, y);
}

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
