// Collectible spawners, their requests and drop schedules, the throw shapes,
// and the instancer's pool of run-time collectibles.
#include "Game/WorldObjects/zCollectibleSpawner.h"

#include "Core/x/xBase.h"
#include "Core/x/xCounter.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Schema/Sext/Collectibles.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>

namespace {

// Turns requests for collectibles into moving copies. An event or AddRequest fills a slot in the
// spawner's queue, Update runs each slot through the drop table, and every item that falls due and
// passes its chance goes to Drop, which borrows a copy from the instancer and gives it a place and
// a velocity. The instancer is one shared pool for all spawners, held in s_instancer between Setup
// and SceneExit; without it nothing drops. Both pools recycle when full, so new requests and
// copies push out old ones.
Util::RTTID_CreateRegistration s_spawnerCreate(
    "CollectibleSpawner", &xBaseCreateEntry<Sext::CollectibleSpawnerAsset, &zCollectibleSpawner::Create>);

constexpr uint32_t kEventSpawnCollectible = 0x3145E425;
constexpr uint32_t kEventSpawnCollectibleAtPosition = 0x90474455;
constexpr uint32_t kSpawnerEventDebugReset = 0x389E01C0;
constexpr uint32_t kSpawnerEventDrivenBy = 0x3FE52B13;
constexpr uint32_t kSpawnTargetNPC = 56; // "NPC_Entity"
constexpr uint32_t kSpawnTargetPlatform = 86;
constexpr uint32_t kSpawnTargetSimpleObject = 90;

// UpdateSlot sets the finished mark and the next Update gives the slot back.
constexpr uint32_t kSlotInUse = 1, kSlotFinished = 2;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
const xVec3 kEventScale{2.0f, 2.0f, 2.0f};

// The chance boosts of the health entry by the hero's hit points (below 1, 2
// and 3) and of the ammunition entry by its pucks (at most 3, 6 and 9).
constexpr float HealthDropRateBoost1 = 0.4f, HealthDropRateBoost2 = 0.25f, HealthDropRateBoost3 = 0.1f;
constexpr float AmmoDropRateBoost0_3 = 0.5f, AmmoDropRateBoost4_6 = 0.25f, AmmoDropRateBoost7_9 = 0.1f;

zCollectibleInstancer* s_instancer = nullptr;

int SpawnerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zCollectibleSpawner* s = xBaseCast<zCollectibleSpawner>(to);
    return s ? s->HandleEvent(from, event, params) : 0;
}

// The entries of the drop table the record holds (none past its blob's end).
const Sext::CollectibleSpawnerAsset::CollectibleDrop* Entries(const zCollectibleSpawner& s, uint32_t& count)
{
    const auto& table = s.asset->Collectibles;
    const auto* first = table.begin();
    // Counts how many whole entries fit between the first one and the end of the record. A table
    // that claims 10 entries with room for 6 yields 6, and kMaxEntries caps the result again.
    const uint32_t room = first ? xBaseAssetBytesFrom(&s, first) / sizeof(*first) : 0;
    count = std::min({table.size(), room, uint32_t(zCollectibleSpawner::kMaxEntries)});
    return first;
}

} // namespace

// --- Offsets ----------------------------------------------------------------------

void CollectibleSpawner::ring_offset(xVec3& out, float angle, float radius)
{
    // The ring lies flat, with the angle running from +X towards +Z: a quarter turn at radius 2
    // gives (0, 0, 2).
    out = {radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
}

void CollectibleSpawner::random_ring_offset(xVec3& out, float radius)
{
    ring_offset(out, kTwoPi * xrand_GenRandFloat(), radius);
}

void CollectibleSpawner::random_sphere_offset(xVec3& out, float radius)
{
    const float phi = kTwoPi * xrand_GenRandFloat();
    // A height drawn evenly from -1 to 1, with an even angle around the axis, spreads directions
    // evenly over the sphere; drawing both angles evenly would crowd the poles.
    const float c = 2.0f * xrand_GenRandFloat() - 1.0f;
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    const float u = xrand_GenRandFloat();
    // The cube pushes throws towards full strength: u = 0.5 still gives 0.875 of the radius, so
    // about half of them exceed that.
    const float r = radius * (1.0f - u * u * u);
    out = {r * s * std::cos(phi), r * s * std::sin(phi), r * c};
}

// --- The spawner ------------------------------------------------------------------

void zCollectibleSpawner::Slot::Reset()
{
    std::fill(std::begin(count), std::end(count), 0);
    pos = scale = xVec3{};
    flags = 0;
    elapsed = 0.0f;
    // A fresh angle at each reset, so the even rings of successive requests do not line up.
    initialAngle = kTwoPi * xrand_GenRandFloat();
    owner = nullptr;
}

World::Entity* zCollectibleSpawner::Create(World::EntityHandleBase* handle, Sext::CollectibleSpawnerAsset* asset)
{
    zCollectibleSpawner* s = xBaseNew<zCollectibleSpawner>(handle);
    if (s)
        s->Init(asset);
    return s;
}

void zCollectibleSpawner::Init(Sext::CollectibleSpawnerAsset* a)
{
    // Set first, because Entries reads the drop table through it.
    asset = a;
    xBaseInit(this, &a->base);
    eventFunc = SpawnerEventCB;
    Entries(*this, collectiblesCount);
    pool.Clear();
    for (int k = 0; k < kMaxRequests; ++k)
    {
        pool.data[k] = &slotsStorage[k];
        slotsStorage[k].Reset();
    }
    linkArray = &a->EventLinksNew;
}

void zCollectibleSpawner::Setup()
{
    healthCollectibleIndex = ammoCollectibleIndex = -1;
    const Sext::CollectibleSpawnerAsset::CollectibleDrop* entries = Entries(*this, collectiblesCount);
    for (uint32_t i = 0; i < collectiblesCount; ++i)
    {
        ptrs[i] = xBaseCast<zFloatingCollectible>(zSceneFindObject(entries[i].collectible.Get()));
        const Sext::zFloatingCollectibleAsset* t = ptrs[i] ? ptrs[i]->asset : nullptr;
        // The two indices mark the entries whose chance depends on the hero. Each stays -1, which
        // matches no entry, when there is no such item; with several of a kind the last one
        // counts.
        if (!t || t->GameName.get() != Sext::zFloatingCollectibleAsset::kQXGame)
            continue;
        const auto kind = t->uGameName.QXItemType.QXItemType.get();
        if (kind == Sext::eQXFloatingItemType::eQXFloatingItemType_Health)
            healthCollectibleIndex = int32_t(i);
        else if (kind == Sext::eQXFloatingItemType::eQXFloatingItemType_PuckAmmo)
            ammoCollectibleIndex = int32_t(i);
    }
    enablePuckCounter = dynamic_cast<xCounter*>(zSceneFindObject("GlobalPuckAttackCounterReference"));
}

void zCollectibleSpawner::AddRequest(const char*, const xVec3& pos, const xVec3& scale, World::xOGEntity* owner)
{
    // The oldest request's slot is taken over by a new one when all are busy;
    // it starts from nothing rather than partly done.
    const bool full = pool.Full();
    Slot* slot = pool.Append();
    // A slot that was not taken over needs no reset: Init, ReturnSlot and Reset leave idle slots
    // cleared, with a starting angle already drawn.
    if (full)
        slot->Reset();
    slot->flags = kSlotInUse;
    slot->pos = pos;
    slot->scale = scale;
    slot->owner = owner;
}

void zCollectibleSpawner::ReturnSlot(int k)
{
    if (pool.size == 0)
        return;
    freeSlot = pool.At(k);
    freeSlot->Reset();
    // Taking slot k out puts a different one at k, so the slot is reset before this and Update
    // does not step k on afterwards.
    pool.SwapOut(k);
}

void zCollectibleSpawner::Reset()
{
    // Runs before Clear, since the queue's size is what tells which slots are busy.
    for (int k = 0; k < pool.size; ++k)
    {
        if (pool.At(k)->flags)
            pool.At(k)->Reset();
    }
    pool.Clear();
}

void zCollectibleSpawner::Update(float dt)
{
    for (int k = 0; k < pool.size;)
    {
        Slot* slot = pool.At(k);
        if (slot->flags & kSlotFinished)
        {
            ReturnSlot(k);
            continue;
        }
        UpdateSlot(dt, *slot);
        ++k;
    }
}

void zCollectibleSpawner::UpdateSlot(float dt, Slot& slot)
{
    uint32_t n = 0;
    const Sext::CollectibleSpawnerAsset::CollectibleDrop* entries = Entries(*this, n);
    slot.elapsed += dt;
    // Assumed finished until an entry with items to come takes the mark off again. The update that
    // tries the last item still counts as busy, so the slot is marked one update later and
    // returned the update after that.
    slot.flags |= kSlotFinished;
    for (uint32_t i = 0; i < std::min(n, collectiblesCount); ++i)
    {
        const auto& entry = entries[i];
        const int32_t count = entry.count.get();
        // An entry drops only while it has items to come: none at all for a
        // count of 0 or less, never one past its count.
        if (slot.count[i] >= count)
            continue;
        slot.flags &= ~kSlotFinished;
        // With a first delay of 1 and an interval of 0.5, items fall due just after 1, 1.5 and 2
        // seconds. An entry gives at most one item an update, so after a long step the overdue
        // ones follow one by one.
        if (!(slot.elapsed > entry.firstDelay.get() + float(slot.count[i]) * entry.interval.get()))
            continue;
        // Counted before the chance is drawn, so count is the number of tries, not of items: a
        // count of 4 at a chance of 0.5 yields two on average.
        ++slot.count[i];
        const float r = xrand_GenRandFloat();
        // A chance of 0.3 drops when r is 0.7 or more; a chance of 1 or above drops each time.
        if (r < 1.0f - DropChance(i))
            continue;
        Drop(i, slot);
    }
}

float zCollectibleSpawner::DropChance(uint32_t i) const
{
    uint32_t n = 0;
    float p = Entries(*this, n)[i].chance.get();
    zQXPlayer* hero = zQXPlayerGet();
    if (int32_t(i) == healthCollectibleIndex && hero)
    {
        const float h = hero->GetCurrentHitPoints();
        // The small margin keeps whole hit points in their band despite rounding: 1 adds 0.4, 2
        // adds 0.25, 3 adds 0.1 and 3.5 adds nothing.
        p += h < 1.00001f ? HealthDropRateBoost1 : h < 2.00001f ? HealthDropRateBoost2
             : h < 3.00001f                   ? HealthDropRateBoost3
                                              : 0.0f;
    }
    if (int32_t(i) == ammoCollectibleIndex)
    {
        // A counter at zero overrides both the record's chance and the boosts. The tries are still
        // used up, so the items do not come later when the counter rises.
        if (enablePuckCounter && enablePuckCounter->count == 0)
            return 0.0f;
        if (hero)
        {
            const int pucks = hero->GetPuckAmmo();
            p += pucks <= 3 ? AmmoDropRateBoost0_3 : pucks <= 6 ? AmmoDropRateBoost4_6
                 : pucks <= 9                    ? AmmoDropRateBoost7_9
                                                 : 0.0f;
        }
    }
    // Not clamped: a base of 0.8 with a boost of 0.5 gives 1.3, which UpdateSlot treats as
    // certain.
    return p;
}

void zCollectibleSpawner::Drop(uint32_t i, Slot& slot)
{
    const zFloatingCollectible* templ = ptrs[i];
    if (!templ || !s_instancer)
        return;
    const auto& entry = asset->Collectibles[i];
    const bool unhappy = templ->asset->uGameName.QXItemType.QXItemType.get() ==
                         Sext::eQXFloatingItemType::eQXFloatingItemType_UnhappyNugget;
    if (unhappy)
    {
        const zGrumwickPlayer* villain = zGrumwickPlayer::GetInstance();
        // Nuggets on their way count together with the ammunition the villain already holds: with
        // a maximum of 3, one held and two under way, no more drop. Without a villain none do.
        if (!villain || g_unhappyNuggetsInProgress + villain->shakeHelper.energy.zapAmmo >=
                            villain->shakeHelper.tweakParams.ZapDamageMaxAmmo)
            return;
    }
    // Asked for only after the refusals above, because taking an instance may free a copy still in
    // play.
    zFloatingCollectible* copy = s_instancer->_GetInstance("CollectibleSpawner", this);
    if (!copy)
        return;
    const World::xOGModel* ownerModel = slot.owner ? slot.owner->ogModel.data : nullptr;
    // A driven spawner drops where the owner's model is now, so a request spread over several
    // seconds follows a moving owner; otherwise the place fixed by the request is used.
    const xVec3 at = asset->Driven.get() && ownerModel ? ownerModel->Mat.pos : slot.pos;
    copy->Instance(*templ);
    copy->Setup(false, &at);
    // Written after Instance and Setup, so the entry's own values are the ones that stand on the
    // copy.
    copy->timeout = entry.timeout.get();
    copy->fadeout = entry.fadeout.get();
    copy->timeUntilCollectible = xrand_RandomFloatRange(entry.minCollectDelay.get(), entry.maxCollectDelay.get());
    copy->randomCollectArc = entry.randomArc.get();
    xVec3 v{};
    // The shape gives a velocity, not a place: all copies start at the same point and fly apart.
    // An unknown shape leaves them without a push.
    switch (entry.shape.get())
    {
    case 0: CollectibleSpawner::random_sphere_offset(v, entry.spreadHeight.get()); break;
    case 1:
        CollectibleSpawner::random_ring_offset(v, entry.ringRadius.get());
        v.y = entry.spreadHeight.get();
        break;
    case 2:
        // The tries already made include this one, so with a count of 4 and a full ring the items
        // leave at 90, 180, 270 and 360 degrees past the starting angle. A try that failed its
        // chance leaves its gap. The count is at least 1 here, since UpdateSlot skips entries with
        // nothing to come.
        CollectibleSpawner::ring_offset(
            v, slot.initialAngle + float(slot.count[i]) * kTwoPi * entry.ringFraction.get() / float(entry.count.get()),
            entry.ringRadius.get());
        v.y = entry.spreadHeight.get();
        break;
    default: break;
    }
    // Both spawner events ask for a scale of 2, so a ring radius of 3 and a height of 4 become 6
    // outwards and 8 upwards.
    copy->velocity = {v.x * slot.scale.x, v.y * slot.scale.y, v.z * slot.scale.z};
    if (asset->Autocollect.get())
        copy->autocollect = true;
    // Raised only once a copy really exists, so the early returns leave the tally untouched.
    if (unhappy)
        ++g_unhappyNuggetsInProgress;
}

int zCollectibleSpawner::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    auto* sender = dynamic_cast<World::xOGEntity*>(from);
    const xVec3 own{asset->Position.x.get(), asset->Position.y.get(), asset->Position.z.get()};
    switch (event)
    {
    case kEventSpawnCollectible: AddRequest("WMLTYPE_SpawnCollectible_Event", own, kEventScale, sender); break;
    case kEventSpawnCollectibleAtPosition:
    {
        xVec3 at = own;
        uint64_t target = 0;
        xVec3 offset{};
        // All three parts are needed; if one is missing, the spawner's own position stands and the
        // target is not looked up.
        if (zEntEventParam(params, offsetof(Sext::EventActionSpawnCollectibleAtPosition, offset), offset.x) &&
            zEntEventParam(params, offsetof(Sext::EventActionSpawnCollectibleAtPosition, offset) + 4, offset.y) &&
            zEntEventParam(params, offsetof(Sext::EventActionSpawnCollectibleAtPosition, offset) + 8, offset.z))
        {
            at = offset;
            zEntEventParam(params, offsetof(Sext::EventActionSpawnCollectibleAtPosition, targetUID), target);
            auto* object = dynamic_cast<World::xOGEntity*>(target ? zSceneFindObject(target) : nullptr);
            const World::xOGModel* model = object ? object->ogModel.data : nullptr;
            const uint32_t type = object ? object->typeID : 0;
            if (model && (type == kSpawnTargetNPC || type == kSpawnTargetPlatform || type == kSpawnTargetSimpleObject))
            {
                // For these target types the offset is in the model's own axes: it is turned by
                // the model's rotation, then moved to its position. An unrotated target at (10, 0,
                // 0) with an offset of (0, 2, 0) gives (10, 2, 0). For other objects, or none, the
                // offset is itself the world position.
                xMat3x3RMulVec(&at, &model->Mat, &offset);
                at += model->Mat.pos;
            }
        }
        AddRequest("WMLTYPE_SpawnCollectibleAtPosition_Event", at, kEventScale, sender);
        break;
    }
    // Drops the waiting requests; copies already out belong to the instancer and carry on.
    case kSpawnerEventDebugReset: Reset(); break;
    case eEventDrivenbyOn: DriveOn(); break;
    case eEventDrivenbyOff: DriveOff(); break;
    case eEventDrivenbyDestroy: DriveDetach(); break;
    case kSpawnerEventDrivenBy: break;
    default: break;
    }
    return 1;
}

void zCollectibleSpawner::DumpState(System::JsonWriter& json) const
{
    json.Key("requests");
    json.BeginArray();
    // The cast is there to call At from a const method; the queue is only read.
    auto& queue = const_cast<zQueue<Slot*, kMaxRequests>&>(pool);
    for (int k = 0; k < queue.size; ++k)
    {
        const Slot& slot = *queue.At(k);
        json.BeginObject();
        json.Key("elapsed");
        json.Float(slot.elapsed);
        json.Key("counts");
        json.BeginArray();
        for (uint32_t i = 0; i < collectiblesCount; ++i)
            json.Int(slot.count[i]);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

// --- The instancer ----------------------------------------------------------------

zCollectibleInstancer::zCollectibleInstancer()
{
    void* block = xMemAlloc(Memory::GlobalHeap, kSlotCount * sizeof(Slot), alignof(Slot), eMemMgrTag_FXScript);
    // slotsStorage then stays null, which Setup checks before it publishes the instancer.
    if (!block)
        return;
    slotsStorage = static_cast<Slot*>(block);
    for (int k = 0; k < kSlotCount; ++k)
    {
        Slot* slot = new (&slotsStorage[k]) Slot();
        // Filled in before the collectible below is built on it. The handle lives in the slot, so
        // it must outlast the collectible that was given its address.
        slot->dummyHandle.typeID = zFloatingCollectible::kType;
        new (slot->storage) zFloatingCollectible(&slot->dummyHandle);
        pool.data[k] = slot;
    }
}

zCollectibleInstancer::~zCollectibleInstancer()
{
    if (!slotsStorage)
        return;
    // Copies still out are freed first, while their objects are whole. Each collectible is then
    // destroyed before the slot that holds its storage and handle.
    Reset();
    for (int k = 0; k < kSlotCount; ++k)
    {
        slotsStorage[k].Instance().~zFloatingCollectible();
        slotsStorage[k].~Slot();
    }
}

zFloatingCollectible* zCollectibleInstancer::_GetInstance(const char*, zCollectibleSpawner* spawner)
{
    if (!slotsStorage)
        return nullptr;
    Slot* slot = pool.Append();
    // When all slots are taken, Append hands back one still in use, and its old copy is freed
    // before the new owner gets it.
    if (!slot->freeFlag)
        slot->Instance().Free();
    slot->freeFlag = 0;
    slot->owner = spawner;
    return &slot->Instance();
}

void zCollectibleInstancer::_ReturnSlot(int k)
{
    Slot* slot = pool.At(k);
    zFloatingCollectible& copy = slot->Instance();
    // Left set, the mark would make UpdateAll return the slot again as soon as it was reused.
    copy.toFree = false;
    copy.Free();
    slot->freeFlag = 1;
    slot->owner = nullptr;
    pool.SwapOut(k);
}

void zCollectibleInstancer::UpdateAll(float dt)
{
    for (int k = 0; k < pool.size;)
    {
        zFloatingCollectible& copy = pool.At(k)->Instance();
        if (copy.toFree)
        {
            // Another slot now sits at k, so k is not stepped on. A copy that asks to be freed
            // during its own Update is returned on the following pass.
            _ReturnSlot(k);
            continue;
        }
        copy.Update(dt);
        ++k;
    }
}

void zCollectibleInstancer::Reset()
{
    // Works from the end and relies on each return shrinking the pool, which is also what ends the
    // loop.
    while (pool.size > 0)
        _ReturnSlot(pool.size - 1);
    pool.Clear();
}

void zCollectibleInstancer::DumpState(System::JsonWriter& json)
{
    json.BeginArray();
    for (int k = 0; k < pool.size; ++k)
    {
        const zFloatingCollectible& copy = pool.At(k)->Instance();
        json.BeginObject();
        json.Key("spawner");
        json.Hex(pool.At(k)->owner ? pool.At(k)->owner->id : 0);
        copy.DumpState(json);
        json.EndObject();
    }
    json.EndArray();
}

void zCollectibleInstancer::Setup()
{
    // An instancer left by a scene that did not exit went with its memory level.
    s_instancer = nullptr;
    void* block = xMemAlloc(Memory::GlobalHeap, sizeof(zCollectibleInstancer), alignof(zCollectibleInstancer),
                            eMemMgrTag_FXScript);
    if (!block)
        return;
    auto* instancer = new (block) zCollectibleInstancer();
    // Published only when it has its slots, so code that finds an instancer through Get can count
    // on them.
    if (instancer->slotsStorage)
        s_instancer = instancer;
    else
        instancer->~zCollectibleInstancer();
}

void zCollectibleInstancer::SceneExit()
{
    if (s_instancer)
        s_instancer->~zCollectibleInstancer();
    // From here Get gives null and Drop makes nothing until the next Setup.
    s_instancer = nullptr;
}

zCollectibleInstancer* zCollectibleInstancer::Get()
{
    return s_instancer;
}
