// The effect spawn pool: 256 pooled effects that game code takes, starts from
// a placed effect script (FX::zFXSpawn::Init), and hands back or lets free
// themselves (started to return themselves when finished). Built when a scene
// starts (after the scene-wide resource tables), torn down at its exit; between
// a scene's exit and the next pool every call does nothing or returns null.
#pragma once

#include "Engine/World/Entity.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/zFXSpawn.h"

#include <cstdint>

namespace System {
class JsonWriter;
}

class zFXScriptSpawnPtMgr
{
public:
    static constexpr int kSlotCount = 256;

    // A slot: the entity handle its effect is made over, and the effect.
    struct SpawnSlot
    {
        World::EntityHandleBase dummyHandle;
        alignas(FX::zFXSpawn) unsigned char storage[sizeof(FX::zFXSpawn)];

        FX::zFXSpawn& Spawn() { return *reinterpret_cast<FX::zFXSpawn*>(storage); }
    };

    // The pool of a new scene, from its memory level (tag eMemMgrTag_FXScript).
    static void Setup();
    // A pooled effect ready for Init, or null: with every slot booked, a
    // self-returning effect is taken over (killed and cleaned up), else none.
    // `name` is not used.
    static FX::zFXSpawn* GetNewPoolSpawnPoint(const char* name);
    // Hands an effect back: it stops softly, follows nothing more, and its slot
    // is freed once its resources have finished. Nothing for null or for an
    // effect that is not in use in this pool.
    static void ReturnPoolSpawnPoint(FX::zFXSpawn* spawn);
    // Frees the effect's slot at once, killing its resources.
    static void _ImmediateReturnPoolSpawnPoint(FX::zFXSpawn* spawn);
    // Every effect in use: a finished self-returning one is freed, the others updated.
    static void UpdateAll(float dt);
    // Scene reset: every effect freed; the pool stays.
    static void Reset();
    // Scene exit: every effect freed and the pool invalid.
    static void SceneExit();
    static bool SceneInvalid();

    // The slots in use with their effects, and the free slots' count.
    static void DumpState(System::JsonWriter& json);

private:
    // The slot holding `spawn` when it is one of this pool's and in use; null otherwise.
    SpawnSlot* InUse(const FX::zFXSpawn* spawn);
    void Free(int slot);
    void ResetSlots();

    SpawnSlot* slotsStorage = nullptr; // kSlotCount of them
    NumberPool mNumPool;               // number n books slot n - 1
};
