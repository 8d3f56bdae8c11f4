// Fuzzes effect scripts: the input describes a script's timing and up to 40
// events (each naming a particle system, a dynamic light, a model reference,
// nothing, a missing uid or an object of another kind, with start times,
// durations, variances and chances taken as raw floats: negative, huge,
// infinite or not numbers alike). The script's record is written by the tools,
// made a placed effect, run, and copied three times into the spawn pool (on a
// position, at a placement, self-returning); then 300 updates run, with
// events, returns and pauses chosen by the input's remaining bytes; the scene
// exits. An update that never ends, a table entry booked by two events, or a
// temporary light left after the scene's exit stops the run.
//
// `fuzz_FXSpawn --write-seeds=DIR` writes seed inputs (a looping script with a
// light, a script that ends by its events, a tiny cycle, a 20-event script,
// scripts of damaged times and chances) into DIR and exits.
#include "Core/x/xEvent.h"
#include "Core/x/xLight.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Frame/zEntEvent.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/RecordJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxEvents = 40;
constexpr int kUpdates = 300;
constexpr uint64_t kScript = 0x2590;
constexpr uint64_t kParticles = 0x2570;
constexpr uint64_t kLight = 0x2290;
constexpr uint64_t kModel = 0x0960;
constexpr uint64_t kOther = 0x0760; // a counter
constexpr uint64_t kMissing = 0x9999;

// What an event names, by the input's kind byte.
const uint64_t kEffectIds[] = {kParticles, kLight, kModel, 0, kMissing, kOther};

struct EventDesc
{
    uint8_t kind = 0;
    float start = 0, duration = 0, startVariance = 0, stopVariance = 0, chance = 1;
};

struct ScriptDesc
{
    float playTime = -1, cycleTime = 0, chance = 1;
    bool loop = false;
    std::vector<EventDesc> events;
};

// A float from four bytes as they lie (any bit pattern).
float RawFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Input: playTime, cycleTime, chance (raw floats), loop byte, event count byte,
// then per event a kind byte and five raw floats (start, duration, start and
// stop variance, chance). What is left chooses the events sent during the run.
bool Decode(const uint8_t* data, size_t size, ScriptDesc& script, size_t& used)
{
    used = 0;
    if (size < 14)
        return false;
    script.playTime = RawFloat(data);
    script.cycleTime = RawFloat(data + 4);
    script.chance = RawFloat(data + 8);
    script.loop = data[12] & 1;
    const size_t count = data[13] % (kMaxEvents + 1);
    used = 14;
    while (script.events.size() < count && used + 21 <= size)
    {
        const uint8_t* p = data + used;
        script.events.push_back({uint8_t(p[0] % std::size(kEffectIds)), RawFloat(p + 1), RawFloat(p + 5),
                                 RawFloat(p + 9), RawFloat(p + 13), RawFloat(p + 17)});
        used += 21;
    }
    return true;
}

void Put(std::vector<uint8_t>& bytes, float f)
{
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    bytes.insert(bytes.end(), b, b + 4);
}

std::vector<uint8_t> Encode(const ScriptDesc& script, std::vector<uint8_t> tail)
{
    std::vector<uint8_t> bytes;
    Put(bytes, script.playTime);
    Put(bytes, script.cycleTime);
    Put(bytes, script.chance);
    bytes.push_back(script.loop);
    bytes.push_back(uint8_t(script.events.size()));
    for (const EventDesc& e : script.events)
    {
        bytes.push_back(e.kind);
        for (float f : {e.start, e.duration, e.startVariance, e.stopVariance, e.chance})
            Put(bytes, f);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "effect-script fuzz: %s\n", what);
    std::abort();
}

World::EntityHandleBase* Register(uint64_t uid, const char* type, const nlohmann::json& record)
{
    const Schema::RecordType* recordType = Schema::FindRecordType(type);
    const std::vector<uint8_t> bytes = Tools::WriteRecord(*recordType, record);
    World::EntityHandleBase* handle = Fixtures::RegisterExactBlob(uid, recordType->key, bytes.data(), bytes.size());
    if (!handle)
        Fail("a record written by the tools was refused");
    handle->Activate();
    return handle;
}

// Every entry of the scene-wide tables is booked by at most one copy.
void CheckBookings(const std::vector<FX::zFXSpawn*>& copies)
{
    std::vector<std::pair<int, int32_t>> booked;
    for (const FX::zFXSpawn* copy : copies)
    {
        if (copy->isFree)
            continue;
        for (uint32_t i = 0; i < copy->mNumEvents; ++i)
        {
            const int kind = FX::zFXKindOfType(copy->mResourceList[i].mType);
            const int32_t entry = copy->mLookupList[i];
            if (kind < 0 || entry < 0)
                continue;
            for (const auto& b : booked)
            {
                if (b.first == kind && b.second == entry)
                    Fail("a table entry booked by two events");
            }
            booked.push_back({kind, entry});
        }
    }
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const float inf = 1.0f / 0.0f;
    const float nan = std::nanf("");
    const std::vector<uint8_t> tail = {1, 2, 3, 40, 5, 6, 77, 8, 9, 200, 11, 12};
    ScriptDesc lights{0, 2, 1, true, {{1, 0, 1, 0, 0, 1}, {0, 0.5f, 0, 1.5f, 0.9f, 1}}};
    ScriptDesc ends{-1, 0, 1, false, {{0, 0, 1, 0, 0, 1}, {2, 0.25f, 0.5f, 0, 0, 1}, {3, 0, 2, 0, 0, 1}}};
    ScriptDesc tiny{0, 1e-7f, 1, true, {{0, 0, 0, 0, 0, 1}}};
    ScriptDesc many{3, 0, 1, false, {}};
    for (int i = 0; i < 20; ++i)
        many.events.push_back({uint8_t(i % 6), 0.1f * i, 1, 0, 0, 1});
    ScriptDesc damaged{nan, -inf, nan, true, {{1, inf, nan, 1e30f, -1e30f, nan}, {4, -5, -1, 0, 0, 2}, {5, nan, 1, 0, 0, 1}}};
    ScriptDesc huge{1e30f, inf, 0.5f, false, {{0, -inf, inf, inf, 0, 0.5f}, {1, 0, -0.0f, nan, inf, 1}}};
    const struct
    {
        const char* name;
        ScriptDesc script;
    } seeds[] = {{"loopingLight", lights}, {"endsByEvents", ends}, {"tinyCycle", tiny},
                 {"twentyEvents", many},   {"damaged", damaged},   {"huge", huge}};
    for (const auto& seed : seeds)
        writer.Write(seed.name, Encode(seed.script, tail));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        return 0;
    ScriptDesc desc;
    size_t used = 0;
    if (!Decode(data, size, desc, used))
        return 0;
    const uint8_t* extra = data + used;
    const size_t extraSize = size - used;
    auto byte = [&](size_t i) -> uint8_t { return extraSize ? extra[i % extraSize] : uint8_t(i); };

    init_genrand(size);
    const int level = xMemPushBase();
    xLightSceneSetup(0);
    FX::zFXSpawnWithSoundAssetMultiple::SceneInit();
    zFXScriptSpawnPtMgr::Setup();

    std::vector<World::EntityHandleBase*> handles;
    handles.push_back(Register(kParticles, "FXParticleSystem", nlohmann::json::object()));
    handles.push_back(Register(kLight, "light", {{"base", {{"id", kLight}, {"baseFlags", 1}}},
                                                 {"PointSpotAsset", {{"radius", 2}, {"intensity", 1}}}}));
    handles.push_back(Register(kModel, "UIDModelReference", {{"nameHash", 1}}));
    handles.push_back(Register(kOther, "Counter", {{"base", {{"id", kOther}, {"baseFlags", 1}}}}));
    nlohmann::json events = nlohmann::json::array();
    for (const EventDesc& e : desc.events)
        events.push_back({{"effectId", kEffectIds[e.kind]},
                          {"startTime", e.start},
                          {"duration", e.duration},
                          {"startVariance", e.startVariance},
                          {"stopVariance", e.stopVariance},
                          {"chance", e.chance}});
    // JSON holds no infinities or non-numbers: such times are written as the
    // writer takes them (null reads as 0) and the raw floats go in afterwards.
    handles.push_back(Register(kScript, "FXSpawn",
                               {{"base", {{"id", kScript}, {"baseFlags", 1}}},
                                {"Timing", {{"playTime", 0}, {"cycleTime", 0}, {"loop", desc.loop}, {"chance", 0}}},
                                {"ScriptEvents", events}}));
    auto* script = static_cast<FX::zFXSpawnObject*>(FX::zFXSpawnFromBase(xBaseFromEntity(handles.back()->entity)));
    if (!script)
        Fail("a script written by the tools made no placed effect");
    script->AssetData.playTime = desc.playTime;
    script->AssetData.cycleTime = desc.cycleTime;
    script->AssetData.chance = desc.chance;
    for (size_t i = 0; i < desc.events.size(); ++i)
    {
        Sext::FXSpawn::ScriptEvent& e = script->mAsset->ScriptEvents[uint32_t(i)];
        e.startTime = desc.events[i].start;
        e.duration = desc.events[i].duration;
        e.startVariance = desc.events[i].startVariance;
        e.stopVariance = desc.events[i].stopVariance;
        e.chance = desc.events[i].chance;
    }
    script->Setup();
    script->Run();

    const xVec3 follow{1, 2, 3};
    xMat3x3 turn{};
    turn.left = {0, 0, 1};
    turn.up = {0, 1, 0};
    turn.at = {-1, 0, 0};
    const xVec3 at{4, 0, 0};
    std::vector<FX::zFXSpawn*> copies;
    for (int i = 0; i < 3; ++i)
    {
        FX::zFXSpawn* copy = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("fuzz");
        if (!copy)
            Fail("no pooled effect from a new pool");
        copy->Init(script, nullptr, nullptr, -1, i == 0 ? &follow : nullptr, nullptr, i == 1 ? &at : nullptr,
                   i == 1 ? &turn : nullptr, i == 2);
        copies.push_back(copy);
    }
    CheckBookings(copies);

    const uint32_t kSent[] = {eEventOn, eEventOff, Util::EventId("Kill"), eEventPause, eEventUnpause, eEventReset};
    for (int u = 0; u < kUpdates; ++u)
    {
        const uint8_t b = byte(size_t(u));
        if (b < 24)
            zEntEvent(nullptr, 0, script, kSent[b % std::size(kSent)], nullptr, FE_YES);
        else if (b < 28)
            zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(copies[b % copies.size()]);
        else if (b < 30)
            copies[b % copies.size()]->SetPaused(b & 1);
        else if (b < 32)
            copies[b % copies.size()]->SetBSPVisible(b & 1);
        else if (b == 32)
            script->Preload(0.25f);
        script->Update(1.0f / 60);
        zFXScriptSpawnPtMgr::UpdateAll(1.0f / 60);
        xLightUpdateAll(1.0f / 60);
        CheckBookings(copies);
        if (xLightTempCount() > kLightTempCount)
            Fail("more temporary lights than there are");
    }

    zFXScriptSpawnPtMgr::SceneExit();
    script->ClearOnSceneExit();
    FX::zFXSpawnWithSoundAssetMultiple::SceneExit(nullptr);
    if (xLightTempCount() != 0)
        Fail("a temporary light left after the scene's exit");
    xLightSceneExit();
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
    {
        while ((*it)->rc.count > 0)
            (*it)->Deactivate();
        World::GetEntityManager()->RemoveHandle(*it);
    }
    xMemPopBase(level);
    return 0;
}
