// Registration of the NPC leaves' parameter records under their leaf type names;
// a record that several leaf types share is registered once per type. (The
// electric arc action's record is the any-type fix's OffsetsAt12And20.)
#include "Schema/Sext/NPCLeafRecords.h"

#include "Schema/RecordType.h"

namespace Sext {

// Ties the leaf type names for animation, effects, common conditions, collectibles, spawners and
// swarms to their parameter structs and byte sizes. Each size equals the one asserted beside the
// struct in the header, and the two must change together. A struct named in several rows gives
// those leaves one layout, so adding a field for one of them alters the stored data of the others.
QX_RECORD(Action_NPC_Idle, "Action_NPC_Idle", 4);
QX_RECORD(Action_NPC_PlayAnimation, "Action_NPC_PlayAnimation", 8);
QX_RECORD(Action_NPC_PlayAnimationType, "Action_NPC_PlayAnimationType", 20);
QX_RECORD(Action_NPC_Rotate_To_Face, "Action_NPC_Rotate_To_Face", 16);

// The fields take 8 + 4 + 12 + 1 = 25 bytes, and seven explicit pad bytes bring the record to 32.
QX_RECORD(Action_NPC_PlayFX, "Action_NPC_PlayFX", 32);
QX_RECORD(Action_NPC_PlayNPCFX, "Action_NPC_PlayNPCFX", 4);
// Both fades store just a duration; the direction is not in the record and follows from the leaf
// type.
QX_RECORD(Action_NPC_Fade, "Action_NPC_FadeOut", 4);
QX_RECORD(Action_NPC_Fade, "Action_NPC_FadeIn", 4);
QX_RECORD(Action_NPC_SetCollides, "Action_NPC_SetCollides", 4);
QX_RECORD(Action_NPC_Extra_Collision, "Action_NPC_Extra_Collision", 20);
QX_RECORD(Action_NPC_PositionEntAtBone, "Action_NPC_PositionEntAtBone", 32);
QX_RECORD(Action_NPC_TextureSwap, "Action_NPC_TextureSwap", 8);
// The union comes first and TargetType second, yet TargetType is visited first because it picks
// the member. A value other than 0 or 1 marks the union's four bytes unused.
QX_RECORD(Action_NPC_StartHeadTracking, "Action_NPC_StartHeadTracking", 8);

// Four different tests take the same single key, so nothing in the data says which test is meant.
QX_RECORD(Condition_NPC_PlayerVariable, "Condition_NPC_PlayerIsHuman", 4);
QX_RECORD(Condition_NPC_PlayerVariable, "Condition_NPC_IsPlayerValid", 4);
QX_RECORD(Condition_NPC_PlayerVariable, "Condition_NPC_PlayerIsTargetable", 4);
QX_RECORD(Condition_NPC_PlayerVariable, "Condition_NPC_PlayerIsBeingAttacked", 4);
QX_RECORD(Condition_NPC_CurrPlayerIsPlayer, "Condition_NPC_CurrPlayerIsPlayer", 4);
// Here the player code is at offset 0 and the variable's key at 4, unlike the rows above that hold
// only one of the two.
QX_RECORD(Condition_NPC_PlayerIsPlayer, "Condition_NPC_PlayerIsPlayer", 8);
QX_RECORD(Condition_NPC_IsToLockedPlayerSide, "Condition_NPC_IsToLockedPlayerSide", 4);
QX_RECORD(Condition_NPC_Moving, "Condition_NPC_Moving", 4);
QX_RECORD(Condition_NPC_HitPointCount, "Condition_NPC_HitPointCount", 12);
QX_RECORD(Condition_NPC_CheckPlayerType, "Condition_NPC_CheckPlayerType", 8);
QX_RECORD(Condition_NPC_SpecialAbilityOn, "Condition_NPC_SpecialAbilityOn", 4);
QX_RECORD(Condition_NPC_Swarm_KilledByPlayer, "Condition_NPC_Swarm_KilledByPlayer", 4);

QX_RECORD(Action_NPC_GenerateCollectibles, "Action_NPC_GenerateCollectibles", 20);
QX_RECORD(Action_NPC_SetCollectible, "Action_NPC_SetCollectible", 4);
QX_RECORD(Action_NPC_GenericSpawnerInit, "Action_NPC_GenericSpawnerInit", 8);
QX_RECORD(Action_NPC_InstantSpawnNPC, "Action_NPC_InstantSpawnNPC", 8);
// Two words, a 12-byte vector and four more words: 8 + 12 + 16 = 36, with no padding.
QX_RECORD(Action_NPC_SpawnNPC_ThrowToLocation, "Action_NPC_SpawnNPC_ThrowToLocation", 36);

QX_RECORD(Action_NPC_SwarmMoveTo, "Action_NPC_SwarmMoveTo", 8);
QX_RECORD(Action_NPC_SwarmMoveTo, "Action_NPC_SwarmWander", 8);
QX_RECORD(Action_NPC_SwarmMoveTo, "Action_NPC_SwarmFlock", 8);
QX_RECORD(Action_NPC_SwarmFlutter, "Action_NPC_SwarmFlutter", 20);
QX_RECORD(Action_NPC_SwarmPathFollowMP, "Action_NPC_SwarmPathFollowMP", 8);
QX_RECORD(Action_NPC_SwarmPathFollowCircle, "Action_NPC_SwarmPathFollowCircle", 24);
// Two single bytes without padding, so this record is not a multiple of four bytes long.
QX_RECORD(Action_NPC_Swarm_BugCollected, "Action_NPC_Swarm_BugCollected", 2);
QX_RECORD(Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos, "Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos", 4);

} // namespace Sext
