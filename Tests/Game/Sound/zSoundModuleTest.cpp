// The sound module over the audio layer: the categories' volumes as the
// layer holds them and as the mix sounds, the master fade, the pauses and
// their owners, the system unpause, the file callbacks' 32-byte rules, the
// listener, the streams waiting for data and the forced exit.
#include "Core/x/xGlobals.h"
#include "Engine/System/Game.h"
#include "Engine/System/Globals.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zViewport.h"
#include "Game/Sound/zSoundModule.h"
#include "Tests/fixtures/SoundWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Fixtures::SoundWorld;

// Each test gets a sound world of its own with the module already started. Volumes and pauses are
// read back from the layer's categories, and Level listens to the mix itself, so a test can check
// both what was set and what is heard.
class SoundModule : public ::testing::Test
{
protected:
    // The category's volume as the layer holds it.
    float Volume(const char* name)
    {
        // Stays -1 when the category is missing, which no real volume equals.
        float volume = -1.0f;
        if (Audio::EventCategory* c = mod.SoundCategoryGetCategory(name))
            c->getVolume(&volume);
        return volume;
    }
    bool Paused(const char* name)
    {
        // A missing category reads as not paused.
        bool paused = false;
        if (Audio::EventCategory* c = mod.SoundCategoryGetCategory(name))
            c->getPaused(&paused);
        return paused;
    }
    // Updates of the module covering `seconds` in steps of `dt`.
    void Run(float seconds, float dt = 0.25f)
    {
        // The small margin keeps rounding from adding an update: one second at 0.25 is four
        // updates, and 0.01 s at 0.01 is exactly one.
        for (float t = 0; t < seconds - 1e-4f; t += dt)
        {
            // The module takes its time step from this global; the argument of Update is not the
            // time.
            Globals::dt = dt;
            mod.Update(0);
        }
    }
    // An event of top group 0 (or of its sub-group `sub`), started.
    Audio::Event* Start(int event, int sub = -1)
    {
        Audio::EventProject* project = nullptr;
        mod.eventSystem->getProject("OBJTs", &project);
        Audio::EventGroup* group = nullptr;
        mod.GetGroupByIndex(project, 0, true, &group);
        // The top group is handed in as the parent and then replaced by its sub-group.
        if (sub >= 0)
            mod.GetGroupByIndex(group, sub, true, &group);
        Audio::Event* e = nullptr;
        EXPECT_EQ(mod.GetEventByIndex(group, event, Audio::EVENT_DEFAULT, &e), Audio::OK);
        if (e)
        {
            EXPECT_EQ(e->start(), Audio::OK);
        }
        return e;
    }
    static bool Playing(Audio::Event* e)
    {
        // A null event counts as not playing, so a Start that found nothing can be passed straight
        // in.
        unsigned int state = 0;
        return e && e->getState(&state) == Audio::OK && (state & Audio::EVENT_STATE_PLAYING);
    }
    static double Level(double frequency)
    {
        // The samples are stereo pairs, so the number of frames is half their count.
        const auto s = Fixtures::Render(0.1);
        return Fixtures::ToneLevel(s.data(), s.size() / 2, frequency);
    }

    SoundWorld world;
    // Bound to a member of world, so world has to be declared first.
    zSoundModule& mod = world.module;
};

TEST_F(SoundModule, StartsTheLayerWithItsMediaPathCategoriesAndFullVolumes)
{
    EXPECT_TRUE(mod.Running());
    EXPECT_EQ(std::string(mod.mediaPath), world.dir.path.string() + "/media");
    for (float v : {mod.masterVolumeMusic, mod.masterVolumeSFX, mod.masterVolumeCine, mod.masterVolumeDialog})
        EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(mod.masterVolumeChanged);
    // The fade stands at silence after startup, which is why tests that need the faded categories
    // heard ask for a fade-in first.
    EXPECT_EQ(mod.fadeFraction, 0.0f);
    EXPECT_EQ(mod.fadeTotalTime, 1.0f);
    // The first project and a missing one both give 0, so the index alone doesn't tell whether a
    // group is loaded.
    EXPECT_EQ(mod.GetGroupIndex("OBJTs"), 0);
    EXPECT_EQ(mod.GetGroupIndex("NONEs"), 0) << "not loaded";
    EXPECT_EQ(mod.SoundCategoryGetCategory("nothing"), nullptr);
    mod.SoundCategorySetVolume("nothing", 0.5f); // a missing category is ignored
    Audio::SpeakerMode mode{};
    mod.lowLevelSystem->getSpeakerMode(&mode);
    EXPECT_EQ(mode, Audio::SPEAKERMODE_STEREO) << "the console's sound setting";
}

TEST_F(SoundModule, TheMasterVolumesReachTheirCategoriesWithTheirFactors)
{
    // The fade must be complete, or its fraction would scale the faded categories and hide the
    // factors under test. The 1.5 s run covers its one second.
    mod.SetMasterFade(1.0f, true, true);
    Run(1.5f);
    ASSERT_EQ(mod.fadeFraction, 1.0f);
    const struct
    {
        void (*set)(zSoundModule&, float);
        const char* faded;   // null: none
        const char* unfaded;
        float factor;
        bool changes;
    } cases[] = {
        {[](zSoundModule& m, float v) { m.SetMasterVolumeMusic(v); }, "music", "UImusic", 0.5f, true},
        {[](zSoundModule& m, float v) { m.SetMasterVolumeDialog(v); }, "dialog", "UIdialog", 0.5f, true},
        {[](zSoundModule& m, float v) { m.SetMasterVolumeSFX(v); }, "SFX", "UI", 0.4f, true},
        {[](zSoundModule& m, float v) { m.SetMasterVolumeCine(v); }, nullptr, "UIcine", 0.5f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unfaded);
        // Lowered before each setter to see which of them raise it; the cinematics' volume has no
        // faded category and leaves it down.
        mod.masterVolumeChanged = false;
        c.set(mod, 0.8f);
        EXPECT_EQ(mod.masterVolumeChanged, c.changes);
        // A master volume of 0.8 gives 0.8 x 0.5 = 0.4 for music and dialog, and 0.8 x 0.4 = 0.32
        // for effects.
        EXPECT_FLOAT_EQ(Volume(c.unfaded), 0.8f * c.factor);
        if (c.faded)
        {
            EXPECT_FLOAT_EQ(Volume(c.faded), 0.8f * c.factor);
        }
    }
    mod.Update(0);
    EXPECT_FALSE(mod.masterVolumeChanged) << "cleared by the update";
}

TEST_F(SoundModule, AFadeInScalesMusicDialogAndEffectsAndTheMixFollows)
{
    Audio::Event* hum = Start(2); // "SFX"
    mod.SetMasterFade(2.0f, true, true);
    EXPECT_EQ(mod.fadeFraction, 0.0f) << "a fade-in starts from silence";
    // One second of a two second fade.
    Run(1.0f);
    EXPECT_FLOAT_EQ(mod.fadeFraction, 0.5f);
    EXPECT_FLOAT_EQ(Volume("music"), 0.25f) << "1 x 0.5 x 0.5";
    EXPECT_FLOAT_EQ(Volume("SFX"), 0.2f) << "1 x 0.5 x 0.4";
    EXPECT_FLOAT_EQ(Volume("dialog"), 0.25f);
    EXPECT_FLOAT_EQ(Volume("UI"), 1.0f) << "the interface's categories are outside the fade";
    const double half = Level(660);
    Run(1.5f);
    EXPECT_EQ(mod.fadeFraction, 1.0f);
    // The fade's time counts down from its total, so 0 means it has finished.
    EXPECT_EQ(mod.fadeCurrentTime, 0.0f);
    EXPECT_FLOAT_EQ(Volume("SFX"), 0.4f);
    const double full = Level(660);
    // Comparing two measurements of the same tone cancels the mix's own gain: 0.2 / 0.4 is the
    // half expected.
    EXPECT_NEAR(half / full, 0.5, 0.05) << "the mix at half the fade is half as loud";
    EXPECT_GT(full, 0.1) << "0.5 x 0.4 of full scale, at the mix's gain for a sound in the middle (about 0.56)";
    EXPECT_TRUE(Playing(hum));

    // A fade-out from full, then a request for a fade-in while one is set
    // changes nothing unless forced.
    mod.SetMasterFade(1.0f, false, true);
    EXPECT_EQ(mod.fadeFraction, 1.0f);
    Run(0.5f);
    EXPECT_FLOAT_EQ(mod.fadeFraction, 0.5f);
    Run(1.0f);
    EXPECT_EQ(mod.fadeFraction, 0.0f);
    // The direction is set by hand with no time running, so a fade-in that wrongly began would
    // show as 3 s in the current time.
    mod.isFadeIn = true;
    mod.SetMasterFade(3.0f, true, false);
    EXPECT_EQ(mod.fadeCurrentTime, 0.0f) << "a fade-in is set: unforced, nothing changes";
}

TEST_F(SoundModule, AFadeOfNoTimeSilencesAtOnceAndStopsDialogUntilAFadeWithTime)
{
    mod.SetMasterFade(0.5f, true, true);
    Run(1.0f);
    Audio::Event* voice = Start(3); // "dialog", streamed
    // A streamed event needs its data first: the wait lets the host's reads finish and the update
    // then lets the event begin.
    Audio::HostWaitIdle();
    world.Update();
    ASSERT_TRUE(Playing(voice));
    for (bool fadeIn : {true, false})
    {
        mod.SetMasterFade(0.0f, fadeIn, true);
        EXPECT_EQ(Volume("music"), 0.0f);
        EXPECT_EQ(Volume("SFX"), 0.0f);
        EXPECT_FALSE(Playing(voice)) << "dialog stops whatever the direction";
        Run(1.0f);
        EXPECT_EQ(Volume("SFX"), 0.0f) << "and stays silent";
    }
    // The setters keep the fade's level (0) for the faded categories.
    mod.SetMasterVolumeSFX(1.0f);
    // 1 x 0 x 0.4 for the faded category, while its unfaded twin takes 1 x 0.4 at once.
    EXPECT_EQ(Volume("SFX"), 0.0f);
    EXPECT_FLOAT_EQ(Volume("UI"), 0.4f);
    mod.SetMasterFade(1.0f, true, true);
    Run(0.5f);
    // Half of a one second fade: 0.5 x 0.4.
    EXPECT_FLOAT_EQ(Volume("SFX"), 0.2f) << "a fade with time brings them back";
}

TEST_F(SoundModule, AMasterPausedByAMovieIsResumedOnlyByTheMovie)
{
    Audio::Event* hum = Start(2);
    // The argument tells whether a movie asks. Its pause sets muteByFMV, and while that stands
    // only a resume that also comes from a movie is obeyed.
    mod.PauseMaster(true);
    EXPECT_TRUE(Paused("master"));
    EXPECT_LT(Level(660), 0.001);
    mod.UnPauseMaster(false);
    EXPECT_TRUE(Paused("master")) << "a system screen's resume leaves the movie's pause";
    // A second pause by someone else must not take the ownership away, or a system screen could
    // resume the sound under the movie.
    mod.PauseMaster(false);
    EXPECT_TRUE(zSoundModule::muteByFMV) << "the movie still owns it";
    mod.UnPauseMaster(true);
    EXPECT_FALSE(Paused("master"));
    EXPECT_FALSE(zSoundModule::muteByFMV);
    EXPECT_GT(Level(660), 0.05);
    // With no movie involved, a plain pause and resume work as a pair.
    mod.PauseMaster(false);
    mod.UnPauseMaster(false);
    EXPECT_FALSE(Paused("master"));
    EXPECT_TRUE(Playing(hum));
}

TEST_F(SoundModule, PausingGameSoundLeavesTheInterfacesCategoriesAlone)
{
    mod.SoundCategoryPauseUnpauseAllExceptUI(true);
    for (const char* name : {"music", "dialog", "SFX"})
    {
        EXPECT_TRUE(Paused(name)) << name;
        // Pausing also takes the volume to 0, so resuming can't bring the sound back at full level
        // in one jump.
        EXPECT_EQ(Volume(name), 0.0f) << name;
    }
    // The master must stay unpaused too, since pausing it would silence the interface along with
    // the game.
    for (const char* name : {"UImusic", "UIdialog", "UI", "UIcine", "master"})
        EXPECT_FALSE(Paused(name)) << name;
    bool musicPaused = false;
    // The music system has a pause of its own apart from the category's, and both have to be set.
    zGetSoundMusicSystem()->getPaused(&musicPaused);
    EXPECT_TRUE(musicPaused);
    mod.SoundCategoryPauseUnpauseAllExceptUI(false);
    EXPECT_FALSE(Paused("SFX"));
    EXPECT_EQ(Volume("SFX"), 0.0f) << "the volume comes back only through the fade";

    mod.EndOfLevelMuteSound();
    bool muted = false;
    // Mute is a state of its own in the layer, so the level's end and start can switch it without
    // touching pause or volume.
    mod.SoundCategoryGetCategory("music")->getMute(&muted);
    EXPECT_TRUE(muted);
    mod.StartOfLevelUnmuteSound();
    mod.SoundCategoryGetCategory("music")->getMute(&muted);
    EXPECT_FALSE(muted);
}

TEST_F(SoundModule, ASystemUnpauseArmsADelayedFadeInThatAQuickOneReplaces)
{
    globals.unpauseFromSystem = false;
    zSoundModule::TRCPauseMaster();
    EXPECT_TRUE(Paused("master"));
    zSoundModule::TRCUnPauseMaster();
    // The master runs again at once, but the faded categories wait in silence: one second of
    // delay, then a fade of two.
    EXPECT_FALSE(Paused("master"));
    EXPECT_EQ(mod.beforeFadeInTime, 1.0f);
    EXPECT_EQ(mod.fadeCurrentTime, 2.0f);
    EXPECT_EQ(mod.fadeTotalTime, 2.0f);
    EXPECT_TRUE(mod.isFadeIn);
    EXPECT_FALSE(globals.unpauseFromSystem) << "taken by the fade it armed";
    EXPECT_EQ(Volume("SFX"), 0.0f);
    Run(1.0f);
    // The whole second went into the delay, so the fade still has its full 2 s to run.
    EXPECT_EQ(mod.fadeCurrentTime, 2.0f) << "the delay passes first";
    // With the flag already down, the two seconds and the delay asked for are not used: the fade
    // becomes 0.1 s with no delay.
    mod.SetUnpauseFadeIn(2.0f, 1.0f);
    EXPECT_EQ(mod.beforeFadeInTime, 0.0f);
    EXPECT_FLOAT_EQ(mod.fadeTotalTime, 0.1f) << "the quick fade-in";

    // A system unpause during a fade-out gives the quick fade-in and keeps
    // the flag for six updates, for a fade-in of the game's own.
    mod.SetMasterFade(3.0f, false, true);
    zSoundModule::TRCUnPauseMaster();
    EXPECT_FLOAT_EQ(mod.fadeTotalTime, 0.1f);
    EXPECT_TRUE(globals.unpauseFromSystem);
    for (int update = 1; update <= 6; ++update)
    {
        // Exactly one update each round; the flag is still up after the fifth and down after the
        // sixth.
        Run(0.01f, 0.01f);
        EXPECT_EQ(globals.unpauseFromSystem, update < 6) << "update " << update;
    }
    // Asks for the same 2 s and 1 s as before, again after the flag has gone, and so gets the
    // quick fade.
    mod.SetUnpauseFadeIn(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(mod.fadeTotalTime, 0.1f) << "too late for its own";
}

TEST_F(SoundModule, TheReadCallbackKeepsTheDiscsThirtyTwoByteRules)
{
    // 100 bytes are three units of 32 and 4 more, while the 96 of the second file are exactly
    // three. Each byte differs from the others and none is 0, so data from a wrong position shows.
    std::vector<unsigned char> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    world.dir.Write("hundred.bin", bytes);
    world.dir.Write("ninetysix.bin", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 96));
    const Audio::FileCallbacks files = zSoundModule::FileCallbacks();
    // Aligned so that an offset of 0 meets the 32-byte rule and an offset of 4 breaks it; 160
    // bytes leave room for the largest read even when shifted.
    alignas(32) unsigned char buffer[160];
    const struct
    {
        const char* file;
        unsigned int position, asked;
        int offset; // of the buffer from its 32-byte alignment
        unsigned int read;
        Audio::Result result;
    } cases[] = {
        {"hundred.bin", 64, 64, 0, 36, Audio::OK},
        {"hundred.bin", 100, 32, 0, 0, Audio::ERR_FILE_EOF},
        {"hundred.bin", 0, 32, 4, 0, Audio::ERR_FILE_BAD},
        {"ninetysix.bin", 32, 100, 0, 64, Audio::ERR_FILE_EOF},
        {"hundred.bin", 0, 64, 0, 64, Audio::OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.position << ", " << c.asked << " asked");
        void* handle = nullptr;
        unsigned int size = 0;
        const std::string path = (world.dir.path / c.file).string();
        ASSERT_EQ(files.open(path.c_str(), &size, &handle, nullptr), Audio::OK);
        EXPECT_EQ(size % 32, 0u) << "a whole number of units";
        ASSERT_EQ(files.seek(handle, c.position, nullptr), Audio::OK);
        // Starts at a count no case expects, so the callback has to write it on failure as well.
        unsigned int read = 99;
        EXPECT_EQ(files.read(handle, buffer + c.offset, c.asked, &read, nullptr), c.result);
        EXPECT_EQ(read, c.read);
        for (unsigned int i = 0; i < read; ++i)
            ASSERT_EQ(buffer[c.offset + i], bytes[c.position + i]) << "byte " << i;
        EXPECT_EQ(files.close(handle, nullptr), Audio::OK);
    }
    void* handle = nullptr;
    unsigned int size = 0;
    // Null names and handles are answered with an error code instead of being used.
    EXPECT_EQ(files.open(nullptr, &size, &handle, nullptr), Audio::ERR_INVALID_PARAM);
    EXPECT_EQ(files.open((world.dir.path / "none.bin").string().c_str(), &size, &handle, nullptr),
              Audio::ERR_FILE_NOTFOUND);
    EXPECT_EQ(files.close(nullptr, nullptr), Audio::ERR_INVALID_PARAM);
    unsigned int read = 0;
    EXPECT_EQ(files.read(nullptr, buffer, 32, &read, nullptr), Audio::ERR_INVALID_PARAM);
    EXPECT_EQ(files.seek(nullptr, 0, nullptr), Audio::ERR_INVALID_PARAM);
}

TEST_F(SoundModule, TheListenerSitsAThirdOfTheWayFromTheCameraToThePlayers)
{
    xCamGroup& group = zViewportGetCamera(0).camGroup;
    // The camera and the players' centre are globals shared with other tests, so both are put back
    // at the end.
    const xMat4x3 savedCamera = group.mat;
    const xVec3 savedCentre = zPlayerConstrainer::lastGoodPlayerCenter;
    group.mat = xMat4x3{};
    group.mat.left = {1, 0, 0};
    group.mat.up = {0, 1, 0};
    group.mat.at = {0, 0, 1};
    group.mat.pos = {0, 0, 0};
    // With the camera at the origin, the listener lands at 0.33 x 3 = 0.99 along x.
    zPlayerConstrainer::lastGoodPlayerCenter = {3, 0, 0};
    zSoundAsset_Update3DListener();
    Audio::Vector position{}, forward{}, up{};
    mod.lowLevelSystem->get3DListenerAttributes(0, &position, nullptr, &forward, &up);
    EXPECT_NEAR(position.x, 0.99f, 1e-6f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(forward.z, 1.0f);
    EXPECT_EQ(up.y, -1.0f) << "the camera's up negated";
    // The position is kept in a second place besides the layer, and the two have to agree.
    EXPECT_NEAR(xglobals->sound3DListenerPosition[0].x, 0.99f, 1e-6f) << "the references measure from it";
    int listeners = 0;
    mod.lowLevelSystem->get3DNumListeners(&listeners);
    EXPECT_EQ(listeners, 1);
    group.mat = savedCamera;
    zPlayerConstrainer::lastGoodPlayerCenter = savedCentre;
}

TEST_F(SoundModule, AFullListOfWaitingStreamsResumesTheEventItPushesOut)
{
    std::vector<Audio::Event*> waiting;
    // One more than the list holds, so the last add has to push the first event out.
    for (int i = 0; i < zSoundModule::kLoadingEvents + 1; ++i)
    {
        Audio::Event* e = Start(i % 3, 1); // "a", "b", "c"
        ASSERT_NE(e, nullptr) << i;
        // The test pauses each event itself: the list's part is to resume them, and one dropped
        // while still paused would never be heard.
        mod.Pause(e);
        waiting.push_back(e);
        mod.AddLoadingStreamingEvent(e);
    }
    EXPECT_EQ(mod.loadingEventList.size, zSoundModule::kLoadingEvents);
    bool paused = true;
    waiting[0]->getPaused(&paused);
    EXPECT_FALSE(paused) << "the oldest left the list resumed, not paused for good";
    waiting[1]->getPaused(&paused);
    EXPECT_TRUE(paused);
    mod.UpdateLoadingEvent();
    EXPECT_EQ(mod.loadingEventList.size, 0) << "none is loading: every one resumed";
    for (Audio::Event* e : waiting)
    {
        e->getPaused(&paused);
        EXPECT_FALSE(paused);
    }
}

TEST_F(SoundModule, AForcedExitStopsEveryOperationAndTheUpdateShutsTheLayerDown)
{
    System::gSysForceExit = true;
    mod.SetMasterVolumeSFX(0.2f);
    EXPECT_EQ(mod.masterVolumeSFX, 1.0f) << "nothing happens";
    // -1 here, unlike the 0 a missing group gives while the module works.
    EXPECT_EQ(mod.GetGroupIndex("OBJTs"), -1);
    EXPECT_EQ(mod.SoundCategoryGetCategory("SFX"), nullptr);
    EXPECT_FALSE(mod.LoadGroupData("OBJTs", false));
    // Update is the one call that still acts: it closes the layer and then reports through
    // gSoundReadyToExit that the program may leave.
    mod.Update(0);
    EXPECT_TRUE(System::gSoundReadyToExit);
    EXPECT_FALSE(mod.Running());
    zSoundAsset ref;
    EXPECT_EQ(ref.Init("OBJTs.fdp", world.Path({0, 0}), false), nullptr) << "references do nothing either";
    // Both flags are globals, and left set they would stop the sound of every later test.
    System::gSysForceExit = false;
    System::gSoundReadyToExit = false;
}

} // namespace
