// The leaf type tables.
#include "Game/AI/zBTLeafTypes.h"

#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBTFactory.h"
#include "Game/NPC/zNPCBTLeaves.h"

namespace {

// Maps the type id of a behaviour-tree leaf to the way such a leaf is made, with one constant
// table for actions and one for conditions. A row pairs a name with a creation function, or with
// the address of the creation that an NPC leaf class registers. The find functions search a table
// by id, and the listing functions give a whole table with its length. A creation function here
// either constructs a leaf in the behaviour-tree pool or returns a shared object. Look-ups need no
// set-up, but a leaf from the pool needs the pool laid out first.
template <class T>
zBTAction* MakeLeaf()
{
    // Null when the pool is exhausted, and the null goes straight to the caller. The conversion to
    // zBTAction* also guards the table: a class that is no action does not compile here.
    return zBTFactory::Create<T>();
}

// The parameter tells this overload from the action one; its text is ignored. `&MakeLeaf<T>` in a
// table names both overloads, and the function type the row expects picks one. Only the picked
// body is compiled for T, so a condition class never meets the conversion to zBTAction*.
template <class T>
zBTCondition* MakeLeaf(const char*)
{
    // Create asks the pool for sizeof(T) bytes. A leaf of 100 bytes takes a 128-byte block:
    // ClassOf gives bit_width(99) - 6 = 1, and 64 << 1 is 128. The result is null when the pool
    // has nothing left.
    return zBTFactory::Create<T>();
}

// The rows of the NPC leaves: their classes register their creation.
template <class T>
constexpr const zBTActionCreation* NPCAction = &zBTRegisteredAction<T>;
// Holds an address instead of a function, so the rows name it without an ampersand. The address of
// a static object is a constant, which lets the table be constexpr whatever is stored there and
// whenever it is filled in.
template <class T>
constexpr const zBTConditionCreation* NPCCondition = &zBTRegisteredCondition<T>;

// Gives the one shared object instead of a new leaf, so it takes no pool block and cannot return
// null. Trees that use this type get the same object, so it must hold nothing that belongs to a
// single tree or client.
zBTAction* SharedComplete()
{
    // This address is no pool block and must not be given back like a made leaf. Recycle can list
    // a block without looking it up, and a later Allocate would then clear this object and hand it
    // out as free memory.
    return &zBTAction::gActionAlwaysComplete;
}
zBTAction* SharedFail()
{
    return &zBTAction::gActionAlwaysFail;
}
// The const char* is there only to match the signature that condition rows share with MakeLeaf. As
// with the shared actions, the object has static storage and is not the caller's to destroy.
zBTCondition* SharedTrue(const char*)
{
    return &gConditionTrue;
}
// Two conditions made through this row have the same address, so a pointer cannot tell one use
// from another.
zBTCondition* SharedFalse(const char*)
{
    return &gConditionFalse;
}

// Three kinds of row stand here: shared objects, MakeLeaf functions for the general leaves and
// registered creations for the NPC leaves. They are in byte order of their names, where an
// underscore sorts after the capitals, so Set_CombatCurHitPoints follows SetUndamageable. The
// search compares ids and does not rely on that order. Similar names can lead to different
// classes: Action_NPC_Write_CurrentPosition uses zNPCBTWriteCurrentPosition, but
// Action_NPC_Flying_Write_CurrentPosition uses zNPCFlyingBTWriteCurrentPosition.
constexpr zBTActionType kActionTypes[] = {
    {"Action_AlwaysComplete", SharedComplete},
    {"Action_AlwaysFail", SharedFail},
    {"Action_HandleEvent", &MakeLeaf<zBTActionHandleEvent>},
    {"Action_NPC_BadgeCollected", NPCAction<zNPCBTBadgeCollectedAction>},
    {"Action_NPC_Bomb_Shoot", NPCAction<zNPCBT_Bomb_Shoot_Action>},
    {"Action_NPC_BossMeterHide", NPCAction<zNPCBTActionBossMeterHide>},
    {"Action_NPC_BossMeterSet", NPCAction<zNPCBTActionBossMeterSet>},
    {"Action_NPC_BossMeterShow", NPCAction<zNPCBTActionBossMeterShow>},
    {"Action_NPC_Bounce", NPCAction<zNPCBTBounceAction>},
    {"Action_NPC_ClearDamageInfo", NPCAction<zNPCBTClearDamageInfoAction>},
    {"Action_NPC_DamagePlayerInRange", NPCAction<zNPCBTDamagePlayerInRangeAction>},
    {"Action_NPC_DamagePlayerOnContact", NPCAction<zNPCBTDamagePlayerOnContactAction>},
    {"Action_NPC_Defeated", NPCAction<zNPCBTDefeatedAction>},
    {"Action_NPC_Escort", NPCAction<zNPCBTEscortAction>},
    {"Action_NPC_Extra_Collision", NPCAction<zNPCBTExtraCollisionAction>},
    {"Action_NPC_FaceFromEvent", NPCAction<zNPCBTFaceFromEventAction>},
    {"Action_NPC_FadeIn", NPCAction<zNPCBTFadeInAction>},
    {"Action_NPC_FadeOut", NPCAction<zNPCBTFadeOutAction>},
    {"Action_NPC_Flee", NPCAction<zNPCBTFleeAction>},
    {"Action_NPC_Flutter", NPCAction<zNPCBTFlutterAction>},
    {"Action_NPC_Flying_Write_CurrentPosition", NPCAction<zNPCFlyingBTWriteCurrentPosition>},
    {"Action_NPC_Flying_Write_InsideWallnet", NPCAction<zNPCFlyingBTWriteInsideWallnetAction>},
    {"Action_NPC_Flying_Write_PerceptionTargetPosition", NPCAction<zNPCFlyingBTWritePerceptionTargetPositionAction>},
    {"Action_NPC_Flying_Write_PlayerPosition", NPCAction<zNPCFlyingBTWritePlayerPositionAction>},
    {"Action_NPC_Flying_Write_WanderPosition", NPCAction<zNPCFlyingBTWriteWanderPositionAction>},
    {"Action_NPC_FollowPerceptionTarget", NPCAction<zNPCBTFollowPerceptionTargetAction>},
    {"Action_NPC_FollowPlayer", NPCAction<zNPCBTFollowPlayerAction>},
    {"Action_NPC_FollowProjectile", NPCAction<zNPCBTFollowProjectileAction>},
    {"Action_NPC_GenerateCollectibles", NPCAction<zNPCBTGenerateCollectiblesAction>},
    {"Action_NPC_GenerateSpinVortex", NPCAction<zNPCBTGenerateSpinVortexAction>},
    {"Action_NPC_GenericSpawnerInit", NPCAction<zNPCBT_GenericSpawnerInit_Action>},
    {"Action_NPC_GrotbotFistFlash", NPCAction<zNPCBTGrotbotFistFlashAction>},
    {"Action_NPC_GrumwickShake", NPCAction<zNPCBTGrumwickShakeAction>},
    {"Action_NPC_Hide", NPCAction<zNPCBTHideAction>},
    {"Action_NPC_Hit", NPCAction<zNPCBTHitAction>},
    {"Action_NPC_Idle", NPCAction<zNPCBTIdleAction>},
    {"Action_NPC_InstantSpawnNPC", NPCAction<zNPCBT_InstantSpawnNPC_Action>},
    {"Action_NPC_Jump", NPCAction<zNPCBTJumpAction>},
    {"Action_NPC_Kill", NPCAction<zNPCBTKillAction>},
    {"Action_NPC_MonitorPerception", NPCAction<zNPCBTMonitorPerceptionAction>},
    {"Action_NPC_MoveTo", NPCAction<zNPCBTMoveToAction>},
    {"Action_NPC_Orbit", NPCAction<zNPCBTOrbitAction>},
    {"Action_NPC_PathFollowMP", NPCAction<zNPCBTPathFollowMPAction>},
    {"Action_NPC_PathThruMPsShifted", NPCAction<zNPCBTPathThruMPsShiftedAction>},
    {"Action_NPC_PlayAnimation", NPCAction<zNPCBTPlayAnimationAction>},
    {"Action_NPC_PlayAnimationType", NPCAction<zNPCBTPlayAnimationTypeAction>},
    {"Action_NPC_PlayEELFX", NPCAction<zNPCBTPlayEELFXAction>},
    {"Action_NPC_PlayFX", NPCAction<zNPCBTPlayFXAction>},
    {"Action_NPC_PlayNPCFX", NPCAction<zNPCBTPlayNPCFXAction>},
    {"Action_NPC_PositionEntAtBone", NPCAction<zNPCBTPositionEntAtBoneAction>},
    {"Action_NPC_ReleaseAttack", NPCAction<zNPCBTReleaseAttackAction>},
    {"Action_NPC_Remove", NPCAction<zNPCBTRemoveAction>},
    {"Action_NPC_RequestAttack", NPCAction<zNPCBTRequestAttackAction>},
    {"Action_NPC_Reset_CurrentPlayer", NPCAction<zNPCBTResetCurrentPlayerAction>},
    {"Action_NPC_RespondToKnockback", NPCAction<zNPCBTRespondToKnockbackAction>},
    {"Action_NPC_Rotate_To_Face", NPCAction<zNPCBTRotateToFaceAction>},
    {"Action_NPC_SetCollectible", NPCAction<zNPCBTSetCollectibleAction>},
    {"Action_NPC_SetCollides", NPCAction<zNPCBTSetCollidesAction>},
    {"Action_NPC_SetFlying", NPCAction<zNPCBTSetFlyingAction>},
    {"Action_NPC_SetGrumwickShakable", NPCAction<zNPCBTSetGrumwickShakableAction>},
    {"Action_NPC_SetHitProfile", NPCAction<zNPCBTSetHitProfileAction>},
    {"Action_NPC_SetInvulnerable", NPCAction<zNPCBTSetInvulnerableAction>},
    {"Action_NPC_SetRPSAttackState", NPCAction<zNPCBTSetRPSAttackStateAction>},
    {"Action_NPC_SetUndamageable", NPCAction<zNPCBTSetUndamageableAction>},
    {"Action_NPC_Set_CombatCurHitPoints", NPCAction<zNPCBTSetCurrentHitPointsAction>},
    {"Action_NPC_Set_NeedCombatCleanup", NPCAction<zNPCBTSetNeedCombatCleanupAction>},
    {"Action_NPC_Set_NeedCombatTargetingCleanup", NPCAction<zNPCBTSetNeedCombatTargetingCleanupAction>},
    {"Action_NPC_Shoot", NPCAction<zNPCBTShootAction>},
    {"Action_NPC_Show", NPCAction<zNPCBTShowAction>},
    {"Action_NPC_SnapToFloor", NPCAction<zNPCBTSnapToFloorAction>},
    {"Action_NPC_SpawnNPC_ThrowToLocation", NPCAction<zNPCBT_SpawnNPC_ThrowToLocation_Action>},
    {"Action_NPC_Spawner_SetRotateToFaceVariable", NPCAction<zNPCBT_Spawner_SetRotateToFaceVariable>},
    {"Action_NPC_Spawner_UnreserveNPC", NPCAction<zNPCBT_Spawner_UnreserveNPC>},
    {"Action_NPC_SplashDamage", NPCAction<zNPCBT_SplashDamage_Action>},
    {"Action_NPC_StartHeadTracking", NPCAction<zNPCBTStartHeadTrackingAction>},
    {"Action_NPC_Stop", NPCAction<zNPCBTStopAction>},
    {"Action_NPC_StopHeadTracking", NPCAction<zNPCBTStopHeadTrackingAction>},
    {"Action_NPC_Strike", NPCAction<zNPCBTStrikeAction>},
    {"Action_NPC_Stun", NPCAction<zNPCBTStunAction>},
    {"Action_NPC_SwarmFlock", NPCAction<zNPCBTSwarmFlockAction>},
    {"Action_NPC_SwarmFlutter", NPCAction<zNPCBTSwarmFlutterAction>},
    {"Action_NPC_SwarmMoveTo", NPCAction<zNPCBTSwarmMoveToAction>},
    {"Action_NPC_SwarmPathFollowCircle", NPCAction<zNPCBTSwarmPathFollowCircleAction>},
    {"Action_NPC_SwarmPathFollowMP", NPCAction<zNPCBTSwarmPathFollowMPAction>},
    {"Action_NPC_SwarmWander", NPCAction<zNPCBTSwarmWanderAction>},
    {"Action_NPC_Swarm_BadgeCollected", NPCAction<zNPCBTSwarmBadgeCollectedAction>},
    {"Action_NPC_Swarm_BugCollected", NPCAction<zNPCBTSwarmBugCollectedAction>},
    {"Action_NPC_Swarm_ResetKilledMembers", NPCAction<zNPCBTSwarmResetKilledMembersAction>},
    {"Action_NPC_Teleport", NPCAction<zNPCBTTeleportAction>},
    {"Action_NPC_TextureSwap", NPCAction<zNPCBTTextureSwapAction>},
    {"Action_NPC_Turret_GetVariantData", NPCAction<zNPCBT_Turret_GetVariantData_Action>},
    {"Action_NPC_WriteFennickBossBlockTime", NPCAction<zNPCBTWriteFennickBlockTimeAction>},
    {"Action_NPC_Write_BlackboardUidPosition", NPCAction<zNPCBTWriteBlackboardUidPosition>},
    {"Action_NPC_Write_ChildMovePoint", NPCAction<zNPCBTWriteChildMovePointAction>},
    {"Action_NPC_Write_ClosestPlayer", NPCAction<zNPCBTWriteClosestPlayerAction>},
    {"Action_NPC_Write_CurHitPoints", NPCAction<zNPCBTWriteCurHitPointsAction>},
    {"Action_NPC_Write_CurrentPosition", NPCAction<zNPCBTWriteCurrentPosition>},
    {"Action_NPC_Write_Gopher_NextMovepoint", NPCAction<zNPCBTWriteGopherNextMovepointAction>},
    {"Action_NPC_Write_InsideWallnet", NPCAction<zNPCBTWriteInsideWallnetAction>},
    {"Action_NPC_Write_LockedPlayer", NPCAction<zNPCBTWriteLockedPlayerAction>},
    {"Action_NPC_Write_MaxHitPoints", NPCAction<zNPCBTWriteMaxHitPointsAction>},
    {"Action_NPC_Write_NetworkMovePoint", NPCAction<zNPCBTWriteNetworkMovePointAction>},
    {"Action_NPC_Write_NumberOfMovepoints", NPCAction<zNPCBTWriteNumberOfMovepointsAction>},
    {"Action_NPC_Write_PatrolMovePoint", NPCAction<zNPCBTWritePatrolMovePointAction>},
    {"Action_NPC_Write_PatrolMovePointShifted", NPCAction<zNPCBTWritePatrolMovePointShiftedAction>},
    {"Action_NPC_Write_PerceptionTargetPosition", NPCAction<zNPCBTWritePerceptionTargetPositionAction>},
    {"Action_NPC_Write_PlayerPosition", NPCAction<zNPCBTWritePlayerPositionAction>},
    {"Action_NPC_Write_SwarmHidePoint", NPCAction<zNPCBTWriteSwarmHidePointAction>},
    {"Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos", NPCAction<zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction>},
    {"Action_NPC_Write_TargetPlayer", NPCAction<zNPCBTWriteTargetPlayerAction>},
    {"Action_NPC_Write_TrapPosition", NPCAction<zNPCBTWriteTrapPositionAction>},
    {"Action_NPC_Write_WanderPosition", NPCAction<zNPCBTWriteWanderPositionAction>},
    {"Action_SendEvent", &MakeLeaf<zBTActionSendEvent>},
    {"Action_WriteToBlackboard", &MakeLeaf<zBTActionWriteToBlackboard>},
    {"Action_WriteVariable", &MakeLeaf<zBTActionWriteVariable>},
};

// Arranged like the action table, except that creation functions here take a const char*. A
// condition class without a row cannot be found by id. The two tables are searched separately, so
// an action and a condition could share an id without a clash.
constexpr zBTConditionType kConditionTypes[] = {
    {"Condition_AlwaysFalse", SharedFalse},
    {"Condition_AlwaysTrue", SharedTrue},
    {"Condition_CheckConditional", &MakeLeaf<zBTConditionCheckConditional>},
    {"Condition_CheckVariable", &MakeLeaf<zBTConditionCheckVariable>},
    {"Condition_DistanceFromClosestPlayer", &MakeLeaf<zBTConditionDistanceFromClosestPlayer>},
    {"Condition_DistanceFromPlayer", &MakeLeaf<zBTConditionDistanceFromPlayer>},
    {"Condition_IsAnyPlayerInCombat", &MakeLeaf<zBTConditionIsAnyPlayerInCombat>},
    {"Condition_NPC_Active", NPCCondition<zNPCBTActiveCondition>},
    {"Condition_NPC_Alive", NPCCondition<zNPCBTAliveCondition>},
    {"Condition_NPC_Blocked", NPCCondition<zNPCBTBlockedCondition>},
    {"Condition_NPC_BlockedType", NPCCondition<zNPCBTBlockedTypeCondition>},
    {"Condition_NPC_BossFennick_Block_Player", NPCCondition<zNPCBTBossFennickBlockPlayer>},
    {"Condition_NPC_BossFennick_Destroy_Cover", NPCCondition<zNPCBTBossFennickDestroyCover>},
    {"Condition_NPC_CheckPerception", NPCCondition<zNPCBTCheckPerceptionCondition>},
    {"Condition_NPC_CheckPerceptionTargetChanged", NPCCondition<zNPCBTCheckPerceptionTargetChangedCondition>},
    {"Condition_NPC_CheckPerceptionTargetInWallnet", NPCCondition<zNPCBTCheckPerceptionTargetInWallnetCondition>},
    {"Condition_NPC_CheckPerceptionTargetStatus", NPCCondition<zNPCBTCheckPerceptionTargetStatusCondition>},
    {"Condition_NPC_CheckPlayerType", NPCCondition<zNPCBTCheckPlayerTypeCondition>},
    {"Condition_NPC_CounterFail", NPCCondition<zNPCBTCounterFailCondition>},
    {"Condition_NPC_CounterNone", NPCCondition<zNPCBTCounterNoneCondition>},
    {"Condition_NPC_CounterSuccess", NPCCondition<zNPCBTCounterSuccessCondition>},
    {"Condition_NPC_CurrPlayerIsHuman", NPCCondition<zNPCBTCurrPlayerIsHumanCondition>},
    {"Condition_NPC_CurrPlayerIsPlayer", NPCCondition<zNPCBTCurrPlayerIsPlayerCondition>},
    {"Condition_NPC_Damaged", NPCCondition<zNPCBTDamagedCondition>},
    {"Condition_NPC_DamagedByKnockback", NPCCondition<zNPCBTDamagedByKnockbackCondition>},
    {"Condition_NPC_DamagedByType", NPCCondition<zNPCBTDamagedByTypeCondition>},
    {"Condition_NPC_Defeated", NPCCondition<zNPCBTDefeatedCondition>},
    {"Condition_NPC_DistanceFromFloatingObject", NPCCondition<zNPCBTDistanceFromFloatingObjectCondition>},
    {"Condition_NPC_EnteredTrap", NPCCondition<zNPCBTEnteredTrapCondition>},
    {"Condition_NPC_ExitedTrap", NPCCondition<zNPCBTExitedTrapCondition>},
    {"Condition_NPC_FacingPerceptionTarget", NPCCondition<zNPCBTFacingPerceptionTargetCondition>},
    {"Condition_NPC_GenericSpawner_CanSpawn", NPCCondition<zNPCBT_GenericSpawner_CanSpawn_Condition>},
    {"Condition_NPC_GenericSpawner_CanSpawnLater", NPCCondition<zNPCBT_GenericSpawner_CanSpawnLater_Condition>},
    {"Condition_NPC_GenericSpawner_NonstopSpawn", NPCCondition<zNPCBT_GenericSpawner_NonstopSpawn_Condition>},
    {"Condition_NPC_Hit", NPCCondition<zNPCBTHitCondition>},
    {"Condition_NPC_HitPointCount", NPCCondition<zNPCBTHitPointCountCondition>},
    {"Condition_NPC_InHearingAidRange", NPCCondition<zNPCBTInHearingAidRangeCondition>},
    {"Condition_NPC_InRPSAttackState", NPCCondition<zNPCBTInRPSAttackStateCondition>},
    {"Condition_NPC_IsFloatingObjectActive", NPCCondition<zNPCBTIsFloatingObjectActiveCondition>},
    {"Condition_NPC_IsFloatingObjectValid", NPCCondition<zNPCBTIsFloatingObjectValidCondition>},
    {"Condition_NPC_IsGrumwickShaking", NPCCondition<zNPCBTIsGrumwickShakingCondition>},
    {"Condition_NPC_IsInPuppetMode", NPCCondition<zNPCBTIsInPuppetModeCondition>},
    {"Condition_NPC_IsInWallnet", NPCCondition<zNPCBTIsInWallnetCondition>},
    {"Condition_NPC_IsOnGround", NPCCondition<zNPCBTIsOnGroundCondition>},
    {"Condition_NPC_IsPlayerValid", NPCCondition<zNPCBTIsPlayerValidCondition>},
    {"Condition_NPC_IsToLockedPlayerSide", NPCCondition<zNPCBTIsToLockedPlayerSideCondition>},
    {"Condition_NPC_LastLiveEnemy", NPCCondition<zNPCBTLastLiveEnemyCondition>},
    {"Condition_NPC_LockedPlayerIsHuman", NPCCondition<zNPCBTLockedPlayerIsHumanCondition>},
    {"Condition_NPC_Moving", NPCCondition<zNPCBTMovingCondition>},
    {"Condition_NPC_NearbyProjectile", NPCCondition<zNPCBTNearbyProjectileCondition>},
    {"Condition_NPC_NeedCombatCleanup", NPCCondition<zNPCBTNeedCombatCleanupCondition>},
    {"Condition_NPC_NeedCombatTargetingCleanup", NPCCondition<zNPCBTNeedCombatTargetingCleanupCondition>},
    {"Condition_NPC_OffScreen", NPCCondition<zNPCBTOffScreenCondition>},
    {"Condition_NPC_PlayerIsBeingAttacked", NPCCondition<zNPCBTPlayerIsBeingAttackedCondition>},
    {"Condition_NPC_PlayerIsHuman", NPCCondition<zNPCBTPlayerIsHumanCondition>},
    {"Condition_NPC_PlayerIsPlayer", NPCCondition<zNPCBTPlayerIsPlayerCondition>},
    {"Condition_NPC_PlayerIsTargetable", NPCCondition<zNPCBTPlayerIsTargetableCondition>},
    {"Condition_NPC_Poked", NPCCondition<zNPCBTPokedCondition>},
    {"Condition_NPC_SpecialAbilityOn", NPCCondition<zNPCBTSpecialAbilityOnCondition>},
    {"Condition_NPC_Swarm_KilledByPlayer", NPCCondition<zNPCBTSwarmKilledByPlayerCondition>},
    {"Condition_PlayerIsInAction", &MakeLeaf<zBTConditionPlayerIsInAction>},
    {"Condition_QXPlayer_Is_Buff", NPCCondition<zNPCBTQXPlayerIsBuff>},
};

// Serves both tables, with the row type and the length deduced from the array. Taking the array by
// reference keeps its length; a plain pointer would lose it, and the loop would have no end. The
// search is linear, so an id that matches none of the 62 conditions costs 62 comparisons. Code
// that needs a row often does better to keep the pointer.
template <class E, int N>
const E* FindLeafType(const E (&table)[N], uint32_t typeID)
{
    // Bound by reference because the address of e is returned; the address of a copy would dangle.
    for (const E& e : table)
    {
        // The first match wins, so a later row with the same id could not be reached.
        if (e.id == typeID)
            return &e;
    }
    // No id is special: zero is searched for like any other value and ends here when no row has
    // it.
    return nullptr;
}

} // namespace

// The result must be checked before use, since an id without an action row gives null. A row that
// is found lies in a constant table, so the pointer stays valid for the whole run and is not to be
// freed.
const zBTActionType* zBTFindActionType(uint32_t typeID)
{
    return FindLeafType(kActionTypes, typeID);
}

// Only condition ids are compared, so the caller must know already which kind of leaf it has. An
// action's id gives null here unless a condition has the same one.
const zBTConditionType* zBTFindConditionType(uint32_t typeID)
{
    return FindLeafType(kConditionTypes, typeID);
}

// For walking through the whole table. No end row marks the last entry, so the pointer is of use
// only together with count, and valid indices run from 0 to count - 1.
const zBTActionType* zBTActionTypes(int& count)
{
    // The division works because kActionTypes is still an array here; on the returned pointer it
    // would divide the size of a pointer. A row added to the table is counted without a change
    // here.
    count = static_cast<int>(sizeof(kActionTypes) / sizeof(kActionTypes[0]));
    return kActionTypes;
}

// Whatever count held before is overwritten. With the present 62 rows the last index is 61, which
// is Condition_QXPlayer_Is_Buff.
const zBTConditionType* zBTConditionTypes(int& count)
{
    count = static_cast<int>(sizeof(kConditionTypes) / sizeof(kConditionTypes[0]));
    return kConditionTypes;
}
