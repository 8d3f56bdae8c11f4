// The placed sound objects over the running sound module: music cues and their
// stack, a placed sound's restart rule, the remote-speaker list's one list,
// named sounds and the physics sound sets, each made from its stored record.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Game/Sound/zSoundCue.h"
#include "Game/Sound/zSoundFX.h"
#include "Game/Sound/zSoundWiimoteSpeakerList.h"
#include "Game/Sound/zSoundsNamed.h"
#include "Platform/Audio/HostOutput.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Sound.h"
#include "Engine/World/EntityManager.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/SoundWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zSoundObjectsTest {

using Fixtures::LogicWorld;
using Fixtures::Render;
using Fixtures::SoundWorld;
using Fixtures::ToneLevel;
using nlohmann::json;

// "MUSCs": cues 1 and 2 loop tones of 220 Hz and 330 Hz; cues 3 to 13 loop a
// 550 Hz tone. "OBJTs": "ping", a 3D 0.2 s tone of 880 Hz heard to 10, and
// "pong", a 2D 0.2 s tone of 990 Hz.
std::vector<Tools::SoundProjectSpec> Projects()
{
    using namespace Tools;
    // Both projects get the same seven categories. The cue events below name "music" as theirs,
    // while ping and pong set no category.
    const auto project = [](const char* name) {
        SoundProjectSpec p;
        p.name = name;
        for (const char* c : {"music", "UImusic", "dialog", "UIdialog", "SFX", "UI", "UIcine"})
            p.categories.push_back({c, "", 1.0f});
        return p;
    };
    SoundProjectSpec music = project("MUSCs");
    music.banks = {{"MUSCs.bnk",
                    {ToneSample("low", 220, 0.5, 0.4, 48000), ToneSample("high", 330, 0.5, 0.4, 48000),
                     ToneSample("other", 550, 0.5, 0.4, 48000)}}};
    SoundGroupSpec cues{"music", {}, {}};
    for (const char* sample : {"low", "high", "other"})
    {
        SoundEventSpec e;
        e.name = sample;
        e.sample = sample;
        e.category = "music";
        e.loop = true;
        // Cues 3 to 13 share the one event "other", eleven cues in all, so a cap of 16 keeps the
        // playback limit from deciding which of them sounds.
        e.maxPlaybacks = 16;
        cues.events.push_back(e);
    }
    music.groups = {cues};
    music.cues = {{1, "first", "music/low"}, {2, "second", "music/high"}};
    // Eleven ids for one tone: the stack holds ten cues, and the test of the full stack needs one
    // more than that.
    for (uint32_t id = 3; id <= 13; ++id)
        music.cues.push_back({id, "cue" + std::to_string(id), "music/other"});

    SoundProjectSpec objects = project("OBJTs");
    objects.banks = {{"OBJTs.bnk", {ToneSample("ping", 880, 0.2, 0.5, 48000), ToneSample("pong", 990, 0.2, 0.5, 48000)}}};
    SoundEventSpec ping;
    ping.name = "ping";
    ping.sample = "ping";
    ping.is3D = true;
    ping.minDistance = 1.0f;
    // The listener test relies on this range: it reads 10 back from the placed sound, then listens
    // from 3, inside it, and from 20, outside.
    ping.maxDistance = 10.0f;
    SoundEventSpec pong;
    pong.name = "pong";
    pong.sample = "pong";
    // The order here sets the event index that Source() takes: 0 is ping, 1 is pong.
    objects.groups = {{"objects", {ping, pong}, {}}};
    return {music, objects};
}

// Builds the stored form of a sound reference. The entries are a group index and an event index;
// OBJTs has a single group, so the first is 0 and {0, 1} reaches pong.
json Source(const char* bank, int event)
{
    return {{"sourceString", bank}, {"indices", {{"entries", {0, event}}}}};
}

// Each test gets a running sound module loaded with both projects and a world to place objects in.
// Objects are made from JSON records, driven by events through Send(), and judged by their own
// state or by the tone measured in the mix.
class PlacedSounds : public ::testing::Test
{
protected:
    PlacedSounds() : sound(Projects()) {}
    // The cue stack and the listener position are shared beyond one fixture, so they are put back
    // here. The body runs before the members are destroyed, so the stack is emptied while the cues
    // it points to still exist.
    ~PlacedSounds() override
    {
        zSoundCue::ClearStack();
        xglobals->sound3DListenerPosition[0] = {};
    }

    zSoundCue* Cue(uint64_t uid, int cueID) { return world.Add<zSoundCue>(uid, "SoundCue", {{"cueID", cueID}}); }
    void Send(xBase* to, uint32_t event) { zEntEvent(nullptr, to, event, nullptr); }
    // Each call renders a further 0.1 s, so two calls in a row measure successive windows and not
    // the same one. The order of the checks in a test therefore matters.
    double Level(double frequency)
    {
        const auto s = Render(0.1);
        return ToneLevel(s.data(), s.size() / 2, frequency);
    }
    // Copies the stack from the bottom up: index 0 is the cue stacked earliest, the last one is
    // the top.
    std::vector<zSoundCue*> Stack()
    {
        std::vector<zSoundCue*> cues;
        for (int i = 0; i < zSoundCue::StackSize(); ++i)
            cues.push_back(zSoundCue::StackAt(i));
        return cues;
    }

    // Declared before the world so that it is built first and destroyed last: the placed objects
    // go while the sound module is still running.
    SoundWorld sound;
    LogicWorld world;
};

TEST_F(PlacedSounds, ACueStartedOnAnotherEndsItAndGivesTheMusicBackWhenItEnds)
{
    zSoundCue* first = Cue(0xC1, 1);
    zSoundCue* second = Cue(0xC2, 2);
    ASSERT_TRUE(first && second);

    Send(first, zSoundCue::kEventCueStart);
    EXPECT_TRUE(first->IsActive());
    EXPECT_GT(Level(220), 0.05);
    Send(second, zSoundCue::kEventCueStart);
    EXPECT_FALSE(first->IsActive()) << "the first cue ends";
    EXPECT_TRUE(second->IsActive());
    // The window in which the second tone begins holds its onset, which
    // spreads a few thousandths into the 220 Hz measure; the first's tone,
    // stopped, adds nothing. Its silence is read in the window after.
    EXPECT_GT(Level(330), 0.05);
    EXPECT_LT(Level(220), 0.001);
    EXPECT_EQ(Stack(), (std::vector<zSoundCue*>{first, second}));

    // Kept before the second cue ends, so that the check below can tell a resumed prompt from a
    // newly made one.
    Audio::MusicPrompt* firstPrompt = first->musicPrompt;
    Send(second, zSoundCue::kEventCueEnd);
    EXPECT_FALSE(second->IsActive());
    EXPECT_TRUE(first->IsActive()) << "the cue beneath resumes";
    EXPECT_EQ(first->musicPrompt, firstPrompt) << "through its own prompt";
    EXPECT_GT(Level(220), 0.05);
    EXPECT_LT(Level(330), 0.001);
    EXPECT_EQ(Stack(), (std::vector<zSoundCue*>{first}));

    // A cue ended below the top leaves without resuming anything.
    Send(second, zSoundCue::kEventCueStart);
    // The stack is first, second again at this point, because the first cue stayed on it while the
    // second was ended and restarted. Ending the first takes it from the bottom, and the second
    // plays on.
    Send(first, zSoundCue::kEventCueEnd);
    EXPECT_EQ(Stack(), (std::vector<zSoundCue*>{second}));
    EXPECT_TRUE(second->IsActive());
    EXPECT_FALSE(first->IsActive());

    // The scene's start empties the stack and leaves the music alone.
    Send(second, eEventSceneBegin);
    EXPECT_TRUE(Stack().empty());
    EXPECT_TRUE(second->IsActive());
    // The second cue is playing but no longer stacked, so this shows that a reset ends a cue
    // without needing the stack.
    Send(second, eEventReset);
    EXPECT_FALSE(second->IsActive()) << "a reset ends the cue";
}

TEST_F(PlacedSounds, AnEleventhCuePlaysButIsNotStacked)
{
    std::vector<zSoundCue*> cues;
    // Index i gives cue id 3 + i, so cues[0] is cue 3 and cues[10] is cue 13, the last one in the
    // project.
    for (int i = 0; i < 11; ++i)
        cues.push_back(Cue(0xD0 + i, 3 + i));
    for (zSoundCue* cue : cues)
        Send(cue, zSoundCue::kEventCueStart);
    EXPECT_EQ(zSoundCue::StackSize(), zSoundCue::kStackSize);
    // Index 9 is the top of the full stack. It still holds the tenth cue after the eleventh has
    // started, so the newcomer neither pushed an entry out nor replaced one.
    EXPECT_EQ(zSoundCue::StackAt(9), cues[9]);
    EXPECT_TRUE(cues[10]->IsActive()) << "the eleventh plays";
    EXPECT_FALSE(cues[9]->IsActive());
    // The eleventh cue was never stacked, so its end uncovers nothing: the tenth stays on top of
    // the stack, yet inactive, and the size does not change.
    Send(cues[10], zSoundCue::kEventCueEnd);
    EXPECT_FALSE(cues[10]->IsActive());
    EXPECT_FALSE(cues[9]->IsActive()) << "ending it resumes nothing";
    EXPECT_EQ(zSoundCue::StackSize(), zSoundCue::kStackSize);
}

TEST_F(PlacedSounds, ANeedUpdateSoundRestartsWithinHalfASecondWhileTheListenerIsInRange)
{
    zSoundFX* fx = world.Add<zSoundFX>(
        0xF1, "SoundFX", {{"pos", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"source", Source("OBJTs.fdp", 0)}, {"needUpdate", 1}});
    ASSERT_NE(fx, nullptr);
    fx->Reset();
    constexpr float kFrame = 1.0f / 60.0f;
    // Frames of the game (the mix renders a frame, the layer steps, the
    // sound's rule runs) until `watch` holds: how many ran, -1 when none did.
    const auto frames = [&](float seconds, auto&& watch) {
        // The count includes the frame in which the watch first holds, so a success is at least 1
        // and can't be confused with the -1 of a timeout.
        int n = 0;
        for (float t = 0.0f; t < seconds; t += kFrame)
        {
            // The order matters: the mix moves on first, then the sound layer, so that the sound's
            // rule sees a tone that ended in this same frame.
            Render(kFrame);
            sound.Update();
            fx->Update(kFrame);
            ++n;
            if (watch())
                return n;
        }
        return -1;
    };
    for (const float listenerX : {3.0f, 20.0f})
    {
        SCOPED_TRACE(listenerX);
        xglobals->sound3DListenerPosition[0] = {listenerX, 0, 0};
        Send(fx, zSoundFX::kEventPlay);
        ASSERT_TRUE(fx->zsa.IsPlaying());
        // On the second pass the sound was stopped at the end of the first, so this also shows
        // that a play switches the rule on again.
        EXPECT_TRUE(fx->needUpdate);
        EXPECT_FLOAT_EQ(fx->zsa.max3Ddistance, 10.0f);
        ASSERT_GE(frames(1.0f, [&] { return !fx->zsa.IsPlaying(); }), 0) << "the 0.2 s tone ends";
        // The frame that found it stopped counted its seconds already.
        const int again = frames(1.5f, [&] { return fx->zsa.IsPlaying(); });
        if (listenerX < 10.0f)
        {
            ASSERT_GE(again, 0) << "it plays again";
            // The extra 1 is the frame in which the previous call saw the tone end. With again at
            // 29 the silence is 30 frames of 1/60 s, exactly 0.5 s; the tolerance accepts 28 to 30
            // for again.
            EXPECT_NEAR((again + 1) * kFrame, 0.5f, kFrame + 0.001f) << "silent frames: " << again + 1;
            Send(fx, zSoundFX::kEventStop);
        }
        else
        {
            EXPECT_LT(again, 0) << "out of range it stays silent";
            xglobals->sound3DListenerPosition[0] = {3, 0, 0};
            // A full half second plus two frames is allowed, so the check holds wherever the
            // rule's timer stood when the listener moved.
            EXPECT_GE(frames(0.5f + 2 * kFrame, [&] { return fx->zsa.IsPlaying(); }), 0)
                << "until the listener comes closer";
            Send(fx, zSoundFX::kEventStop);
        }
    }
    EXPECT_FALSE(fx->needUpdate) << "a stop ends the rule";
    // One second is twice the restart interval, long enough for a rule still running to show
    // itself with the listener in range.
    EXPECT_LT(frames(1.0f, [&] { return fx->zsa.IsPlaying(); }), 0);
}

TEST_F(PlacedSounds, TheFirstSpeakerListIsTheOneInUseUntilItGoes)
{
    const json list = {{"SoundList", {Source("OBJTs.fdp", 1), Source("OBJTs.fdp", 1)}}};
    auto* first = world.Add<zSoundWiimoteSpeakerList>(0xA1, "SoundWiimoteSpeakerList", list);
    auto* second = world.Add<zSoundWiimoteSpeakerList>(0xA2, "SoundWiimoteSpeakerList", list);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(zSoundWiimoteSpeakerList::SoundList, first);
    EXPECT_EQ(first->soundCount, 2);
    EXPECT_EQ(second->soundCount, 0) << "a second list plays nothing";
    EXPECT_FALSE(second->_Play(0, 0));
    // The list has two sounds, so indices 0 and 1 are valid, and remotes run from 0 to 3. The
    // failing rows step just past each end: index 2 and -1, remote 4 and -1.
    const struct
    {
        int index, remote;
        bool plays;
    } cases[] = {{0, 0, true}, {1, 3, true}, {2, 0, false}, {-1, 0, false}, {0, 4, false}, {0, -1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " on remote " << c.remote);
        EXPECT_EQ(first->_Play(c.index, c.remote), c.plays);
    }
    // The static call goes through SoundList, the list in use, where _Play above addressed one
    // list directly.
    EXPECT_TRUE(zSoundWiimoteSpeakerList::Play(0, 1));
    // The cast picks the overload that takes a player; without a player nothing plays.
    EXPECT_FALSE(zSoundWiimoteSpeakerList::Play(0, static_cast<zPlayer*>(nullptr)));

    World::GetEntityManager()->FindHandle(0xA1)->Deactivate();
    // The second list still exists but does not move up: the pointer becomes null, and the static
    // Play then returns false.
    EXPECT_EQ(zSoundWiimoteSpeakerList::SoundList, nullptr) << "the list in use is cleared when it goes";
    EXPECT_FALSE(zSoundWiimoteSpeakerList::Play(0, 1));
}

TEST_F(PlacedSounds, NamedSoundsPlayAndStopByName)
{
    json sounds = json::array();
    for (const char* name : {"one", "two", "three", "four", "five"})
        sounds.push_back({{"Name", name}, {"BankSource", Source("OBJTs.fdp", 1)}});
    sounds.push_back({{"Name", ""}, {"BankSource", Source("OBJTs.fdp", 1)}});
    auto* named = world.Add<zSoundsNamed>(0xB1, "SoundsNamed", {{"Sounds", sounds}});
    ASSERT_NE(named, nullptr);
    named->Setup();
    ASSERT_EQ(named->m_soundsQuantity, 6u);
    EXPECT_TRUE(named->m_pSounds[1].m_soundAsset.IsInitialized());
    EXPECT_FALSE(named->m_pSounds[5].m_soundAsset.IsInitialized()) << "an entry without a name has no sound";

    // Names map to entries in record order, so "two" is m_pSounds[1]. Level() renders only 0.1 s
    // of the 0.2 s tone, so when Stop is called the sound is still running and its silence comes
    // from the stop.
    named->Play("two");
    EXPECT_TRUE(named->m_pSounds[1].m_soundAsset.IsPlaying());
    EXPECT_GT(Level(990), 0.05);
    named->Stop("two");
    EXPECT_FALSE(named->m_pSounds[1].m_soundAsset.IsPlaying());
    named->Play("six");
    named->Play(nullptr);
    for (uint32_t i = 0; i < named->m_soundsQuantity; ++i)
        EXPECT_FALSE(named->m_pSounds[i].m_soundAsset.IsPlaying()) << "a name not in the list plays nothing";

    // The events carry the name in their parameter record.
    Fixtures::RecordBlob params("Play Sound by Name", {{"param0", "four"}});
    // The record has to be fixed up before As<>() may read it as a typed structure. The one record
    // serves both events, since each takes just the name.
    ASSERT_TRUE(params.Fix("Play Sound by Name"));
    const auto bytes = static_cast<uint32_t>(params.stored.size());
    zEntEvent(nullptr, 0, named, Util::EventId("Play Sound by Name"), &params.As<Sext::EventAny>(), bytes, FE_NO);
    EXPECT_TRUE(named->m_pSounds[3].m_soundAsset.IsPlaying());
    zEntEvent(nullptr, 0, named, Util::EventId("Stop Sound by Name"), &params.As<Sext::EventAny>(), bytes, FE_NO);
    // Nothing is rendered between the two events, so the tone can't have run out by itself: the
    // stop event ended it.
    EXPECT_FALSE(named->m_pSounds[3].m_soundAsset.IsPlaying());

    named->DeInit();
    EXPECT_EQ(named->m_soundsQuantity, 0u);
}

TEST_F(PlacedSounds, APhysicsSetWithThreeEmptyNamesIsNotInitialised)
{
    // Prepares the slots the sets share, so it comes before the first Init; DeInitInstances at the
    // end is its counterpart.
    zSoundSourcesPhysics::InitMemory();
    Fixtures::RecordBlob empty("SoundSourcesPhysics", {{"SoundHit", {{"sourceString", ""}}}});
    Fixtures::RecordBlob hit("SoundSourcesPhysics", {{"SoundHit", Source("OBJTs.fdp", 1)}});
    ASSERT_TRUE(empty.Fix("SoundSourcesPhysics") && hit.Fix("SoundSourcesPhysics"));
    zSoundSourcesPhysics none, some, shared;
    zSoundSourcesPhysics::Init(none, empty.As<Sext::SoundSourcesPhysics>(), 1);
    zSoundSourcesPhysics::Init(some, hit.As<Sext::SoundSourcesPhysics>(), 2);
    zSoundSourcesPhysics::Init(shared, hit.As<Sext::SoundSourcesPhysics>(), 3);
    EXPECT_FALSE(none.IsInitialized());
    EXPECT_TRUE(some.IsInitialized());
    // Both sets were made from the same record. The second finds the slot of the first and takes
    // no new one, hence one slot in use for the three sets.
    EXPECT_EQ(some.m_soundHit, shared.m_soundHit) << "the same sound shares one slot";
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 1);
    zSoundSourcesPhysics::DeInitInstances();
}

} // namespace zSoundObjectsTest
