// The placed effects: the objects of "FX Spawn Script" (type FXSpawn) and "FX
// Spawn Instance" (type FXInstance) records, with the start sounds of their
// events; and the scene-wide resource tables from which pooled copies draw,
// each with the number pool that books its entries.
#pragma once

#include "Core/x/zSoundAsset.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/zFXSpawn.h"

#include <cstdint>

struct zScene;

namespace FX {

// One event's start sound.
struct FXSoundMultipleList
{
    uint32_t index; // the event
    zSoundAssetMultiple zsam;
};

class zFXSpawnWithSoundAssetMultiple : public zFXSpawn
{
public:
    explicit zFXSpawnWithSoundAssetMultiple(World::EntityHandleBase* handle) : zFXSpawn(handle) {}
    ~zFXSpawnWithSoundAssetMultiple() override;

    // The record's construction, then the sounds of the events that name one.
    void Construct(Sext::FXSpawn* asset);
    // One sound per event with a sound (global heap, tag eMemMgrTag_FXScript),
    // each event pointed at its own.
    void AllocSoundAssetMultiple();
    // The scene's set-up: the per-event arrays and sounds when missing, then a
    // run when the record starts it.
    void Setup();
    // Scene exit: hard stop, clean-up, the arrays, the sounds (stopped and
    // unregistered) and the tables let go.
    void ClearOnSceneExit();

    // The scene-wide tables and their number pools (zSceneInit, before the
    // pool is built), and every placed effect cleared with the tables dropped
    // (zSceneExit).
    static void SceneInit();
    static void SceneExit(zScene* scene);

    FXSoundMultipleList* mSoundMultipleList = nullptr;
    uint32_t mSoundMultipleCount = 0;

private:
    void FreeSounds();
};

// The object of an "FX Spawn Script" record.
class zFXSpawnObject : public zFXSpawnWithSoundAssetMultiple
{
public:
    static constexpr uint32_t kType = 259;

    explicit zFXSpawnObject(World::EntityHandleBase* handle) : zFXSpawnWithSoundAssetMultiple(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::FXSpawn* asset);
    void DumpState(System::JsonWriter& json) const override { WriteState(json); }
};

// The object of an "FX Spawn Instance" record: the events of the script it
// names, with its own placement, timing and attachment.
class zFXInstance : public zFXSpawnWithSoundAssetMultiple
{
public:
    static constexpr uint32_t kType = 260;

    explicit zFXInstance(World::EntityHandleBase* handle) : zFXSpawnWithSoundAssetMultiple(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::FXInstance* asset);
    void DumpState(System::JsonWriter& json) const override { WriteState(json); }

    Sext::FXInstance* mInstanceAsset = nullptr;
};

// The scene-wide tables of the kinds (from the scene's memory level, tag
// eMemMgrTag_FXScript), each with a number pool one smaller: numbers index the
// table, and entry 0 is the reserve lent to one copy at a time when its kind is
// exhausted.
struct zFXSceneWideTables
{
    void* tables[FXKIND_COUNT] = {};
    NumberPool pools[FXKIND_COUNT];
    bool reserveInUse[FXKIND_COUNT] = {};
};

zFXSceneWideTables& zFXSceneTables();

} // namespace FX
