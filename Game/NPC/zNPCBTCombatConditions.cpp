// NPC conditions of combat, perception, wall nets, projectiles and the boss.
#include "Game/NPC/zNPCBTCombatConditions.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xModel.h"
#include "Core/x/xVec3Havok.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/AI/zBTClient.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Entities/zPlatform.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zWallNet.h"
#include "Game/Services/zGrumwickShakeService.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"
#include "Schema/Sext/NPCCombatLeafRecords.h"

#include <cmath>

ZNPCBT_CONDITION(zNPCBTBlockedCondition);
ZNPCBT_CONDITION(zNPCBTBlockedTypeCondition);
ZNPCBT_CONDITION(zNPCBTInRPSAttackStateCondition);
ZNPCBT_CONDITION(zNPCBTDamagedCondition);
ZNPCBT_CONDITION(zNPCBTDamagedByTypeCondition);
ZNPCBT_CONDITION(zNPCBTDamagedByKnockbackCondition);
ZNPCBT_CONDITION(zNPCBTPokedCondition);
ZNPCBT_CONDITION(zNPCBTIsGrumwickShakingCondition);
ZNPCBT_CONDITION(zNPCBTQXPlayerIsBuff);
ZNPCBT_CONDITION(zNPCBTCheckPerceptionCondition);
ZNPCBT_CONDITION(zNPCBTCheckPerceptionTargetStatusCondition);
ZNPCBT_CONDITION(zNPCBTCheckPerceptionTargetChangedCondition);
ZNPCBT_CONDITION(zNPCBTFacingPerceptionTargetCondition);
ZNPCBT_CONDITION(zNPCBTCheckPerceptionTargetInWallnetCondition);
ZNPCBT_CONDITION(zNPCBTIsInWallnetCondition);
ZNPCBT_CONDITION(zNPCBTIsInPuppetModeCondition);
ZNPCBT_CONDITION(zNPCBTNearbyProjectileCondition);
ZNPCBT_CONDITION(zNPCBTBossFennickBlockPlayer);
ZNPCBT_CONDITION(zNPCBTBossFennickDestroyCover);

namespace {

// The types whose objects the wall-net and status conditions know.
constexpr uint32_t kTypeNPCEntity = 56;
// Stricter than the 240 to 242 range of the generic records: GenericNPCWallNet compares with 240
// alone, so QX generic and spawner NPCs get no net and both wall-net conditions are false for
// them.
constexpr uint32_t kTypeGenericNPC = 240;
constexpr uint32_t kPowerupTumbelbuff = 1;
constexpr float kDegreesToRadians = 0.017453292f;

// When zNPCBTRecord gives null the result is 0, which callers cannot tell from a stored 0: a poked
// condition without a record, for instance, tests pokedA.
uint32_t WordOf(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_Word>(record);
    return r ? r->value.get() : 0;
}

// Gives 0 without a record, as WordOf does. What that means depends on the caller: the damaged
// condition then accepts every list entry, while the wall-net condition ends up with no slot.
uint8_t ByteOf(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_Byte>(record);
    return r ? r->value.get() : 0;
}

// An object the wall-net conditions place: an NPC body, a player, a platform
// or a simple object.
bool WallNetSubject(const xEnt* ent)
{
    // Reads the type without a null test, so callers must reject a null entity first, as both
    // wall-net conditions do.
    switch (ent->baseType)
    {
    case kTypeNPCEntity:
    case kPlayerOGType:
    case kTypePlatform:
    case kTypeSimpleObject: return true;
    default: return false;
    }
}

// The destructible has hit points left. Damage past the total counts as dead.
bool DestructibleAlive(const zDestructible* destructible)
{
    // The comparison is strict: with 30 total hit points, 29 damage is alive and 30 is dead. A
    // null destructible is not alive either, so a platform or simple object without one reads as
    // dead.
    return destructible && destructible->currentDamageTotal < destructible->totalHitPoints;
}

} // namespace

// Fetched afresh on each call, so a condition follows the NPC's current component. Null without an
// NPC or a combat component, which the combat conditions below turn into false.
zNPCCombat* zNPCBTCombatCondition::Combat() const
{
    return npcBase ? npcBase->npcCombat : nullptr;
}

zNPCPerception* zNPCBTCombatCondition::Perception() const
{
    return npcBase ? npcBase->npcPerception : nullptr;
}

xEnt* zNPCBTCombatCondition::SlotEntity(uint32_t slot) const
{
    const zNPCPerception* perception = Perception();
    // Slots count from 0. The unsigned bound also rejects the out-of-range slot that a target byte
    // naming nobody produces, so callers may pass it unchecked; a valid slot can still hold a null
    // entity.
    if (!perception || slot >= uint32_t(zNPCPerception::kMaxTargets))
        return nullptr;
    return perception->targets[slot].targetEnt;
}

// --- Combat ------------------------------------------------------------------------------

bool zNPCBTBlockedCondition::Evaluate() const
{
    return Combat() && Combat()->blockListSize != 0;
}

void zNPCBTBlockedTypeCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    type = WordOf(record);
}

bool zNPCBTBlockedTypeCondition::Evaluate() const
{
    return Combat() && Combat()->BlockedType(static_cast<Sext::eHitSource>(type));
}

void zNPCBTInRPSAttackStateCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    state = ByteOf(record);
}

bool zNPCBTInRPSAttackStateCondition::Evaluate() const
{
    return Combat() && static_cast<int32_t>(Combat()->attackState) == state;
}

void zNPCBTDamagedCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    nonzero = ByteOf(record) != 0;
}

bool zNPCBTDamagedCondition::Evaluate() const
{
    const zNPCCombat* combat = Combat();
    if (!combat)
        return false;
    // Without the flag only the entry count matters, so a hit that did 0 damage satisfies the
    // condition. With the flag set, a list holding just that hit does not, while one entry of 0.5
    // does.
    if (!nonzero)
        return combat->damageListSize != 0;
    // Stops at the list's capacity as well as its size, so the index stays below kHitListSize even
    // if the size says more.
    for (uint32_t i = 0; i < combat->damageListSize && i < zNPCCombat::kHitListSize; ++i)
    {
        if (combat->damageList[i].damageHP > 0.0f)
            return true;
    }
    return false;
}

void zNPCBTDamagedByTypeCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    type = WordOf(record);
}

bool zNPCBTDamagedByTypeCondition::Evaluate() const
{
    return Combat() && Combat()->HitByType(static_cast<Sext::eHitSource>(type));
}

bool zNPCBTDamagedByKnockbackCondition::Evaluate() const
{
    const zNPCCombat* combat = Combat();
    if (!combat)
        return false;
    for (uint32_t i = 0; i < combat->damageListSize && i < zNPCCombat::kHitListSize; ++i)
    {
        // Only bit 0 of the flags counts: 1 and 3 pass, 2 does not. One marked entry is enough,
        // whatever its damage.
        if (combat->damageList[i].flags & 1)
            return true;
    }
    return false;
}

// --- The body and the players ---------------------------------------------------------------

void zNPCBTPokedCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    pokeType = WordOf(record);
}

bool zNPCBTPokedCondition::Evaluate() const
{
    const zNPCEntity* body = npcBase ? npcBase->npcEntity : nullptr;
    if (!body)
        return false;
    // Only reads the body's flags and leaves them set, so repeated evaluations agree until
    // something else changes them. A poke type above 1 never holds.
    switch (pokeType)
    {
    case 0: return body->pokedA;
    case 1: return body->pokedB;
    default: return false;
    }
}

bool zNPCBTIsGrumwickShakingCondition::Evaluate() const
{
    // The null tests must come first: the shake service is asked only about a body that exists.
    return npcBase && npcBase->npcEntity && g_grumwickShake->IsBeingShaken(npcBase->npcEntity);
}

bool zNPCBTQXPlayerIsBuff::Evaluate() const
{
    // Only player 0 is examined; the powerup of any other player has no effect.
    const xBase* first = zPlayers().Player(0);
    return first && zPlayers().PowerupState(first) == int(kPowerupTumbelbuff);
}

// --- Perception --------------------------------------------------------------------------

void zNPCBTCheckPerceptionCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_CheckPerception>(record);
    targets = r ? r->Targets.get() : 0;
    perceptionType = r ? r->PerceptionType.get() : 0;
    anded = r && r->Anded.get();
}

bool zNPCBTCheckPerceptionCondition::Evaluate() const
{
    zNPCPerception* perception = Perception();
    return perception && perception->AreTargetsPerceived(targets, perceptionType, anded);
}

void zNPCBTCheckPerceptionTargetStatusCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_CheckPerceptionTargetStatus>(record);
    // Without a record the byte is 0, which names no slot, so Evaluate returns false for every
    // status, TargetDead included.
    target = SlotOf(r ? r->Target.get() : 0);
    perceptionTargetStatusType = r ? uint32_t(r->PerceptionTargetStatusType.get()) : uint32_t(TargetFriendly);
}

bool zNPCBTCheckPerceptionTargetStatusCondition::Evaluate() const
{
    // A slot byte of 0 or past 4 names no slot: no status holds.
    if (target >= uint32_t(zNPCPerception::kMaxTargets))
        return false;
    switch (perceptionTargetStatusType)
    {
    case TargetAlive: return IsTargetAlive();
    // Plain negation of the alive test, so an empty slot, a missing perception component or an
    // entity type that test does not know also counts as dead.
    case TargetDead: return !IsTargetAlive();
    case TargetHostile: return true;
    default: return false;
    }
}

bool zNPCBTCheckPerceptionTargetStatusCondition::IsTargetAlive() const
{
    xEnt* ent = SlotEntity(target);
    if (!ent)
        return false;
    switch (ent->baseType)
    {
    case kTypeNPCEntity:
    {
        // The owner is read through the zNPCComponent base. A body that fails the cast or has no
        // owner is not alive.
        const auto* body = dynamic_cast<const zNPCEntity*>(ent);
        const zNPCBase* owner = body ? static_cast<const zNPCComponent*>(body)->owner : nullptr;
        return owner && owner->alive;
    }
    case kPlayerOGType: return zPlayers().CurrentHitPoints(ent) > 0.0f;
    case kTypePlatform:
    {
        const auto* platform = xBaseCast<zPlatform>(ent);
        return platform && DestructibleAlive(platform->destructible);
    }
    case kTypeSimpleObject:
    {
        const auto* object = xBaseCast<zEntSimpleObj>(ent);
        return object && DestructibleAlive(object->destructible);
    }
    default: return false;
    }
}

void zNPCBTCheckPerceptionTargetChangedCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    // The reference is taken once, here, so the NPC must already be known for it to be meaningful.
    // Evaluate never updates it: the condition stays true until slot 0 holds this entity again or
    // Setup runs anew. If the slot was empty, gaining a target counts as a change.
    originalTarget = SlotEntity(0);
}

bool zNPCBTCheckPerceptionTargetChangedCondition::Evaluate() const
{
    // Without the perception test, a lost component would make SlotEntity return null and look
    // like a change of target.
    return Perception() && SlotEntity(0) != originalTarget;
}

void zNPCBTFacingPerceptionTargetCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_FacingPerceptionTarget>(record);
    target = SlotOf(r ? r->Target.get() : 0);
    // The record holds degrees and Evaluate compares radians: 90 becomes about 1.571. A missing
    // record gives 0, which the strict comparison can never satisfy.
    tolerance = (r ? r->Tolerance.get() : 0.0f) * kDegreesToRadians;
}

bool zNPCBTFacingPerceptionTargetCondition::Evaluate() const
{
    const xEnt* ent = SlotEntity(target);
    const World::xOGModel* model = npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
    if (!ent || !ent->Model() || !model)
        return false;
    const xVec3 d = ent->Model()->Mat.pos - model->Mat.pos;
    // Both headings are taken in the XZ plane, so a height difference is ignored. Facing +Z gives
    // 1.571 and a target at offset (1, 1) gives 0.785; the difference of 0.785 passes a tolerance
    // of 60 degrees (1.047) but not one of 30 (0.524).
    const float a = xClampAngle0_2PI(std::atan2(model->Mat.at.z, model->Mat.at.x));
    const float c = xClampAngle0_2PI(std::atan2(d.z, d.x));
    return std::fabs(c - a) < tolerance;
}

// --- Wall nets ---------------------------------------------------------------------------------

namespace {

// The steering's wall net of a generic NPC; null for any other NPC.
const zWallNet* GenericNPCWallNet(const zNPCBase* npc)
{
    if (!npc || npc->typeID != kTypeGenericNPC || !npc->npcSteering)
        return nullptr;
    return npc->npcSteering->wallNet;
}

} // namespace

void zNPCBTCheckPerceptionTargetInWallnetCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    target = SlotOf(ByteOf(record));
}

bool zNPCBTCheckPerceptionTargetInWallnetCondition::Evaluate() const
{
    const zWallNet* net = GenericNPCWallNet(npcBase);
    const xEnt* ent = SlotEntity(target);
    if (!net || !ent || !WallNetSubject(ent))
        return false;
    return net->IsInsideWallNetXZ(xEntGetCenter(ent));
}

void zNPCBTIsInWallnetCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_IsInWallnet>(record);
    // A missing record selects the perception target with slot byte 0, which names no slot, so the
    // condition is false.
    check = r ? r->Check.get() : PerceptionTarget;
    target = SlotOf(r ? r->Target.get() : 0);
}

bool zNPCBTIsInWallnetCondition::Evaluate() const
{
    const zWallNet* net = GenericNPCWallNet(npcBase);
    // A non-null net also proves that npcBase is set, which is why the Self case below uses it
    // without a test.
    if (!net)
        return false;
    const xEnt* subject = nullptr;
    if (check == PerceptionTarget)
        subject = SlotEntity(target);
    else if (check == Self)
        subject = npcBase->npcEntity;
    // Catches an empty slot, an NPC without a body and a check value that is neither of the two
    // above, all of which leave the subject null.
    if (!subject || !WallNetSubject(subject))
        return false;
    return net->IsInsideWallNet(xEntGetCenter(subject));
}

bool zNPCBTIsInPuppetModeCondition::Evaluate() const
{
    return npcBase && npcBase->puppetMode;
}

// --- Projectiles -----------------------------------------------------------------------------

void zNPCBTNearbyProjectileCondition::Setup(const Sext::EventAny* record)
{
    zNPCBTCondition::Setup(record);
    // Drops the shape of an earlier Setup so that running it again does not leak one. It must
    // precede the early return, so that a missing record leaves no stale shape for Evaluate to
    // use.
    Deinitialize();
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_NearbyProjectile>(record);
    if (!r)
        return;
    // The axis runs from the origin up Y, so the cylinder stands on the NPC's position instead of
    // being centred on it: with height 3 and the NPC at y = 10 it reaches from about 10 to 13. The
    // new shape's one reference belongs to this condition until Deinitialize.
    collisionCheckShape = new hkpCylinderShape(hkVector4(0, 0, 0), hkVector4(0, r->CollCylHeight.get(), 0),
                                               r->CollCylRadius.get(), hkConvexShapeDefaultRadius);
}

bool zNPCBTNearbyProjectileCondition::Evaluate() const
{
    // The projectile type is read from the record at each evaluation, while the cylinder keeps the
    // size it was given in Setup.
    const auto* r = zNPCBTRecord<Sext::Condition_NPC_NearbyProjectile>(asset);
    hkpWorld* world = xHavok_GetWorld();
    if (!r || !collisionCheckShape || !world || !npcBase)
        return false;
    xVec3 at{};
    npcBase->GetPosition(at);
    // A temporary collidable that is never added to the world. The identity rotation keeps the
    // cylinder upright however the NPC is turned.
    const hkpCollidable query(collisionCheckShape, hkTransform(hkQuaternion::getIdentity(), xVec3ToHavok(at)), 0);
    // Gathers every overlap instead of the first, since scenery or characters may overlap the
    // cylinder along with the projectile.
    hkpAllCdBodyPairCollector collector;
    world->getPenetrations(&query, *world->getCollisionInput(), collector);
    for (const hkpRootCdBodyPair& pair : collector.getHits())
    {
        // The query can be on either side of a pair, so its address decides which collidable is
        // the other object.
        const hkpCollidable* other = pair.m_rootCollidableA == &query ? pair.m_rootCollidableB : pair.m_rootCollidableA;
        const hkpRigidBody* body = hkGetRigidBody(other);
        // The collidable may belong to something other than a rigid body, such as a phantom; then
        // body is null and the pair is skipped.
        xBase* object = body ? xBaseFromHavok(body) : nullptr;
        if (!object || object->baseType != kRTTID_ProjectileAsset)
            continue;
        const zProjectile* projectile = g_worldObjectCombat->Projectile(object);
        if (projectile && uint32_t(g_worldObjectCombat->Type(projectile)) == r->projectileType.get())
            return true;
    }
    return false;
}

void zNPCBTNearbyProjectileCondition::Deinitialize()
{
    // Gives up this condition's reference, and the shape frees itself when none is left. Clearing
    // the pointer afterwards makes a second call do nothing, which Setup relies on.
    if (collisionCheckShape)
        collisionCheckShape->removeReference();
    collisionCheckShape = nullptr;
}

// --- The boss ------------------------------------------------------------------------------

bool zNPCBTBossFennickBlockPlayer::Evaluate() const
{
    const xBase* first = zPlayers().Player(0);
    if (!first || zPlayers().CurrentActionID(first) != kBungeeBallAction)
        return false;
    int doNotDisturb = -1;
    // -1 stands for no value. It is set again after a failed read so that the result does not
    // depend on what Read left behind; without a client or the key the condition is therefore
    // false, and only a stored 0 makes it true.
    if (!btClient || !btClient->blackboard.Read<int>(xStrHash("DO_NOT_DISTURB"), doNotDisturb))
        doNotDisturb = -1;
    return doNotDisturb == 0;
}

bool zNPCBTBossFennickDestroyCover::Evaluate() const
{
    const World::xOGModel* model = npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
    xVec3 player{};
    // Index 0 again means the first player; without its position, or without the NPC's own model,
    // no line can be drawn and the condition is false.
    if (!model || !zPlayers().ModelPosition(0, player))
        return false;
    xMat4x3 bone{};
    xModelGetBoneMatNoScale(&bone, model, kBone);
    // True when the line from the bone to the player is blocked. It starts at the bone's position,
    // not the model's origin, so the animation pose affects the result.
    return !zNPCPerception::CheckLineOfSight(&bone.pos, &player, npcBase->npcEntity, nullptr, ePlayerLayer);
}
