// The effects in the state dump ("effects"): the pool's copies in use, each
// placed effect, the free entries of the scene-wide tables, the screen fades
// and the current fog.
#include "Engine/System/StateDump.h"
#include "Game/Effects/xScreenFade.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Effects/zFog.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"

namespace {

void WritePlaced(System::JsonWriter& json, zScene* scene)
{
    json.BeginArray();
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
    const zFogValues fog = zFog_Current();
    if (!fog.current)
    {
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

void EffectsDumpState(System::JsonWriter& json)
{
    zScene* scene = globals.sceneCur;
    json.BeginObject();
    json.Key("pool");
    zFXScriptSpawnPtMgr::DumpState(json);
    json.Key("placed");
    WritePlaced(json, scene);
    json.Key("freeEntries");
    json.BeginObject();
    FX::zFXSceneWideTables& tables = FX::zFXSceneTables();
    for (int kind = 0; kind < FX::FXKIND_COUNT; ++kind)
    {
        json.Key(FX::kFXKinds[kind].name);
        json.Int(tables.pools[kind].FreeCount());
    }
    json.EndObject();
    json.Key("fades");
    WriteFades(json, scene);
    json.Key("fadesInProgress");
    json.Int(xScreenFade_InProgressCount());
    json.Key("fog");
    WriteFog(json);
    json.EndObject();
}

const System::StateDumpSection s_effectsDumpSection("effects", EffectsDumpState);

} // namespace
