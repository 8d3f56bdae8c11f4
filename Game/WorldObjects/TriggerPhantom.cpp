// Phantom triggers: the phantom and its collectors, the tracked bodies with
// their entry and exit events, the pushes of the trigger's action, damage over
// time and riding the driven-link tree.
#include "Game/WorldObjects/TriggerPhantom.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Schema/Sext/Triggers.h"

#include <algorithm>
#include <cmath>

namespace {

using PhantomAsset = Sext::TriggerPhantomAsset;
using Action = PhantomAsset::ActionType;

// HandleExit sends no exit reply to owners that had this type on entry.
constexpr uint32_t kTypePOWObject = 114;
constexpr uint32_t kSceneFrozenVents = 0x534C3035; // 'SL05'
// A phantom has no mass of its own, so an NPC's phantom counts with this fixed weight toward
// WeightThreshold.
constexpr float kNPCPhantomWeight = 1000.0f;
constexpr float kDegrees = 3.14159265f / 180.0f;

Util::RTTID_CreateRegistration s_phantomCreate("TriggerPhantom",
                                               &xBaseCreateEntry<PhantomAsset, &TriggerPhantom::Create>);

// The placement of any of the four kinds (they share one layout).
xMat4x3 PhantomPlacement(const PhantomAsset& a)
{
    return zTriggerPlacement(a.Box.Transform);
}

xVec3 PhantomVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

hkVector4 ToHavok(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}

// Rotation columns the normalised axes, the position as translation.
hkTransform AxesTransform(const xMat4x3& axes)
{
    // The values are listed row by row, which makes left, up and at the columns. The axes must
    // already be unit length, because nothing here removes a scale.
    hkRotation basis;
    basis.setValue(axes.left.x, axes.up.x, axes.at.x, axes.left.y, axes.up.y, axes.at.y, axes.left.z, axes.up.z,
                   axes.at.z);
    return hkTransform(basis, ToHavok(axes.pos));
}

// The axes made unit (a zero axis stays zero).
xMat4x3 Normalised(const xMat4x3& m)
{
    // The position is kept and only the scale goes. Havok transforms carry rotation and
    // translation, so the size has to go into the shape instead.
    xMat4x3 n = m;
    n.left.NormalizeSafe();
    n.up.NormalizeSafe();
    n.at.NormalizeSafe();
    return n;
}

// Accepts null, and checks the type before converting, so callers can pass whatever owner a body
// has.
zPlayer* PlayerOf(xBase* object)
{
    return object && object->typeID == zPlayer::kType ? zPlayerFrom(object) : nullptr;
}

// The B side of a hit is the body that was found; the phantom itself is the A side.
bool HitNames(const hkpAllCdBodyPairCollector& hits, const hkpCollidable* collidable)
{
    for (const hkpRootCdBodyPair& hit : hits.getHits())
    {
        if (hit.m_rootCollidableB == collidable)
            return true;
    }
    return false;
}

} // namespace

// --- The collectors -------------------------------------------------------------------

AabbPhantomCollector::AabbPhantomCollector(const hkAabb& aabb, uint32_t filterInfo, TriggerPhantom* trigger)
    : hkpAabbPhantom(aabb, filterInfo), owner(trigger)
{
    addPhantomOverlapListener(this);
}

AabbPhantomCollector::~AabbPhantomCollector()
{
    removePhantomOverlapListener(this);
}

// AabbAdded gives the verdict through accept. A rejected body does not join the phantom's
// overlaps, so UpdatePenetrations will not push it either.
void AabbPhantomCollector::collidableAddedCallback(const hkpCollidableAddedEvent& event)
{
    bool accept = true;
    owner->AabbAdded(event.m_collidable, accept);
    if (!accept)
        event.m_collidableAccept = HK_COLLIDABLE_REJECT;
}

// Passes on whether the body had been accepted, so that AabbRemoved can ignore the rejected ones
// and keep its count in balance.
void AabbPhantomCollector::collidableRemovedCallback(const hkpCollidableRemovedEvent& event)
{
    owner->AabbRemoved(event.m_collidable, event.m_collidableWasAdded);
}

SimpleShapePhantomCollector::SimpleShapePhantomCollector(const hkpShape* shape, const hkTransform& transform,
                                                         uint32_t filterInfo, uint32_t kind, TriggerPhantom* trigger)
    : hkpSimpleShapePhantom(shape, transform, filterInfo), type(kind), owner(trigger)
{
    addPhantomOverlapListener(this);
}

SimpleShapePhantomCollector::~SimpleShapePhantomCollector()
{
    removePhantomOverlapListener(this);
}

// Only filters here and sends no events: an overlap of bounding boxes is not yet contact with the
// shape. UpdatePenetrations asks for the real penetrations and derives entries and exits from
// them.
void SimpleShapePhantomCollector::collidableAddedCallback(const hkpCollidableAddedEvent& event)
{
    if (!TriggerPhantom::CanPenetrate(event.m_collidable))
        event.m_collidableAccept = HK_COLLIDABLE_REJECT;
}

// --- Creation, set-up and reset ---------------------------------------------------------

World::Entity* TriggerPhantom::Create(World::EntityHandleBase* handle, PhantomAsset* asset)
{
    TriggerPhantom* trigger = xBaseNew<TriggerPhantom>(handle);
    if (trigger)
        trigger->Init(asset);
    return trigger;
}

// The phantom holds a pointer back to this trigger, so it has to leave the world before the
// trigger is gone.
TriggerPhantom::~TriggerPhantom()
{
    ReleasePhantom();
}

// The cast relies on Init being the place that installs this function, on a TriggerPhantom.
int TriggerPhantomEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    static_cast<TriggerPhantom*>(to)->HandleEvent(from, to, event, params);
    return 1;
}

// Builds the phantom from the record and reserves the include and exclude arrays; their ids are
// turned into objects later, by Setup. The record has to outlive the trigger, which keeps pointers
// to it and its links.
void TriggerPhantom::Init(PhantomAsset* a)
{
    xBaseInit(this, &a->base);
    Asset = a;
    linkArray = &a->EventLinksNew;
    eventFunc = TriggerPhantomEventWrapper;
    enabled = (a->base.baseFlags.get() & XBASE_ENABLED) != 0;
    BuildPhantom();
    // An empty list or a failed allocation ends with a null array and capacity 0, and ResolveLists
    // then writes nothing through it.
    const auto slots = [](uint32_t count, xBase**& array, uint32_t& capacity) {
        array = count ? static_cast<xBase**>(xMemAlloc(Memory::GlobalHeap, count * sizeof(xBase*), 0,
                                                       eMemMgrTag_EntityTrigger))
                      : nullptr;
        capacity = array ? count : 0;
    };
    slots(a->EntitiesInclude.size(), includedEnt, includedCapacity);
    slots(a->EntitiesExclude.size(), excludedEnt, excludedCapacity);
    AddToWorld();
    ClearLists();
    playersEnteredFlag = 0;
}

void TriggerPhantom::Setup()
{
    ResolveLists();
}

void TriggerPhantom::ResolveLists()
{
    // The count is bounded by the capacity, so a list can never overrun its array. An id that
    // resolves to null keeps its slot: an include list holding just one such id has count 1 and
    // therefore admits nobody, whereas an empty list admits everybody.
    const auto resolve = [](const auto& uids, xBase** array, uint32_t capacity, uint32_t& count) {
        count = std::min(uids.size(), capacity);
        for (uint32_t i = 0; i < count; ++i)
            array[i] = zSceneFindObject(uids[i].Get());
    };
    resolve(Asset->EntitiesInclude, includedEnt, includedCapacity, includedEntCount);
    resolve(Asset->EntitiesExclude, excludedEnt, excludedCapacity, excludedEntCount);
}

// Rebuilds the phantom from the record, which also takes back any move made by DriveCauseMove. The
// enabled switch returns to the record's value, and tracked bodies are forgotten without exit
// events.
void TriggerPhantom::Reset()
{
    ReleasePhantom();
    BuildPhantom();
    AddToWorld();
    enabled = (Asset->base.baseFlags.get() & XBASE_ENABLED) != 0;
    ClearLists();
}

// Fetches the record again and repeats what depends on it: switch, links, lists and phantom. If
// the manager or the record is not found, the present record stays in use.
void TriggerPhantom::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* again = static_cast<PhantomAsset*>(manager ? manager->FindAssetOfType(id, kType) : nullptr))
        Asset = again;
    enabled = (Asset->base.baseFlags.get() & XBASE_ENABLED) != 0;
    linkArray = &Asset->EventLinksNew;
    // Scene memory is not given back a block at a time: a longer list takes a
    // new array.
    const auto grow = [](uint32_t count, xBase**& array, uint32_t& capacity) {
        // With a capacity of 2, a list of 5 gets a new array of 5, while a list of 1 reuses the
        // old one.
        if (count <= capacity)
            return;
        array = static_cast<xBase**>(
            xMemAlloc(Memory::GlobalHeap, count * sizeof(xBase*), 0, eMemMgrTag_EntityTrigger));
        capacity = array ? count : 0;
    };
    grow(Asset->EntitiesInclude.size(), includedEnt, includedCapacity);
    grow(Asset->EntitiesExclude.size(), excludedEnt, excludedCapacity);
    // Before Reset, because the phantom that Reset puts into the world consults these lists as
    // soon as a body overlaps it.
    ResolveLists();
    Reset();
}

// Clears both weights together; otherwise the next entry or exit would be compared with a total
// from before the reset and could report a false crossing.
void TriggerPhantom::ClearLists()
{
    std::fill(std::begin(penetrationList), std::end(penetrationList), nullptr);
    std::fill(std::begin(weightList), std::end(weightList), 0.0f);
    std::fill(std::begin(baseTypeList), std::end(baseTypeList), 0u);
    std::fill(std::begin(ownerList), std::end(ownerList), nullptr);
    penetrationCount = 0;
    std::fill(std::begin(dotTargetList), std::end(dotTargetList), nullptr);
    std::fill(std::begin(dotTimerList), std::end(dotTimerList), 0.0f);
    dotTargetCount = 0;
    penetrationWeight = prevPenetrationWeight = 0.0f;
}

// The placement's axis lengths become the size and its unit axes the rotation. Each kind reads the
// size in its own way. The collector must be null on entry, since the old pointer is overwritten
// without being released.
void TriggerPhantom::BuildPhantom()
{
    const xMat4x3 placement = PhantomPlacement(*Asset);
    xVec3 size;
    xMat3x3GetScale(&placement, &size);
    const xMat4x3 axes = Normalised(placement);
    const uint32_t kind = static_cast<uint32_t>(Asset->Type.get());
    hkpShape* shape = nullptr;
    switch (kind)
    {
    case SHAPE_AABBOX:
    {
        hkAabb box;
        // This kind ignores the placement's rotation: half the size goes to each side along the
        // world axes.
        box.m_min = ToHavok(placement.pos - size * 0.5f);
        box.m_max = ToHavok(placement.pos + size * 0.5f);
        auto* phantom = new AabbPhantomCollector(box, eTriggersLayer, this);
        collector = phantom;
        listener = phantom;
        return;
    }
    // Havok takes half extents, so a size of (4, 2, 6) becomes (2, 1, 3).
    case SHAPE_BOX: shape = new hkpBoxShape(ToHavok(size * 0.5f), 0.0f); break;
    // The length of the at axis is the radius itself, not the diameter.
    case SHAPE_SPHERE: shape = new hkpSphereShape(size.z); break;
    // Stands on the placement's position and does not centre on it: the segment runs from there up
    // the local y axis. With size.y 2 and radius size.x 0.5 the capsule is 3 high in all, from
    // -0.5 to 2.5.
    case SHAPE_CAPSULE: shape = new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, size.y, 0), size.x); break;
    // The collector stays null, which AddToWorld, UpdatePenetrations and ReleasePhantom each test
    // for.
    default: return; // no valid placement: no phantom
    }
    auto* phantom = new SimpleShapePhantomCollector(shape, AxesTransform(axes), eTriggersLayer, kind, this);
    shape->removeReference(); // the phantom holds it
    // One object held through two of its base classes: collector for the world calls, listener for
    // removing the callbacks. Both must be set and cleared together.
    collector = phantom;
    listener = phantom;
}

void TriggerPhantom::AddToWorld()
{
    if (!collector)
        return;
    // Converted to xBase first, because an integer read back as a pointer gets no base-class
    // adjustment.
    collector->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    // The mark by which CanPenetrate and AabbAdded refuse other triggers, so that triggers do not
    // set each other off.
    collector->addProperty(kHavokPropertyTrigger, hkpPropertyValue{1});
    // The object keeps the creation's reference; a second goes to the world,
    // which drops it again when it takes none.
    collector->addReference();
    xHavok_AddToSimWorld(collector);
    if (!collector->getWorld())
        collector->removeReference();
}

void TriggerPhantom::ReleasePhantom()
{
    if (!collector)
        return;
    // Quietly: a phantom taken away announces no exits.
    collector->removePhantomOverlapListener(listener);
    // Must follow the removal of the listener. Leaving the world ends the overlaps, and with the
    // listener still attached AabbRemoved would send exit events.
    xHavok_RemoveFromSimWorld(collector);
    // Gives back the creation's reference, the one AddToWorld left with this object.
    collector->removeReference();
    collector = nullptr;
    listener = nullptr;
}

// --- Questions -----------------------------------------------------------------------

bool TriggerPhantom::IsAffectedByTrigger(xBase* object) const
{
    // An entry matches as the object itself or as a group that contains it, also through nested
    // groups. Null entries, left by ids that were not found, match nothing.
    const auto holds = [object](xBase* entry) {
        if (!entry)
            return false;
        if (entry == object)
            return true;
        xGroup* group = xBaseCast<xGroup>(entry);
        return group && group->ContainsBase_Recursive(object);
    };
    // Exclusion is tested first and wins: an object that is in both lists is not affected.
    for (uint32_t i = 0; i < excludedEntCount; ++i)
    {
        if (holds(excludedEnt[i]))
            return false;
    }
    // Without an include list everything not excluded is affected.
    if (includedEntCount == 0)
        return true;
    for (uint32_t i = 0; i < includedEntCount; ++i)
    {
        if (holds(includedEnt[i]))
            return true;
    }
    return false;
}

// Admits moving or key-framed rigid bodies and the phantoms of non-triggers. Fixed bodies are
// refused, so the level's static geometry never counts as having entered.
bool TriggerPhantom::CanPenetrate(const hkpCollidable* collidable)
{
    const hkpWorldObject* object = collidable ? collidable->getOwner() : nullptr;
    if (!object)
        return false;
    if (dynamic_cast<const hkpPhantom*>(object))
        return !object->hasProperty(kHavokPropertyTrigger);
    const auto* body = dynamic_cast<const hkpRigidBody*>(object);
    return body && body->getMotionType() != hkpMotion::MOTION_FIXED;
}

// Objects without the property pass; those that have it pass only with the value 1. A body part
// whose value is 0 is therefore ignored by entries and pushes alike.
bool TriggerPhantom::CheckForActiveBodyPartProperty(const hkpWorldObject* object)
{
    return object && (!object->hasProperty(kHavokPropertyHeroPhantom) ||
                      object->getProperty(kHavokPropertyHeroPhantom).m_data == 1);
}

// The weight that is added up against WeightThreshold. A collidable without an owner object weighs
// nothing, as do phantoms that belong to neither a player nor an NPC.
float TriggerPhantom::getCollidableWeight(const hkpCollidable* collidable)
{
    const hkpWorldObject* object = collidable ? collidable->getOwner() : nullptr;
    xBase* owner = xBaseFromHavok(object);
    if (const auto* body = dynamic_cast<const hkpRigidBody*>(object))
    {
        // A key-framed player body weighs what the player does; every other
        // body (a projectile's too) its mass.
        const zPlayer* player = body->getMotionType() == hkpMotion::MOTION_KEYFRAMED ? PlayerOf(owner) : nullptr;
        return player ? player->pWeight : body->getMass();
    }
    if (dynamic_cast<const hkpPhantom*>(object))
    {
        if (const zPlayer* player = PlayerOf(owner))
            return player->pWeight;
        return owner && owner->typeID == zNPCEntity::kType ? kNPCPhantomWeight : 0.0f;
    }
    return 0.0f;
}

// Only players take damage over time here, and only when both amount and frequency are set. The
// entry and exit code ask the same question, so that targets are added and removed in pairs.
bool TriggerPhantom::IsDotTarget(xBase* object) const
{
    return IsAffectedByTrigger(object) && Asset->DotDamageAmount.get() != 0.0f &&
           Asset->DotDamageFreq.get() != 0.0f && PlayerOf(object);
}

// True only on the upward crossing. With a threshold of 100, going from 80 to 120 reports it,
// while going on from 120 to 150 does not.
bool TriggerPhantom::NotifyWeightThresholdEnter(float now, float before) const
{
    const float threshold = Asset->WeightThreshold.get();
    return now >= threshold && before < threshold;
}

// The downward crossing: from 120 to 80 is reported for a threshold of 100, but 120 to exactly 100
// is not, since 100 still counts as reached.
bool TriggerPhantom::NotifyWeightThresholdExit(float now, float before) const
{
    const float threshold = Asset->WeightThreshold.get();
    return now < threshold && before >= threshold;
}

hkTransform TriggerPhantom::getTransform() const
{
    // Shape phantoms carry their own transform, so this follows them when they are driven.
    if (const auto* shaped = dynamic_cast<const hkpShapePhantom*>(collector))
        return shaped->getTransform();
    // A box phantom has no rotation, so it gets identity axes at its middle. With no phantom at
    // all the record's position is used.
    xMat4x3 centre = g_I3;
    centre.pos = PhantomPlacement(*Asset).pos;
    if (const auto* box = dynamic_cast<const hkpAabbPhantom*>(collector))
    {
        const hkAabb& aabb = box->getAabb();
        const hkVector4 mid = (aabb.m_min + aabb.m_max) * 0.5f;
        centre.pos = {mid.x(), mid.y(), mid.z()};
    }
    return AxesTransform(centre);
}

// --- Events --------------------------------------------------------------------------

void TriggerPhantom::Send(uint32_t event)
{
    zEntEvent(nullptr, 0, this, event, nullptr, FE_NO);
}

void TriggerPhantom::Listen(xBase* other, uint32_t reply)
{
    zTriggerSendReplies(this, reply, other);
}

void TriggerPhantom::HandleEvent(xBase* from, xBase*, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    // On and off only flip the switch; the phantom stays in the world. For the shape kinds the
    // next UpdatePenetrations after an off sends all tracked bodies through HandleExit.
    case eEventPhantomOn: enabled = true; break;
    case eEventPhantomOff: enabled = false; break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    default: zEntDriveEvent(this, from, event, params); break; // a phantom trigger carries nothing
    }
}

// --- The tracked bodies ----------------------------------------------------------------

int TriggerPhantom::FindTracked(const hkpCollidable* collidable) const
{
    // The index holds only until the next removal, which moves later entries down.
    for (int i = 0; i < penetrationCount; ++i)
    {
        if (penetrationList[i] == collidable)
            return i;
    }
    return -1;
}

// The four lists run in parallel, one index per body. The weight is stored at entry, so the exit
// subtracts exactly what was added even if the body's mass has changed since.
bool TriggerPhantom::AddPenetratingCollidableToList(const hkpCollidable* collidable, xBase* owner)
{
    if (penetrationCount >= kMaxPenetrations)
        return false;
    const int i = penetrationCount++;
    penetrationList[i] = collidable;
    // Cut to a whole number, so 72.9 counts as 72. Sums of moderate whole numbers are exact in
    // floats, and the total returns to 0 when all bodies have left.
    weightList[i] = std::trunc(getCollidableWeight(collidable));
    baseTypeList[i] = owner ? owner->typeID : 0;
    ownerList[i] = owner;
    // The total before this entry, which NotifyWeightThresholdEnter compares with the new one.
    prevPenetrationWeight = penetrationWeight;
    penetrationWeight += weightList[i];
    return true;
}

// Closes the gap by moving later entries down, which keeps the order of entry. The caller must
// pass a valid index and copy what it still needs from the entry first.
void TriggerPhantom::RemovePenetratingCollidableFromList(int i)
{
    prevPenetrationWeight = penetrationWeight;
    penetrationWeight -= weightList[i];
    for (int j = i; j + 1 < penetrationCount; ++j)
    {
        penetrationList[j] = penetrationList[j + 1];
        weightList[j] = weightList[j + 1];
        baseTypeList[j] = baseTypeList[j + 1];
        ownerList[j] = ownerList[j + 1];
    }
    --penetrationCount;
    // Only the pointers of the freed slot are cleared; its weight and type are left over but lie
    // beyond the count, and the next entry overwrites them.
    penetrationList[penetrationCount] = nullptr;
    ownerList[penetrationCount] = nullptr;
}

void TriggerPhantom::HandleExit(int i)
{
    // Copied before the removal, after which index i names the following body.
    const uint32_t type = baseTypeList[i];
    xBase* owner = ownerList[i];
    const uint32_t threshold = Asset->Threshold.get();
    const auto thresholds = [&] {
        // Exactly one below the threshold, so it is sent on the fall and not on later exits: with
        // threshold 3, when the count goes from 3 to 2. A threshold of 0 wraps to the largest
        // unsigned value and never matches.
        if (static_cast<uint32_t>(penetrationCount) == threshold - 1u)
            Send(eEventExitThreshold);
        if (NotifyWeightThresholdExit(penetrationWeight, prevPenetrationWeight))
            Send(eEventExitWeightThreshold);
    };
    if (type == zPlayer::kType)
    {
        // Done while the entry is still there and before the return below, so that a player who
        // leaves takes no further damage.
        if (owner && IsDotTarget(owner))
            RemoveDotTarget(owner);
        RemovePenetratingCollidableFromList(i);
        zPlayer* player = PlayerOf(owner);
        // The body is already off the list here, so an unaffected player is forgotten without
        // events.
        if (!player || !IsAffectedByTrigger(owner))
            return;
        Send(eEventExitAny);
        Listen(owner, eEventExitReply);
        thresholds();
        const int index = player->playerIndex;
        Send(Util::PlayerEventId("Exit P1", static_cast<uint32_t>(index)));
        // The range test protects the shift, which is undefined for a negative index or one of 32
        // and above.
        if (index >= 0 && index < 32)
            playersEnteredFlag &= ~(1u << index);
        // Only player bits are kept in the flag, so other bodies still inside do not hold this
        // event back.
        if (playersEnteredFlag == 0)
            Send(eEventExitAll);
        return;
    }
    RemovePenetratingCollidableFromList(i);
    Send(eEventExitAny);
    // The general exit event goes out for any body, but the reply needs an owner that is present,
    // affected and of neither of these two types.
    if (type != kRTTID_ProjectileAsset && type != kTypePOWObject && owner && IsAffectedByTrigger(owner))
        Listen(owner, eEventExitReply);
    thresholds();
}

void TriggerPhantom::HandleEntry(const hkpCollidable* collidable)
{
    // The same filter as the broad overlap callback, plus the body-part test, since a hit may name
    // a body that should not count.
    if (!CanPenetrate(collidable) || !CheckForActiveBodyPartProperty(collidable->getOwner()))
        return;
    xBase* owner = xBaseFromHavok(collidable);
    // A body the full list cannot take is neither tracked nor announced (it is
    // looked at again next frame).
    if (!owner || !IsAffectedByTrigger(owner) || penetrationCount >= kMaxPenetrations)
        return;
    // Sent before the body is put on the list, so whatever reacts to these events still finds the
    // old count and weight.
    Send(eEventEnterAny);
    Listen(owner, eEventEnterReply);
    if (zPlayer* player = PlayerOf(owner))
    {
        const int index = player->playerIndex;
        Send(Util::PlayerEventId("Enter P1", static_cast<uint32_t>(index)));
        if (index >= 0 && index < 32)
            playersEnteredFlag |= 1u << index;
        // Every player of the scene inside.
        const int players = std::clamp(globals.players.numPlayers, 0, zPlayer::kMaxPlayers);
        // One bit per player: for two players (1 << 2) - 1 is 3, so the event needs bits 0 and 1
        // both set. With no players the mask is 0 and the event is not sent.
        const uint32_t all = players > 0 ? (1u << players) - 1u : 0u;
        if (all && (playersEnteredFlag & all) == all)
            Send(eEventEnterAll);
    }
    // The first contact, which is the one chance for the actions that push only once.
    ApplyTriggerPhysics(collidable, true);
    if (IsDotTarget(owner))
        AddDotTarget(owner);
    AddPenetratingCollidableToList(collidable, owner);
    // Sent on each entry at or above the threshold, not just on the crossing: with threshold 2
    // both the second and the third body send it. The weight event below fires on the crossing
    // alone.
    if (Asset->Threshold.get() <= static_cast<uint32_t>(penetrationCount))
        Send(eEventEnterThreshold);
    if (NotifyWeightThresholdEnter(penetrationWeight, prevPenetrationWeight))
        Send(eEventEnterWeightThreshold);
}

// Run once per Update. Shape phantoms get their entries and exits from comparing this frame's hits
// with the tracked list; the box kind needs only the continued pushes.
void TriggerPhantom::UpdatePenetrations()
{
    if (!collector)
        return;
    // Passes false for the first contact, so only the lasting actions still push.
    const auto pushContinued = [this](const hkpCollidable* collidable) {
        xBase* owner = xBaseFromHavok(collidable);
        if (enabled && CanPenetrate(collidable) && owner && IsAffectedByTrigger(owner))
            ApplyTriggerPhysics(collidable, false);
    };
    auto* shaped = dynamic_cast<hkpShapePhantom*>(collector);
    if (!shaped)
    {
        // The box kind: entries and exits came with the world step.
        const hkArray<const hkpCollidable*> overlaps = collector->getOverlappingCollidables();
        for (const hkpCollidable* collidable : overlaps)
            pushContinued(collidable);
        return;
    }
    hkpAllCdBodyPairCollector hits;
    shaped->getPenetrations(hits);
    // Exits first, in list order; every entry that left goes in this update.
    for (int i = 0; i < penetrationCount;)
    {
        // The index moves on only when the body stays, because HandleExit shifts the next entry
        // into slot i. A disabled trigger fails this test for every body and so empties the whole
        // list.
        if (enabled && HitNames(hits, penetrationList[i]))
            ++i;
        else
            HandleExit(i);
    }
    // Then entries in the order of the hits, and continued contacts.
    for (const hkpRootCdBodyPair& hit : hits.getHits())
    {
        const hkpCollidable* collidable = hit.m_rootCollidableB;
        // Tested on each pass, because an event sent by an entry may switch the trigger off in the
        // middle of the loop.
        if (!enabled)
            break;
        // A body already on the list is in continued contact; a new one may enter.
        if (FindTracked(collidable) < 0)
            HandleEntry(collidable);
        else
            pushContinued(collidable);
    }
}

// --- The box kind's overlaps (inside the world step) -------------------------------------

void TriggerPhantom::AabbAdded(const hkpCollidable* collidable, bool& accept)
{
    // Called from within the world step for each new overlap of the box. It decides whether Havok
    // keeps the overlap, and does the work that HandleEntry does for the shape kinds, with a plain
    // count in place of the tracked list.
    const hkpWorldObject* object = collidable->getOwner();
    auto* self = static_cast<AabbPhantomCollector*>(collector);
    if (!object || !self)
    {
        accept = false;
        return;
    }
    if (dynamic_cast<const hkpPhantom*>(object))
    {
        // A camera phantom is accepted but leaves before the count, so cameras do not move the
        // threshold. AabbRemoved has the matching early return.
        if (object->hasProperty(xCamGroup::kCameraPhantomProperty))
        {
            Send(eEventEnterCamera);
            return;
        }
        accept = !object->hasProperty(kHavokPropertyTrigger) && CheckForActiveBodyPartProperty(object);
    }
    else
    {
        const auto* body = dynamic_cast<const hkpRigidBody*>(object);
        accept = body && body->getMotionType() != hkpMotion::MOTION_FIXED && CheckForActiveBodyPartProperty(object);
    }
    if (!accept)
        return;
    xBase* owner = xBaseFromHavok(object);
    // A body that is accepted but not affected is still counted further down; it only goes without
    // events, push and damage.
    if (owner && IsAffectedByTrigger(owner))
    {
        if (enabled)
        {
            Send(eEventEnterAny);
            Listen(owner, eEventEnterReply);
            ApplyTriggerPhysics(collidable, true);
        }
        // Outside the enabled test, so a player who walks in while the trigger is off takes damage
        // once it is turned on. Update holds the damage back until then.
        if (IsDotTarget(owner))
            AddDotTarget(owner);
    }
    // Counts every accepted body, also while disabled, because AabbRemoved counts down on the same
    // terms. Skipping some here would make the two drift apart.
    ++self->overlapCount;
    if (enabled && Asset->Threshold.get() <= self->overlapCount)
        Send(eEventEnterThreshold);
}

void TriggerPhantom::AabbRemoved(const hkpCollidable* collidable, bool wasAdded)
{
    const hkpWorldObject* object = collidable->getOwner();
    auto* self = static_cast<AabbPhantomCollector*>(collector);
    // A body refused on entry was never counted and must not be counted out.
    if (!wasAdded || !object || !self)
        return;
    if (dynamic_cast<const hkpPhantom*>(object) && object->hasProperty(xCamGroup::kCameraPhantomProperty))
    {
        Send(eEventExitCamera);
        return;
    }
    xBase* owner = xBaseFromHavok(object);
    if (owner && IsAffectedByTrigger(owner))
    {
        if (enabled)
        {
            Send(eEventExitAny);
            Listen(owner, eEventExitReply);
        }
        // Also done while disabled, to match the adding; otherwise a player who left during that
        // time would stay a target.
        if (IsDotTarget(owner))
            RemoveDotTarget(owner);
    }
    if (self->overlapCount > 0)
        --self->overlapCount;
    // Sent when the count lands just below the threshold: with threshold 1, when the last counted
    // body leaves.
    if (enabled && self->overlapCount == Asset->Threshold.get() - 1u)
        Send(eEventExitThreshold);
}

// --- Pushing -----------------------------------------------------------------------------

void TriggerPhantom::ApplyTriggerPhysics(const hkpCollidable* collidable, bool firstContact)
{
    // Works out one vector from the record's action, then hands it to the body as a velocity, an
    // impulse or a force. Rigid bodies take it directly, while players and NPCs take it through
    // their own movement code.
    const hkpWorldObject* object = collidable ? collidable->getOwner() : nullptr;
    const Action action = Asset->Action.get();
    if (!object || !CheckForActiveBodyPartProperty(object) || action == Action::None)
        return;
    // These actions push on entry only. The two force actions, and a velocity toward a point
    // marked Continuous, push again on every update while contact lasts.
    const bool once = action == Action::VelocityTrigger || action == Action::ImpulseTrigger ||
                      action == Action::ImpulsePoint ||
                      (action == Action::VelocityPoint && !Asset->VelocityPoint.Continuous.get());
    if (once && !firstContact)
        return;

    // The phantom's transform has no scale, so turning a vector by it keeps its length. For the
    // box kind the axes are the identity and directions are world directions.
    xMat4x3 trigger;
    RenderedPhysicsModel::ConvertHavokTransformToxMat(getTransform(), trigger);
    const hkVector4& at = collidable->getTransform().getOrigin();
    const xVec3 body{at.x(), at.y(), at.z()};
    const auto rotate = [&trigger](xVec3 v) {
        xVec3 out;
        xMat3x3RMulVec(&out, &trigger, &v);
        return out;
    };
    // The vector in the trigger's frame, made unit and scaled.
    const auto inTrigger = [&](const Sext::vec3& direction, float magnitude) {
        // A zero direction stays zero, so a velocity action then stops a rigid body.
        xVec3 v = rotate(PhantomVec(direction));
        v.NormalizeSafe();
        return v * magnitude;
    };
    // Toward the trigger's point: turned about the vertical by the yaw (the
    // stored pitch is not used), then into the trigger's frame.
    const auto toPoint = [&](const Sext::vec3& offset, float yawDegrees, float magnitude) {
        xVec3 d = trigger.pos + PhantomVec(offset) - body;
        d.rotateY(yawDegrees * kDegrees);
        d = rotate(d);
        // Made unit last, so the distance to the point sets only the direction and the strength is
        // the magnitude alone.
        d.NormalizeSafe();
        return d * magnitude;
    };
    // Linear from 1 at the trigger to 0 at the range: 2.5 of 10 gives 0.75, and 10 or more gives
    // 0. A range of 0 or less gives no push at all and avoids the division.
    const auto falloff = [](float distance, float range) {
        return range > 0.0f ? std::max(0.0f, 1.0f - distance / range) : 0.0f;
    };

    enum class Push
    {
        Velocity,
        Impulse,
        Force
    } push = Push::Velocity;
    xVec3 v{};
    bool wake = false;
    switch (action)
    {
    case Action::VelocityTrigger:
        v = inTrigger(Asset->VelocityTrigger.Direction, Asset->VelocityTrigger.Magnitude.get());
        wake = true;
        break;
    case Action::VelocityPoint:
        v = toPoint(Asset->VelocityPoint.Offset, Asset->VelocityPoint.Yaw.get(), Asset->VelocityPoint.Magnitude.get());
        break;
    case Action::ImpulseTrigger:
        v = inTrigger(Asset->ImpulseTrigger.Direction, Asset->ImpulseTrigger.Magnitude.get());
        push = Push::Impulse;
        wake = true;
        break;
    case Action::ImpulsePoint:
        v = toPoint(Asset->ImpulsePoint.Offset, Asset->ImpulsePoint.Yaw.get(), Asset->ImpulsePoint.Magnitude.get());
        push = Push::Impulse;
        break;
    case Action::ForceTorqueTrigger:
    {
        const auto& a = Asset->ForceTorqueTrigger;
        xVec3 f = rotate(PhantomVec(a.Direction));
        f.NormalizeSafe();
        // The distance is measured along the push direction, not in a straight line, so bodies
        // side by side across the push get the same force.
        if (a.FallOff.get())
            f *= falloff(f.dot(body - trigger.pos), a.FallOffDist.get());
        v = f * a.Magnitude.get();
        push = Push::Force;
        wake = true;
        break;
    }
    case Action::ForceTorquePoint:
    {
        const auto& a = Asset->ForceTorquePoint;
        // Kept apart from f, whose length is lost when it is made unit, because the falloff needs
        // the full distance to the point.
        const xVec3 d = trigger.pos + PhantomVec(a.Offset) - body;
        xVec3 f = d;
        f.NormalizeSafe();
        if (a.FallOff.get())
            f *= falloff(d.length(), a.FallOffDist.get());
        // Turning does not change the length, so the falloff already in f survives the yaw and the
        // rotation.
        f.rotateY(a.Yaw.get() * kDegrees);
        v = rotate(f) * a.Magnitude.get();
        push = Push::Force;
        break;
    }
    default: return;
    }

    // The collidable arrives as const, but pushing the body is the purpose here.
    if (auto* rigid = dynamic_cast<hkpRigidBody*>(const_cast<hkpWorldObject*>(object)))
    {
        if (wake)
            rigid->activate();
        switch (push)
        {
        case Push::Velocity: rigid->setLinearVelocity(ToHavok(v)); break;
        case Push::Impulse: rigid->applyLinearImpulse(ToHavok(v)); break;
        // A force becomes the impulse of one frame: 600 at a step of 1/60 s gives 10. The total
        // over a second so stays the same at any frame rate.
        case Push::Force: rigid->applyLinearImpulse(ToHavok(v * globals.update_dt)); break;
        }
        return;
    }
    // What is left are phantoms, which have no velocity or mass to act on, so the push goes to the
    // object that owns them.
    xBase* owner = xBaseFromHavok(object);
    if (zPlayer* player = PlayerOf(owner))
    {
        switch (push)
        {
        case Push::Velocity: player->ImpartVelocity(v); break;
        case Push::Impulse: player->ImpartImpulse(v); break;
        case Push::Force: player->ImpartForce(v); break;
        }
        return;
    }
    const zNPCEntity* entity = xBaseCast<zNPCEntity>(owner);
    // Each link of the chain may be missing, for instance an NPC without steering; the push is
    // then dropped.
    zNPCSteering* steering = entity && entity->owner ? entity->owner->npcSteering : nullptr;
    if (!steering)
        return; // phantoms of other owners are not pushed
    switch (push)
    {
    // Added to the sum, so the pushes of several triggers in one frame combine.
    case Push::Velocity: steering->externalVelocityAccum += v; break;
    case Push::Impulse: steering->ApplyExternalImpulse(&v); break;
    case Push::Force: steering->ApplyExternalForce(&v); break;
    }
}

// --- Damage over time ---------------------------------------------------------------------

void TriggerPhantom::AddDotTarget(xBase* object)
{
    // A ninth target is not taken.
    if (dotTargetCount >= kMaxDotTargets)
        return;
    // No check for duplicates: an object that enters with two bodies holds two entries, and each
    // exit removes one. The timer starts at 0, so the first DealDotDamage after entry hits at
    // once.
    dotTargetList[dotTargetCount] = object;
    dotTimerList[dotTargetCount] = 0.0f;
    ++dotTargetCount;
}

void TriggerPhantom::RemoveDotTarget(xBase* object)
{
    for (int i = 0; i < dotTargetCount; ++i)
    {
        // Only the first match is removed, together with its timer, so a second entry of the same
        // object keeps running.
        if (dotTargetList[i] != object)
            continue;
        for (int j = i; j + 1 < dotTargetCount; ++j)
        {
            dotTargetList[j] = dotTargetList[j + 1];
            dotTimerList[j] = dotTimerList[j + 1];
        }
        --dotTargetCount;
        dotTargetList[dotTargetCount] = nullptr;
        dotTimerList[dotTargetCount] = 0.0f;
        return;
    }
}

void TriggerPhantom::DealDotDamage(float dt)
{
    const float frequency = Asset->DotDamageFreq.get();
    const Sext::eHitSource source = Asset->DotDrownThePlayer.get() ? Sext::eHitSource::eHitSourceDOT_DROWN : Sext::eHitSource::eHitSourceDOT;
    for (int i = 0; i < dotTargetCount; ++i)
    {
        // With a frequency of 0.5 and steps of 0.2 the first hit sets the timer to 0.5, which
        // falls to 0.3, 0.1 and -0.1, so the next hit comes on the third step after it.
        dotTimerList[i] -= dt;
        if (dotTimerList[i] > 0.0f)
            continue;
        dotTimerList[i] = frequency; // set, not added to: a late tick does not make the next one early
        xBase* target = dotTargetList[i];
        if (!PlayerOf(target))
            continue;
        const xVec3 zero{};
        zCombatDamageInfo info(this, Asset->DotDamageAmount.get(), source, zHT_GENERAL, zero, zero, zero, 0, -1);
        zCombatDamage(target, info);
        const zScene* scene = globals.sceneCur;
        zQXPlayer* hero = zQXPlayerFrom(target);
        // Read after the damage, so it already sees a death caused by this very tick.
        if (scene && scene->sceneID == kSceneFrozenVents && hero && hero->eName == PLAYER_TUMBELZUNT && hero->IsDead())
        {
            xMat4x3 frame;
            RenderedPhysicsModel::ConvertHavokTransformToxMat(getTransform(), frame);
            // Takes the third component of each axis, negated: a phantom with identity axes gives
            // (0, 0, -1).
            hero->frozenGooVentMoveDir = {-frame.left.z, -frame.up.z, -frame.at.z};
        }
    }
}

void TriggerPhantom::Update(float dt)
{
    // Before the damage, so a player who left a shape phantom this frame is no longer hit and one
    // who entered is hit in the same frame.
    UpdatePenetrations();
    if (enabled && Asset->DotDamageAmount.get() > 0.0f && Asset->DotDamageFreq.get() > 0.0f)
        DealDotDamage(dt);
}

// --- The driven-link tree ------------------------------------------------------------------

xMat4x3* TriggerPhantom::DriveGetCurMat(int)
{
    // One convention both ways: the phantom's rotation columns are the axes.
    const hkTransform t = getTransform();
    // Filled into a member so that the returned pointer stays valid after the call; the next call
    // overwrites it.
    driveCurMat = g_I3;
    if (dynamic_cast<const hkpShapePhantom*>(collector))
        RenderedPhysicsModel::ConvertHavokTransformToxMat(t, driveCurMat);
    else
        driveCurMat.pos = {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()};
    return &driveCurMat;
}

void TriggerPhantom::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* originalMat, bool,
                                   bool, float, float)
{
    // The new placement is originalMat, relativeMat and carrier multiplied in that order. A shape
    // phantom takes its unit axes and position, so a scale in the carrier does not reach the
    // shape.
    xMat4x3 world = g_I3;
    xMat4x3Mul(&world, originalMat, relativeMat);
    xMat4x3Mul(&world, &world, carrier);
    if (auto* box = dynamic_cast<hkpAabbPhantom*>(collector))
    {
        // Re-centred, keeping the placement's size.
        xVec3 size;
        // The size comes from the record and not from the moved matrix, since an axis-aligned box
        // cannot turn. A size of (4, 2, 4) moved to (10, 0, 0) spans (8, -1, -2) to (12, 1, 2).
        const xMat4x3 placement = PhantomPlacement(*Asset);
        xMat3x3GetScale(&placement, &size);
        hkAabb aabb;
        aabb.m_min = ToHavok(world.pos - size * 0.5f);
        aabb.m_max = ToHavok(world.pos + size * 0.5f);
        box->setAabb(aabb);
    }
    else if (auto* shaped = dynamic_cast<hkpShapePhantom*>(collector))
        shaped->setTransform(AxesTransform(Normalised(world)));
}

// --- The state dump ----------------------------------------------------------------------

void TriggerPhantom::DumpState(System::JsonWriter& json) const
{
    json.Key("enabled");
    json.Bool(enabled);
    json.Key("tracked");
    json.BeginArray();
    // Filled by the shape kinds only; the box kind leaves this list empty and reports overlapCount
    // below.
    for (int i = 0; i < penetrationCount; ++i)
    {
        json.BeginObject();
        json.Key("owner");
        json.Hex(ownerList[i] ? ownerList[i]->id : 0);
        json.Key("weight");
        json.Float(weightList[i]);
        json.EndObject();
    }
    json.EndArray();
    json.Key("weight");
    json.Float(penetrationWeight);
    if (const auto* box = dynamic_cast<const AabbPhantomCollector*>(collector))
    {
        json.Key("overlapCount");
        json.Int(box->overlapCount);
    }
    json.Key("playersEnteredFlag");
    json.Int(playersEnteredFlag);
    json.Key("damageTargets");
    json.BeginArray();
    for (int i = 0; i < dotTargetCount; ++i)
    {
        json.BeginObject();
        json.Key("target");
        // A target that is null is written as id 0.
        json.Hex(dotTargetList[i] ? dotTargetList[i]->id : 0);
        json.Key("timer");
        json.Float(dotTimerList[i]);
        json.EndObject();
    }
    json.EndArray();
}
