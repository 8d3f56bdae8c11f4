// Fuzzes the NPC records through the NPC code that reads them. The input's
// first byte picks the family:
// - 0: a template, its combat record and its counter pattern (the first two
//   each after a 2-byte big-endian length, the pattern the rest), registered
//   and checked as a parcel's blobs are; a template that passes is pointed at
//   the other two and set up as an NPC's run-time template: movement, combat
//   parameters, the attack table with its spheres, the counter pattern, head
//   tracking, jaw and the collectible spawners;
// - 1: an NPC record of the type the second byte picks (the NPC part alone,
//   a generic NPC, a spawner, a swarm): prepared as the NPC manager prepares
//   one, read by the level of detail, the status and the wall-net check;
// - 2: a group record: loaded and set up as a group;
// - 3: a character record: its effect records made into an NPC's effect set,
//   each effect run, the set updated, stopped and taken apart;
// - 4: an event the NPC code reads parameters of (the second byte picks it)
//   with the rest as its parameter block, in a block of exactly that size,
//   sent to a generic NPC and to its body;
// - 5: a pool record: made into a pool, which is reset, reserves, unreserves
//   and activates as spawners and events make it do.
// A spawner's record also gives a throw (its delay as the gravity, its limit
// as the apex height) and a swarm's its member count and spawn interval.
// Nothing may be read outside a blob the check let pass, nor past the end of
// an event's parameters.
//
// `fuzz_NPCRecord --write-seeds=DIR` writes seed inputs built by the tools
// into DIR and exits.
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCGenericPool.h"
#include "Game/NPC/zNPCGenericSpawner.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/NPC/zNPCType.h"
#include "Game/NPC/zRandDistribution.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/RecordJson.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kTemplate = 0xF9A1;
constexpr uint64_t kCombat = 0xF9A2;
constexpr uint64_t kPattern = 0xF9A3;
constexpr uint64_t kRecord = 0xF9A4;

const char* const kNPCRecordTypes[] = {"AnimViewer", "NPCGeneric", "GenericSpawner", "GenericSwarm"};

// The events whose parameters an NPC or its body reads, and the record each
// one's parameters are.
struct NPCEventParams
{
    const char* event;
    const char* record;
};
const NPCEventParams kNPCEvents[] = {
    {"Set Idle Anim Num", "EventActionOneWidget"},
    {"NPC Jawbone Animate On", "EventActionJawboneAnimateOnNPC"},
    {"NPC Jawbone Animate Off", "EventActionNoParams"},
    {"NPC Look At", "EventActionOneWidget"},
    {"NPC Look End", "EventActionNoParams"},
    {"NPC Write To Blackboard", "BlackboardWritePayload"},
    {"Query Anim End", "EventActionNoParams"},
};

volatile float g_sink;

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    xMemInit();
    // Seeded as start-up seeds it: the unseeded generator draws only zeros,
    // and the draws in (0, 1) the spawn intervals take would never end.
    init_genrand(1);
    // The factory the effect nodes come from, for the whole run.
    zNPCManager::Manager().ModulePrepUse();
    zNPCManager::Manager().ScenePrepare();
    return true;
}

uint32_t KeyOf(const char* type)
{
    const Schema::RecordType* t = Schema::FindRecordType(type);
    return t ? t->key : 0;
}

// The blob of `size` bytes (none: not registered) under `uid`, checked and
// fixed as `type`'s record when asked for; null when refused.
void* Register(uint64_t uid, const char* type, const uint8_t* bytes, size_t size)
{
    if (size == 0 || !Fixtures::RegisterExactBlob(uid, KeyOf(type), bytes, size))
        return nullptr;
    const int tid = Util::RTTID_FindName(type);
    return tid < 0 ? nullptr : World::GetEntityManager()->FindAssetOfType(uid, uint32_t(tid));
}

void Forget(uint64_t uid)
{
    World::EntityManager* manager = World::GetEntityManager();
    if (World::EntityHandleBase* handle = manager->FindHandle(uid))
        manager->RemoveHandle(handle);
}

size_t TakeLength(const uint8_t*& data, size_t& size)
{
    if (size < 2)
        return 0;
    size_t n = (size_t(data[0]) << 8) | data[1];
    data += 2;
    size -= 2;
    if (n > size)
        n = size;
    return n;
}

void Template(const uint8_t* data, size_t size)
{
    const size_t templateBytes = TakeLength(data, size);
    const uint8_t* templateData = data;
    data += templateBytes;
    size -= templateBytes;
    const size_t combatBytes = TakeLength(data, size);
    Register(kCombat, "NPC_Combat", data, combatBytes);
    Register(kPattern, "NPCCounterPattern", data + combatBytes, size - combatBytes);
    if (auto* stored = static_cast<Sext::NPCTemplate*>(Register(kTemplate, "NPCTemplate", templateData, templateBytes)))
    {
        stored->CombatAsset.internalUid = kCombat;
        stored->NPCCounterPattern.internalUid = kPattern;
        zNPCTemplate t;
        t.Setup(stored);
        float sum = t.hoverHeight + t.headTrackParams.minYaw + t.combatParams.hitPoints;
        for (uint32_t i = 0; i < t.combatParams.attackTableSize; ++i)
        {
            const zCombatAttack& a = t.combatParams.attackTable[i];
            for (const hitBoneInfo& bone : a.hitBones)
                sum += bone.radius + float(bone.bone);
            sum += a.damage;
        }
        for (uint32_t i = 0; i < t.combatParams.hitSpotCount; ++i)
            sum += t.combatParams.hitSpots[i].Radius.get();
        for (uint32_t i = 0; i < t.combatParams.damageMultiplierCount; ++i)
            sum += t.combatParams.damageMultipliers[i].Multiplier;
        for (int i = 0; i < t.counterPattern.numCounterMoves; ++i)
            sum += t.counterPattern.entries[i].timeToReact;
        for (uint32_t type = 0; type < 4; ++type)
            sum += t.GetCollectibleSpawner(type) ? 1.0f : 0.0f;
        g_sink = sum;
    }
    for (uint64_t uid : {kTemplate, kCombat, kPattern})
        Forget(uid);
}

void NPCRecord(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const char* type = kNPCRecordTypes[data[0] % 4];
    if (auto* asset = static_cast<Sext::NPCAsset*>(Register(kRecord, type, data + 1, size - 1)))
    {
        zNPCAsset_Prepare(asset, nullptr);
        zNPCGeneric npc(nullptr);
        npc.npcAsset = asset;
        npc.npcStatus.ResetToNPCAsset(asset);
        npc.npcUpdateLOD.Reset(&npc, asset);
        xVec3 at[zNPCUpdateLOD::kMaxPositions];
        const int n = npc.GetNPCLODPositions(at);
        float sum = float(n) + (npc.npcUpdateLOD.IsInsideUpdateRange(at[0], {0, 0, 0}, 1.0f) ? 1.0f : 0.0f);
        sum += npc.CheckWallNetValidity(true) ? 1.0f : 0.0f;
        sum += npc.CheckWallNetValidity(false) ? 1.0f : 0.0f;
        if (data[0] % 4 == 2)
        {
            const auto* spawner = static_cast<const Sext::GenericSpawner*>(static_cast<const void*>(asset));
            const xVec3 from{0, 0, 0};
            xVec3 to{}, v{};
            float t = 0;
            zNPCGenericSpawner::GetSpawnPos(&to, &npc);
            if (zNPCGenericSpawner::CalcLaunchVelocity(&from, &to, spawner->spawnDelay.get(),
                                                       float(spawner->spawnLimit.get() & 0xFF), 1.0f, &v, &t,
                                                       nullptr, nullptr))
                sum += v.x + t;
            xMat3x3 m{};
            zNPCGenericSpawner::xMat3x3FromUpVec(&v, &m);
            sum += m.up.y + float(spawner->enemyList.Get() & 0xFF);
        }
        else if (data[0] % 4 == 3)
        {
            const auto* swarm = static_cast<const Sext::GenericSwarm*>(static_cast<const void*>(asset));
            sum += float(swarm->MemberNumber.get() & 0x3F) + zRandDist_Gamma(4.0f, swarm->SpawnPeriod.get(), 5.0f);
        }
        g_sink = sum + float(asset->EntAsset.base.id.Get() & 0xFF);
    }
    Forget(kRecord);
}

void Pool(const uint8_t* data, size_t size)
{
    if (auto* asset = static_cast<Sext::zNPCGenericPoolAsset*>(Register(kRecord, "NPCGenericPool", data, size)))
    {
        zNPCGenericPool pool(nullptr, asset);
        pool.Setup();
        unsigned int index = 0;
        float sum = pool.PeekNextInactiveNPC(&index) ? 1.0f : 0.0f;
        zNPCGeneric* npc = pool.GetNextInactiveNPC(0x5157);
        pool.RemoveFromReserved(npc);
        pool.ActivateNPC();
        for (uint32_t i = 0; i < pool.Count(); ++i)
            sum += pool.ListedNPC(i) ? 1.0f : 0.0f;
        g_sink = sum + float(index);
    }
    Forget(kRecord);
}

void Group(const uint8_t* data, size_t size)
{
    if (auto* asset = static_cast<Sext::NPCGroupAsset*>(Register(kRecord, "NPCGroupCircle", data, size)))
    {
        const int level = xMemPushBase();
        zNPCGroupCircle group(nullptr);
        group.Load(zNPCRegistry::GetNPCGroupType(eNPCGroupType_Circle), asset, 32);
        group.Setup();
        g_sink = float(group.npcsNum);
        xMemPopBase(level);
    }
    Forget(kRecord);
}

void Character(const uint8_t* data, size_t size)
{
    if (auto* asset = static_cast<Sext::CharacterAssets*>(Register(kRecord, "CharacterAssets", data, size)))
    {
        zNPCGeneric npc(nullptr);
        npc.characterAsset = asset;
        zNPCFX fx;
        fx.owner = &npc;
        fx.Attached(nullptr);
        for (uint32_t i = 0; i < fx.numberOfFXs; ++i)
            if (fx.FXs[i])
                fx.RunFX(fx.FXs[i]->nameHash);
        fx.PostUpdate(1.0f / 60);
        fx.PauseAllFX();
        fx.ResumeAllFX();
        g_sink = float(fx.numberOfFXs);
        fx.StopAllFX();
        fx.Detached(nullptr);
    }
    Forget(kRecord);
}

void Event(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const uint32_t event = Util::EventId(kNPCEvents[data[0] % std::size(kNPCEvents)].event);
    const size_t bytes = size - 1;
    std::unique_ptr<uint8_t[]> block(bytes ? new uint8_t[bytes] : nullptr);
    if (bytes)
        std::memcpy(block.get(), data + 1, bytes);
    auto* params = reinterpret_cast<Sext::EventAny*>(block.get());
    zNPCGeneric npc(nullptr);
    zNPCEntity body(nullptr);
    npc.eventFunc = zNPCBase::EventWrapper;
    body.eventFunc = zNPCBase::EventWrapper;
    npc.npcEntity = &body;
    body.owner = &npc;
    zEntEvent(nullptr, 0, &npc, event, params, uint32_t(bytes), FE_YES);
    zEntEvent(nullptr, 0, &body, event, params, uint32_t(bytes), FE_YES);
    g_sink = float(body.idleNumber) + (body.queryAnimEndSet ? 1.0f : 0.0f) + (npc.jawFlappingEnabled ? 1.0f : 0.0f);
    body.owner = nullptr;
    npc.npcEntity = nullptr;
}

// Seeds: a template naming its combat record and counter pattern, the NPC
// records of each type and a group, the NPC events with their parameters, as
// the tools write them.
void WriteSeeds(FuzzSeedWriter& writer)
{
    using json = nlohmann::json;
    auto record = [](const char* type, const json& value) {
        return Tools::WriteRecord(*Schema::FindRecordType(type), value);
    };
    auto withLength = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& blob) {
        to.push_back(uint8_t(blob.size() >> 8));
        to.push_back(uint8_t(blob.size()));
        to.insert(to.end(), blob.begin(), blob.end());
    };
    json spheres = json::array();
    for (int i = 0; i < 7; ++i)
        spheres.push_back({{"BoneIndex", i}, {"Offset", {{"y", 0.1 * i}}}, {"Radius", 0.3}});
    std::vector<uint8_t> trio = {0};
    withLength(trio, record("NPCTemplate", {{"HoverHeight", 1},
                                            {"EnableHeadTracking", true},
                                            {"MinYaw", 45},
                                            {"WalkData", {{"MaxSpeed", 2}}},
                                            {"Collectibles", {{{"Type", 1}, {"Spawner", 0x55}}}}}));
    withLength(trio, record("NPC_Combat",
                            {{"HitPoints", 30},
                             {"DamageMultipliers", {{{"SourceType", 9}, {"Multiplier", 0.5}}}},
                             {"Attacks", {{{"Name", 7}, {"Spheres", spheres}, {"Damage", 10}}}},
                             {"HitSpots", {{{"BoneIndex", 2}, {"Radius", 0.5}}}}}));
    const std::vector<uint8_t> pattern =
        record("NPCCounterPattern", {{"Rank", 2},
                                     {"Counters",
                                      {{{"pattern", 0}, {"timeToReact", 1}},
                                       {{"pattern", 4}, {"timeToReact", 2}},
                                       {{"pattern", 1}, {"timeToReact", 1}},
                                       {{"pattern", 2}, {"timeToReact", 1}},
                                       {{"pattern", 3}, {"timeToReact", 1}}}}});
    trio.insert(trio.end(), pattern.begin(), pattern.end());
    writer.Write("template", trio);

    const json npc = {{"base", {{"id", 0x1234}, {"baseFlags", 1}}},
                      {"EntAsset", {{"base", {{"id", 0x1234}}}, {"Pos", {{"x", 1}}}}},
                      {"WallNet", 0x77},
                      {"SpawnType", "SpawnJump"},
                      {"SpawnJump", {{"ToMP", 0x78}}},
                      {"LODType", "eNPCLODType_LODCylinder"},
                      {"LODCylinder", {{"Radius", 10}, {"HeightUp", 2}, {"HeightDown", 2}}}};
    for (uint8_t i = 0; i < 4; ++i)
    {
        std::vector<uint8_t> input = {1, i};
        const std::vector<uint8_t> blob = record(kNPCRecordTypes[i], npc);
        input.insert(input.end(), blob.begin(), blob.end());
        writer.Write(kNPCRecordTypes[i], input);
    }
    std::vector<uint8_t> character = {3};
    const std::vector<uint8_t> characterBlob = record(
        "CharacterAssets",
        {{"NPCFXs",
          {{{"name", 1}, {"kind", "eNPCFXTypeOneShot"}, {"FXScript", {{"AttachedBone", 2}, {"FXSpawnID", 0x41}}}},
           {{"name", 2}, {"kind", "eNPCFXTypeLoop"}, {"FXScript", {{"AttachedBone", -1}}}},
           {{"name", 3},
            {"kind", "eNPCFXTypeImmediateInstanceLoop"},
            {"ImmediateInstance", {{"Texture1", {{"immediatePrototypeID", 0x42}}}}}}}},
         {"ExtraModels", {{{"modelPrototypeID", 0x43}}}}});
    character.insert(character.end(), characterBlob.begin(), characterBlob.end());
    writer.Write("character", character);
    std::vector<uint8_t> group = {2};
    const std::vector<uint8_t> groupBlob =
        record("NPCGroupCircle", {{"base", {{"id", 0x99}, {"baseFlags", 1}}}, {"NPCs", {0x1234, 0, 0x5678}}});
    group.insert(group.end(), groupBlob.begin(), groupBlob.end());
    writer.Write("group", group);
    std::vector<uint8_t> pool = {5};
    const std::vector<uint8_t> poolBlob =
        record("NPCGenericPool", {{"base", {{"id", 0x9A}, {"baseFlags", 1}}}, {"npcs", {0x1234, 0, 0x5678}}});
    pool.insert(pool.end(), poolBlob.begin(), poolBlob.end());
    writer.Write("pool", pool);
    const json eventFields[] = {
        {{"paramWidgetAssetID", 3}},
        {{"FirstBone", -1}, {"LastBone", -1}, {"SpeechType", 1}, {"MinAngle", 5}, {"MaxAngle", 20}, {"SpeechPeriod", 0.2}},
        json::object(),
        {{"paramWidgetAssetID", 0x1234}},
        json::object(),
        {{"Variable", {{"VariableName", 1}}}},
        json::object(),
    };
    static_assert(std::size(eventFields) == std::size(kNPCEvents));
    for (uint8_t i = 0; i < std::size(kNPCEvents); ++i)
    {
        std::vector<uint8_t> input = {4, i};
        const std::vector<uint8_t> blob = record(kNPCEvents[i].record, eventFields[i]);
        input.insert(input.end(), blob.begin(), blob.end());
        writer.Write("event" + std::to_string(i), input);
    }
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
    if (!ready || size < 1 || size > (1u << 20))
        return 0;
    switch (data[0] % 6)
    {
    case 0: Template(data + 1, size - 1); break;
    case 1: NPCRecord(data + 1, size - 1); break;
    case 2: Group(data + 1, size - 1); break;
    case 3: Character(data + 1, size - 1); break;
    case 5: Pool(data + 1, size - 1); break;
    default: Event(data + 1, size - 1); break;
    }
    return 0;
}
