// Fuzzes a breakable component through its record and a run of hits. The
// input is a count of hits, that many hits (a source byte and a big-endian
// float damage each, sent with parameters when the source byte's top bit is
// clear, without when set), then the record's blob, checked and fixed as
// stored records are. The component must keep its state index inside its
// states (or -1), never lose damage while active, and stay destroyed once
// destroyed; a reset makes it whole again.
//
// `fuzz_DestructibleHit --write-seeds=DIR` writes seeds (states with and
// without models and sounds, zero hit points, a filter of this game's bits)
// into DIR and exits.
#include "Core/x/xBase.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/WorldObjects/zDestructibles.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Events.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kRecordUid = 0xD0;
constexpr size_t kHitBytes = 5;

void Fail(const char* what)
{
    std::fprintf(stderr, "destructible hit fuzz: %s\n", what);
    std::abort();
}

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    zDestructiblesInstall();
    return Domains::DynaMemMgr::Create() && World::CreateEntityManager();
}

void Check(const zDestructible& d)
{
    if (d.currentStateNum < -1 || (d.currentStateNum >= 0 && uint32_t(d.currentStateNum) >= d.totalStateNum))
        Fail("the state index left the states");
}

void Run(World::xOGEntity& owner, const uint8_t* hits, size_t count)
{
    zDestructible* d = nullptr;
    zDestructible_Init(kRecordUid, d, &owner, 0);
    if (!d)
        return;
    zDestructible_RegisterFX(d);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* hit = hits + i * kHitBytes;
        Sext::EventActionHit params{};
        params.hitSource = Sext::eHitSource(hit[0] & 0x7F);
        params.damage = Endian::LoadBig<float>(hit + 1);
        const bool wasActive = d->active;
        const uint32_t before = d->currentDamageTotal;
        owner.baseFlags |= XBASE_ENABLED;
        const bool bare = hit[0] & 0x80;
        zDestructible_EventCB(&owner, nullptr, d, zCombatEvent_Hit, bare ? nullptr : &params);
        Check(*d);
        if (wasActive && d->currentDamageTotal < before)
            Fail("an active component lost damage");
        if (!wasActive && d->active)
            Fail("a destroyed component came back without a reset");
    }
    zDestructible_Reset(d, &owner);
    if (!d->active || d->currentDamageTotal != 0 || d->currentStateNum != -1)
        Fail("reset did not make the component whole");
    zDestructible_SceneExit(d, &owner);
}

std::vector<uint8_t> Input(const std::vector<std::pair<uint8_t, float>>& hits, const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> bytes = {uint8_t(hits.size())};
    for (const auto& [source, damage] : hits)
    {
        bytes.push_back(source);
        uint8_t be[4];
        Endian::StoreBig(be, damage);
        bytes.insert(bytes.end(), be, be + 4);
    }
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    return bytes;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    using FuzzRecords::Record;
    const auto record = [](uint32_t hitPoints, nlohmann::json states, nlohmann::json filter) {
        return Record("Destructible", {{"base", {{"id", kRecordUid}}},
                                       {"HitPoints", hitPoints},
                                       {"HitFilter", filter},
                                       {"HitFilterExcluded", {{"CommonFilters", 0x20000}, {"type", "NONE"}}},
                                       {"States", states}});
    };
    const nlohmann::json general = {{"CommonFilters", 2}, {"type", "NONE"}};
    const nlohmann::json game = {{"CommonFilters", 4}, {"type", "QXFilters"}, {"_QXFilters", {{"data", 0x20000}}}};
    const nlohmann::json three = {{{"percent", 0}}, {{"percent", 50}, {"model", 0xDEAD}}, {{"percent", 100}}};
    const nlohmann::json sounds = {{{"percent", 0},
                                    {"hitSound", {{"sourceString", "bank"}, {"indices", {{"entries", {0, 2}}}}}}},
                                   {{"percent", 100}}};
    const struct
    {
        const char* name;
        std::vector<std::pair<uint8_t, float>> hits;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"steps", {{1, 1}, {1, 4}, {29, 5}}, record(10, three, general)},
        {"oneHit", {{2, 10}}, record(10, three, general)},
        {"zeroHitPoints", {{0x81, 0}}, record(0, three, game)},
        {"filtered", {{29, 3}, {2, 3}, {2, -1}}, record(6, three, game)},
        {"sounds", {{1, 2}, {1, 2}}, record(3, sounds, general)},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, Input(seed.hits, seed.blob));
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
    if (!ready || size < 1)
        return 0;
    const size_t count = data[0];
    if (size < 1 + count * kHitBytes)
        return 0;
    const std::vector<uint8_t> blob(data + 1 + count * kHitBytes, data + size);
    const int level = xMemPushBase();
    World::EntityHandleBase* handle = FuzzRecords::Register(kRecordUid, "Destructible", blob);
    {
        World::xOGEntity owner(nullptr);
        owner.id = 0xE0;
        Run(owner, data + 1, count);
    }
    FuzzRecords::Remove(handle);
    xMemPopBase(level);
    return 0;
}
