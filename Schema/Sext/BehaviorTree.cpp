// Registration of the behaviour-tree records: trees, sets and blackboard writes
// under their type names, the node records and the NPC actions' movement data
// under the keys by which the any-type fix reaches them.
#include "Schema/Sext/BehaviorTree.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(BehaviorTree, "BehaviorTree", 72);
QX_RECORD(BehaviorSet, "BehaviorSet", 24);
// A blackboard write on its own, and as the parameters of the action that does it.
QX_RECORD(BlackboardWritePayload, "BlackboardWritePayload", 32);
QX_RECORD(BlackboardWritePayload, "Action_WriteToBlackboard", 32);
QX_RECORD(Condition_CheckVariable, "Condition_CheckVariable", 20);
QX_RECORD(Action_WriteVariable, "Action_WriteVariable", 24);
QX_RECORD(Condition_DistanceFromClosestPlayer, "Condition_DistanceFromClosestPlayer", 8);
QX_RECORD(Condition_DistanceFromPlayer, "Condition_DistanceFromPlayer", 12);
QX_RECORD(Condition_PlayerIsInAction, "Condition_PlayerIsInAction", 12);

QX_RECORD_KEY(SelectorNode, "SelectorNode", 0xA9B107CD, 20);
QX_RECORD_KEY(DecoratorNode, "DecoratorNode", 0x2B5A1105, 28);
QX_RECORD_KEY(ActionNode, "ActionNode", 0x0EDEF500, 16);
QX_RECORD_KEY(ConditionNode, "ConditionNode", 0x60832B75, 24);

// Action parameters that are movement data (the moving actions with fields of
// their own register their records with them).
QX_RECORD_KEY(NPC_Action_MovementData, "NPC_Action_MovementData", 0xC3B61CA8, 36);
QX_RECORD_KEY(Action_NPC_MoveTo, "Action_NPC_MoveTo", 0xEE05B233, 44);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_FollowFloatingObject", 0xB1BAA239, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Wasp_FollowPlayer", 0x83322BF3, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Wasp_FollowFloatingObject", 0x24B17B5B, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Wasp_AttackRun", 0x8C9B9AB6, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Wasp_AttackEnd", 0x8C982FA2, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Wasp_AttackOrbit", 0x75E307E5, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Dog_FollowProjectile", 0x49D220B8, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Dog_AttackPrepare", 0xD9395075, 36);
QX_RECORD_KEY(NPC_Action_MovementData, "Action_NPC_Dog_AttackRun", 0xFCB312D5, 36);

} // namespace Sext
