// Animation events over recording effect, sound and world services: effects
// start at their start time, return past their end and restart on another
// surface with its override; sounds play once per entry; a full effect queue
// recycles its oldest pair and a full sound queue starts nothing new; placed
// sounds follow their event type and the hint sphere is rewound.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xEffectAttachIntf.h"
#include "Game/Anim/zAnimEffectEvents.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Animation.h"
#include "Schema/Sext/Entities.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Drives the effect and sound event code with a hand-set animation time and compares the calls it
// makes, written as text, with expected lists. SetUp plugs one Recorder in as effect spawns, world
// and sound system; RunAt then points the shared single at a state and a time and runs its events.
// The calls land in the recorder's log, and Take hands them over and empties it, so a check sees
// just what happened since the previous Take. Pairs stay queued across a change of state until
// EffectSingleStop, removal by owner, DeInitAnimFXInstances or recycling in a full effect queue
// ends them.
constexpr uint64_t kDust = 0x9100, kMud = 0x9200; // placed objects standing for spawn scripts
constexpr uint32_t kMudType = 5;

class Owner : public xEffectAttachIntf
{
public:
    // The id is what the sound calls report as their owner: 0x42 appears in the log as "play 66".
    Owner() : xEffectAttachIntf(nullptr) { id = 0x42; }
    World::xOGModelRef* GetAttachModel() override { return nullptr; }
    xMat4x3* GetAttachMat() override { return nullptr; }
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override { return &position; }
    const Sext::SurfaceGamePlay* GetSurface() const override { return surface; }

    xVec3 position{1, 2, 3};
    // GetSurface reads this at each call, so a test changes the floor by assigning it between two
    // updates. Null means no surface, and the effect's own FXSpawnID is used.
    const Sext::SurfaceGamePlay* surface = nullptr;
};

// Records what is asked of effects, sounds and placed objects, in order.
class Recorder : public zGameEffectSpawnsStandIn, public zGameWorldStandIn, public zSoundAssetSystem
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) override
    {
        log.push_back("take");
        // Spawns are counters dressed as pointers. Counting before the cast makes the first one 1,
        // so none is null; they can be compared and logged but must not be dereferenced.
        return reinterpret_cast<FX::zFXSpawn*>(++spawns);
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn* s) override
    {
        log.push_back("return " + std::to_string(reinterpret_cast<uintptr_t>(s)));
    }
    // The script's id shows which placed object the event code resolved: 37120 for kDust, 37376
    // for kMud. The " auto" suffix tells effects that return by themselves from those the events
    // must return.
    void InitSpawn(FX::zFXSpawn* s, xBase* script, xEffectAttachIntf*, World::xOGModelRef*, int, bool autoReturn) override
    {
        log.push_back("start " + std::to_string(reinterpret_cast<uintptr_t>(s)) + " script " +
                      std::to_string(script->id) + (autoReturn ? " auto" : ""));
    }
    void RewindHintSphere(uint64_t uid) override { log.push_back("rewind " + std::to_string(uid)); }
    // One id is known; any other answers null, as for a placed sound that does not exist.
    zSoundAssetMultiple* PlacedSound(uint64_t uid) override { return uid == 0x77 ? &placed : nullptr; }

    bool Setup(zSoundAssetMultiple*) override { return true; }
    uint32_t Play(zSoundAssetMultiple*, uint64_t owner, const xVec3*, uint32_t) override
    {
        log.push_back("play " + std::to_string(owner));
        return 1;
    }
    void SetVolume(uint32_t, float) override {}
    void Stop(zSoundAssetMultiple*, uint64_t owner) override { log.push_back("stop " + std::to_string(owner)); }
    void KeyOff(zSoundAssetMultiple*, uint64_t) override { log.push_back("keyoff"); }
    void StopAll(zSoundAssetMultiple*) override { log.push_back("stopall"); }
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple*) override {}

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;
    uintptr_t spawns = 0;
    zSoundAssetMultiple placed;
};

class zAnimEffectEventsTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        // The effects name their scripts by id, and InitSpawn reads script->id, so both ids need a
        // live object behind them.
        for (uint64_t uid : {kDust, kMud})
        {
            world.Record(uid, "AnimList", json::object()); // any live placed object
            world.Activate(uid);
        }
        g_game.effectSpawns = &recorder;
        g_game.world = &recorder;
        zSetSoundAssetSystem(&recorder);
        recorder.placed.initialized = true;
        InitAnimFXInstances();
        play.Object = static_cast<xEffectAttachIntf*>(&owner);
        single.Play = &play;
        // The first effect has an end, so the events must return it, and it swaps dust for mud on
        // surface type 5. The second has EndTime 0, which means no end: it is started with auto
        // return and no "return" is logged for it.
        vfx = {{{"StartTime", 0.0}, {"EndTime", 1.0}, {"FXSpawnID", kDust},
                {"SurfaceOverrides", {{{"surfaceEffectType", kMudType}, {"effectID", kMud}}}}},
               {{"StartTime", 0.5}, {"EndTime", 0.0}, {"FXSpawnID", kDust}}};
    }
    void TearDown() override
    {
        // The pairs are dropped while the recorder is still installed; after that the sound system
        // pointer is cleared, because the recorder dies with the fixture.
        DeInitAnimFXInstances(false);
        zSetSoundAssetSystem(nullptr);
        zGameServicesReset();
        world.ReleaseAll();
        xMemLevelTest::TearDown();
    }

    // A state with the effects of `vfx` (records kept in `records`).
    xAnimState* EffectState()
    {
        records.push_back(std::make_unique<Fixtures::RecordBlob>("AnimationSet",
                                                                json{{"Animations", {{{"Effects", vfx}}}}}));
        EXPECT_TRUE(records.back()->Fix("AnimationSet"));
        const auto& record = records.back()->As<Sext::AnimationSet>().Animations[0];
        states.push_back(std::make_unique<xAnimState>());
        xAnimState* state = states.back().get();
        state->Name = "dusty";
        // Growing the outer vector moves the inner ones without moving their elements, so the
        // array given to an earlier state stays valid when further states are added.
        effects.push_back(std::vector<xAnimVFX_Effect>(record.Effects.size()));
        xAnimVFXEffectsFill(effects.back().data(), record.Effects);
        xAnimSetVFX(state, effects.back().data(), record.Effects.size());
        return state;
    }
    void RunAt(xAnimState* state, float t)
    {
        // Only the state and time change here. Moving to another state without EffectSingleStop
        // leaves the former state's pair in the queue, which is how the queue tests fill it.
        single.State = state;
        single.Time = t;
        EffectSingleRun(&single);
    }

    Fixtures::RenderAssetWorld world;
    Recorder recorder;
    Owner owner;
    xAnimPlay play{};
    xAnimSingle single{};
    json vfx;
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> records;
    std::vector<std::unique_ptr<xAnimState>> states;
    std::vector<std::vector<xAnimVFX_Effect>> effects;
};

TEST_F(zAnimEffectEventsTest, EffectsStartAtTheirTimeReturnPastTheirEndAndRestartOnAnotherSurface)
{
    xAnimState* state = EffectState();
    const std::string dust = std::to_string(kDust), mud = std::to_string(kMud);
    // Both bounds are probed. The start is inclusive, as the second effect starts at exactly 0.5;
    // the end is exclusive for the return, as 1.0 still keeps spawn 1 and 1.01 gives it back.
    // Going back to 0.2 finds the pair already used, so nothing restarts.
    const struct
    {
        float time;
        std::vector<std::string> log;
    } steps[] = {
        {0.0f, {"take", "start 1 script " + dust}},
        {0.4f, {}},
        {0.5f, {"take", "start 2 script " + dust + " auto"}},
        {1.0f, {}},
        {1.01f, {"return 1"}}, // the first update past its end
        {0.2f, {}},            // a later loop does not start them again
    };
    for (const auto& s : steps)
    {
        RunAt(state, s.time);
        EXPECT_EQ(recorder.Take(), s.log) << "at " << s.time;
    }

    // Leaving the state ends its pair; the next entry starts again.
    EffectSingleStop(&single);
    EXPECT_EQ(xAnimVFXPairs().size, 0);
    // At 0.1 only the first effect is due, the second waiting for 0.5, so a single spawn is taken,
    // the third of this test.
    RunAt(state, 0.1f);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"take", "start 3 script " + dust}));

    // Another floor: the running effect goes back and starts with the override.
    Sext::SurfaceGamePlay floor{};
    // Type 5 matches the first effect's surface override, whose effectID is kMud.
    floor.VFXType.set(kMudType);
    owner.surface = &floor;
    RunAt(state, 0.2f);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"return 3", "take", "start 4 script " + mud}));
}

TEST_F(zAnimEffectEventsTest, TheEffectQueueRecyclesItsOldestPairAndOwnersRemoveTheirs)
{
    std::vector<xAnimState*> many;
    // One state more than the queue holds, each with its own pair. At time 0 only the first effect
    // of each state starts, so a pair holds exactly one running spawn.
    for (int i = 0; i <= kAnimVFXPairs; ++i)
    {
        many.push_back(EffectState());
        RunAt(many.back(), 0.0f);
    }
    EXPECT_EQ(xAnimVFXPairs().size, kAnimVFXPairs);
    bool first = false, last = false;
    for (int k = 0; k < xAnimVFXPairs().size; ++k)
    {
        // The whole queue is searched by state, so the check does not depend on the slot a
        // recycled pair lands in.
        first = first || xAnimVFXPairs().At(k).state == many.front();
        last = last || xAnimVFXPairs().At(k).state == many.back();
    }
    EXPECT_FALSE(first) << "the 129th pair took the oldest one's place";
    EXPECT_TRUE(last);
    // Throws away the calls logged while filling, including those of the recycled pair, so that
    // the count below covers the removal alone.
    recorder.Take();
    xAnimVFX_RemovePairs(&owner);
    EXPECT_EQ(xAnimVFXPairs().size, 0);
    EXPECT_EQ(recorder.Take().size(), size_t(kAnimVFXPairs)) << "each running effect returned";
}

TEST_F(zAnimEffectEventsTest, SoundsPlayOncePerEntryAndAFullQueueStartsNoNewOnes)
{
    xAnimSoundEffect sound{};
    sound.startTime = 0.2f;
    sound.SoundAsset.initialized = true;
    sound.SoundAsset.stopOnAnimEnd = true;
    xAnimState state{};
    state.SoundEffects = &sound;
    const std::string me = std::to_string(owner.id);
    // Unlike an effect, a sound needs the time to be past its start: at exactly 0.2 nothing plays,
    // at 0.3 it does. Falling back to 0.1 and passing 0.3 again stays silent, because the state
    // has not been left.
    const struct
    {
        float time;
        std::vector<std::string> log;
    } steps[] = {{0.1f, {}}, {0.2f, {}}, {0.3f, {"play " + me}}, {0.9f, {}}, {0.1f, {}}, {0.3f, {}}};
    for (const auto& s : steps)
    {
        RunAt(&state, s.time);
        EXPECT_EQ(recorder.Take(), s.log) << "at " << s.time;
    }
    EffectSingleStop(&single);
    // The stop is logged because stopOnAnimEnd is set on the asset. It also ends the entry, so the
    // next run at 0.3 plays again.
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"stop " + me}));
    RunAt(&state, 0.3f);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"play " + me}));

    // The first state still holds a pair, so these fill the remaining kAnimSFXPairs - 1 places and
    // the last state gets none. The vector is sized once, which keeps the state addresses the
    // pairs refer to valid.
    std::vector<xAnimState> others(kAnimSFXPairs);
    for (xAnimState& other : others)
    {
        other.SoundEffects = &sound;
        RunAt(&other, 0.3f);
    }
    EXPECT_EQ(xAnimSFXPairs().size, kAnimSFXPairs);
    EXPECT_EQ(recorder.Take().size(), size_t(kAnimSFXPairs - 1)) << "the last one found the queue full";

    // Passing true stops the sounds of the pairs still queued: one logged call for each.
    DeInitAnimFXInstances(true);
    EXPECT_EQ(recorder.Take().size(), size_t(kAnimSFXPairs)) << "every pair's sound stopped";
    EXPECT_EQ(xAnimSFXPairs().size, 0);
}

TEST_F(zAnimEffectEventsTest, PlacedSoundsFollowTheirEventTypeAndTheHintSphereIsRewound)
{
    xAnimState state{};
    const std::string me = std::to_string(owner.id);
    const struct
    {
        uint32_t type;
        std::vector<std::string> log;
    } cases[] = {{0, {"play " + me}}, {1, {"stop " + me, "play " + me}}, {2, {"keyoff"}}, {3, {"stop " + me}},
                 {4, {}}};
    single.State = &state;
    for (const auto& c : cases)
    {
        state.SoundFXMultiples[0] = {0x77, c.type};
        // Type 0 would log a second "play" if this id were resolved, so the expected lists also
        // prove that an unknown sound is skipped.
        state.SoundFXMultiples[1] = {0x78, 0}; // no such object
        xAnimHandleSoundFXMandDialog(&single);
        EXPECT_EQ(recorder.Take(), c.log) << "event type " << c.type;
    }
    // The sounds keep event type 4 from the last case and log nothing, which leaves the rewind
    // alone in the log; 0x99 is 153.
    state.TriggerHintSphere = 0x99;
    xAnimHandleSoundFXMandDialog(&single);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"rewind 153"})) << "after the last trigger, which does nothing";
}

} // namespace
