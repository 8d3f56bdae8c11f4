// Sound references over the sound module and the audio layer (the small
// project of Tests/fixtures/SoundFixture.h): resolution by index path, the
// registry, the choice of instances, 3D positions, the preload thread and the
// physics sound sets.
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/System/DeterministicRun.h"
#include "Platform/Audio/HostOutput.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/SoundWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zSoundAssetTest {

using Fixtures::RecordBlob;
using Fixtures::SoundWorld;
using nlohmann::json;

// The name of the event a reference last started ("" for none).
std::string EventName(Audio::Event* event)
{
    // A null event, a failed query and a missing name all give "", so the callers can compare
    // without checking first.
    const char* name = nullptr;
    return event && event->getInfo(nullptr, &name, nullptr) == Audio::OK && name ? name : "";
}

bool Playing(Audio::Event* event)
{
    // The state is a set of bits, so the one for active channels is masked out. A query that fails
    // counts as not playing.
    unsigned int state = 0;
    return event && event->getState(&state) == Audio::OK && (state & Audio::EVENT_STATE_CHANNELSACTIVE);
}

TEST(zSoundAsset, ResolvesItsIndexPathThroughTheProjectsTree)
{
    SoundWorld world;
    const int base = zSoundAsset_RegisteredCount();
    // In a path the first entry stands for the project, entries with 0x8000 set step into a
    // sub-group, and a last entry without it picks an event. So {0, 0x8001, 2} is event 2 of
    // sub-group 1, "c". The row "the cleared bits" has extra bits above the low 16 and must
    // resolve to the same event.
    const struct
    {
        const char* what;
        const char* bank;
        std::vector<int32_t> path; // empty: none
        const char* eventName;
        // Registering and playing are separate outcomes. A bank name and a path of usable length
        // are enough to register; an index that leads nowhere, or a project that is not there,
        // shows only as silence when played.
        bool registered;
        const char* plays; // the event it starts; "" for none
    } cases[] = {
        {"an event of top group 0", "OBJTs.fdp", {0, 0}, nullptr, true, "jump"},
        {"the third event of sub-group 1", "OBJTs.fdp", {0, 0x8001, 2}, nullptr, true, "c"},
        {"the cleared bits", "OBJTs.fdp", {0x30000, 0x38001, 0x1030002}, nullptr, true, "c"},
        {"the project alone", "OBJTs.fdp", {0}, nullptr, true, ""},
        {"the project and an event's name", "OBJTs.fdp", {0}, "hum", true, "hum"},
        {"a name in a sub-group", "OBJTs.fdp", {0, 0x8001}, "b", true, "b"},
        {"an empty bank name", "", {0, 0}, nullptr, false, ""},
        {"no path", "OBJTs.fdp", {}, nullptr, false, ""},
        {"a path of count 0", "OBJTs.fdp", {}, nullptr, false, ""},
        {"a path longer than any tree", "OBJTs.fdp", {0, 0x8001, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 1},
         nullptr, false, ""},
        {"an event beyond its group", "OBJTs.fdp", {0, 9}, nullptr, true, ""},
        {"a sub-group beyond its group", "OBJTs.fdp", {0, 0x8005, 0}, nullptr, true, ""},
        {"a negative index", "OBJTs.fdp", {0, -1}, nullptr, true, ""},
        {"a project name of six characters", "OBJTsX.fdp", {0, 0}, nullptr, true, ""},
        {"a project not loaded", "DIALs.fdp", {0, 0}, nullptr, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zSoundAsset ref;
        const be<int32_t>* path = nullptr;
        if (!c.path.empty() || std::string(c.what) == "a path of count 0")
            path = world.Path(c.path);
        // The vector is empty both for a null path and for a path of count 0, so the row's text
        // decides which one is passed. Rewording that row would change what it tests.
        const be<int32_t>* past = ref.Init(c.bank, path, false);
        // An empty bank name is no failure for the reader of a record: Init leaves the reference
        // unregistered but still returns the place after the path. Null comes back for a missing
        // path or one of refused length.
        EXPECT_EQ(past != nullptr, c.registered || (path && !c.bank[0]));
        EXPECT_EQ(zSoundAsset_Find(&ref), c.registered);
        EXPECT_EQ(ref.IsInitialized(), c.registered);
        // The event's name matters where the path ends at a project or a sub-group; it is then
        // looked up in that place.
        ref.Play(0, -1, c.eventName);
        EXPECT_EQ(EventName(ref.event), c.plays);
        EXPECT_EQ(Playing(ref.event), c.plays[0] != 0);
        ref.Stop(false);
    }
    // Each ref ended with its pass through the loop, so a count above base would mean the registry
    // still holds the address of a dead object.
    EXPECT_EQ(zSoundAsset_RegisteredCount(), base) << "each reference left the registry with its life";
}

TEST(zSoundAsset, RegistersOnceAndIsFixedWithItsProjectsNameAndIndex)
{
    // "BOOTs" is loaded first so that "OBJTs" gets index 1. With index 0 the fixed path entry
    // would look the same as one that was not fixed.
    SoundWorld world({Fixtures::SmallProject("BOOTs"), Fixtures::SmallProject()});
    const int base = zSoundAsset_RegisteredCount();
    zSoundAsset ref;
    const be<int32_t>* path = world.Path({0xABC000, 0});
    // The path takes three words, its count and two entries, and Init returns the address after
    // them so that a reader can go on from there.
    ASSERT_EQ(ref.Init("OBJTs.fdp", path, false), path + 3) << "the word after the path";
    ref.Init("OBJTs.fdp", path, false);
    EXPECT_EQ(zSoundAsset_RegisteredCount(), base + 1) << "registering twice keeps one entry";
    zSoundAsset_Fix();
    EXPECT_STREQ(ref.rootGroupName, "OBJTs");
    // Fixing swaps the low 12 bits for the project's index and keeps the rest: 0xABC000 becomes
    // 0xABC001.
    EXPECT_EQ(ref.indicesTree[0], 0xABC000 | world.module.GetGroupIndex("OBJTs")) << "its low 12 bits";
    EXPECT_EQ(world.module.GetGroupIndex("OBJTs"), 1) << "the second project loaded";
    // The project entry takes no part in the comparison, so 7 matches whatever the fix wrote
    // there. The later index and the bank's name do count.
    EXPECT_TRUE(ref.IsEqual("OBJTs.fdp", world.Path({7, 0})));
    EXPECT_FALSE(ref.IsEqual("OBJTs.fdp", world.Path({0, 1})));
    EXPECT_FALSE(ref.IsEqual("BOOTs.fdp", world.Path({0, 0})));
    zSoundAsset_Unregister(&ref);
    EXPECT_FALSE(zSoundAsset_Find(&ref));
}

TEST(zSoundAsset, AFullRegistryRefusesNewReferencesAndSaysSoOnce)
{
    SoundWorld world;
    const be<int32_t>* path = world.Path({0, 0});
    // The registry keeps the addresses of its references. Each one is therefore allocated by
    // itself, so that it stays in place when the vector grows.
    std::vector<std::unique_ptr<zSoundAsset>> refs;
    while (zSoundAsset_RegisteredCount() < kSoundRegistrySize)
    {
        refs.push_back(std::make_unique<zSoundAsset>());
        ASSERT_NE(refs.back()->Init("OBJTs.fdp", path, false), nullptr);
    }
    std::string said;
    // The sink writes into a local string, so it is taken out again before the checks and cannot
    // outlive that string.
    OSSetReportSink([](const char* text, void* to) { *static_cast<std::string*>(to) += text; }, &said);
    // Two references are refused so that the second can show that the report is not repeated.
    zSoundAsset late, later;
    EXPECT_EQ(late.Init("OBJTs.fdp", path, false), nullptr);
    EXPECT_EQ(later.Init("OBJTs.fdp", path, false), nullptr);
    OSSetReportSink(nullptr, nullptr);
    EXPECT_FALSE(zSoundAsset_Find(&late));
    EXPECT_FALSE(late.IsInitialized());
    late.Play();
    EXPECT_EQ(late.event, nullptr) << "outside the registry nothing plays, so nothing dangles";
    EXPECT_NE(said.find("the registry holds 2048 references"), std::string::npos) << said;
    // The search goes on after the first "registry", so this relies on the message using that word
    // a single time.
    EXPECT_EQ(said.find("registry", said.find("registry") + 1), std::string::npos) << "said once";
    EXPECT_TRUE(zSoundAsset_Find(refs.front().get())) << "the oldest stays";
}

TEST(zSoundAsset, PlaysStopsKeysOffPausesAndTellsWhatItsEventDoes)
{
    SoundWorld world;
    zSoundAsset hum;
    ASSERT_NE(hum.Init("OBJTs.fdp", world.Path({0, 2}), false), nullptr);
    hum.Play();
    ASSERT_NE(hum.event, nullptr);
    EXPECT_TRUE(hum.IsPlaying());
    EXPECT_TRUE(hum.IsLoopingEvent());
    EXPECT_TRUE(hum.stopOnAnimEnd);
    hum.Pause();
    EXPECT_TRUE(hum.IsPaused());
    hum.Unpause();
    EXPECT_FALSE(hum.IsPaused());
    hum.KeyOff();
    EXPECT_FALSE(hum.IsLoopingEvent()) << "keyed off: it plays to its end";
    // Stop(false) ends the sound but keeps the handle, so the reference still points at its event.
    // Stop(true) further down also drops the handle and the cached hearing distance.
    hum.Stop(false);
    EXPECT_FALSE(hum.IsPlaying());
    EXPECT_NE(hum.event, nullptr) << "kept without freeing";
    hum.Play();
    hum.Stop(true);
    EXPECT_EQ(hum.event, nullptr) << "forgotten with its data";
    EXPECT_EQ(hum.max3Ddistance, 0.0f);

    zSoundAsset remote;
    ASSERT_NE(remote.Init("OBJTs.fdp", world.Path({0, 0}), false), nullptr);
    // Both numbers lie outside the remotes' range and must be turned away before an event is
    // started.
    for (int speaker : {-1, 4})
    {
        remote.PlayWiimote(speaker);
        EXPECT_EQ(remote.event, nullptr) << "remote " << speaker;
    }
    remote.PlayWiimote(2);
    ASSERT_NE(remote.event, nullptr);
    // The value starts at -1 so that a property that was not read cannot pass for remote 2.
    int speaker = -1;
    remote.event->getPropertyByIndex(Audio::EVENTPROPERTY_REMOTE_SPEAKER, &speaker, true);
    EXPECT_EQ(speaker, 2);
}

TEST(zSoundAsset, A3DEventFollowsItsPositionWhileTheListenerCanHearIt)
{
    SoundWorld world;
    // With the listener at the origin and movement along x alone, x is also the distance.
    xglobals->sound3DListenerPosition[0] = {0, 0, 0};
    zSoundAsset step;
    ASSERT_NE(step.Init("OBJTs.fdp", world.Path({0, 1}), false), nullptr);
    step.Play();
    xVec3 at{5, 0, 0};
    // The reference keeps this address and reads it again at each zSoundAsset_Update, which is why
    // the loop below changes only at.x. The vector has to live as long as it is followed.
    step.SetPosition(&at);
    EXPECT_EQ(step.max3Ddistance, 10.0f) << "read from the event";
    EXPECT_TRUE(step.isAudible());
    const auto where = [&] {
        Audio::Vector p{};
        step.event->get3DAttributes(&p, nullptr, nullptr);
        return p.x;
    };
    // From 5.0 the step to 5.5 is too small and 7.0 is taken. 10.0 lies exactly at the hearing
    // distance and still counts, 12.0 is beyond it, and 9.0 is exactly 1 away from 10.0, which is
    // enough.
    const struct
    {
        float x;
        float expected; // where the event is after the update
    } moves[] = {{5.5f, 5.0f}, {7.0f, 7.0f}, {10.0f, 10.0f}, {12.0f, 10.0f}, {9.0f, 9.0f}};
    for (const auto& m : moves)
    {
        at.x = m.x;
        zSoundAsset_Update();
        EXPECT_EQ(where(), m.expected) << "to " << m.x << ": moves of under 1 and out of hearing are not made";
    }
    zSoundAsset ui;
    ASSERT_NE(ui.Init("OBJTs.fdp", world.Path({0, 0}), false), nullptr);
    ui.Play();
    ui.SetPosition(&at);
    EXPECT_EQ(ui.max3Ddistance, 0.0f) << "a 2D event reads no distance";
    EXPECT_FALSE(ui.isAudible()) << "0 is heard only at the listener";
}

TEST(zSoundAssetMultiple, ChoosesAnInstanceByKeyWithinItsEventsPlaybacks)
{
    SoundWorld world;
    // "tick": at most 2 playbacks, so up to 3 instances.
    zSoundAssetMultiple tick;
    ASSERT_NE(tick.Init("OBJTs.fdp", world.Path({0, 0x8002, 0}), false), nullptr);
    // The list has one instance more than the event's limit of 2 playbacks.
    EXPECT_EQ(tick.InstanceListSize, 3);
    for (uint64_t key : {1, 2, 3})
        EXPECT_NE(tick.Play(key, nullptr, 0xFFFFFFFFu), nullptr) << "key " << key;
    EXPECT_EQ(tick.InstanceCount(), 3);
    EXPECT_EQ(tick.Play(4, nullptr, 0xFFFFFFFFu), nullptr) << "a fourth key while all three play is silent";
    EXPECT_EQ(tick.Play(2, nullptr, 0xFFFFFFFFu), nullptr) << "a key again while it plays does nothing";
    // The event is stopped directly and not through tick, so the instance keeps key 2 although it
    // is silent. Such an instance is what a new key may take over.
    Audio::Event* second = tick.GetEvent(2);
    ASSERT_NE(second, nullptr);
    second->stop(false); // key 2's instance has finished
    EXPECT_NE(tick.Play(4, nullptr, 0xFFFFFFFFu), nullptr);
    // Key 2 was the second to play and so sits at index 1. Taking its place leaves the count at 3.
    EXPECT_EQ(tick.InstanceAt(1).key, 4u) << "the finished instance took the fourth key";
    EXPECT_EQ(tick.InstanceCount(), 3);

    // "tock" ("ANIM" = "noStop"): the same key again starts a second event.
    zSoundAssetMultiple tock;
    ASSERT_NE(tock.Init("OBJTs.fdp", world.Path({0, 0x8002, 1}), false), nullptr);
    Audio::Event* first = tock.Play(9, nullptr, 0xFFFFFFFFu);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(tock.stopOnAnimEnd);
    // The instance for key 9 now holds the new event and nothing in tock refers to the first any
    // more, so the test needs its own pointer to see that it plays on.
    Audio::Event* again = tock.Play(9, nullptr, 0xFFFFFFFFu);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_TRUE(Playing(first)) << "forgotten, not stopped";
    EXPECT_EQ(tock.GetEvent(9), again);
    EXPECT_EQ(tock.InstanceCount(), 1);

    // Stop, key-off and stop-all by key.
    tick.Stop(1);
    EXPECT_EQ(tick.GetEvent(1), nullptr);
    EXPECT_EQ(tick.InstanceCount(), 2);
    // The handle is fetched before StopAll, because afterwards no key leads to it.
    Audio::Event* fourth = tick.GetEvent(4);
    tick.StopAll();
    EXPECT_EQ(tick.InstanceCount(), 0);
    EXPECT_FALSE(Playing(fourth));
}

TEST(zSoundAssetMultiple, OneSetUpBeforeItsProjectWasLoadedLearnsItsInstancesWhenFixed)
{
    SoundWorld world({Fixtures::SmallProject(), Fixtures::SmallProject("DIALs")});
    // The project is loaded with the world and then freed, so that the module can load it again
    // later in the test.
    ASSERT_TRUE(world.module.FreeGroupData("DIALs"));
    zSoundAssetMultiple late;
    // The size of the instance list depends on the event's playback limit, which cannot be read
    // before the project is there. Init therefore returns null but leaves the reference
    // registered, and that is how zSoundAsset_Fix finds it later.
    EXPECT_EQ(late.Init("DIALs.fdp", world.Path({0, 0x8002, 0}), false), nullptr);
    EXPECT_TRUE(zSoundAsset_Find(&late)) << "registered, waiting for its project";
    EXPECT_FALSE(late.IsInitialized());
    EXPECT_EQ(late.Play(1, nullptr, 0xFFFFFFFFu), nullptr);
    world.Load("DIALs");
    // The fix has to follow the load, since it reads the limit from the loaded event.
    zSoundAsset_Fix();
    EXPECT_EQ(late.InstanceListSize, 3);
    EXPECT_NE(late.Play(1, nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(zSoundAssetMultiple, ABankNameThatNamesNoProjectResolvesNothingAndPlaysNothing)
{
    SoundWorld world;
    // A project name longer than a project has: the reference registers, is
    // fixed to no project and plays nothing (once it recursed without end).
    for (const char* bank : {"OBJTsX.fdp", ".fdp"})
    {
        // The two names miss the five characters of a project's name on either side, one with six
        // and one with none.
        SCOPED_TRACE(bank);
        zSoundAssetMultiple ref;
        EXPECT_EQ(ref.Init(bank, world.Path({0, 0x8002, 0}), false), nullptr);
        EXPECT_STREQ(ref.rootGroupName, "");
        EXPECT_FALSE(ref.IsInitialized());
        EXPECT_EQ(ref.Play(1, nullptr, 0xFFFFFFFFu), nullptr);
        // The reference is in none of the loaded projects, so the fix must leave it without
        // instances too.
        zSoundAsset_Fix();
        EXPECT_EQ(ref.InstanceListSize, 0);
    }
}

TEST(zSoundAsset, TheRegistryStopsBanksReferencesAndSaysWhetherAStreamStarves)
{
    // Both projects have the same content and hum and other use the same path, so the bank's name
    // is all that tells them apart.
    SoundWorld world({Fixtures::SmallProject(), Fixtures::SmallProject("DIALs")});
    zSoundAsset hum, other;
    zSoundAssetMultiple ticks;
    ASSERT_NE(hum.Init("OBJTs.fdp", world.Path({0, 2}), false), nullptr);
    ASSERT_NE(other.Init("DIALs.fdp", world.Path({0, 2}), false), nullptr);
    ASSERT_NE(ticks.Init("OBJTs.fdp", world.Path({0, 0x8002, 0}), false), nullptr);
    hum.Play();
    other.Play();
    Audio::Event* first = ticks.Play(1, nullptr, 0xFFFFFFFFu);
    Audio::Event* second = ticks.Play(2, nullptr, 0xFFFFFFFFu);
    ASSERT_TRUE(first && second && hum.event && other.event);
    // Unregistering clears hum.event, so a copy is needed to ask the audio layer about the event
    // afterwards.
    Audio::Event* humEvent = hum.event;

    zSoundAsset_UnregisterBank("OBJTs.fdp");
    EXPECT_FALSE(zSoundAsset_Find(&hum));
    EXPECT_FALSE(zSoundAsset_Find(&ticks));
    EXPECT_TRUE(zSoundAsset_Find(&other));
    EXPECT_EQ(hum.event, nullptr);
    EXPECT_FALSE(Playing(humEvent));
    EXPECT_FALSE(Playing(first) || Playing(second)) << "every instance of a multi-instance reference stops too";
    EXPECT_EQ(ticks.InstanceCount(), 0);
    EXPECT_TRUE(Playing(other.event));
    // The bank's project can go now: nothing of it is kept.
    EXPECT_TRUE(world.module.FreeGroupData("OBJTs"));
    // The update walks the registry after the project has gone; a reference of that bank left in
    // it would lead to freed events.
    zSoundAsset_Update();

    // Unregistering stops a reference's event.
    Audio::Event* otherEvent = other.event;
    zSoundAsset_Unregister(&other);
    EXPECT_FALSE(Playing(otherEvent));
    EXPECT_EQ(other.event, nullptr);
}

TEST(zSoundAsset, FreeingAProjectDropsItsStreamsThatStillWaitForTheirData)
{
    SoundWorld world({Fixtures::SmallProject(), Fixtures::SmallProject("DIALs")});
    world.module.lowLevelSystem->setStreamBufferSize(0x1000, 8);
    zSoundAsset objects, dialog;
    // The last argument marks the reference as streamed. Playing one puts its event in the
    // module's loading list, where it stays paused until its data has come.
    ASSERT_NE(objects.Init("OBJTs.fdp", world.Path({0, 3}), true), nullptr);
    ASSERT_NE(dialog.Init("DIALs.fdp", world.Path({0, 3}), true), nullptr);
    objects.Play();
    dialog.Play();
    ASSERT_EQ(world.module.loadingEventList.size, 2);
    // Stop(false) keeps the event's handle, so it is the freeing of the project that has to take
    // the stream out of the loading list.
    objects.Stop(false);
    ASSERT_TRUE(world.module.FreeGroupData("OBJTs"));
    ASSERT_EQ(world.module.loadingEventList.size, 1) << "the freed project's stream left the list";
    Audio::Event* left = nullptr;
    world.module.loadingEventList.fetch_queue_copy_offset(left, 0);
    EXPECT_EQ(left, dialog.event);
    // The order matters: the outstanding reads finish, the update lets the audio layer take them
    // in, and then UpdateLoadingEvent finds the stream ready, unpauses it and removes it from the
    // list.
    Audio::HostWaitIdle();
    world.Update();
    world.module.UpdateLoadingEvent();
    EXPECT_EQ(world.module.loadingEventList.size, 0);
    EXPECT_FALSE(dialog.IsPaused());
}

TEST(zSoundAsset, AStreamedReferenceWaitsPausedForItsDataAndStarvesWhenTheDiscFallsBehind)
{
    SoundWorld world;
    world.module.lowLevelSystem->setStreamBufferSize(0x1000, 8);
    zSoundAsset voice;
    ASSERT_NE(voice.Init("OBJTs.fdp", world.Path({0, 3}), true), nullptr);
    voice.Play();
    ASSERT_NE(voice.event, nullptr);
    EXPECT_TRUE(voice.IsPaused()) << "paused until its data has come";
    EXPECT_EQ(world.module.loadingEventList.size, 1);
    Audio::HostWaitIdle();
    world.Update();
    world.module.UpdateLoadingEvent();
    EXPECT_FALSE(voice.IsPaused());
    EXPECT_EQ(world.module.loadingEventList.size, 0);
    EXPECT_FALSE(zSoundAsset_IsStarving());
    // Three chunks last about 129 ms, so rendering 200 ms without an update runs the stream dry.
    Fixtures::Render(0.2); // three chunks of 43 ms, and no update to refill them
    world.Update();
    EXPECT_TRUE(zSoundAsset_IsStarving());
    Audio::HostWaitIdle();
    // Once the reads have finished, a single update refills the stream and the starving ends.
    world.Update();
    EXPECT_FALSE(zSoundAsset_IsStarving());
}

// The module as the preload meets it: what it loads, in order, and a first
// load that waits for the test.
class PreloadLog final : public zSoundAssetSystem
{
public:
    // Installs itself as the sound module for as long as it lives, so a test needs no more than a
    // local object.
    PreloadLog() { zSetSoundAssetSystem(this); }
    ~PreloadLog() override { zSetSoundAssetSystem(nullptr); }
    Audio::Event* Play(zSoundAsset*, int, int, const char*, uint32_t, int, bool) override { return nullptr; }
    int GetGroupIndex(const char*) override { return 0; }
    void Stop(Audio::Event*) override {}
    void Pause(Audio::Event*) override {}
    void Unpause(Audio::Event*) override {}
    void UpdateLoadingEvent() override {}
    bool LoadGroupData(const char* project, bool nonBlocking) override
    {
        // The load spins here on the preload's thread until the test sets release, which gives the
        // test a moment when the work is certainly unfinished.
        while (!release.load())
            std::this_thread::yield();
        // The entry records how the load was asked for: "later" for a non-blocking load, "now" for
        // one that waits.
        log.push_back(std::string(project) + (nonBlocking ? " later" : " now"));
        return true;
    }
    void LoadMusicData() override { log.push_back("music"); }
    void SetUpdateEnabled(bool on) override { updateOn = on; }
    bool InMenuScene() override { return menu; }

    // The log has no lock. The preload's thread writes it, so the test may read or clear it only
    // after zSoundAsset_Preload_Step has returned true.
    std::vector<std::string> log;
    // Atomic because the test and the preload's thread both use it while the thread runs.
    std::atomic<bool> release{false};
    std::atomic<bool> updateOn{true};
    bool menu = true;
};

TEST(zSoundAssetPreload, LoadsTheReferencesProjectsThenTheFrontEndsOnItsOwnThread)
{
    PreloadLog sound;
    std::vector<std::unique_ptr<zSoundAsset>> refs;
    std::vector<be<int32_t>> path{be<int32_t>{}, be<int32_t>{}};
    // The first word is the count, so this is a path of one entry, the project alone.
    path[0] = 1;
    for (const char* bank : {"BOOTs.fdp", "WRSTs.fdp", "OBJTs.fdp", "MNUIs.fdp", "WRSTs.fdp"})
    {
        refs.push_back(std::make_unique<zSoundAsset>());
        ASSERT_NE(refs.back()->Init(bank, path.data(), false), nullptr);
    }
    zSoundAsset_Fix();
    zSoundAsset_Preload_Start();
    EXPECT_FALSE(sound.updateOn) << "the module's update is off while the thread runs";
    // Release is not set yet, so the first load cannot have ended and both calls must say so. A
    // deterministic run leaves this check out.
    if (!System::DeterministicRun::Active())
    {
        EXPECT_FALSE(zSoundAsset_Preload_Step()) << "still loading";
        EXPECT_FALSE(zSoundAsset_Preload_Step());
    }
    // Without this the first load would spin for ever and so would the loop below.
    sound.release = true;
    while (!zSoundAsset_Preload_Step())
        std::this_thread::yield();
    EXPECT_TRUE(sound.updateOn);
    // The walk follows the order of registration and asks once for each reference, so the two for
    // WRSTs give two loads. The fixed loads of the front end come after it.
    EXPECT_EQ(sound.log, (std::vector<std::string>{"WRSTs later", "WRSTs later", "MNUIs now", "DIALs later",
                                                    "OBJTs now", "music"}))
        << "in the menu scene BOOTs, OBJTs and MNUIs wait for the loads after the walk";
    EXPECT_TRUE(zSoundAsset_Preload_Step()) << "nothing runs";

    // Outside the menu scene every reference's project is loaded; without
    // music the music data is not.
    sound.log.clear();
    // Release is still set, so this second run does not wait.
    sound.menu = false;
    xglobals->NoMusic = true;
    zSoundAsset_Preload_Start();
    while (!zSoundAsset_Preload_Step())
        std::this_thread::yield();
    // The flag is global and would otherwise reach later tests.
    xglobals->NoMusic = false;
    EXPECT_EQ(sound.log, (std::vector<std::string>{"BOOTs later", "WRSTs later", "OBJTs later", "MNUIs later",
                                                    "WRSTs later", "MNUIs now", "DIALs later", "OBJTs now"}));
}

// A physics data record with the three given sources, fixed in place.
struct PhysicsSounds
{
    // The sounds are wrapped in a whole physics record, because that is the type the blob builds
    // and fixes. The check is an EXPECT since a fatal ASSERT returns from its function and cannot
    // be used in a constructor.
    explicit PhysicsSounds(const json& sounds) : blob("PhysicsDataStruct", {{"SoundsPhysics", sounds}})
    {
        std::string error;
        EXPECT_TRUE(blob.Fix("PhysicsDataStruct", &error)) << error;
    }
    // The result lies inside the blob, so anything that keeps its address needs this object to
    // live on.
    Sext::PhysicsDataStruct& Data() { return blob.As<Sext::PhysicsDataStruct>(); }

    RecordBlob blob;
};

json Source(const char* name, std::vector<int> path, bool streamed = false)
{
    return json{{"sourceString", name}, {"streamed", streamed}, {"indices", {{"entries", path}}}};
}

class PhysicsSoundSet : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        // The fixture's memory is set up before the scene's sound records, and TearDown goes the
        // other way round. The world is a member and so outlives TearDown, which means the module
        // is still there when DeInitInstances stops the sounds.
        xMemLevelTest::SetUp();
        zSoundSourcesPhysics::InitMemory();
    }
    void TearDown() override
    {
        zSoundSourcesPhysics::DeInitInstances();
        xMemLevelTest::TearDown();
    }
    SoundWorld world;
};

TEST_F(PhysicsSoundSet, HoldsASoundForEachNamedSourceAndStopsThemForItsOwner)
{
    // One source resolves, one has an empty name and one names a bank that is not loaded, so the
    // three outcomes can be compared in one set.
    PhysicsSounds record(json{{"SoundHit", Source("OBJTs.fdp", {0, 2})},
                              {"SoundScrape", {{"sourceString", ""}}},
                              {"SoundRoll", Source("other.fdp", {0, 2})}});
    zSoundSourcesPhysics set;
    zSoundSourcesPhysics::Init(set, record.Data().SoundsPhysics, 0x42);
    ASSERT_NE(set.m_soundHit, nullptr);
    EXPECT_EQ(set.m_soundScrape, nullptr) << "a source with an empty name gets no sound";
    ASSERT_NE(set.m_soundRoll, nullptr) << "a named source gets its record even when the bank is unknown";
    EXPECT_FALSE(set.m_soundRoll->IsInitialized());
    // The set points into the record instead of copying from it, so the record has to outlive the
    // set.
    EXPECT_EQ(set.m_soundPhysicsData, &record.Data().SoundsPhysics.PhysicsData);
    EXPECT_EQ(set.m_owner, 0x42u);
    // One sound that could be set up is enough for the whole set to count as initialized, although
    // the roll sound failed.
    EXPECT_TRUE(set.IsInitialized());

    // The owner serves as the instance's key. Playing under 0x42 and 0x43 puts two owners on one
    // record, and StopAll must reach the first alone.
    ASSERT_NE(set.m_soundHit->Play(0x42, nullptr, 0xFFFFFFFFu), nullptr);
    ASSERT_NE(set.m_soundHit->Play(0x43, nullptr, 0xFFFFFFFFu), nullptr);
    set.StopAll();
    EXPECT_EQ(set.m_soundHit->GetEvent(0x42), nullptr) << "the owner's sound stopped";
    EXPECT_NE(set.m_soundHit->GetEvent(0x43), nullptr) << "another owner's plays on";

    set.Clear();
    EXPECT_EQ(set.m_soundHit, nullptr);
    EXPECT_EQ(set.m_soundRoll, nullptr);
    EXPECT_FALSE(set.IsInitialized());

    PhysicsSounds unknown(json{{"SoundHit", Source("other.fdp", {0, 1})}});
    zSoundSourcesPhysics::Init(set, unknown.Data().SoundsPhysics, 1);
    EXPECT_NE(set.m_soundHit, nullptr);
    EXPECT_FALSE(set.IsInitialized()) << "no sound could be set up";
}

TEST_F(PhysicsSoundSet, SetsNamingTheSameSoundShareItsRecord)
{
    PhysicsSounds first(json{{"SoundHit", Source("OBJTs.fdp", {0, 2})}});
    zSoundSourcesPhysics owner;
    zSoundSourcesPhysics::Init(owner, first.Data().SoundsPhysics, 1);
    ASSERT_NE(owner.m_soundHit, nullptr);
    // A record is shared when the bank's name and the path after its first entry agree. {5, 2}
    // therefore shares with {0, 2}, while a different length or later index takes a record of its
    // own.
    const struct
    {
        const char* what;
        json hit;
        bool shared;
    } cases[] = {
        {"the same name and path", Source("OBJTs.fdp", {0, 2}), true},
        {"another project entry", Source("OBJTs.fdp", {5, 2}), true},
        {"another index", Source("OBJTs.fdp", {0, 1}), false},
        {"a shorter path", Source("OBJTs.fdp", {0}), false},
        {"another bank", Source("other.fdp", {0, 2}), false},
    };
    std::vector<std::unique_ptr<PhysicsSounds>> records; // the records a scene's sounds name outlive them
    for (const auto& c : cases)
    {
        records.push_back(std::make_unique<PhysicsSounds>(json{{"SoundHit", c.hit}}));
        zSoundSourcesPhysics set;
        // Sets leave their records in use when they go, so the count grows from row to row and
        // each row is measured against the count just before it.
        const int before = zSoundSourcesPhysics::SlotsInUse();
        zSoundSourcesPhysics::Init(set, records.back()->Data().SoundsPhysics, 2);
        ASSERT_NE(set.m_soundHit, nullptr) << c.what;
        EXPECT_EQ(set.m_soundHit == owner.m_soundHit, c.shared) << c.what;
        EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), before + (c.shared ? 0 : 1)) << c.what;
        EXPECT_EQ(set.m_owner, 2u) << c.what << ": each set plays for its own owner";
    }
}

TEST_F(PhysicsSoundSet, TheSceneHasThirtyTwoRecordsAndItsExitStopsAndReleasesThem)
{
    // 16 sets of two sounds that no other set names.
    std::vector<std::unique_ptr<PhysicsSounds>> records;
    std::vector<zSoundSourcesPhysics> sets(16);
    for (size_t i = 0; i < sets.size(); ++i)
    {
        // The hit sounds alternate between two paths. The rolls all differ and name an unknown
        // bank, which still uses up a record for each.
        records.push_back(std::make_unique<PhysicsSounds>(
            json{{"SoundHit", Source("OBJTs.fdp", {0, 0x8002, int(i % 2)}, i >= 8)},
                 {"SoundRoll", Source("other.fdp", {0, int(i)})}}));
        zSoundSourcesPhysics::Init(sets[i], records.back()->Data().SoundsPhysics, i);
    }
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 18)
        << "2 hit sounds (a streamed twin shares its record: the path and name decide) and 16 rolls";
    // 18 and these 14 make 32. The indices start at 100 to stay clear of the rolls' 0 to 15; the 1
    // in front would not keep them apart, as the project entry is not compared.
    for (int i = 0; i < 14; ++i)
    {
        records.push_back(std::make_unique<PhysicsSounds>(json{{"SoundHit", Source("other.fdp", {1, 100 + i})}}));
        zSoundSourcesPhysics set;
        zSoundSourcesPhysics::Init(set, records.back()->Data().SoundsPhysics, 1);
    }
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), zSoundSourcesPhysics::kSceneSlots);
    PhysicsSounds record(json{{"SoundHit", Source("OBJTs.fdp", {0, 0})}});
    zSoundSourcesPhysics full;
    zSoundSourcesPhysics::Init(full, record.Data().SoundsPhysics, 99);
    EXPECT_EQ(full.m_soundHit, nullptr) << "no record is left";
    EXPECT_FALSE(full.IsInitialized());
    zSoundSourcesPhysics sharing;
    // Both sounds of records[3] already have their records, so this set needs no free one.
    zSoundSourcesPhysics::Init(sharing, records[3]->Data().SoundsPhysics, 98);
    EXPECT_EQ(sharing.m_soundHit, sets[3].m_soundHit) << "a full scene still shares the sounds it has";

    // The exit: each sound stopped and unregistered.
    zSoundAssetMultiple* hit = sets[0].m_soundHit;
    // The sound has to be playing when the scene ends, or the stop in DeInitInstances would not
    // show.
    Audio::Event* playing = hit->Play(5, nullptr, 0xFFFFFFFFu);
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(zSoundAsset_Find(hit));
    zSoundSourcesPhysics::DeInitInstances();
    EXPECT_FALSE(Playing(playing));
    EXPECT_FALSE(zSoundAsset_Find(hit));
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 0);

    // Without the scene's records no sound is made; the next scene has all again.
    zSoundSourcesPhysics none;
    zSoundSourcesPhysics::Init(none, record.Data().SoundsPhysics, 1);
    EXPECT_EQ(none.m_soundHit, nullptr);
    // InitMemory must come before Init in each scene: the same call with the same record gave no
    // sound just above.
    zSoundSourcesPhysics::InitMemory();
    zSoundSourcesPhysics::Init(none, record.Data().SoundsPhysics, 1);
    ASSERT_NE(none.m_soundHit, nullptr);
    EXPECT_TRUE(none.m_soundHit->IsInitialized());
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 1);
}

TEST(zSoundAssetSystem, TheStandInAnswersUntilTheModuleIsInstalledAndAfterItLeaves)
{
    // This also relies on the earlier tests having taken their module out again.
    EXPECT_TRUE(zSoundAssetsAreStandIn());
    {
        SoundWorld world;
        EXPECT_FALSE(zSoundAssetsAreStandIn());
        EXPECT_EQ(&zSoundAssets(), &world.module);
    }
    EXPECT_TRUE(zSoundAssetsAreStandIn());
    std::vector<be<int32_t>> path(3);
    // A well-formed path, a count of 2 and two entries, so the null below is not due to a refused
    // path.
    path[0] = 2;
    zSoundAssetMultiple asset;
    EXPECT_EQ(asset.Init("OBJTs.fdp", path.data(), false), nullptr) << "the stand-in resolves nothing";
    EXPECT_FALSE(asset.IsInitialized());
}

} // namespace zSoundAssetTest
