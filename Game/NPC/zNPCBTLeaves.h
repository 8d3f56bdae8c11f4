// The NPC leaves of behaviour trees: their action and condition bases (family 3),
// their creation per class, and the NPC behaviour client's builders, which bind
// NPC leaves to their NPC. The NPC leaf classes themselves belong to the enemies;
// until they exist every creation but the move-to action's answers null, so an
// NPC leaf name gives the always-fail action or the false condition (said once
// at start-up).
#pragma once

#include "Game/AI/zBTLeaves.h"

class zNPCBase;

class zNPCBTAction : public zBTAction
{
public:
    int GetBTFamily() const override { return 3; }
    // Called once the action is constructed from the pool.
    virtual void Initialize() {}
    // Called by the builder before the action goes back to the pool.
    virtual void Deinitialize() {}

    zNPCBase* npc = nullptr;

    // A T from the behaviour-tree pool, constructed and initialised; null while
    // the enemies' leaf classes are not built.
    template <class T>
    static zNPCBTAction* Create();
};

class zNPCBTCondition : public zBTCondition
{
public:
    int GetBTFamily() const override { return 3; }
    virtual void Initialize() {}
    virtual void Deinitialize() {}

    zNPCBase* npc = nullptr;

    // As the action's creation; the class name is not used.
    template <class T>
    static zNPCBTCondition* Create(const char* className);
};

// The creation every NPC leaf class shares until the enemies' classes exist.
zNPCBTAction* zNPCBTCreateActionStandIn();
zNPCBTCondition* zNPCBTCreateConditionStandIn();
// Once at start-up: NPC leaves are not built yet.
void zNPCBTLeavesReport();

template <class T>
zNPCBTAction* zNPCBTAction::Create()
{
    return zNPCBTCreateActionStandIn();
}

template <class T>
zNPCBTCondition* zNPCBTCondition::Create(const char*)
{
    return zNPCBTCreateConditionStandIn();
}

class zNPCBTMoveToAction;
// The move-to action from the pool (zNPCBTMoveTo.cpp).
template <>
zNPCBTAction* zNPCBTAction::Create<zNPCBTMoveToAction>();

// Builders of the NPC behaviour client: an NPC action or condition is bound to
// the builder's NPC; an action of a family other than 0 and 3 becomes the
// always-fail action.
class zNPCBTActionBuilder final : public zBTActionBuilder
{
public:
    zBTAction* Build(int typeID, const Sext::EventAny* asset) const override;

    zNPCBase* npc = nullptr;
};

class zNPCBTConditionBuilder final : public zBTConditionBuilder
{
public:
    zBTCondition* Build(int typeID, const Sext::EventAny* asset) const override;

    zNPCBase* npc = nullptr;
};

// The NPC leaf classes, each made by the creation above.
class zNPCBTBadgeCollectedAction; class zNPCBT_Bomb_Shoot_Action; class zNPCBTActionBossMeterHide;
class zNPCBTActionBossMeterSet; class zNPCBTActionBossMeterShow; class zNPCBTBounceAction;
class zNPCBTClearDamageInfoAction; class zNPCBTDamagePlayerInRangeAction; class zNPCBTDamagePlayerOnContactAction;
class zNPCBTDefeatedAction; class zNPCBTEscortAction; class zNPCBTExtraCollisionAction;
class zNPCBTFaceFromEventAction; class zNPCBTFadeInAction; class zNPCBTFadeOutAction; class zNPCBTFleeAction;
class zNPCBTFlutterAction; class zNPCFlyingBTWriteCurrentPosition; class zNPCFlyingBTWriteInsideWallnetAction;
class zNPCFlyingBTWritePerceptionTargetPositionAction; class zNPCFlyingBTWritePlayerPositionAction;
class zNPCFlyingBTWriteWanderPositionAction; class zNPCBTFollowPerceptionTargetAction;
class zNPCBTFollowPlayerAction; class zNPCBTFollowProjectileAction; class zNPCBTGenerateCollectiblesAction;
class zNPCBTGenerateSpinVortexAction; class zNPCBT_GenericSpawnerInit_Action; class zNPCBTGrotbotFistFlashAction;
class zNPCBTGrumwickShakeAction; class zNPCBTHideAction; class zNPCBTHitAction; class zNPCBTIdleAction;
class zNPCBT_InstantSpawnNPC_Action; class zNPCBTJumpAction; class zNPCBTKillAction;
class zNPCBTMonitorPerceptionAction; class zNPCBTMoveToAction; class zNPCBTOrbitAction;
class zNPCBTPathFollowMPAction; class zNPCBTPathThruMPsShiftedAction; class zNPCBTPlayAnimationAction;
class zNPCBTPlayAnimationTypeAction; class zNPCBTPlayEELFXAction; class zNPCBTPlayFXAction;
class zNPCBTPlayNPCFXAction; class zNPCBTPositionEntAtBoneAction; class zNPCBTReleaseAttackAction;
class zNPCBTRemoveAction; class zNPCBTRequestAttackAction; class zNPCBTResetCurrentPlayerAction;
class zNPCBTRespondToKnockbackAction; class zNPCBTRotateToFaceAction; class zNPCBTSetCollectibleAction;
class zNPCBTSetCollidesAction; class zNPCBTSetFlyingAction; class zNPCBTSetGrumwickShakableAction;
class zNPCBTSetHitProfileAction; class zNPCBTSetInvulnerableAction; class zNPCBTSetRPSAttackStateAction;
class zNPCBTSetUndamageableAction; class zNPCBTSetCurrentHitPointsAction; class zNPCBTSetNeedCombatCleanupAction;
class zNPCBTSetNeedCombatTargetingCleanupAction; class zNPCBTShootAction; class zNPCBTShowAction;
class zNPCBTSnapToFloorAction; class zNPCBT_SpawnNPC_ThrowToLocation_Action;
class zNPCBT_Spawner_SetRotateToFaceVariable; class zNPCBT_Spawner_UnreserveNPC; class zNPCBT_SplashDamage_Action;
class zNPCBTStartHeadTrackingAction; class zNPCBTStopAction; class zNPCBTStopHeadTrackingAction;
class zNPCBTStrikeAction; class zNPCBTStunAction; class zNPCBTSwarmFlockAction; class zNPCBTSwarmFlutterAction;
class zNPCBTSwarmMoveToAction; class zNPCBTSwarmPathFollowCircleAction; class zNPCBTSwarmPathFollowMPAction;
class zNPCBTSwarmWanderAction; class zNPCBTSwarmBadgeCollectedAction; class zNPCBTSwarmBugCollectedAction;
class zNPCBTSwarmResetKilledMembersAction; class zNPCBTTeleportAction; class zNPCBTTextureSwapAction;
class zNPCBT_Turret_GetVariantData_Action; class zNPCBTWriteFennickBlockTimeAction;
class zNPCBTWriteBlackboardUidPosition; class zNPCBTWriteChildMovePointAction; class zNPCBTWriteClosestPlayerAction;
class zNPCBTWriteCurHitPointsAction; class zNPCBTWriteCurrentPosition; class zNPCBTWriteGopherNextMovepointAction;
class zNPCBTWriteInsideWallnetAction; class zNPCBTWriteLockedPlayerAction; class zNPCBTWriteMaxHitPointsAction;
class zNPCBTWriteNetworkMovePointAction; class zNPCBTWriteNumberOfMovepointsAction;
class zNPCBTWritePatrolMovePointAction; class zNPCBTWritePatrolMovePointShiftedAction;
class zNPCBTWritePerceptionTargetPositionAction; class zNPCBTWritePlayerPositionAction;
class zNPCBTWriteSwarmHidePointAction; class zNPCBTWriteSwarmPosKilledByPlayerAsBadgePosAction;
class zNPCBTWriteTargetPlayerAction; class zNPCBTWriteTrapPositionAction; class zNPCBTWriteWanderPositionAction;
class zNPCBTActiveCondition; class zNPCBTAliveCondition; class zNPCBTBlockedCondition;
class zNPCBTBlockedTypeCondition; class zNPCBTBossFennickBlockPlayer; class zNPCBTBossFennickDestroyCover;
class zNPCBTCheckPerceptionCondition; class zNPCBTCheckPerceptionTargetChangedCondition;
class zNPCBTCheckPerceptionTargetInWallnetCondition; class zNPCBTCheckPerceptionTargetStatusCondition;
class zNPCBTCheckPlayerTypeCondition; class zNPCBTCounterFailCondition; class zNPCBTCounterNoneCondition;
class zNPCBTCounterSuccessCondition; class zNPCBTCurrPlayerIsHumanCondition; class zNPCBTCurrPlayerIsPlayerCondition;
class zNPCBTDamagedCondition; class zNPCBTDamagedByKnockbackCondition; class zNPCBTDamagedByTypeCondition;
class zNPCBTDefeatedCondition; class zNPCBTDistanceFromFloatingObjectCondition; class zNPCBTEnteredTrapCondition;
class zNPCBTExitedTrapCondition; class zNPCBTFacingPerceptionTargetCondition;
class zNPCBT_GenericSpawner_CanSpawn_Condition; class zNPCBT_GenericSpawner_CanSpawnLater_Condition;
class zNPCBT_GenericSpawner_NonstopSpawn_Condition; class zNPCBTHitCondition; class zNPCBTHitPointCountCondition;
class zNPCBTInHearingAidRangeCondition; class zNPCBTInRPSAttackStateCondition;
class zNPCBTIsFloatingObjectActiveCondition; class zNPCBTIsFloatingObjectValidCondition;
class zNPCBTIsGrumwickShakingCondition; class zNPCBTIsInPuppetModeCondition; class zNPCBTIsInWallnetCondition;
class zNPCBTIsOnGroundCondition; class zNPCBTIsPlayerValidCondition; class zNPCBTIsToLockedPlayerSideCondition;
class zNPCBTLastLiveEnemyCondition; class zNPCBTLockedPlayerIsHumanCondition; class zNPCBTMovingCondition;
class zNPCBTNearbyProjectileCondition; class zNPCBTNeedCombatCleanupCondition;
class zNPCBTNeedCombatTargetingCleanupCondition; class zNPCBTOffScreenCondition;
class zNPCBTPlayerIsBeingAttackedCondition; class zNPCBTPlayerIsHumanCondition; class zNPCBTPlayerIsPlayerCondition;
class zNPCBTPlayerIsTargetableCondition; class zNPCBTPokedCondition; class zNPCBTSpecialAbilityOnCondition;
class zNPCBTSwarmKilledByPlayerCondition; class zNPCBTQXPlayerIsBuff;