// Fuzzes the records of hint spheres and collectible spawners through their
// readers. The input's first byte picks the record type and its switches, the
// next twelve bytes are a point, then comes the blob, which is checked and
// fixed as stored records are and made live:
// - a hint sphere (its levels, line sets and lines, counts and delays) is set
//   up, asked whether the point and its own centre lie inside, and updated a
//   hundred times as the scene does with the stand-in hero inside it (the
//   hero has no model, so after each range pass the sphere is told what the
//   pass finds for a player inside: the hero, nearest); along the way it is
//   rewound, restarted, deactivated and reset, and the play switch may be
//   cleared. Its state must stay within its levels: the current level between
//   0 and the level count, the speaker a player slot or none, the sequencer's
//   lines within its list;
// - a collectible spawner is set up, takes requests at the point (more than
//   its queue holds when the switches ask), is updated a hundred times (its
//   drops thrown as copies of a model-less nugget the run registers, when
//   its entries name it) and reset.
//
// `fuzz_HintSpawner --write-seeds=DIR` writes seeds of both record types into
// DIR and exits.
#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/System/Globals.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zStandInHero.h"
#include "Game/WorldObjects/zCollectibleSpawner.h"
#include "Game/WorldObjects/zHintSphere.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kRecordUid = 0xB0;
constexpr uint64_t kHeroUid = 0xB1;
constexpr uint64_t kTemplateUid = 0xB2; // a model-less happy nugget the spawners may name
constexpr float kStep = 0.1f;
constexpr int kUpdates = 100;
// The switches byte: the type in bit 0, then the play switch cleared halfway
// (bit 1), and more requests than the spawner's queue holds (bit 2).
constexpr size_t kHeaderBytes = 1 + 12;

void Fail(const char* what)
{
    std::fprintf(stderr, "hint sphere and spawner fuzz: %s\n", what);
    std::abort();
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

// The template's record, registered for the whole run and removed at its end.
struct Template
{
    ~Template() { Remove(handle); }
    World::EntityHandleBase* handle = nullptr;
};
Template s_template;

// The stand-in hero as the scene's one player, and the spawners' template.
zStandInHero* Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return nullptr;
    zStandInHero* hero = zPlayerNew<zStandInHero>();
    if (!hero)
        return nullptr;
    hero->id = kHeroUid;
    hero->playerIndex = 0;
    // The template the seeds' drop entries name, for the whole run.
    s_template.handle =
        Register(kTemplateUid, "FloatingCollectible",
                 Record("FloatingCollectible", {{"base", {{"id", kTemplateUid}, {"baseFlags", 1}}},
                                                {"GameName", 1},
                                                {"QXItemType", {{"QXItemType", "eQXFloatingItemType_HappyNugget"}}},
                                                {"DriveType", "DrivenByNone"}}));
    if (!s_template.handle)
        return nullptr;
    s_template.handle->Activate();
    return hero;
}

xVec3 Point(const uint8_t* at)
{
    float v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = Endian::LoadBig<float>(at + 4 * i);
    return {v[0], v[1], v[2]};
}

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The middle of the sphere's shape (the point for an attached sphere).
xVec3 Middle(const zHintSphere& sphere, const xVec3& point)
{
    const Sext::zHintSphereAsset& a = *sphere.asset;
    switch (a.HintType.get())
    {
    case zHintSphere::eSphere: return Vec(a.Sphere.Center);
    case zHintSphere::eBox:
    {
        const auto& row = a.Box.Transform.v;
        return {row[0].data[3].get(), row[1].data[3].get(), row[2].data[3].get()};
    }
    default: return point;
    }
}

void CheckSphere(const zHintSphere& sphere)
{
    if (sphere.currentLevel < 0 || sphere.currentLevel > int(sphere.asset->HintLevels.size()))
        Fail("the current level lies outside the levels");
    const int speaker = sphere.soundSource.SpeakingPlayer();
    if (speaker < -1 || speaker >= zHintSoundSourceManager::kPlayerSlots)
        Fail("the speaker is no player slot");
    if (sphere.soundSource.nowPlaying >= sphere.soundSource.soundAssetCount ||
        sphere.soundSource.nextToPlay >= sphere.soundSource.soundAssetCount)
        Fail("the sequencer names a line past its list");
}

void ExerciseSphere(zScene& scene, zHintSphere& sphere, zStandInHero& hero, const xVec3& point, uint8_t switches)
{
    scene.baseInfo[zHintSphere::kType].PushBack(&sphere);
    sphere.Setup();
    float distance = 0.0f;
    const xVec3 middle = Middle(sphere, point);
    sphere.inRange(&point, &distance);
    sphere.inRange(&middle, &distance);
    zHintSphere::AllowHintspherePlay = true;
    for (int i = 0; i < kUpdates; ++i)
    {
        Globals::dt = kStep;
        sphere.UpdateParseOne(kStep);
        sphere.isPlayerIn = true;
        sphere.nearestPlayer = &hero;
        zHintSphere::zHintSphere_Update(kStep);
        CheckSphere(sphere);
        switch (i)
        {
        case 30: sphere.Rewind(); break;
        case 50:
            if (switches & 2)
                zHintSphere::AllowHintspherePlay = false;
            zEntEvent(nullptr, 0, &sphere, 0xE7F19607, nullptr, FE_YES); // HintRestart
            break;
        case 60: zHintSphere::AllowHintspherePlay = true; break;
        case 70: zEntEvent(nullptr, 0, &sphere, 0x198EA5A0, nullptr, FE_YES); break; // HintDeactivate
        case 75: zEntEvent(nullptr, 0, &sphere, eEventReset, nullptr, FE_YES); break;
        case 85: zEntEvent(nullptr, 0, &sphere, eEventDebugReset, nullptr, FE_YES); break;
        default: break;
        }
    }
    sphere.soundSource.Stop();
    sphere.SceneExit();
    zHintSphere::AllowHintspherePlay = true;
    scene.baseInfo[zHintSphere::kType].Remove(&sphere);
}

void ExerciseSpawner(zCollectibleSpawner& spawner, const xVec3& point, uint8_t switches)
{
    zCollectibleInstancer::Setup();
    spawner.Setup();
    const int requests = (switches & 4) ? zCollectibleSpawner::kMaxRequests + 3 : 2;
    for (int i = 0; i < requests; ++i)
        spawner.AddRequest("fuzz", point, {1, 1, 1}, nullptr);
    for (int i = 0; i < kUpdates; ++i)
    {
        spawner.Update(kStep);
        if (zCollectibleInstancer* instancer = zCollectibleInstancer::Get())
            instancer->UpdateAll(kStep);
        if (i == 40)
            zEntEvent(nullptr, 0, &spawner, Util::EventId("SpawnCollectible"), nullptr, FE_YES);
    }
    spawner.Reset();
    zCollectibleInstancer::SceneExit();
}

nlohmann::json Header()
{
    return {{"id", kRecordUid}, {"baseFlags", 1}};
}

nlohmann::json Line(int event, float delay)
{
    return {{"sourceString", "DIALs.fdp"}, {"indices", {{"entries", {0, event}}}}, {"Delay", delay}};
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const nlohmann::json levels = {
        {{"Repeat", -1}, {"Delay", 0.5}, {"Hints", {{{"Player", 1}, {"Sounds", {Line(1, 0), Line(2, 0.2f)}}}}}},
        {{"Repeat", 2},
         {"Delay", 1},
         {"Hints",
          {{{"Player", 2}, {"Sounds", {Line(1, 0)}}}, {{"Player", 1}, {"Sounds", {Line(2, 0), Line(0, 1)}}}}}},
        {{"Repeat", -1}, {"Delay", 0}, {"Hints", {{{"Player", 5}, {"Sounds", {Line(0, 0)}}}}}}};
    const auto sphere = [&](nlohmann::json shape) {
        nlohmann::json record = {{"base", Header()}, {"isActive", true}, {"FirstHintTime", 0.3}, {"HintLevel", levels}};
        record.update(shape);
        return Record("HintSphere", record);
    };
    // A drop entry of the template (or of `templ`) thrown in `shape`.
    const auto drop = [](int shape, uint64_t templ = kTemplateUid) {
        return nlohmann::json{{"collectible", templ}, {"spreadHeight", 1}, {"ringRadius", 0.5},
                              {"ringFraction", 1},    {"shape", shape},    {"firstDelay", 0.5},
                              {"interval", 0.25},     {"count", 3},        {"chance", 1}};
    };
    const struct
    {
        const char* name;
        uint8_t switches;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"sphere", 0, sphere({{"HintType", 0}, {"Sphere", {{"Center", {{"x", 1}}}, {"Radius", 2}}}})},
        {"boxSilenced", 2,
         sphere({{"HintType", 1},
                 {"Box",
                  {{"Transform",
                    {{"v", {{{"data", {2, 0, 0, 1}}}, {{"data", {0, 2, 0, 0}}}, {{"data", {0, 0, 2, 2}}}}}}}}}})},
        {"attachedToNothingLoaded", 0,
         sphere({{"HintType", 2}, {"Attach", {{"AttachToWidget", kHeroUid}, {"Radius", 3}}}, {"timeout", 4}})},
        {"noLevels", 0,
         Record("HintSphere", {{"base", Header()}, {"HintType", 0}, {"Sphere", {{"Radius", 2}}}})},
        {"spawner", 1, Record("CollectibleSpawner", {{"base", Header()}, {"Collectibles", {drop(2), drop(0)}}})},
        {"spawnerFullQueue", 5, Record("CollectibleSpawner", {{"base", Header()}, {"Collectibles", {drop(1)}}})},
        {"spawnerTemplateNotLoaded", 1,
         Record("CollectibleSpawner", {{"base", Header()}, {"Collectibles", {drop(2, 0xDEAD)}}})},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, FuzzSeedInput(seed.switches, {0.0f, 0.0f, 0.0f}, seed.blob));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zStandInHero* hero = Setup();
    static zScene* scene = new zScene;
    if (!hero || size <= kHeaderBytes)
        return 0;
    const uint8_t switches = data[0];
    const char* type = (switches & 1) ? "CollectibleSpawner" : "HintSphere";
    const xVec3 point = Point(data + 1);
    const std::vector<uint8_t> blob(data + kHeaderBytes, data + size);

    globals.sceneCur = scene;
    globals.players = {};
    globals.players.playerArray[0] = hero;
    globals.players.numPlayers = 1;
    const int level = xMemPushBase();
    World::EntityHandleBase* handle = Register(kRecordUid, type, blob);
    if (handle)
    {
        handle->Activate();
        xBase* object = xBaseFromEntity(handle->entity);
        if (auto* sphere = xBaseCast<zHintSphere>(object))
            ExerciseSphere(*scene, *sphere, *hero, point, switches);
        else if (auto* spawner = xBaseCast<zCollectibleSpawner>(object))
            ExerciseSpawner(*spawner, point, switches);
    }
    Remove(handle);
    xMemPopBase(level);
    globals.players = {};
    globals.sceneCur = nullptr;
    return 0;
}
