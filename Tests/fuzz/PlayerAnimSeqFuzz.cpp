// Fuzzes custom-animation sequences (PlayerAnimSeq records) through the
// custom-animation action of the hero's stand-in: the input is the record,
// checked and fixed as stored records are and registered under a uid; the
// action starts it and then, for as many steps as the sequence allows, enters
// the prepared entry (as the transition into it does), takes its blend, asks
// for the next one and counts down looping entries. Two animation files the
// entries may name are loaded, and a third is each custom state's own file,
// which the entries replace. The action must never read past its record's
// entries, every blend it sets must be a cut or a positive rate, and each
// custom state must hold one of the three animations.
//
// `fuzz_PlayerAnimSeq --write-seeds=DIR` writes seed sequences built by the
// tools into DIR and exits.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Players/zStandInHero.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Control.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kSequenceUid = 0xB000;
constexpr uint64_t kShortUid = 0xA100; // 0.5 s
constexpr uint64_t kLongUid = 0xA101;  // 1.0 s
constexpr uint64_t kOwnUid = 0xA102;   // 0.1 s, the states' own file
constexpr int kMaxSteps = 64;

void Fail(const char* what)
{
    std::fprintf(stderr, "player animation sequence fuzz: %s\n", what);
    std::abort();
}

// The animations of the run, removed at its end.
struct Animations
{
    ~Animations()
    {
        for (World::EntityHandleBase* handle : handles)
            FuzzRecords::Remove(handle);
    }
    std::vector<World::EntityHandleBase*> handles;
};
Animations s_animations;

// The hero's stand-in with its table, and the three animations, for the run.
zStandInHero* Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    init_genrand(1);
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return nullptr;
    xAnimTempTransitionInit(8);
    xAnimTempStateInit(8);
    for (const auto& [uid, tenths] : {std::pair{kShortUid, 5u}, std::pair{kLongUid, 10u}, std::pair{kOwnUid, 1u}})
    {
        // Not a record type: registered under its run-time type's key.
        const std::vector<uint8_t> bytes = Tools::WriteComboAnim(Fixtures::AnimSpec(tenths));
        const int type = Util::RTTID_FindName("ComboAnimBlob");
        World::EntityHandleBase* handle =
            type < 0 ? nullptr
                     : Fixtures::RegisterExactBlob(uid, Util::g_rttidDataTable[type].wmlType, bytes.data(), bytes.size());
        if (!handle)
            Fail("an animation written by the tools was refused");
        handle->Activate();
        s_animations.handles.push_back(handle);
    }
    zStandInHero* hero = zPlayerNew<zStandInHero>();
    if (!hero || !hero->CreateAnimTable())
        Fail("the stand-in has no animation table");
    hero->custom.Setup();
    zPlayerCustomAnim& custom = hero->custom;
    for (xAnimState* state : {custom.tranStates[0], custom.tranStates[1], custom.loopStates[0], custom.loopStates[1]})
    {
        if (!state)
            Fail("the stand-in's table lacks a custom state");
        state->Data = xAnimFileNew(GetAnimationData(kOwnUid), "custom", 0, nullptr);
        if (!state->Data)
            Fail("a custom state has no file of its own");
    }
    return hero;
}

// The state holds one of the entries' two animations, or its own.
void CheckState(const xAnimState* state)
{
    const void* raw = state->Data->RawData[0];
    if (raw != GetAnimationData(kShortUid) && raw != GetAnimationData(kLongUid) && raw != GetAnimationData(kOwnUid))
        Fail("a custom state holds an animation no entry can name");
}

nlohmann::json Entries(const std::vector<std::tuple<uint64_t, float, float, int>>& entries)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [animation, blend, loopTime, once] : entries)
        list.push_back({{"Animation", animation},
                        {"BlendTime", blend},
                        {"Speed", 1.0},
                        {"LoopTime", loopTime},
                        {"PlayOnce", once}});
    return list;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const struct
    {
        const char* name;
        bool loop;
        std::vector<std::tuple<uint64_t, float, float, int>> entries;
    } seeds[] = {
        {"oneShot", false, {{kShortUid, -1.0f, 0.0f, 1}}},
        {"twoLoops", false, {{kLongUid, 0.2f, 1.0f, 0}, {kShortUid, 0.0f, 2.0f, 0}}},
        {"mixedLooped", true, {{kShortUid, 0.1f, 0.0f, 1}, {kLongUid, -1.0f, 0.5f, 0}, {kShortUid, 0.0f, 0.0f, 1}}},
        {"unknownAnimation", false, {{0xDEAD, 0.1f, 0.0f, 1}, {kShortUid, 0.1f, 0.0f, 1}}},
        {"empty", false, {}},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, FuzzRecords::Record("PlayerAnimSeq", {{"Options", {{"LoopSeq", seed.loop}}},
                                                                     {"Entries", Entries(seed.entries)}}));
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
    if (!hero)
        return 0;
    zPlayerCustomAnim& custom = hero->custom;
    World::EntityHandleBase* handle =
        FuzzRecords::Register(kSequenceUid, "PlayerAnimSeq", std::vector<uint8_t>(data, data + size));
    custom.Reset();
    custom.StartSequence(kSequenceUid);
    const Sext::PlayerAnimSeq* seq = custom.currSeq;
    xAnimTransition tran{};
    for (int step = 0; seq && step < kMaxSteps && !custom.stop; ++step)
    {
        if (custom.nextEntry > seq->Entries.size())
            Fail("the next entry lies past the record's entries");
        custom.SetBlend(&tran);
        if (tran.BlendRecip < 0.0f)
            Fail("a negative blend rate");
        if (custom.startNewState)
            custom.SetNextState(); // the transition into the prepared entry
        else if (custom.loopTime > 0.0f)
        {
            // The looping entry's time runs out, as the update counts it.
            custom.loopTime = 0.0f;
            if (custom.IsLastEntry())
                custom.stop = true;
            else
                custom.startNewState = true;
        }
        else
            custom.PlayNext();
        for (const xAnimState* state :
             {custom.tranStates[0], custom.tranStates[1], custom.loopStates[0], custom.loopStates[1]})
            CheckState(state);
    }
    custom.Reset();
    FuzzRecords::Remove(handle);
    return 0;
}
