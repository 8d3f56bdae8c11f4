// Registration of the combat, reaction and boss leaves' parameter records and
// of the combat, perception and wall-net conditions' records under their leaf
// type names; a record that several leaf types share is registered once per type.
#include "Schema/Sext/NPCCombatLeafRecords.h"

#include "Schema/RecordType.h"

namespace Sext {

// Ties each leaf type name to the struct that describes its stored parameters and to that struct's
// size in bytes. The sizes repeat what the header's static_asserts check, so a layout change has
// to be made in both places. Where one struct serves several names, such as Action_NPC_Switch, the
// quoted name is all that tells the rows apart.
QX_RECORD(Action_NPC_Switch, "Action_NPC_Defeated", 4);
QX_RECORD(Action_NPC_DamagePlayerOnContact, "Action_NPC_DamagePlayerOnContact", 8);
QX_RECORD(Action_NPC_DamagePlayerInRange, "Action_NPC_DamagePlayerInRange", 16);
// The 12-byte union at offset 44 is chosen by type, then by shootDirection, which is stored after
// it at 56 but visited before it. Type 0 with direction 3 visits the bone index, while type 1
// visits the target offset whatever the direction.
QX_RECORD(Action_NPC_Shoot, "Action_NPC_Shoot", 64);
QX_RECORD(Action_NPC_Shoot, "Action_NPC_Bomb_Shoot", 64);
QX_RECORD(Action_NPC_Switch, "Action_NPC_SetInvulnerable", 4);
QX_RECORD(Action_NPC_Switch, "Action_NPC_SetUndamageable", 4);
QX_RECORD(Action_NPC_RequestAttack, "Action_NPC_RequestAttack", 8);
QX_RECORD(Action_NPC_ReleaseAttack, "Action_NPC_ReleaseAttack", 8);
// The selector byte sits behind the 4-byte union it governs: 1 visits a float, 2 a variable's key,
// and any other value marks the four bytes unused.
QX_RECORD(Action_NPC_Set_CombatCurHitPoints, "Action_NPC_Set_CombatCurHitPoints", 8);
QX_RECORD(Action_NPC_SetHitProfile, "Action_NPC_SetHitProfile", 1);
QX_RECORD(Action_NPC_BossMeterShow, "Action_NPC_BossMeterShow", 4);

QX_RECORD(Action_NPC_Switch, "Action_NPC_SetGrumwickShakable", 4);
QX_RECORD(Action_NPC_Bounce, "Action_NPC_Bounce", 20);
QX_RECORD(Action_NPC_GenerateSpinVortex, "Action_NPC_GenerateSpinVortex", 8);
QX_RECORD(Action_NPC_GrotbotFistFlash, "Action_NPC_GrotbotFistFlash", 4);
QX_RECORD(Action_NPC_SetRPSAttackState, "Action_NPC_SetRPSAttackState", 8);
QX_RECORD(Action_NPC_WriteFennickBossBlockTime, "Action_NPC_WriteFennickBossBlockTime", 24);

QX_RECORD(Condition_NPC_Word, "Condition_NPC_BlockedType", 4);
QX_RECORD(Condition_NPC_Word, "Condition_NPC_DamagedByType", 4);
QX_RECORD(Condition_NPC_Word, "Condition_NPC_Poked", 4);
// Same size as Condition_NPC_Word but a different layout, one byte and three of padding, so the 4
// would not reveal a mix-up of the two.
QX_RECORD(Condition_NPC_Byte, "Condition_NPC_InRPSAttackState", 4);
QX_RECORD(Condition_NPC_Byte, "Condition_NPC_Damaged", 4);
QX_RECORD(Condition_NPC_Byte, "Condition_NPC_CheckPerceptionTargetInWallnet", 4);
// Targets is a mask, so slots 1 and 3 give 5; the target conditions below hold a plain slot number
// instead.
QX_RECORD(Condition_NPC_CheckPerception, "Condition_NPC_CheckPerception", 8);
QX_RECORD(Condition_NPC_CheckPerceptionTargetStatus, "Condition_NPC_CheckPerceptionTargetStatus", 2);
QX_RECORD(Condition_NPC_FacingPerceptionTarget, "Condition_NPC_FacingPerceptionTarget", 8);
QX_RECORD(Condition_NPC_IsInWallnet, "Condition_NPC_IsInWallnet", 8);
QX_RECORD(Condition_NPC_NearbyProjectile, "Condition_NPC_NearbyProjectile", 12);

} // namespace Sext
