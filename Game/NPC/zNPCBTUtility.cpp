// Movement limits of NPC behaviour actions.
#include "Game/NPC/zNPCBTUtility.h"

#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/NPC/zNPCTemplate.h"

void BT_Utility::SetMovementLimits(const zNPCBase* npc, zNPCSteering* steering, zNPCSteeringControl* control,
                                   Sext::eNPCMoveType moveType, float maxSpeed, float maxAcceleration,
                                   float turningRadius, float turnSpring)
{
    if (!control)
        return;
    zNPCTemplate::MoveData limits{maxSpeed, maxAcceleration, turningRadius, turnSpring};
    if (moveType != Sext::eNPCMoveType::eNPCMoveType_Custom)
    {
        const int index = static_cast<int>(moveType);
        const zNPCTemplate* npcTemplate = npc ? npc->npcTemplate : nullptr;
        limits = npcTemplate && index >= 0 && index < zNPCTemplate::kMoveTypes ? npcTemplate->moveData[index]
                                                                               : zNPCTemplate::MoveData{};
    }
    if (limits.maxSpeed > 0.0f)
        control->speedLimitXZ = limits.maxSpeed;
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
