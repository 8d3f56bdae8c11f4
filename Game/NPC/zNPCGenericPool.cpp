// The NPC pool: its creation from the record, reservations, the NPC it
// activates by event and its state in the dump.
#include "Game/NPC/zNPCGenericPool.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCManager.h"
#include "Schema/Sext/NPC.h"

namespace {

// Keeps two arrays parallel to the record's NPC list, one flag and one spawner uid per entry, so
// the same index addresses all three. GetNextInactiveNPC picks an entry through
// PeekNextInactiveNPC and marks it, RemoveFromReserved clears it, and Reset clears the whole set.
// NPCs are looked up by uid in the scene at each use, so no NPC pointer is stored here. Events
// arrive through zNPCGenericPool_HandleEvent, which the constructor installs.
constexpr uint32_t kEventPoolActivateNPC = 0x8E972D31;
// Where an NPC activated by event appears.
constexpr xVec3 kActivatedNPCPos{15.0f, 0.0f, -15.0f};

const Util::RTTID_CreateRegistration s_poolCreate(
    "NPCGenericPool", &xBaseCreateEntry<Sext::zNPCGenericPoolAsset, &Sext::zNPCGenericPoolAsset::Create>);

// A listed NPC of the scene: a generic NPC (the spawner's base class) or
// nothing.
zNPCGeneric* GenericOf(uint64_t uid)
{
    // The cast also turns away NPCs of other classes: a zNPCQVGeneric derives straight from
    // zNPCBase, so it comes out null.
    return uid ? dynamic_cast<zNPCGeneric*>(zNPCBaseOf(zSceneFindObject(uid))) : nullptr;
}

} // namespace

World::Entity* Sext::zNPCGenericPoolAsset::Create(World::EntityHandleBase* handle, zNPCGenericPoolAsset* asset)
{
    return xBaseNew<zNPCGenericPool>(handle, asset);
}

zNPCGenericPool::zNPCGenericPool(World::EntityHandleBase* h, Sext::zNPCGenericPoolAsset* a)
    : World::xOGEntity(h), handle(h), asset(a)
{
    xBaseInit(this, &asset->base);
    eventFunc = &zNPCGenericPool_HandleEvent;
    baseFlags |= XBASE_ENABLED;
    const uint32_t count = Count();
    if (count == 0)
        return;
    ReservedList = Memory::NewArray<bool>(Memory::GlobalHeap, eMemMgrTag_EntityMisc, count);
    SpawnerList = Memory::NewArray<unsigned long long>(Memory::GlobalHeap, eMemMgrTag_EntityMisc, count);
    if (!ReservedList || !SpawnerList)
    {
        // Reported by the heap: without both lists the pool hands out nothing.
        Memory::DeleteArray(Memory::GlobalHeap, ReservedList, count);
        Memory::DeleteArray(Memory::GlobalHeap, SpawnerList, count);
        // Both pointers go null together, so a test of ReservedList alone also covers SpawnerList
        // in the other methods, and the destructor cannot free an array a second time.
        ReservedList = nullptr;
        SpawnerList = nullptr;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ReservedList[i] = false;
        SpawnerList[i] = 0;
    }
}

zNPCGenericPool::~zNPCGenericPool()
{
    // The length comes from the record again, so the record must outlive the pool and its list
    // must keep the length it had at construction.
    Memory::DeleteArray(Memory::GlobalHeap, ReservedList, Count());
    Memory::DeleteArray(Memory::GlobalHeap, SpawnerList, Count());
}

uint32_t zNPCGenericPool::Count() const
{
    return asset ? asset->npcs.size() : 0;
}

zNPCGeneric* zNPCGenericPool::ListedNPC(uint32_t index) const
{
    // Without a record Count is 0, so every index fails the test before asset is dereferenced.
    return index < Count() ? GenericOf(asset->npcs[index].Get()) : nullptr;
}

void zNPCGenericPool::Reset()
{
    xBaseReset(this, &asset->base);
    if (!ReservedList)
        return;
    for (uint32_t i = 0; i < Count(); ++i)
    {
        ReservedList[i] = false;
        SpawnerList[i] = 0;
    }
}

zNPCGeneric* zNPCGenericPool::PeekNextInactiveNPC(unsigned int* index) const
{
    if (!ReservedList)
        return nullptr;
    for (uint32_t i = 0; i < Count(); ++i)
    {
        zNPCGeneric* npc = ListedNPC(i);
        // A reserved NPC is not present until it is brought in; without the flag a second call
        // would return it again. With entry 0 present, entry 1 reserved and entry 2 free, the
        // result is entry 2.
        if (!npc || npc->present || ReservedList[i])
            continue;
        if (index)
            *index = i;
        return npc;
    }
    return nullptr;
}

zNPCGeneric* zNPCGenericPool::GetNextInactiveNPC(unsigned long long spawnerUid)
{
    unsigned int index = 0;
    zNPCGeneric* npc = PeekNextInactiveNPC(&index);
    // A non-null result means that the lists exist and that index was written.
    if (npc)
    {
        ReservedList[index] = true;
        SpawnerList[index] = spawnerUid;
    }
    return npc;
}

void zNPCGenericPool::RemoveFromReserved(const zNPCGeneric* npc)
{
    if (!npc || !ReservedList)
        return;
    for (uint32_t i = 0; i < Count(); ++i)
    {
        // Compares uids, so an entry is released without looking the NPC up in the scene.
        if (asset->npcs[i].Get() == npc->id)
        {
            ReservedList[i] = false;
            SpawnerList[i] = 0;
            return;
        }
    }
}

void zNPCGenericPool::ActivateNPC()
{
    for (uint32_t i = 0; i < Count(); ++i)
    {
        zNPCGeneric* npc = ListedNPC(i);
        // Reservations are neither read nor made here, so this also works when the lists are null.
        if (!npc || npc->alive)
            continue;
        npc->Spawn();
        // Without a body the NPC stays where Spawn left it, and the search still ends.
        if (npc->npcEntity)
        {
            xMat4x3 at = g_I3;
            at.pos = kActivatedNPCPos;
            npc->npcEntity->TeleportComplete(at);
        }
        return;
    }
}

void zNPCGenericPool::DumpState(System::JsonWriter& json) const
{
    json.Key("reservations");
    json.BeginArray();
    for (uint32_t i = 0; i < Count(); ++i)
    {
        json.BeginObject();
        json.Key("npc");
        json.Hex(asset->npcs[i].Get());
        json.Key("reserved");
        // Without the lists, entries are still written, as unreserved with spawner 0.
        json.Bool(ReservedList && ReservedList[i]);
        json.Key("spawner");
        json.Hex(SpawnerList ? SpawnerList[i] : 0);
        json.EndObject();
    }
    json.EndArray();
}

int zNPCGenericPool_HandleEvent(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* pool = xBaseCast<zNPCGenericPool>(to);
    if (!pool)
        return 0;
    if (event == eEventReset || event == eEventNPCReloadAsset)
        pool->Reset();
    else if (event == kEventPoolActivateNPC)
        pool->ActivateNPC();
    // A pool answers 1 even for events it ignores; 0 means the target was not a pool.
    return 1;
}
