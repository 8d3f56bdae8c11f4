// NPC actions of damage: reactions, hurting players, shooting, dying, the
// combat switches, attack slots and the boss meter.
#include "Game/NPC/zNPCBTCombatActions.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xModel.h"
#include "Engine/World/EntityManager.h"
#include "Game/AI/zBTCommonLeaves.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCNinjaManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCCombatLeafRecords.h"
#include "Schema/Sext/Projectiles.h"

#include <algorithm>
#include <new>

// Carries out the combat leaves of an NPC's behaviour tree, each taking its settings from its Sext
// record and reporting Complete, Running or Fail. Reactions start an animation in Begin, hold the
// NPC still and poll the animation in Update. Players are hurt either by an event sent from a
// collision listener or by a range test with a timer per player. Shooting first works out a launch
// matrix and direction, then emits the projectile. The remaining leaves change the NPC's combat
// state, ask the ninja manager for attack slots, or broadcast boss meter events to the HUD.
ZNPCBT_ACTION(zNPCBTDefeatedAction);
ZNPCBT_ACTION(zNPCBTStunAction);
ZNPCBT_ACTION(zNPCBTHitAction);
ZNPCBT_ACTION(zNPCBTStrikeAction);
ZNPCBT_ACTION(zNPCBTDamagePlayerOnContactAction);
ZNPCBT_ACTION(zNPCBTDamagePlayerInRangeAction);
ZNPCBT_ACTION(zNPCBTShootAction);
ZNPCBT_ACTION(zNPCBT_Bomb_Shoot_Action);
ZNPCBT_ACTION(zNPCBTKillAction);
ZNPCBT_ACTION(zNPCBTRemoveAction);
ZNPCBT_ACTION(zNPCBTSetInvulnerableAction);
ZNPCBT_ACTION(zNPCBTSetUndamageableAction);
ZNPCBT_ACTION(zNPCBTRequestAttackAction);
ZNPCBT_ACTION(zNPCBTReleaseAttackAction);
ZNPCBT_ACTION(zNPCBTSetCurrentHitPointsAction);
ZNPCBT_ACTION(zNPCBTSetHitProfileAction);
ZNPCBT_PLAIN_ACTION(zNPCBTActionBossMeterShow);
ZNPCBT_PLAIN_ACTION(zNPCBTActionBossMeterHide);
ZNPCBT_PLAIN_ACTION(zNPCBTActionBossMeterSet);

namespace {

constexpr uint32_t kEventStunned = 0xFBE70787;
// The asset type the shooting leaves ask the entity manager for before they cast the result to
// ProjectileAsset.
constexpr uint32_t kTypeProjectileAsset = 87;
constexpr float kReactionBlend = 0.2f; // seconds

// The caller chooses R to suit its own leaf. The result can be null, so each user tests it or
// falls back to a default.
template <class R>
const R* CombatRecord(const zBTAction* action)
{
    return zNPCBTRecord<R>(action->actionAsset);
}

// The record's switch (false without a record).
bool SwitchOn(const zBTAction* action)
{
    // One record layout serves the defeated, invulnerable and undamageable leaves.
    const auto* r = CombatRecord<Sext::Action_NPC_Switch>(action);
    return r && r->on.get();
}

// The list index of the player a variable holds (0: NPC_VAR_CURRENT_PLAYER);
// -1 without a player, or for an index past the four attack slots.
int AttackSlotOfVariable(const zNPCBTAction* action, uint32_t key)
{
    zBlackboard* board = action->Blackboard();
    zPlayer* player = nullptr;
    // A failed read and a stored null player are treated alike.
    if (!board || !board->Read<zPlayer*>(key ? key : NPC_VAR_CURRENT_PLAYER, player) || !player)
        return -1;
    const int index = zBTPlayerIndex(player);
    // The index goes on to the ninja manager as a slot number, so it must lie in 0 to kSlots - 1.
    // With four slots, index 3 passes and index 4 becomes -1, which the attack leaves turn into
    // Fail.
    return index >= 0 && index < zNPCNinjaManager::kSlots ? index : -1;
}

// The bomb variant of a generic NPC's record; null for any other NPC.
const Sext::NPCGenericBase::CustomParams_QX_BombEnemy* BombVariant(const zNPCBase* npc)
{
    const Sext::NPCGenericBase* generic = zNPCGenericRecord(npc);
    // The variant type is tested before the address is taken, because T_QX_BombEnemy holds
    // meaningful data only for that variant.
    return generic && generic->variantType.get() == Sext::_Types::T_QX_BombEnemy ? &generic->T_QX_BombEnemy
                                                                                 : nullptr;
}

} // namespace

// The cast is unchecked, so the type range is what justifies it: 240, 241 and 242 have a generic
// record, while 239 or 243 gives null. Another NPC type with this record layout must be added to
// the range.
const Sext::NPCGenericBase* zNPCGenericRecord(const zNPCBase* npc)
{
    if (!npc || !npc->npcAsset || npc->typeID < 240 || npc->typeID > 242)
        return nullptr;
    return static_cast<const Sext::NPCGenericBase*>(npc->npcAsset);
}

// --- Reactions ---------------------------------------------------------------------------

void zNPCBTReactionAction::Initialize()
{
    // Steering takes over the heading of the frame before, so an NPC held still by a reaction
    // keeps facing the way it did.
    stopControl.headingCalcType = eHeadingCalcType_UsePreviousFrameHeading;
}

// Shared start of the stun, hit and strike reactions. The animation state it sets up in
// `actionAnim` is the one Update polls, so Play has to run before Update. The NPC is held still
// even when there is no body to animate.
void zNPCBTReactionAction::Play(const char* name)
{
    actionAnim.Init(name, kReactionBlend, 0.0f);
    if (zNPCEntity* body = Body())
        actionAnim.StartOnNPC(body, false);
    HoldStill();
}

eTaskState zNPCBTReactionAction::Update(float dt)
{
    // Steering runs before the animation test, so the hold also applies in the update that
    // completes.
    ApplySteering(dt);
    const zNPCEntity* body = Body();
    // Without a body the leaf stays Running; the defeated leaf completes in that case.
    return body && body->IsAnimationStopped(actionAnim.animStateID) ? eTaskState_Complete : eTaskState_Running;
}

void zNPCBTDefeatedAction::Setup(const Sext::EventAny* record)
{
    // The base Setup comes first because SwitchOn reads the record through `actionAsset`.
    zNPCBTAction::Setup(record);
    killAtOnce = SwitchOn(this);
}

void zNPCBTDefeatedAction::Begin()
{
    // With `killAtOnce` no animation is started, and Update skips its wait, so the NPC goes on the
    // first update.
    if (!killAtOnce)
    {
        actionAnim.Init("DEFEATED", kReactionBlend, 0.0f);
        if (zNPCEntity* body = Body())
            actionAnim.StartOnNPC(body, false);
    }
    HoldStill();
}

eTaskState zNPCBTDefeatedAction::Update(float dt)
{
    ApplySteering(dt);
    const zNPCEntity* body = Body();
    // Without a body no animation plays: the NPC goes at once.
    if (!killAtOnce && body && !body->IsAnimationStopped(actionAnim.animStateID))
        return eTaskState_Running;
    if (npcBase)
    {
        // Kill precedes Remove, and the NPC is not touched again after Remove.
        npcBase->Kill(false);
        npcBase->Remove();
    }
    return eTaskState_Complete;
}

void zNPCBTStunAction::Begin()
{
    // The body hears of the stun and loses its velocity before the animation starts, so earlier
    // motion does not carry on under it.
    if (zNPCEntity* body = Body())
    {
        zEntEvent(nullptr, 0, body, kEventStunned, nullptr, 0, FE_NO);
        body->KillVelocity();
    }
    Play("STUN");
}

void zNPCBTHitAction::Begin()
{
    Play("HIT");
}

// The hit is counted when the reaction ends, not when it begins: a count of 2 becomes 3 here. If
// the variable cannot be read, nothing is written.
void zNPCBTHitAction::End()
{
    Release();
    zBlackboard* board = Blackboard();
    int hits = 0;
    if (board && board->Read<int>(NPC_VAR_HIT_COUNT, hits))
        board->Write<int>(NPC_VAR_HIT_COUNT, hits + 1);
}

void zNPCBTStrikeAction::Begin()
{
    Play("STRIKE");
}

// --- Hurting players -----------------------------------------------------------------------

void PlayerCollisionListener::characterInteractionCallback(hkpCharacterProxy*, hkpCharacterProxy* other,
                                                            const hkpContactPoint&)
{
    // Maps the other character's phantom back to its game object. The type test below then lets
    // only players through, so bumping into another NPC does nothing.
    xBase* object = other ? xBaseFromHavok(other->getShapePhantom()) : nullptr;
    if (object && object->baseType == kPlayerOGType && parentAction)
        parentAction->InflictPlayerDamage(object);
}

// An existing listener makes this return early, so a second Begin without a Cleanup does not
// register twice. If the factory has no memory, the leaf goes on without hurting anyone.
void zNPCBTDamagePlayerOnContactAction::Begin()
{
    zNPCEntity* body = npcBase ? npcBase->npcEntity : nullptr;
    if (!body || collisionListener)
        return;
    void* mem = zNPCManager::factory.AllocMem(sizeof(PlayerCollisionListener), Memory::eFactoryMemType_NPCEntity);
    if (!mem)
        return;
    // Built in place in factory memory, so it must go back through zNPCManager::Free and not
    // through delete. The action owns it from here until Cleanup.
    auto* listener = new (mem) PlayerCollisionListener();
    listener->npc = npcBase;
    // A plain back pointer: the listener has to be unregistered before this action goes away.
    listener->parentAction = this;
    collisionListener = listener;
    body->RegisterCollisionListener(collisionListener);
}

// Unregisters before freeing, since the body would otherwise keep a pointer to freed memory.
// Clearing the pointer makes a second Cleanup harmless and lets Begin build a new listener.
void zNPCBTDamagePlayerOnContactAction::Cleanup()
{
    zNPCEntity* body = npcBase ? npcBase->npcEntity : nullptr;
    if (!collisionListener)
        return;
    if (body)
        body->UnregisterCollisionListener(collisionListener);
    zNPCManager::Free(collisionListener);
    collisionListener = nullptr;
}

void zNPCBTDamagePlayerOnContactAction::InflictPlayerDamage(xBase* player)
{
    // The event carries this struct as raw bytes, so field order and the explicit padding are part
    // of its format. The empty braces zero `split` and the padding.
    struct Params
    {
        be<float> damage;
        be<uint32_t> source;
        uint8_t split;
        uint8_t pad[3];
    } params{};
    const auto* r = CombatRecord<Sext::Action_NPC_DamagePlayerOnContact>(this);
    params.damage = r ? r->damage.get() : 0.0f;
    params.source = r ? static_cast<uint32_t>(r->SourceType.get()) : 0u;
    // Each callback that meets a player sends one event; unlike the range leaf, there is no
    // cool-down here. Without a record the event still goes out, with damage 0.
    zEntEvent(npcBase ? npcBase->npcEntity : nullptr, 0, player, kEventPlayerDamage,
              reinterpret_cast<Sext::EventAny*>(&params), sizeof(params), FE_NO);
}

void zNPCBTDamagePlayerInRangeAction::Begin()
{
    // Zeroed timers let a fresh run hurt a player on its first update.
    std::fill(std::begin(damageTimers), std::end(damageTimers), 0.0f);
}

eTaskState zNPCBTDamagePlayerInRangeAction::Update(float dt)
{
    // Timers count down before the range tests, so a player can be hit in the very update in which
    // a timer runs out: 0.01 left with a dt of 0.016 gives -0.006, which no longer blocks.
    for (float& timer : damageTimers)
    {
        if (timer > 0.0f)
            timer -= dt;
    }
    if (npcBase)
    {
        // An NPC without children is tested by its own entity, a group by each of its children.
        // The timers belong to the action, so a player hurt by one member is spared by the others
        // until the cool-down ends.
        const int members = npcBase->GetNumberOfChildren();
        if (members <= 0)
            CheckNPCEntityAgainstPlayers(npcBase->npcEntity);
        for (int i = 0; i < members; ++i)
            CheckNPCEntityAgainstPlayers(npcBase->GetChild(i));
    }
    const auto* r = CombatRecord<Sext::Action_NPC_DamagePlayerInRange>(this);
    // Bit 0 of the options makes this a single check that completes whether or not it hit.
    // Otherwise, or without a record, the leaf keeps running.
    return r && (r->options.get() & 1) ? eTaskState_Complete : eTaskState_Running;
}

// Tests one entity against each listed player and returns true if at least one was hurt. Update
// does not use the result.
bool zNPCBTDamagePlayerInRangeAction::CheckNPCEntityAgainstPlayers(const zNPCEntity* entity)
{
    const auto* r = CombatRecord<Sext::Action_NPC_DamagePlayerInRange>(this);
    if (!r || !entity || !entity->Model())
        return false;
    const xVec3 at = entity->Model()->Mat.pos;
    const float range = r->range.get();
    bool hit = false;
    // The index also addresses `damageTimers`, hence the cap at kPlayers.
    const int players = std::min(xglobals->players.numPlayers, kPlayers);
    for (int index = 0; index < players; ++index)
    {
        xVec3 position{};
        xBase* player = zPlayers().Player(index);
        if (!player || damageTimers[index] > 0.0f || !zPlayers().ModelPosition(index, position))
            continue;
        xVec3 v = at - position;
        // Squares are compared, with height included. At a range of 2 the limit is 4, and a player
        // exactly 2 away is not hit.
        if (v.length2() >= range * range)
            continue;
        // The hit direction is made horizontal and turned round to point from the NPC to the
        // player. With the NPC at (0,1,0) and the player at (3,0,0), v goes from (-3,1,0) to
        // (-3,0,0), (-1,0,0) and finally (1,0,0). Height is dropped only after the range test,
        // which needs it.
        v.y = 0.0f;
        v.NormalizeSafe();
        v = v * -1.0f;
        zCombatDamageInfo info(npcBase, r->damage.get(), r->SourceType.get(), zHitTarget(0), v, xVec3{}, xVec3{}, 0,
                               -1);
        g_playerCombat->Damage(player, info);
        // The cool-down starts only after a hit, so a player who was out of range can be hurt as
        // soon as he comes close.
        damageTimers[index] = kCoolDown;
        hit = true;
    }
    return hit;
}

// --- Shooting ------------------------------------------------------------------------------

const Sext::Action_NPC_Shoot* zNPCBTShootAction::Record() const
{
    return CombatRecord<Sext::Action_NPC_Shoot>(this);
}

// Works out where the shot starts (`launch`) and, separately, where it flies (`direction`). It
// returns false only when the NPC has no model; an unusable bone or target falls back to the
// model's forward axis.
bool zNPCBTShootAction::Aim(const Sext::Action_NPC_Shoot& r, xMat4x3& launch, xVec3& direction) const
{
    const World::xOGModel* model = npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
    if (!model)
        return false;
    const xMat4x3& mat = model->Mat;
    const int bone = r.bone.get();
    // A negative bone index launches from the model's own matrix.
    if (bone < 0)
        launch = mat;
    else
        xModelGetBoneMatNoScale(&launch, model, bone);
    const Sext::vec3& offset = r.launchPositionOffset;
    // The offset follows the axes of the launch matrix, not the world's: x along left, y along up,
    // z along at. It therefore turns with the bone. An offset of (0,1,2) moves one unit along up
    // and two along at.
    launch.pos += launch.left * offset.x.get() + launch.up * offset.y.get() + launch.at * offset.z.get();

    // This default stands whenever no branch below replaces it, for example with no target or an
    // unknown direction kind.
    direction = mat.at;
    if (r.type.get() == Sext::eShootTo_Direction)
    {
        // Flips the chosen axis in the first three cases: up with `positive` off shoots along the
        // model's down.
        const float sign = r.dirAt.positive.get() ? 1.0f : -1.0f;
        switch (r.shootDirection.get())
        {
        case 0: direction = mat.at * sign; break;
        case 1: direction = mat.up * sign; break;
        case 2: direction = mat.left * sign; break;
        case 3:
        {
            const int dirBone = r.dir.dirBoneIndx.get();
            // An index at or past the bone count leaves the model's forward axis in place.
            if (dirBone < xModelGetBoneCount(model))
            {
                xMat4x3 boneMat{};
                xModelGetBoneMatNoScale(&boneMat, model, dirBone);
                direction = boneMat.at;
            }
            break;
        }
        case 4:
        {
            // The record's vector is given in the model's frame, so after normalising it is
            // rotated by the model's matrix and turns with the NPC.
            xVec3 v{r.dirVecValue.x.get(), r.dirVecValue.y.get(), r.dirVecValue.z.get()};
            v.NormalizeSafe();
            xMat3x3RMulVec(&direction, &mat, &v);
            break;
        }
        default: break;
        }
    }
    else if (r.type.get() == Sext::eShootTo_Target)
    {
        // Only the first perception target is considered. `npcBase` needs no test here, since the
        // model above was reached through it.
        const xEnt* target = npcBase->npcPerception ? npcBase->npcPerception->targets[0].targetEnt : nullptr;
        if (target && target->Model())
        {
            xVec3 aim{};
            xEntGetCenterFromAABB(target, aim);
            const xVec3 offset3{r.targetPositionOffset.x.get(), r.targetPositionOffset.y.get(),
                                r.targetPositionOffset.z.get()};
            xVec3 turned{};
            xMat3x3RMulVec(&turned, &target->Model()->Mat, &offset3);
            // Aims from the launch point at the centre of the target's bounds, plus an offset
            // turned with the target. `launch.pos` must already hold its own offset here. From
            // (0,1,0) to a centre at (3,1,4) without an offset, the difference (3,0,4) becomes
            // (0.6,0,0.8).
            direction = aim + turned - launch.pos;
            direction.NormalizeSafe();
        }
    }
    return true;
}

eTaskState zNPCBTShootAction::Update(float)
{
    const Sext::Action_NPC_Shoot* r = Record();
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t assetID = r ? r->projectileAsset.Get() : 0;
    const auto* asset = manager ? static_cast<const Sext::ProjectileAsset*>(
                                      manager->FindAssetOfType(assetID, kTypeProjectileAsset))
                                : nullptr;
    xMat4x3 launch{};
    xVec3 direction{};
    // A missing projectile asset emits nothing and the tree hears of it.
    if (!asset || !Aim(*r, launch, direction))
        return eTaskState_Fail;
    // Option 1 takes the speed from the leaf's record; any other value takes it from the
    // projectile asset.
    const float speed = r->launchSpeedOption.get() == 1 ? r->unionLaunchSpeed.get() : asset->launchSpeed.get();
    // The look vector is the reverse of the flight direction. Only the rotation part of `launch`
    // is rebuilt, so the position from Aim remains.
    const xVec3 look = direction * -1.0f;
    xMat3x3LookVec(&launch, &look);
    zProjectileLaunchData data;
    data.SetupLaunchToDirection(launch, direction, speed);
    g_worldObjectCombat->EmitProjectile(manager->FindHandle(assetID), data, npcBase->npcEntity);
    return eTaskState_Complete;
}

// Copies the bomb enemy's fuse times into the projectile asset, then shoots as the base leaf does.
// The copy comes first so that the times are in place when the projectile is emitted. They are
// written to the asset itself, so they remain there after the shot. Without an override this is a
// plain shot.
eTaskState zNPCBT_Bomb_Shoot_Action::Update(float dt)
{
    const Sext::Action_NPC_Shoot* r = Record();
    const auto* bomb = BombVariant(npcBase);
    const World::EntityManager* manager = World::GetEntityManager();
    auto* asset = manager && r ? static_cast<Sext::ProjectileAsset*>(
                                     manager->FindAssetOfType(r->projectileAsset.Get(), kTypeProjectileAsset))
                               : nullptr;
    // The fuse times go only into a bomb's parameters: another kind's would
    // be overwritten.
    if (bomb && asset && bomb->fuseDurationOverride.get() == 1 &&
        asset->projectileUnion.type.get() == Sext::eProjectileType::eProjectileType_QX_BombNPC)
    {
        Sext::QX_BombNPC_Custom_Params& params = asset->projectileUnion.u.QX_BombNPC;
        params.fuseDuration = bomb->eFuseDuration_Enabled.fuseDuration.get();
        params.redStateDuration = bomb->eFuseDuration_Enabled.redStateDuration.get();
        params.yellowStateDuration = bomb->eFuseDuration_Enabled.yellowStateDuration.get();
    }
    return zNPCBTShootAction::Update(dt);
}

// --- Simple switches ---------------------------------------------------------------------

eTaskState zNPCBTKillAction::Update(float)
{
    // A missing NPC still counts as Complete, here and in the remove leaf, whereas the two leaves
    // that set combat flags fail without one.
    if (npcBase)
        npcBase->Kill(false);
    return eTaskState_Complete;
}

eTaskState zNPCBTRemoveAction::Update(float)
{
    if (npcBase)
        npcBase->Remove();
    return eTaskState_Complete;
}

eTaskState zNPCBTSetInvulnerableAction::Update(float)
{
    if (!npcBase || !npcBase->npcCombat)
        return eTaskState_Fail;
    // A switch that is on disables hits; off, or no record, enables them again. The undamageable
    // leaf works the same way on a separate flag.
    npcBase->npcCombat->hitsDisabled = SwitchOn(this);
    return eTaskState_Complete;
}

eTaskState zNPCBTSetUndamageableAction::Update(float)
{
    if (!npcBase || !npcBase->npcCombat)
        return eTaskState_Fail;
    npcBase->npcCombat->damageDisabled = SwitchOn(this);
    return eTaskState_Complete;
}

eTaskState zNPCBTRequestAttackAction::Update(float)
{
    const auto* r = CombatRecord<Sext::Action_NPC_RequestAttack>(this);
    const int slot = AttackSlotOfVariable(this, r ? r->PlayerVariable.get() : 0);
    if (slot < 0 || !npcBase)
        return eTaskState_Fail;
    // A refused request becomes Fail, so the tree can choose something else.
    return zNPCNinjaManager::_RequestAttack(npcBase, slot, r ? r->AttackTime.get() : 0.0f) ? eTaskState_Complete
                                                                                           : eTaskState_Fail;
}

eTaskState zNPCBTReleaseAttackAction::Update(float)
{
    const auto* r = CombatRecord<Sext::Action_NPC_ReleaseAttack>(this);
    // The slot is worked out afresh from the variable. If that now holds another player than at
    // the request, the slot released is that other player's.
    const int slot = AttackSlotOfVariable(this, r ? r->PlayerVariable.get() : 0);
    if (slot < 0 || !npcBase)
        return eTaskState_Fail;
    zNPCNinjaManager::_ReleaseAttack(npcBase, slot, r ? r->Delay.get() : 0.0f);
    return eTaskState_Complete;
}

eTaskState zNPCBTSetCurrentHitPointsAction::Update(float)
{
    using Record = Sext::Action_NPC_Set_CombatCurHitPoints;
    const auto* r = CombatRecord<Record>(this);
    zNPCCombat* combat = npcBase ? npcBase->npcCombat : nullptr;
    // A missing record or combat completes without changing anything, so this leaf never fails.
    if (!r || !combat)
        return eTaskState_Complete;
    switch (r->newCurHitPoints.get())
    {
    case Record::ResetToMax: combat->SetCurHitPoints(combat->baseCombat.maximumHitPoints); break;
    case Record::SetToVal: combat->SetCurHitPoints(r->SetToValUnion.value.get()); break;
    case Record::SetToVariable:
    {
        // A variable that cannot be read sets the hit points to 0 rather than leaving them as they
        // were.
        int value = 0;
        zBlackboard* board = Blackboard();
        if (!board || !board->Read<int>(r->SetToVariableUnion.valueVariable.get(), value))
            value = 0;
        combat->SetCurHitPoints(static_cast<float>(value));
        break;
    }
    default: break;
    }
    return eTaskState_Complete;
}

eTaskState zNPCBTSetHitProfileAction::Update(float)
{
    if (!npcBase || !npcBase->npcCombat)
        return eTaskState_Fail;
    const auto* r = CombatRecord<Sext::Action_NPC_SetHitProfile>(this);
    const int profile = r ? r->HitProfile.get() : 0;
    // The record counts profiles from one, the combat from zero: 3 is stored as 2. A record value
    // of 0, or no record, gives -1, which becomes 65535 in the unsigned 16-bit field.
    npcBase->npcCombat->baseCombat.hitProfile = static_cast<uint16_t>(profile - 1);
    return eTaskState_Complete;
}

// --- The boss meter ------------------------------------------------------------------------

eTaskState zNPCBTActionBossMeterShow::Update(float)
{
    // The parameter travels as a single word, sent to all objects of the HUD type; without a
    // record it is 0.
    be<uint32_t> word{};
    const auto* r = CombatRecord<Sext::Action_NPC_BossMeterShow>(this);
    word = r ? r->MeterParameter.get() : 0u;
    zEntEventAllOfType(nullptr, 0, kEvent, reinterpret_cast<Sext::EventAny*>(&word), sizeof(word), kTypeHudQX, FE_NO);
    return eTaskState_Complete;
}

eTaskState zNPCBTActionBossMeterHide::Update(float)
{
    zEntEventAllOfType(nullptr, 0, kEvent, nullptr, 0, kTypeHudQX, FE_NO);
    return eTaskState_Complete;
}

eTaskState zNPCBTActionBossMeterSet::Update(float)
{
    // An NPC without a combat part shows a full meter. Otherwise the meter gets current over
    // maximum hit points: 30 of 120 gives 0.25. The quotient is not clamped.
    float fraction = 1.0f;
    if (npcBase && npcBase->npcCombat)
    {
        // A combat without a maximum shows an empty meter rather than a
        // division by zero.
        const zCombat& combat = npcBase->npcCombat->baseCombat;
        fraction = combat.maximumHitPoints > 0.0f ? combat.currentHitPoints / combat.maximumHitPoints : 0.0f;
    }
    be<float> value{};
    value = fraction;
    zEntEventAllOfType(nullptr, 0, kEvent, reinterpret_cast<Sext::EventAny*>(&value), sizeof(value), kTypeHudQX,
                       FE_NO);
    return eTaskState_Complete;
}
