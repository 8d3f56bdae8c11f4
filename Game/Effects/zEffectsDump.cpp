// The effects in the state dump ("effects"): the pool's copies in use, each
// placed effect, the free entries of the scene-wide tables, the screen fades
// and the current fog.
#include "Engine/System/StateDump.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/xScreenFade.h"
#include "Game/Effects/zFXObjectSystem.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Effects/zFog.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"

namespace {

// Writes the state of the effects as one JSON object, read from the current scene and from the
// effect managers. EffectsDumpState is the entry point, handed to the state dump by the static
// section object at the end. It writes each key and then calls a helper that writes exactly one
// value, so key and helper must stay paired and in that order. The helpers that walk the scene
// accept a null scene and then write empty arrays, while the counts that do not come from the
// scene are still written.
void WritePlaced(System::JsonWriter& json, zScene* scene)
{
    json.BeginArray();
    // Taking the base pointer lets one lambda serve both placed types. It opens the object and
    // writes the uid; WriteState adds its members to that same object, so it must run before
    // EndObject.
    auto write = [&json](FX::zFXSpawn* spawn) {
        json.BeginObject();
        json.Key("uid");
        json.Hex(spawn->id);
        spawn->WriteState(json);
        json.EndObject();
    };
    if (scene)
    {
        scene->ForEach<FX::zFXSpawnObject>(FX::zFXSpawnObject::kType, write);
        scene->ForEach<FX::zFXInstance>(FX::zFXInstance::kType, write);
    }
    json.EndArray();
}

void WriteFades(System::JsonWriter& json, zScene* scene)
{
    json.BeginArray();
    if (scene)
    {
        // DumpState writes into the object opened here, which puts the fade's own members beside
        // its uid.
        scene->ForEach<xScreenFade>(xScreenFade::kType, [&json](xScreenFade* fade) {
            json.BeginObject();
            json.Key("uid");
            json.Hex(fade->id);
            fade->DumpState(json);
            json.EndObject();
        });
    }
    json.EndArray();
}

void WriteFog(System::JsonWriter& json)
{
    // One copy is taken up front, so the colour and the distances below all come from the same
    // call.
    const zFogValues fog = zFog_Current();
    if (!fog.current)
    {
        // The caller has already written the "fog" key, so a value has to follow even when there
        // is no current fog.
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("uid");
    json.Hex(fog.current->id);
    json.Key("color");
    json.BeginArray();
    for (uint8_t c : {fog.r, fog.g, fog.b})
        json.Int(c);
    json.EndArray();
    // Each row pairs a key with its value and the loop below writes them in this order; a further
    // fog value needs only another row.
    const struct
    {
        const char* key;
        float value;
    } values[] = {{"start", fog.start},           {"end", fog.end},
                  {"heightStart", fog.heightStart}, {"heightEnd", fog.heightEnd},
                  {"transitionTime", fog.transitionTime}, {"timePassed", fog.timePassed}};
    for (const auto& v : values)
    {
        json.Key(v.key);
        json.Float(v.value);
    }
    json.EndObject();
}

// Per particle system its batch, blocks and live particles; per registered
// instance its slot, flags, accumulator and cycle position; the batcher's free
// blocks and last frame's quads per viewport.
void WriteParticles(System::JsonWriter& json, zScene* scene)
{
    json.BeginObject();
    json.Key("systems");
    json.BeginArray();
    if (scene)
    {
        scene->ForEach<FX::Particles::zFXParticleSystem>(
            FX::Particles::zFXParticleSystem::kType, [&json](FX::Particles::zFXParticleSystem* system) {
                // These receive the batch system's figures and start at 0, so a call that left
                // them untouched would show as zeros. The third is taken because the call asks for
                // it and is not written out.
                int blocks = 0, units = 0, per = 0;
                xParticleBatchSystemInfo(system->mBatchSysID, blocks, units, per);
                json.BeginObject();
                json.Key("uid");
                json.Hex(system->id);
                json.Key("batch");
                json.Int(system->mBatchSysID);
                json.Key("blocks");
                json.Int(blocks);
                json.Key("live");
                json.Int(units);
                json.EndObject();
            });
    }
    json.EndArray();
    json.Key("instances");
    json.BeginArray();
    // Slots count from 1 up to and including MaxSystems(): with a maximum of 3, slots 1, 2 and 3
    // are asked. Empty ones are skipped, so an entry's place in the array is not its slot, which
    // is why the slot is written too.
    for (uint32_t slot = 1; slot <= FX::Particles::MaxSystems(); ++slot)
    {
        const FX::Particles::SystemInstance* instance = FX::Particles::InstanceAt(slot);
        if (!instance)
            continue;
        json.BeginObject();
        json.Key("slot");
        json.Int(static_cast<int>(slot));
        json.Key("system");
        // An instance without a system is still listed, with 0 as its system's uid.
        json.Hex(instance->mSystem ? instance->mSystem->id : 0);
        json.Key("running");
        json.Bool(instance->mIsRunning);
        json.Key("emitting");
        json.Bool(instance->mIsEmitting);
        json.Key("accumulator");
        json.Float(instance->mEmitAccumulator);
        json.Key("cycle");
        json.Float(instance->mRateLifeTime);
        json.EndObject();
    }
    json.EndArray();
    const xParticleBatchStats stats = xParticleBatchGetStats();
    json.Key("freeBlocks");
    json.Int(stats.freeBlocks);
    json.Key("lastQuads");
    json.BeginArray();
    for (int quads : stats.lastQuads)
        json.Int(quads);
    json.EndArray();
    json.EndObject();
}

// Per object system its live objects; the scene's live objects.
void WriteObjects(System::JsonWriter& json, zScene* scene)
{
    json.BeginObject();
    json.Key("systems");
    json.BeginArray();
    if (scene)
    {
        scene->ForEach<FX::Objects::zFXObjectSystem>(FX::Objects::zFXObjectSystem::kType,
                                                     [&json](FX::Objects::zFXObjectSystem* system) {
                                                         json.BeginObject();
                                                         json.Key("uid");
                                                         json.Hex(system->id);
                                                         json.Key("live");
                                                         json.Int(FX::Objects::LiveObjects(system));
                                                         json.EndObject();
                                                     });
    }
    json.EndArray();
    json.Key("live");
    // This total is asked for directly instead of being summed from the loop above, so it is
    // written without a scene as well.
    json.Int(FX::Objects::LiveObjects());
    json.EndObject();
}

void EffectsDumpState(System::JsonWriter& json)
{
    // Read once and handed to the helpers, so that all of them describe the same scene; it may be
    // null.
    zScene* scene = globals.sceneCur;
    json.BeginObject();
    json.Key("pool");
    zFXScriptSpawnPtMgr::DumpState(json);
    json.Key("placed");
    WritePlaced(json, scene);
    json.Key("freeEntries");
    json.BeginObject();
    FX::zFXSceneWideTables& tables = FX::zFXSceneTables();
    // The kind indexes both the names and the pools, so the two tables must keep the same order.
    for (int kind = 0; kind < FX::FXKIND_COUNT; ++kind)
    {
        json.Key(FX::kFXKinds[kind].name);
        json.Int(tables.pools[kind].FreeCount());
    }
    json.EndObject();
    json.Key("fades");
    WriteFades(json, scene);
    json.Key("fadesInProgress");
    // This comes from the fades' own running count, not from the list just written, so the dump
    // shows both side by side.
    json.Int(xScreenFade_InProgressCount());
    json.Key("fog");
    WriteFog(json);
    json.Key("particles");
    WriteParticles(json, scene);
    json.Key("objects");
    WriteObjects(json, scene);
    json.EndObject();
}

// Constructing this static object is what hands the callback over under the name "effects";
// nothing else here calls EffectsDumpState.
const System::StateDumpSection s_effectsDumpSection("effects", EffectsDumpState);

} // namespace
