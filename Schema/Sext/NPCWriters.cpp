// Registration of the records of the NPC blackboard writers, each under its
// action's type name (the key by which a tree's leaf names it).
#include "Schema/Sext/NPCWriters.h"

#include "Schema/RecordType.h"

namespace Sext {

// The last argument matches the record's size in the header: the 4-byte value comes first, then
// its 4-byte selector. This record is also embedded in the flying writers, so a change of its size
// moves their sizes too.
QX_RECORD(FlyingNPCHeightAdjustment, "FlyingNPCHeightAdjustment", 8);
QX_RECORD(Action_NPC_Write_CurrentPosition, "Action_NPC_Write_CurrentPosition", 16);
// The flying form appends the 8-byte height adjustment to the walking record, so 16 + 8 gives 24.
QX_RECORD(Action_NPC_Flying_Write_CurrentPosition, "Action_NPC_Flying_Write_CurrentPosition", 24);
QX_RECORD(Action_NPC_Write_InsideWallnet, "Action_NPC_Write_InsideWallnet", 8);
QX_RECORD(Action_NPC_Flying_Write_InsideWallnet, "Action_NPC_Flying_Write_InsideWallnet", 16);
QX_RECORD(Action_NPC_Write_PlayerPosition, "Action_NPC_Write_PlayerPosition", 24);
QX_RECORD(Action_NPC_Flying_Write_PlayerPosition, "Action_NPC_Flying_Write_PlayerPosition", 32);
QX_RECORD(Action_NPC_Write_WanderPosition, "Action_NPC_Write_WanderPosition", 4);
QX_RECORD(Action_NPC_Flying_Write_WanderPosition, "Action_NPC_Flying_Write_WanderPosition", 12);
// This single-key record is registered under several action names. The layout is shared and the
// meaning of the key depends on the action, so a field added for one action would alter the
// others.
QX_RECORD(NPC_Action_VariableName, "Action_NPC_Write_BlackboardUidPosition", 4);
QX_RECORD(Action_NPC_Write_PatrolMovePointShifted, "Action_NPC_Write_PatrolMovePointShifted", 4);
QX_RECORD(Action_NPC_Write_NetworkMovePoint, "Action_NPC_Write_NetworkMovePoint", 4);
QX_RECORD(Action_NPC_Write_ChildMovePoint, "Action_NPC_Write_ChildMovePoint", 8);
QX_RECORD(NPC_Action_VariableName, "Action_NPC_Write_NumberOfMovepoints", 4);
// 4 for the period, 4 for the flags and filler, 12 for Distance, 8 for each enemy part and 8 for
// HumanAI make 44.
QX_RECORD(Action_NPC_Write_TargetPlayer, "Action_NPC_Write_TargetPlayer", 44);
QX_RECORD(NPC_Action_VariableName, "Action_NPC_Write_CurHitPoints", 4);
QX_RECORD(NPC_Action_VariableName, "Action_NPC_Write_MaxHitPoints", 4);
QX_RECORD(NPC_Action_IntValue, "Action_NPC_Set_NeedCombatCleanup", 4);
QX_RECORD(NPC_Action_IntValue, "Action_NPC_Set_NeedCombatTargetingCleanup", 4);

} // namespace Sext
