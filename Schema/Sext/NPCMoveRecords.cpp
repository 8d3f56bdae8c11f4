// Registration of the moving NPC actions' records under their leaf type names;
// follow player reads the orbit's record.
#include "Schema/Sext/NPCMoveRecords.h"

#include "Schema/RecordType.h"

namespace Sext {

// Ties the moving actions' names to their structs and sizes, with an explicit key as well in the
// rows that use QX_RECORD_KEY. Four of the structs derive from Action_NPC_MoveTo and append their
// own fields after its 44 bytes. A change to that base therefore shifts those fields and alters
// the sizes of the rows built on it.
QX_RECORD_KEY(Action_NPC_MoveTo, "Action_NPC_Escort", 0x55910AB7, 44);
QX_RECORD_KEY(Action_NPC_MoveTo, "Action_NPC_FollowProjectile", 0xC686B2E1, 44);
QX_RECORD_KEY(Action_NPC_PathThruMPsShifted, "Action_NPC_PathThruMPsShifted", 0x90416D1C, 48);
// 44 bytes of base, a 4-byte key, two flags and two pad bytes make 52.
QX_RECORD_KEY(Action_NPC_Flee, "Action_NPC_Flee", 0x9511909D, 52);
QX_RECORD_KEY(Action_NPC_Flutter, "Action_NPC_Flutter", 0xD9EFDBC9, 52);
QX_RECORD_KEY(Action_NPC_Orbit, "Action_NPC_Orbit", 0xE6C57417, 48);
QX_RECORD_KEY(Action_NPC_Orbit, "Action_NPC_FollowPlayer", 0x33986A11, 48);
QX_RECORD_KEY(Action_NPC_PathFollowMP, "Action_NPC_PathFollowMP", 0x3DE3F5BC, 44);
// Also 44 bytes but not a move-to record: 4 for the slot, 36 of movement data and 4 for the
// arrival flag, padding included.
QX_RECORD_KEY(Action_NPC_FollowPerceptionTarget, "Action_NPC_FollowPerceptionTarget", 0xAFFF3262, 44);
QX_RECORD(Action_NPC_Write_PerceptionTargetPosition, "Action_NPC_Write_PerceptionTargetPosition", 4);
QX_RECORD(Action_NPC_Flying_Write_PerceptionTargetPosition, "Action_NPC_Flying_Write_PerceptionTargetPosition", 12);
QX_RECORD(Action_NPC_Jump, "Action_NPC_Jump", 20);
QX_RECORD(Action_NPC_Stop, "Action_NPC_Stop", 8);
QX_RECORD(Action_NPC_FaceFromEvent, "Action_NPC_FaceFromEvent", 12);
QX_RECORD(Action_NPC_Teleport, "Action_NPC_Teleport", 4);
QX_RECORD(Action_NPC_SnapToFloor, "Action_NPC_SnapToFloor", 4);
QX_RECORD(Action_NPC_SetFlying, "Action_NPC_SetFlying", 1);

} // namespace Sext
