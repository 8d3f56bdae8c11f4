// The NPC leaves of behaviour trees: their action and condition bases (family
// 3), their creation from the behaviour-tree pool, how a leaf class registers
// that creation with the type tables, and the NPC behaviour client's builders,
// which bind NPC leaves to their NPC.
//
// A leaf class registers itself in its own source file:
//
//     ZNPCBT_ACTION(zNPCBTIdleAction);          // "Action_NPC_Idle"'s row builds it
//     ZNPCBT_CONDITION(zNPCBTAliveCondition);
//
// The tables (Game/AI/zBTLeafTypes.cpp) hold a row for every NPC type name; a
// row whose class has not registered gives the always-fail action or the false
// condition, and start-up names those rows.
#pragma once

#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/AI/zBTLeaves.h"

class zBlackboard;
class zNPCBase;

class zNPCBTAction : public zBTAction
{
public:
    // The blackboard of the action's behaviour client; null without a client.
    zBlackboard* Blackboard() const;

    int GetBTFamily() const override { return 3; }
    // Called once the action is constructed from the pool.
    virtual void Initialize() {}
    // Called by the builder before the action goes back to the pool.
    virtual void Deinitialize() {}

    // The NPC that runs the tree: set by the NPC action builder after Setup, so
    // Setup reads only the record and the rest waits for Begin or Update.
    zNPCBase* npcBase = nullptr;

    // A T from the behaviour-tree pool, constructed, then initialised; null
    // (not initialised) when the pool is full.
    template <class T>
    static zNPCBTAction* Create();
};

class zNPCBTCondition : public zBTCondition
{
public:
    zBlackboard* Blackboard() const;

    int GetBTFamily() const override { return 3; }
    // Keeps the record in asset.
    void Setup(const Sext::EventAny* record) override { asset = record; }
    virtual void Initialize() {}
    virtual void Deinitialize() {}

    // Set by the NPC condition builder before the condition task's Setup.
    zNPCBase* npcBase = nullptr;
    const Sext::EventAny* asset = nullptr;

    // As the action's creation; the class name is not used.
    template <class T>
    static zNPCBTCondition* Create(const char* className);
};

template <class T>
zNPCBTAction* zNPCBTAction::Create()
{
    T* action = zBTFactory::Create<T>();
    if (action)
        action->Initialize();
    return action;
}

template <class T>
zNPCBTCondition* zNPCBTCondition::Create(const char*)
{
    T* condition = zBTFactory::Create<T>();
    if (condition)
        condition->Initialize();
    return condition;
}

// A leaf's stored record as its record type (null for none); the record was
// checked as that type when its tree was loaded.
template <class R>
const R* zNPCBTRecord(const Sext::EventAny* record)
{
    return reinterpret_cast<const R*>(record);
}

// The registrations behind the macros below.
template <class T>
bool zNPCBTRegisterAction()
{
    zBTRegisteredAction<T> = []() -> zBTAction* { return zNPCBTAction::Create<T>(); };
    return true;
}

// The boss-meter actions are made from the pool without Initialize.
template <class T>
bool zNPCBTRegisterPlainAction()
{
    zBTRegisteredAction<T> = []() -> zBTAction* { return zBTFactory::Create<T>(); };
    return true;
}

template <class T>
bool zNPCBTRegisterCondition()
{
    zBTRegisteredCondition<T> = [](const char* name) -> zBTCondition* { return zNPCBTCondition::Create<T>(name); };
    return true;
}

#define ZNPCBT_ACTION(T) [[maybe_unused]] static const bool zNPCBTRegistered_##T = zNPCBTRegisterAction<T>()
#define ZNPCBT_PLAIN_ACTION(T) \
    [[maybe_unused]] static const bool zNPCBTRegistered_##T = zNPCBTRegisterPlainAction<T>()
#define ZNPCBT_CONDITION(T) [[maybe_unused]] static const bool zNPCBTRegistered_##T = zNPCBTRegisterCondition<T>()

// Once at start-up: the NPC leaf types whose class is not built (they fail, or
// are false), by name.
void zNPCBTLeavesReport();

// Builders of the NPC behaviour client: an NPC action or condition is bound to
// the builder's NPC; an action of a family other than 0 and 3 becomes the
// always-fail action.
class zNPCBTActionBuilder final : public zBTActionBuilder
{
public:
    zBTAction* Build(int typeID, const Sext::EventAny* asset) const override;

    zNPCBase* npcBase = nullptr;
};

class zNPCBTConditionBuilder final : public zBTConditionBuilder
{
public:
    zBTCondition* Build(int typeID, const Sext::EventAny* asset) const override;

    zNPCBase* npcBase = nullptr;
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