// The effect spawn pool.
#include "Game/Effects/zFXScriptSpawnPtMgr.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/System/StateDump.h"

#include <new>

namespace {

// The one pool of the scene (in its memory level); null while the pool is
// invalid (from a scene's exit until the next pool is built).
zFXScriptSpawnPtMgr* s_pool = nullptr;

} // namespace

void zFXScriptSpawnPtMgr::Setup()
{
    // A pool left by a scene that did not exit is not touched: its memory went
    // with that scene's memory level.
    s_pool = nullptr;
    void* block = xMemAlloc(Memory::GlobalHeap, sizeof(zFXScriptSpawnPtMgr) + kSlotCount * sizeof(SpawnSlot), 0,
                            eMemMgrTag_FXScript);
    if (!block)
        return;
    auto* pool = new (block) zFXScriptSpawnPtMgr;
    pool->slotsStorage = reinterpret_cast<SpawnSlot*>(static_cast<char*>(block) + sizeof(zFXScriptSpawnPtMgr));
    for (int i = 0; i < kSlotCount; ++i)
    {
        SpawnSlot& slot = pool->slotsStorage[i];
        new (&slot.dummyHandle) World::EntityHandleBase();
        FX::zFXSpawn* spawn = new (slot.storage) FX::zFXSpawn(&slot.dummyHandle);
        spawn->ConstructPooled();
        spawn->FXPoolIndex = i;
        spawn->toFree = false;
        spawn->isFree = true;
    }
    pool->mNumPool.SetSize(kSlotCount);
    s_pool = pool;
}

bool zFXScriptSpawnPtMgr::SceneInvalid()
{
    return !s_pool;
}

zFXScriptSpawnPtMgr::SpawnSlot* zFXScriptSpawnPtMgr::InUse(const FX::zFXSpawn* spawn)
{
    for (int i = 0; spawn && i < kSlotCount; ++i)
    {
        SpawnSlot& slot = slotsStorage[i];
        if (&slot.Spawn() == spawn)
            return slot.Spawn().isFree ? nullptr : &slot;
    }
    return nullptr;
}

void zFXScriptSpawnPtMgr::Free(int slot)
{
    FX::zFXSpawn& spawn = slotsStorage[slot].Spawn();
    spawn.Cleanup();
    spawn.isFree = true;
    spawn.toFree = false;
    mNumPool.Release(static_cast<uint32_t>(slot) + 1);
}

FX::zFXSpawn* zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint(const char*)
{
    zFXScriptSpawnPtMgr* pool = s_pool;
    if (!pool)
        return nullptr;
    int slot = static_cast<int>(pool->mNumPool.Get()) - 1;
    if (slot < 0)
    {
        // Every slot is booked: take over a self-returning effect, scanning
        // from a random slot on (that slot itself last).
        const int start = static_cast<int>(((xrand_GenRandInt32() & 0xFFFF) * 255) >> 16);
        for (int k = 1; k <= kSlotCount && slot < 0; ++k)
        {
            const int at = (start + k) % kSlotCount;
            const FX::zFXSpawn& candidate = pool->slotsStorage[at].Spawn();
            if (!candidate.isFree && (candidate.mFlags & FX::FXSPAWN_RETURN))
                slot = at;
        }
        if (slot < 0)
            return nullptr;
        FX::zFXSpawn& victim = pool->slotsStorage[slot].Spawn();
        victim.StopAllFX(true);
        victim.Cleanup();
    }
    FX::zFXSpawn& spawn = pool->slotsStorage[slot].Spawn();
    spawn.isFree = false;
    spawn.toFree = false;
    // Not the pool's to take over until its new caller starts it to return itself.
    spawn.mFlags &= ~FX::FXSPAWN_RETURN;
    spawn.FXPoolIndex = slot;
    return &spawn;
}

void zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(FX::zFXSpawn* spawn)
{
    if (!s_pool || !s_pool->InUse(spawn))
        return;
    spawn->mFlags |= FX::FXSPAWN_RETURN;
    spawn->StopAllFX(false);
    spawn->ReleasePtrs();
    // A copy handed back without ever being started has nothing to finish.
    if (!(spawn->mFlags & (FX::FXSPAWN_SETUP | FX::FXSPAWN_STARTED)))
        spawn->toFree = true;
}

void zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(FX::zFXSpawn* spawn)
{
    // Only a slot in use gives its number back: a second return would book it twice.
    SpawnSlot* slot = s_pool ? s_pool->InUse(spawn) : nullptr;
    if (!slot)
        return;
    spawn->StopAllFX(true);
    s_pool->Free(static_cast<int>(slot - s_pool->slotsStorage));
}

void zFXScriptSpawnPtMgr::UpdateAll(float dt)
{
    zFXScriptSpawnPtMgr* pool = s_pool;
    for (int i = 0; pool && i < kSlotCount; ++i)
    {
        FX::zFXSpawn& spawn = pool->slotsStorage[i].Spawn();
        if (spawn.isFree)
            continue;
        // A copy that asks to be freed in this update is freed in it too.
        if (!spawn.toFree)
            spawn.Update(dt);
        if (spawn.toFree)
            pool->Free(i);
    }
}

void zFXScriptSpawnPtMgr::ResetSlots()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        FX::zFXSpawn& spawn = slotsStorage[i].Spawn();
        if (!spawn.isFree)
        {
            spawn.StopAllFX(true);
            Free(i);
        }
    }
    // Init makes the arrays again when a slot is next used.
    for (int i = 0; i < kSlotCount; ++i)
    {
        FX::zFXSpawn& spawn = slotsStorage[i].Spawn();
        spawn.FreeFXMem();
        spawn.mNumEvents = 0;
    }
}

void zFXScriptSpawnPtMgr::Reset()
{
    if (s_pool)
        s_pool->ResetSlots();
}

void zFXScriptSpawnPtMgr::SceneExit()
{
    if (s_pool)
    {
        s_pool->ResetSlots();
        s_pool->mNumPool.Clear();
    }
    // The pool's memory goes with the scene's memory level.
    s_pool = nullptr;
}

void zFXScriptSpawnPtMgr::DumpState(System::JsonWriter& json)
{
    zFXScriptSpawnPtMgr* pool = s_pool;
    if (!pool)
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("freeSlots");
    json.Int(pool->mNumPool.FreeCount());
    json.Key("inUse");
    json.BeginArray();
    for (int i = 0; i < kSlotCount; ++i)
    {
        const FX::zFXSpawn& spawn = pool->slotsStorage[i].Spawn();
        if (spawn.isFree)
            continue;
        json.BeginObject();
        json.Key("slot");
        json.Int(i);
        spawn.WriteState(json);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}
