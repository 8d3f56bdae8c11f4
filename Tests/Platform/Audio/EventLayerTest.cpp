// The audio event layer over OpenAL Soft's loopback device: projects and
// banks read through the file callbacks, the tree of groups and events, what
// events answer, and what the mix sounds like (levels read from the rendered
// samples).
#include "Platform/Audio/Audio.h"
#include "Platform/Audio/EventFile.h"
#include "Platform/Audio/HostOutput.h"
#include "Tests/fixtures/SoundFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace Audio;
using Fixtures::Render;
using Fixtures::ToneLevel;

// Every test gets its own event system that reads from `files`, a set of files in memory. Time
// moves in two separate steps: `Render` mixes the next stretch of sound, while `Update` lets the
// layer notice what has ended or arrived since. A test that skips one of them sees stale state,
// for example an event whose sound is over but whose voice has not been given back yet.
class EventLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The steps build on each other, so each one is an ASSERT: a failure ends the set-up
        // there, googletest skips the test body, and `TearDown` still runs and copes with a null
        // `system`.
        ASSERT_EQ(Memory_Initialize(nullptr), OK);
        ASSERT_EQ(EventSystem_Create(&system), OK);
        ASSERT_EQ(system->init(384, 0, nullptr, 0), OK);
        const FileCallbacks callbacks = files.Callbacks();
        ASSERT_EQ(system->setFileSystem(&callbacks, -1), OK);
        ASSERT_EQ(system->setMediaPath("media"), OK);
        // Nothing is read from the project until `Load`, so a test can still replace, damage or
        // erase its files before calling that.
        Fixtures::AddProject(files, Fixtures::SmallProject());
    }
    void TearDown() override
    {
        // Null when the set-up failed early or when the test has released the system itself; such
        // a test must reset the pointer, or the system would be released twice.
        if (system)
            system->release();
    }

    // Returns a value, so it can only use EXPECT: googletest's ASSERT macros return nothing and do
    // not compile here. After a failed load the result stays null, which is why some callers check
    // it.
    EventProject* Load()
    {
        EventProject* project = nullptr;
        EXPECT_EQ(system->load("OBJTs.fev", nullptr, &project), OK);
        return project;
    }
    // Event `event` of top group `group`, or of its sub-group `sub` (>= 0).
    Event* Get(EventProject* project, int group, int event, unsigned int mode = EVENT_DEFAULT, int sub = -1)
    {
        // The walk goes from the top group to the optional sub-group and then to the event. The
        // indexes must exist in the loaded project, since EXPECT records a failed lookup without
        // ending the walk.
        EventGroup* g = nullptr;
        EXPECT_EQ(project->getGroupByIndex(group, true, &g), OK);
        if (sub >= 0)
        {
            EventGroup* inner = nullptr;
            EXPECT_EQ(g->getGroupByIndex(sub, true, &inner), OK);
            g = inner;
        }
        Event* e = nullptr;
        EXPECT_EQ(g->getEventByIndex(event, mode, &e), OK);
        return e;
    }
    unsigned int State(Event* e)
    {
        // The result is a set of bits, several of which can be on at once (ready, playing and
        // channels active together), so callers mask the bits they mean instead of comparing the
        // whole value.
        unsigned int state = 0;
        EXPECT_EQ(e->getState(&state), OK);
        return state;
    }
    void Update()
    {
        // The update belongs to the low-level system, not to the event system, and is called by
        // hand so that a test decides when ended voices are given back and finished reads are
        // taken up.
        System* low = nullptr;
        system->getSystemObject(&low);
        ASSERT_EQ(low->update(), OK);
    }

    // The system reads through callbacks into this object, so it must outlive the system;
    // `TearDown` releases the system before the members are destroyed.
    Fixtures::MemoryFiles files;
    EventSystem* system = nullptr;
};

TEST_F(EventLayer, LoadsAProjectAndFindsItsGroupsAndEventsByIndexAndName)
{
    EventProject* project = Load();
    ASSERT_NE(project, nullptr);
    ProjectInfo info{};
    ASSERT_EQ(project->getInfo(&info), OK);
    EXPECT_STREQ(info.name, "OBJTs");
    EXPECT_EQ(info.numEvents, 10);
    EventProject* found = nullptr;
    EXPECT_EQ(system->getProject("OBJTs", &found), OK);
    EXPECT_EQ(found, project);
    EXPECT_EQ(system->getProject("DIALs", &found), ERR_EVENT_NOTFOUND);

    // Top group 0, its sub-group 1, its third event.
    EventGroup* hero = nullptr;
    ASSERT_EQ(project->getGroupByIndex(0, true, &hero), OK);
    EventGroup* extra = nullptr;
    ASSERT_EQ(hero->getGroupByIndex(1, true, &extra), OK);
    const char* name = nullptr;
    extra->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "extra");
    Event* c = nullptr;
    // Info-only events are enough for reading names and properties; they cannot be started, which
    // the properties test checks.
    ASSERT_EQ(extra->getEventByIndex(2, EVENT_INFOONLY, &c), OK);
    c->getInfo(nullptr, &name, nullptr);
    EXPECT_STREQ(name, "c");
    Event* byName = nullptr;
    ASSERT_EQ(hero->getEvent("hum", EVENT_INFOONLY, &byName), OK);
    byName->getInfo(nullptr, &name, nullptr);
    EXPECT_STREQ(name, "hum");

    // What lies beyond the tree is refused.
    EventGroup* none = nullptr;
    Event* noEvent = nullptr;
    EXPECT_EQ(project->getGroupByIndex(2, true, &none), ERR_INVALID_PARAM);
    // Sub-group 2 and event 2 exist, so 3 is the first index past the end in both lists and
    // catches a bound that is off by one. The -1 below catches a check of the upper end alone. An
    // unknown name gets a different result from a bad index.
    EXPECT_EQ(hero->getGroupByIndex(3, true, &none), ERR_INVALID_PARAM);
    EXPECT_EQ(extra->getEventByIndex(3, EVENT_INFOONLY, &noEvent), ERR_INVALID_PARAM);
    EXPECT_EQ(extra->getEventByIndex(-1, EVENT_INFOONLY, &noEvent), ERR_INVALID_PARAM);
    EXPECT_EQ(hero->getEvent("nothing", EVENT_INFOONLY, &noEvent), ERR_EVENT_NOTFOUND);
}

TEST_F(EventLayer, EventsAnswerTheirDesignersProperties)
{
    EventProject* project = Load();
    const struct
    {
        // A `sub` of -1 means the event sits directly in the group. The second row, the one with
        // mode 0x10, is the event that the distance and geometry tests place in space.
        int group, sub, event;
        int maxPlaybacks, mode;
        float maxDistance;
        const char* anim; // null: none
        int lengthms;     // -1: loops
    } cases[] = {
        {0, -1, 0, 1, 0x8, 10.0f, nullptr, 200},
        {0, -1, 1, 1, 0x10, 10.0f, nullptr, -1},
        {0, -1, 2, 1, 0x8, 10.0f, nullptr, -1},
        {0, 2, 0, 2, 0x8, 10.0f, nullptr, 100},
        {0, 2, 1, 2, 0x8, 10.0f, "noStop", 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "group " << c.group << "/" << c.sub << " event " << c.event);
        Event* e = Get(project, c.group, c.event, EVENT_INFOONLY, c.sub);
        int maxPlaybacks = 0, mode = 0;
        float maxDistance = 0;
        ASSERT_EQ(e->getPropertyByIndex(EVENTPROPERTY_MAX_PLAYBACKS, &maxPlaybacks, true), OK);
        ASSERT_EQ(e->getPropertyByIndex(EVENTPROPERTY_MODE, &mode, true), OK);
        ASSERT_EQ(e->getPropertyByIndex(EVENTPROPERTY_3D_MAX_DISTANCE, &maxDistance, true), OK);
        EXPECT_EQ(maxPlaybacks, c.maxPlaybacks);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(maxDistance, c.maxDistance);
        const char* anim = nullptr;
        // The property is optional: an event without it answers "not found", so the string is
        // looked at only in rows that expect one.
        EXPECT_EQ(e->getProperty("ANIM", &anim, true), c.anim ? OK : ERR_EVENT_NOTFOUND);
        if (c.anim)
        {
            EXPECT_STREQ(anim, c.anim);
        }
        EventInfo info{};
        ASSERT_EQ(e->getInfo(nullptr, nullptr, &info), OK);
        EXPECT_EQ(info.lengthms, c.lengthms);
        EXPECT_TRUE(State(e) & EVENT_STATE_INFOONLY);
        EXPECT_EQ(e->start(), ERR_EVENT_INFOONLY);
    }
}

TEST_F(EventLayer, AnEventIsHeardWhileItPlaysAndItsStateSaysSo)
{
    Event* jump = Get(Load(), 0, 0);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(State(jump) & (EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE), 0u);
    // Silence is measured before the start as well, so that the tone found later can only come
    // from this event.
    const auto before = Render(0.05);
    EXPECT_LT(ToneLevel(before.data(), before.size() / 2, 880), 0.001);

    ASSERT_EQ(jump->start(), OK);
    // All three bits are expected straight after the start, before anything is rendered or
    // updated.
    EXPECT_EQ(State(jump) & (EVENT_STATE_READY | EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE),
              EVENT_STATE_READY | EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE);
    const auto during = Render(0.1);
    EXPECT_GT(ToneLevel(during.data(), during.size() / 2, 880), 0.2) << "a tone of amplitude 0.5 at 880 Hz";
    EXPECT_LT(ToneLevel(during.data(), during.size() / 2, 440), 0.02) << "and nothing else";

    // 0.2 s long: after 0.3 s it has ended, and the update gives its voice back.
    Render(0.2);
    Update();
    EXPECT_EQ(State(jump) & (EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE), 0u);
    const auto after = Render(0.05);
    EXPECT_LT(ToneLevel(after.data(), after.size() / 2, 880), 0.001);
}

TEST_F(EventLayer, CategoriesScalePauseMuteAndStopWhatIsBelowThem)
{
    EventProject* project = Load();
    // The event loops, so it keeps sounding through the whole test and a drop in level can only
    // come from the category calls.
    Event* hum = Get(project, 0, 2);
    ASSERT_EQ(hum->start(), OK);
    EventCategory* sfx = nullptr;
    EventCategory* master = nullptr;
    ASSERT_EQ(system->getCategory("SFX", &sfx), OK);
    ASSERT_EQ(system->getCategory("master", &master), OK);
    EventCategory* parent = nullptr;
    sfx->getParentCategory(&parent);
    EXPECT_EQ(parent, master);
    // The mix glides to a changed gain over its first block (no click): the
    // level is read after it.
    const auto level = [] {
        Render(0.025);
        const auto s = Render(0.1);
        return ToneLevel(s.data(), s.size() / 2, 660);
    };
    // Later levels are divided by this one, so the checks depend on the change in gain and not on
    // how loud the tone happens to be.
    const double full = level();
    EXPECT_GT(full, 0.2);
    sfx->setVolume(0.5f);
    EXPECT_NEAR(level() / full, 0.5, 0.05);
    master->setVolume(0.5f);
    EXPECT_NEAR(level() / full, 0.25, 0.05) << "volumes multiply down the tree";
    // Both volumes go back to full before muting and pausing; otherwise the check after the pause,
    // which wants more than 0.2, would be measured at a quarter of the level.
    master->setVolume(1.0f);
    sfx->setVolume(1.0f);
    sfx->setMute(true);
    EXPECT_LT(level(), 0.001);
    sfx->setMute(false);
    master->setPaused(true);
    EXPECT_LT(level(), 0.001);
    EXPECT_TRUE(State(hum) & EVENT_STATE_CHANNELSACTIVE) << "paused, not ended";
    master->setPaused(false);
    EXPECT_GT(level(), 0.2);
    sfx->stopAllEvents();
    // The playing bit must clear at the call itself, with no update in between. The silence below
    // proves the loop was really cut off.
    EXPECT_EQ(State(hum) & EVENT_STATE_PLAYING, 0u);
    EXPECT_LT(level(), 0.001);
}

TEST_F(EventLayer, A3DEventIsSilentFromItsMaximumDistanceOn)
{
    EventProject* project = Load();
    System* low = nullptr;
    system->getSystemObject(&low);
    const Vector origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    low->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    const struct
    {
        // The event's maximum distance is 10, so 9.5 and 10.0 bracket the limit and show that the
        // limit itself already counts as silent. The two thresholds lie a factor of ten apart
        // because a sound just inside the limit is faint but must still stand clear of silence.
        float distance;
        bool audible;
    } cases[] = {{0.5f, true}, {5.0f, true}, {9.5f, true}, {10.0f, false}, {12.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        Event* step = Get(project, 0, 1);
        const Vector at{c.distance, 0, 0};
        // The position is set before the start, so that the measured sound is at this distance
        // from its first sample.
        step->set3DAttributes(&at, nullptr, nullptr);
        ASSERT_EQ(step->start(), OK);
        const auto s = Render(0.1);
        const double level = ToneLevel(s.data(), s.size() / 2, 440);
        if (c.audible)
        {
            EXPECT_GT(level, 0.005);
        }
        else
        {
            EXPECT_LT(level, 0.0005);
        }
        // Stopped at once, so that this round's tone does not sound on into the next distance's
        // measurement.
        step->stop(true);
    }
}

TEST_F(EventLayer, KeyOffEndsALoopAtItsSamplesEnd)
{
    EventProject* project = Load();
    Event* hum = Get(project, 0, 2);
    ASSERT_EQ(hum->start(), OK);
    Render(1.2); // more than twice its 0.5 s: it loops
    Update();
    EXPECT_TRUE(State(hum) & EVENT_STATE_CHANNELSACTIVE);
    EventParameter* release = nullptr;
    // Index -1 asks for the key-off parameter instead of a parameter by its position.
    ASSERT_EQ(hum->getParameterByIndex(-1, &release), OK);
    ASSERT_EQ(release->keyOff(), OK);
    EventInfo info{};
    hum->getInfo(nullptr, nullptr, &info);
    // The same event reported -1, for looping, in the properties test; after the key-off it
    // reports the length of its sample.
    EXPECT_EQ(info.lengthms, 500) << "no longer looping";
    // Key-off does not cut the sound. After 1.2 s the 0.5 s loop is 0.2 s into its third pass, so
    // 0.3 s are left to play and 0.6 s of rendering passes the end for certain.
    Render(0.6);
    Update();
    EXPECT_EQ(State(hum) & (EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE), 0u);
    // An event without a key-off parameter refuses it.
    Event* jump = Get(project, 0, 0);
    EventParameter* none = nullptr;
    EXPECT_EQ(jump->getParameterByIndex(-1, &none), ERR_INVALID_PARAM);
}

TEST_F(EventLayer, ANonBlockingEventIsLoadingUntilTheUpdateTakesUpItsData)
{
    EventProject* project = Load();
    Event* jump = Get(project, 0, 0, EVENT_NONBLOCKING);
    EXPECT_TRUE(State(jump) & EVENT_STATE_LOADING);
    ASSERT_EQ(jump->start(), OK) << "a start while loading waits for the data";
    // Waits for the background read to finish, so that the next check does not depend on timing:
    // the data is there, and the event still counts as loading because no update has run.
    HostWaitIdle();
    EXPECT_TRUE(State(jump) & EVENT_STATE_LOADING) << "read, but not taken up before the update";
    Update();
    // One update does both things: it takes up the data and carries out the start that was waiting
    // for it.
    EXPECT_EQ(State(jump) & (EVENT_STATE_LOADING | EVENT_STATE_READY | EVENT_STATE_CHANNELSACTIVE),
              EVENT_STATE_READY | EVENT_STATE_CHANNELSACTIVE);
    const auto s = Render(0.1);
    EXPECT_GT(ToneLevel(s.data(), s.size() / 2, 880), 0.2);
}

TEST_F(EventLayer, AStreamedEventPlaysFromDiscAChunkAtATime)
{
    System* low = nullptr;
    system->getSystemObject(&low);
    // 0x2000 bytes at 2 bytes a frame make 4096 frames. At 48 kHz the tone has 96,000 frames,
    // which 23 chunks (94,208) do not cover and 24 (98,304) do.
    ASSERT_EQ(low->setStreamBufferSize(0x2000, 8), OK); // 4096 frames a chunk: the 2 s tone takes 24
    EventProject* project = Load();
    // Taken after the project has loaded, so that the difference below counts the stream's reads
    // and not those of the project file.
    const int readsBefore = files.reads;
    Event* voice = Get(project, 0, 3, EVENT_NONBLOCKING);
    EXPECT_TRUE(State(voice) & EVENT_STATE_LOADING);
    ASSERT_EQ(voice->start(), OK);
    HostWaitIdle();
    Update();
    EXPECT_TRUE(State(voice) & EVENT_STATE_CHANNELSACTIVE);
    // Keeps the quietest of the 100 slices. A gap in a single frame would vanish in an average
    // over the whole tone but shows up in the minimum.
    double lowest = 1.0;
    for (int frame = 0; frame < 100; ++frame) // 1.67 s of 60 Hz frames
    {
        const auto s = Render(1.0 / 60);
        lowest = std::min(lowest, ToneLevel(s.data(), s.size() / 2, 330));
        // Reads are finished before each update, so the data is ready whenever the stream asks and
        // the test does not hang on the speed of the machine.
        HostWaitIdle();
        Update();
    }
    EXPECT_GT(lowest, 0.2) << "no gap while the chunks come";
    EXPECT_EQ(State(voice) & EVENT_STATE_STARVING, 0u);
    // After 1.67 s about 80,000 frames have played, close to 20 chunks, and further chunks are
    // queued ahead of the playing position. Reading the tone whole would take far fewer calls.
    EXPECT_GT(files.reads - readsBefore, 20) << "read as it plays, not whole";
    // Another 0.5 s brings the total to about 2.17 s, past the end of the 2 s tone.
    for (int frame = 0; frame < 30; ++frame)
    {
        Render(1.0 / 60);
        HostWaitIdle();
        Update();
    }
    EXPECT_EQ(State(voice) & (EVENT_STATE_PLAYING | EVENT_STATE_CHANNELSACTIVE), 0u) << "ended at its end";
}

TEST_F(EventLayer, AStreamWhoseDiscFallsBehindStarvesAndPlaysOnWhenTheDataComes)
{
    System* low = nullptr;
    system->getSystemObject(&low);
    ASSERT_EQ(low->setStreamBufferSize(0x1000, 8), OK); // 43 ms a chunk
    EventProject* project = Load();
    // Loaded in blocking mode, so the stream has its first chunks before the start and the
    // starvation below comes from the missing updates alone.
    Event* voice = Get(project, 0, 3, EVENT_DEFAULT);
    ASSERT_EQ(voice->start(), OK);
    // No update for 0.2 s: the three chunks queued at the start run out.
    Render(0.2);
    // Three chunks of 43 ms last about 0.13 s, well short of the 0.2 s rendered. This update finds
    // the queue empty and sets the starving bit, but the event keeps its voice.
    Update();
    EXPECT_TRUE(State(voice) & EVENT_STATE_STARVING);
    EXPECT_TRUE(State(voice) & EVENT_STATE_CHANNELSACTIVE) << "starving is not ended";
    // Once the reads are done, the next update queues their data and playback goes on without a
    // new start.
    HostWaitIdle();
    Update();
    EXPECT_EQ(State(voice) & EVENT_STATE_STARVING, 0u);
    const auto s = Render(0.02);
    EXPECT_GT(ToneLevel(s.data(), s.size() / 2, 330), 0.2);
}

TEST_F(EventLayer, FreeingAGroupsDataStopsItsEventsAndTheyLoadAgainWhenAskedFor)
{
    EventProject* project = Load();
    EventGroup* hero = nullptr;
    project->getGroupByIndex(0, true, &hero);
    ASSERT_EQ(hero->loadEventData(EVENT_RESOURCE_STREAMS_AND_SAMPLES, EVENT_DEFAULT), OK);
    // Measured with the whole group loaded, so that the comparison after the free shows the
    // samples leaving memory.
    size_t loaded = 0;
    Memory_GetStats(&loaded, nullptr);
    Event* hum = Get(project, 0, 2);
    hum->start();
    // The event is playing at this moment and must be stopped as part of the free, because its
    // voice would otherwise go on reading samples that are gone. The old handle still answers for
    // its state afterwards.
    ASSERT_EQ(hero->freeEventData(nullptr, true), OK);
    EXPECT_EQ(State(hum) & EVENT_STATE_PLAYING, 0u);
    size_t freed = 0;
    Memory_GetStats(&freed, nullptr);
    EXPECT_LT(freed, loaded) << "the samples' memory went back";
    // Asking in the default, blocking mode reads the data again, so the event is ready as soon as
    // the call returns.
    Event* again = Get(project, 0, 2);
    EXPECT_TRUE(State(again) & EVENT_STATE_READY);
}

TEST_F(EventLayer, ReleasingAProjectAndUnloadingTakeItsEventsAway)
{
    EventProject* project = Load();
    // A looping event is used, so it is certainly still playing when the project is released.
    Get(project, 0, 2)->start();
    EventSystemInfo info{};
    system->getInfo(&info);
    EXPECT_EQ(info.numPlayingEvents, 1);
    ASSERT_EQ(project->release(), OK);
    EventProject* gone = nullptr;
    EXPECT_EQ(system->getProject("OBJTs", &gone), ERR_EVENT_NOTFOUND);
    system->getInfo(&info);
    EXPECT_EQ(info.numPlayingEvents, 0);
    const auto s = Render(0.05);
    EXPECT_LT(ToneLevel(s.data(), s.size() / 2, 660), 0.001);
    // The same project can be loaded again after its release; this second copy is there for
    // `unload` to take away.
    Load();
    ASSERT_EQ(system->unload(), OK);
    // Starts at -1 so that a call that left it untouched could not pass for a count of 0.
    int count = -1;
    system->getNumProjects(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(EventLayer, FilesThatAreMissingOrDamagedAreRefusedWithTheirResult)
{
    EventProject* project = nullptr;
    EXPECT_EQ(system->load("NONEs.fev", nullptr, &project), ERR_FILE_NOTFOUND);
    EXPECT_EQ(project, nullptr);
    // Kept as a copy, and each case damages a fresh copy of it, so the faults never add up and
    // each one has to be caught by itself.
    const std::vector<uint8_t> good = files.files["OBJTs.fev"];
    const auto header = [&](std::vector<uint8_t>& bytes) { return reinterpret_cast<ProjectHeader*>(bytes.data()); };
    // Each row breaks one thing in a valid file. Offsets and sizes are set to the file's full
    // length, so that what they describe starts at or runs past the end. The huge event count
    // guards the arithmetic: 0x40000000 records of any size divisible by four come to 0 in 32
    // bits, so a check that multiplies in 32 bits would let it through.
    const struct
    {
        const char* what;
        void (*damage)(ProjectHeader&, std::vector<uint8_t>&);
    } cases[] = {
        {"cut short", [](ProjectHeader&, std::vector<uint8_t>& b) { b.resize(40); }},
        {"magic", [](ProjectHeader& h, std::vector<uint8_t>&) { h.magic = 0x12345678u; }},
        {"name too long", [](ProjectHeader& h, std::vector<uint8_t>&) { std::memcpy(h.name, "TOOLONG", 8); }},
        {"events past the end", [](ProjectHeader& h, std::vector<uint8_t>& b) { h.eventsOffset = uint32_t(b.size()); }},
        {"event count huge", [](ProjectHeader& h, std::vector<uint8_t>&) { h.eventCount = 0x40000000u; }},
        {"more top groups than groups", [](ProjectHeader& h, std::vector<uint8_t>&) { h.topGroupCount = 99u; }},
        {"strings past the end", [](ProjectHeader& h, std::vector<uint8_t>& b) { h.stringsSize = uint32_t(b.size()); }},
        {"a group's events beyond the events",
         [](ProjectHeader& h, std::vector<uint8_t>& b) {
             // The whole project has 10 events, so a group that claims 50 must run past the end of
             // the event table.
             reinterpret_cast<GroupRecord*>(b.data() + h.groupsOffset.get())[0].eventCount = 50u;
         }},
        {"an event's bank beyond the banks",
         [](ProjectHeader& h, std::vector<uint8_t>& b) {
             reinterpret_cast<EventRecord*>(b.data() + h.eventsOffset.get())[0].bank = 3u;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(*header(bytes), bytes);
        // The checker returns null for a good file. It is called directly first, then through
        // `load`, which reports the one result ERR_FORMAT whatever the damage was.
        EXPECT_NE(CheckProjectFile(bytes.data(), bytes.size()), nullptr);
        files.files["BADs.fev"] = bytes;
        EXPECT_EQ(system->load("BADs.fev", nullptr, &project), ERR_FORMAT);
    }
    // A project whose bank is missing loads; its events fail to load their data.
    files.files.erase("OBJTs.bnk");
    project = Load();
    ASSERT_NE(project, nullptr);
    EventGroup* hero = nullptr;
    project->getGroupByIndex(0, true, &hero);
    Event* jump = nullptr;
    EXPECT_NE(hero->getEventByIndex(0, EVENT_DEFAULT, &jump), OK);
    EXPECT_EQ(jump, nullptr);
}

TEST_F(EventLayer, TheLayersMemoryIsTheOnlyMemoryItUses)
{
    // The fixture's system goes first, because its memory came from the allocator that is about to
    // be replaced and has to be returned to that one.
    system->release();
    system = nullptr;
    struct Budget
    {
        // Counts down and is never topped up by `Free`, so the budget limits the sum of all
        // requests and not the memory in use at one time.
        size_t left;
        static void* Alloc(size_t size, void* user)
        {
            auto* b = static_cast<Budget*>(user);
            if (size > b->left)
                return nullptr;
            b->left -= size;
            // `std::aligned_alloc` wants a size that is a multiple of the alignment, so the
            // request is rounded up: 20 bytes become 32. The budget is charged with the size asked
            // for.
            return std::aligned_alloc(16, (size + 15) / 16 * 16);
        }
        static void Free(void* block, void*) { std::free(block); }
    } budget{200000};
    const MemoryCallbacks callbacks{Budget::Alloc, Budget::Free, &budget};
    ASSERT_EQ(Memory_Initialize(&callbacks), OK);
    ASSERT_EQ(EventSystem_Create(&system), OK);
    ASSERT_EQ(system->init(384, 0, nullptr, 0), OK);
    const FileCallbacks fileCallbacks = files.Callbacks();
    system->setFileSystem(&fileCallbacks, -1);
    EventProject* project = Load();
    ASSERT_NE(project, nullptr);
    EventGroup* hero = nullptr;
    project->getGroupByIndex(0, true, &hero);
    // The samples of the group and its sub-groups that load whole take over
    // 250,000 bytes: they do not fit.
    EXPECT_EQ(hero->loadEventData(EVENT_RESOURCE_STREAMS_AND_SAMPLES, EVENT_DEFAULT), ERR_MEMORY);
    // The system is released while `budget` still exists, since its blocks go back through these
    // callbacks. The default allocator is then restored, so that no later test reaches a local
    // that has gone out of scope.
    system->release();
    system = nullptr;
    EXPECT_EQ(Memory_Initialize(nullptr), OK);
}

// The small project with three music cues: 7 and 9 play the 660 Hz loop
// "hum", 8 the 880 Hz "jump".
Tools::SoundProjectSpec CueProject()
{
    Tools::SoundProjectSpec p = Fixtures::SmallProject();
    // Cues are found by their number and not by their place in this list. Two of them name the
    // same event on purpose, so that their prompts compete for its instances.
    p.cues = {{7, "level", "hero/hum"}, {8, "other", "hero/jump"}, {9, "level again", "hero/hum"}};
    return p;
}

TEST_F(EventLayer, AMusicPromptBeginsItsCueAndEndsItAndGoesSilentWithItsProject)
{
    // Takes out the project that the set-up added, so that `Load` reads the one with cues under
    // the same name.
    files.files.clear();
    Fixtures::AddProject(files, CueProject());
    EventProject* project = Load();
    MusicSystem* music = nullptr;
    ASSERT_EQ(system->getMusicSystem(&music), OK);
    MusicPrompt* missing = nullptr;
    EXPECT_EQ(music->prepareCue(99, &missing), ERR_EVENT_NOTFOUND);
    EXPECT_EQ(missing, nullptr);

    MusicPrompt* prompt = nullptr;
    ASSERT_EQ(music->prepareCue(7, &prompt), OK);
    ASSERT_NE(prompt, nullptr);
    bool active = false;
    EXPECT_EQ(prompt->isActive(&active), OK);
    EXPECT_TRUE(active) << "preparing the cue begins it";
    auto s = Render(0.1);
    EXPECT_GT(ToneLevel(s.data(), s.size() / 2, 660), 0.05);

    EXPECT_EQ(prompt->end(), OK);
    prompt->isActive(&active);
    EXPECT_FALSE(active);
    s = Render(0.1);
    EXPECT_LT(ToneLevel(s.data(), s.size() / 2, 660), 0.001);

    EXPECT_EQ(prompt->begin(), OK);
    EXPECT_EQ(prompt->begin(), OK) << "a second begin leaves the playing cue alone";
    prompt->isActive(&active);
    EXPECT_TRUE(active);
    // The reset stops the cue but leaves the prompt valid, so it can still be asked and released.
    EXPECT_EQ(music->reset(), OK);
    prompt->isActive(&active);
    EXPECT_FALSE(active) << "the music system's reset stops every cue";

    ASSERT_EQ(project->release(), OK);
    // A prompt outlives the project its cue came from: it refuses to begin, answers that it is
    // inactive and still has to be released.
    EXPECT_EQ(prompt->begin(), ERR_EVENT_NOTFOUND) << "its cue went with the project";
    prompt->isActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(prompt->release(), OK);
}

// Instances of an event are reused once stopped: a prompt whose instance was
// handed out again (to another cue's prompt, or to a plain play of the event)
// no longer answers for it.
TEST_F(EventLayer, PromptsOfCuesThatShareAnEventEachKeepTheirOwnInstance)
{
    files.files.clear();
    Fixtures::AddProject(files, CueProject());
    EventProject* project = Load();
    MusicSystem* music = nullptr;
    ASSERT_EQ(system->getMusicSystem(&music), OK);
    const auto active = [](MusicPrompt* p) {
        bool on = false;
        EXPECT_EQ(p->isActive(&on), OK);
        return on;
    };

    MusicPrompt* first = nullptr;
    ASSERT_EQ(music->prepareCue(7, &first), OK);
    ASSERT_EQ(first->end(), OK);
    MusicPrompt* second = nullptr;
    ASSERT_EQ(music->prepareCue(9, &second), OK) << "takes the instance the first stopped";
    EXPECT_TRUE(active(second));
    EXPECT_FALSE(active(first)) << "the instance is the second's now";
    // Ending a prompt that no longer holds an instance succeeds and does nothing.
    ASSERT_EQ(first->end(), OK);
    EXPECT_TRUE(active(second)) << "the first's end leaves the second's instance alone";

    // The second prompt still holds the shared instance, so the first needs another one. Ending
    // the second afterwards shows that each prompt knows which instance is its own.
    ASSERT_EQ(first->begin(), OK);
    EXPECT_TRUE(active(first));
    ASSERT_EQ(second->end(), OK);
    EXPECT_TRUE(active(first)) << "each ends its own";
    EXPECT_FALSE(active(second));

    ASSERT_EQ(first->end(), OK);
    // Both prompts have ended, so a plain request may be given an instance that one of them used.
    // The event is then playing, yet neither prompt may report it as its cue.
    Event* plain = Get(project, 0, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->start(), OK);
    EXPECT_FALSE(active(first)) << "a plain play of the event took its instance";
    EXPECT_FALSE(active(second));
    ASSERT_EQ(second->begin(), OK);
    EXPECT_TRUE(active(second));
    unsigned int state = 0;
    ASSERT_EQ(plain->getState(&state), OK);
    EXPECT_NE(state & EVENT_STATE_PLAYING, 0u) << "the prompt's begin took another instance";
    EXPECT_EQ(first->release(), OK);
    EXPECT_EQ(second->release(), OK);
}

TEST_F(EventLayer, GeometryBetweenTheListenerAndA3DEventOccludesItsDirectPath)
{
    EventProject* project = Load();
    System* low = nullptr;
    system->getSystemObject(&low);
    const Vector origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    low->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    // Quads across the z axis at z = 2 and z = 3, facing the listener (their
    // vertices turn anticlockwise seen from it).
    const auto wall = [](float z) {
        return std::vector<Vector>{{2, -2, z}, {-2, -2, z}, {-2, 2, z}, {2, 2, z}};
    };
    const auto levelAt = [&](const Vector& at, float* direct) {
        Event* step = Get(project, 0, 1);
        step->set3DAttributes(&at, nullptr, nullptr);
        EXPECT_EQ(step->start(), OK);
        const auto s = Render(0.1);
        // Occlusion is read after rendering and before the stop, while the event is still playing.
        step->get3DOcclusion(direct, nullptr);
        step->stop(true);
        return ToneLevel(s.data(), s.size() / 2, 440);
    };
    // Starts at 1 so that the 0 expected without geometry must really have been written.
    float direct = 1.0f;
    const double open = levelAt({0, 0, 5}, &direct);
    EXPECT_EQ(direct, 0.0f);
    ASSERT_GT(open, 0.005);

    // Each wall lets half of the sound through, so two leave 0.5 * 0.5 = 0.25, an occlusion of
    // 0.75. The path to (8, 0, 5) crosses z = 2 at x = 3.2, outside the wall, which ends at x = 2.
    const struct
    {
        const char* what;
        std::vector<float> walls; // z of each wall
        bool doubleSided;
        Vector at;
        float occlusion; // expected direct occlusion
    } cases[] = {
        {"one wall between", {2}, true, {0, 0, 5}, 0.5f},
        {"two walls between", {2, 3}, true, {0, 0, 5}, 0.75f},
        {"a wall beyond the event", {6}, true, {0, 0, 5}, 0.0f},
        {"the path passing beside the wall", {2}, true, {8, 0, 5}, 0.0f},
        {"a one-sided wall seen from its front", {2}, false, {0, 0, 5}, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Geometry* geometry = nullptr;
        ASSERT_EQ(low->createGeometry(int(c.walls.size()), 4, &geometry), OK);
        for (float z : c.walls)
        {
            const std::vector<Vector> quad = wall(z);
            ASSERT_EQ(geometry->addPolygon(0.5f, 0.25f, c.doubleSided, 4, quad.data(), nullptr), OK);
        }
        levelAt(c.at, &direct);
        EXPECT_EQ(direct, 0.0f) << "inactive geometry occludes nothing";
        ASSERT_EQ(geometry->setActive(true), OK);
        const double level = levelAt(c.at, &direct);
        EXPECT_FLOAT_EQ(direct, c.occlusion);
        // Only events straight ahead are compared with `open`, which was measured 5 units away.
        // The one at (8, 0, 5) is about 9.4 units away and quieter for that reason alone.
        if (c.at.x == 0)
        {
            // The direct path's gain: within 3 dB of 1 - occlusion.
            const double ratio = level / open, expected = 1.0 - c.occlusion;
            // With two walls, for example, 0.25 is expected and about 0.18 to 0.35 is accepted.
            EXPECT_GT(ratio, expected * 0.7071);
            EXPECT_LT(ratio, expected * 1.4142);
        }
        // Released in each round, so that its walls do not add to the next case's occlusion.
        ASSERT_EQ(geometry->release(), OK);
    }

    // A one-sided wall heard from behind lets the sound through.
    Geometry* back = nullptr;
    ASSERT_EQ(low->createGeometry(1, 4, &back), OK);
    std::vector<Vector> quad = wall(2);
    // Reversing the vertices turns the winding round, so the same wall now faces away from the
    // listener.
    std::reverse(quad.begin(), quad.end());
    ASSERT_EQ(back->addPolygon(0.5f, 0.25f, false, 4, quad.data(), nullptr), OK);
    back->setActive(true);
    levelAt({0, 0, 5}, &direct);
    EXPECT_EQ(direct, 0.0f);
    // What the layer refuses: too few or too many vertices, an occlusion
    // outside 0 to 1, a polygon past the geometry's room.
    EXPECT_EQ(back->addPolygon(0.5f, 0.0f, true, 2, quad.data(), nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(back->addPolygon(1.5f, 0.0f, true, 4, quad.data(), nullptr), ERR_INVALID_PARAM);
    // This polygon is valid in itself; it is refused because the geometry was created with room
    // for one. The count below shows that the refused calls added nothing.
    EXPECT_EQ(back->addPolygon(0.5f, 0.0f, true, 4, quad.data(), nullptr), ERR_MEMORY);
    int polygons = 0;
    back->getNumPolygons(&polygons);
    EXPECT_EQ(polygons, 1);
    back->release();
}

} // namespace
