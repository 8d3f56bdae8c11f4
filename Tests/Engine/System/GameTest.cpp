/*
 * Checks how the main loop turns measured time into a step, what the default configuration and the
 * command line set, and which events one step sends. The frame-time tests call Advance on a bare
 * FrameTime, with no game behind it. The step tests run Startup, Step and Shutdown on a Game under
 * a fake clock, and read the outcome from Globals and from a recorder module registered when the
 * program starts. Configuration, clock, frame time and frame-dump settings are global, so the
 * fixture sets them up before a test and undoes what would reach the next one.
 */
#include "Engine/System/Game.h"

#include "Engine/Graphics/RenderFrame.h"
#include "Engine/System/Globals.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using System::FrameTime;
using System::Game;

// --- Frame time ---------------------------------------------------------------

FrameTime Settled(float softDT)
{
    // The spring's velocity keeps its default, so a measured frame equal to softDT has nothing to
    // smooth.
    FrameTime t;
    t.softDT = softDT;
    return t;
}

TEST(FrameTime, WholeFramesPerSecondWithFloorAndCap)
{
    struct Case
    {
        float settled; // smoothed time that the measured frames equal
        float dt;
    } const cases[] = {
        {0.0175f, 1.0f / 57.0f},
        {0.02f, 1.0f / 50.0f},
        {1.0f / 60.0f, 1.0f / 60.0f},
        {0.3f, 0.1f},       // N = 3 gives 1/3, capped to 0.1
        {0.0001f, 1.0f / 10000.0f},
        {0.00005f, 1.0f / 10000.0f}, // floored at 0.0001
        {0.0f, 1.0f / 10000.0f},
        {5.0f, 0.1f},       // N = 0 counts as 1
    };
    for (const Case& c : cases)
    {
        // Starting at the measured time leaves only the conversion to a step under test: 1 /
        // 0.0175 is about 57.1, so the step is 1/57.
        FrameTime t = Settled(c.settled);
        EXPECT_FLOAT_EQ(t.Advance(c.settled, 0.0f), c.dt) << "smoothed " << c.settled;
    }
}

TEST(FrameTime, SmallChangeMovesByTheSpringAndALongFrameJumps)
{
    FrameTime t = Settled(1.0f / 60.0f);
    t.Advance(0.03f, 0.0f); // within 1/30 s of 1/60: the spring moves part of the way
    EXPECT_GT(t.softDT, 1.0f / 60.0f);
    EXPECT_LT(t.softDT, 0.03f);
    EXPECT_NE(t.softDTVel, 0.0f);

    const float dt = t.Advance(1.0f, 0.0f); // a one-second frame
    EXPECT_FLOAT_EQ(t.softDT, 1.0f);
    EXPECT_EQ(t.softDTVel, 0.0f);
    EXPECT_FLOAT_EQ(dt, 0.1f);
}

TEST(FrameTime, SpringConvergesOnASteadyFrameTime)
{
    FrameTime t = Settled(1.0f / 60.0f);
    for (int i = 0; i < 200; ++i)
        t.Advance(0.025f, 0.0f);
    // Within this tolerance 1 / softDT is off from 40 by no more than about 0.016, and the step
    // must still come out as 1/40.
    EXPECT_NEAR(t.softDT, 0.025f, 1e-5f);
    EXPECT_FLOAT_EQ(t.Advance(0.025f, 0.0f), 1.0f / 40.0f);
}

TEST(FrameTime, FrameDumpUsesTheDumpsFixedStepWhateverTheMeasuredTime)
{
    FrameTime t;
    const float measured[] = {0.5f, 0.001f, 0.016f, 2.0f, 0.033f};
    for (int n = 1; n <= 5; ++n)
    {
        // Computed as a difference of two float times, as the exact comparison needs: rounding
        // makes it differ slightly from 1/30 on some frames.
        const float expected = static_cast<float>(n) / 30.0f - static_cast<float>(n - 1) / 30.0f;
        EXPECT_EQ(t.Advance(measured[n - 1], 30.0f), expected) << "dumped frame " << n;
    }
    EXPECT_EQ(t.accumulatedFrame, 5);
}

// --- Configuration and command line -------------------------------------------

TEST(Game, DefaultStartupConfig)
{
    StartupConfig* c = Game::LoadDefaultStartupConfig();
    ASSERT_EQ(c, System::config);
    EXPECT_EQ(c->mem.system.threadStack, 0xA0000);
    EXPECT_EQ(c->mem.system.debugThreadStack, 0x20000);
    EXPECT_EQ(c->mem.graphics.threadStack, 0x480000);
    EXPECT_EQ(c->mem.graphics.channel, 0x300000);
    EXPECT_STREQ(c->io.mediaIO.contentRoot, ".");
    EXPECT_EQ(c->io.mediaIO.pathDelim, '/');
    EXPECT_STREQ(c->loader.bootINIFile, "boot.ini");
    EXPECT_STREQ(c->loader.domainPathDB, "domainUID.dir");
    EXPECT_STREQ(c->loader.configWidgetPF, "Game.ZJ");
    EXPECT_EQ(c->loader.maxPackBlobs, 100000);
}

// The option must begin its argument and match in case, and the last one given wins. An empty path
// is stored as given, yet files are then looked up under ".".
TEST(Game, CommandLineSetsTheContentRoot)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* root;
        const char* filesUnder; // the root that file names are joined to
    } const cases[] = {
        {{}, ".", "."},
        {{"-server=x", "-path=/data"}, "/data", "/data"},
        {{"-path="}, "", "."},
        {{"-path=/a", "-path=/b"}, "/b", "/b"},
        {{"-server=-path=/no"}, ".", "."},
        {{"--headless", "path=/no", "-PATH=/no"}, ".", "."},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> storage = {"qx"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        // The pointers refer into the strings of storage, which must be complete by now: adding
        // one later could move the others.
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());

        Game game;
        // Reloaded for every case, or the root set by the case before would still stand where no
        // -path is given.
        Game::LoadDefaultStartupConfig();
        game.ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_STREQ(System::config->io.mediaIO.contentRoot, c.root) << testing::PrintToString(c.args);
        EXPECT_STREQ(System::ContentRoot(), c.filesUnder) << testing::PrintToString(c.args);
    }
}

// --- Frame step ---------------------------------------------------------------

// Records the frame events it receives while a test enables it.
class StepRecorder : public System::Module
{
public:
    StepRecorder()
    {
        // Stage 0 alone, so each event reaches the recorder once a step.
        events.stage[0] = EB_FIRST_UPDATE | EB_UPDATE | EB_STEP_BEGIN | EB_STEP_END | EB_FINAL_STEP_END;
        // The recorder belongs to every run of this test program; it stays silent until GameStep
        // enables it.
        enabled = false;
    }
    void StepBegin(int) override { Record("StepBegin"); }
    void FirstUpdate(int) override { Record("FirstUpdate"); }
    void Update(int) override { Record("Update"); }
    void StepEnd(int) override { Record("StepEnd"); }
    void FinalStepEnd(int) override { Record("FinalStepEnd"); }

    // The frame number in the entry shows when an event came as well as in which order: "Update@2"
    // is the update of the second step.
    void Record(const char* event)
    {
        calls.push_back(std::string(event) + "@" + std::to_string(Globals::updateFrameNumber));
    }
    std::vector<std::string> calls;
    std::vector<float> dts;
};

// Defined ahead of its registrator, since objects of one source file are constructed in order and
// the registrator takes its address.
StepRecorder s_recorder;
// ModuleTableTest walks all registered modules and passes over this one by its name, so the two
// names must agree.
System::ModuleRegistrator s_recorderRegistrator(&s_recorder, "Test::StepRecorder");

class GameStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before a test calls Startup, so that the game's first time reading already
        // comes from the fake clock.
        OSSetClock(&clock);
        s_recorder.calls.clear();
        s_recorder.enabled = true;
        // The smoothed time is static and would otherwise carry over from the test before.
        Game::frameTime = FrameTime();
        Game::LoadDefaultStartupConfig();
    }
    void TearDown() override
    {
        s_recorder.enabled = false;
        // The fake clock is a member of this fixture and must not stay installed once the fixture
        // is gone.
        OSSetClock(nullptr);
        Graphics::frameDumpInProgress = false;
    }
    OSFakeClock clock;
};

TEST_F(GameStep, FirstUpdateOnceBeforeUpdateAndTheFinalStepEndsTheLoop)
{
    Game game;
    game.Startup();
    EXPECT_EQ(Globals::updateFrameNumber, 0);
    EXPECT_TRUE(game.firstUpdate);

    clock.AdvanceSeconds(1.0 / 60.0);
    EXPECT_TRUE(game.Step());
    clock.AdvanceSeconds(1.0 / 60.0);
    EXPECT_TRUE(game.Step());
    // Quitting alone does not end the loop while runrc is held: frame 3 runs as usual, and only
    // frame 4, after the release, returns false and sends FinalStepEnd.
    game.quitting = true;
    game.runrc.AddRef(); // an outstanding reference keeps the loop running
    clock.AdvanceSeconds(1.0 / 60.0);
    EXPECT_TRUE(game.Step());
    game.runrc.Release();
    clock.AdvanceSeconds(1.0 / 60.0);
    EXPECT_FALSE(game.Step());
    game.Shutdown();

    EXPECT_EQ(s_recorder.calls,
              (std::vector<std::string>{"StepBegin@1", "FirstUpdate@1", "Update@1", "StepEnd@1",
                                        "StepBegin@2", "Update@2", "StepEnd@2",
                                        "StepBegin@3", "Update@3", "StepEnd@3",
                                        "StepBegin@4", "Update@4", "StepEnd@4", "FinalStepEnd@4"}));
}

TEST_F(GameStep, DtFollowsTheClock)
{
    Game game;
    game.Startup();
    // A 0.3 s frame jumps (capped step), the next 0.02 s frame jumps back, a third
    // equal frame keeps the spring at rest, and a slightly longer one springs.
    const double frames[] = {0.3, 0.02, 0.02, 0.021};
    // 0.3 s gives 1/3, capped to 0.1. 0.021 s alone would be about 47.6 frames per second, but the
    // spring has moved only a little from 0.02, so the step stays 1/50.
    const float expected[] = {0.1f, 1.0f / 50.0f, 1.0f / 50.0f, 1.0f / 50.0f};
    for (int i = 0; i < 4; ++i)
    {
        clock.AdvanceSeconds(frames[i]);
        game.Step();
        EXPECT_FLOAT_EQ(Globals::dt, expected[i]) << "frame " << i + 1;
    }
    game.Shutdown();
}

TEST_F(GameStep, FrameDumpGivesFixedSteps)
{
    Graphics::frameDumpInProgress = true;
    Graphics::frameDumpFPS = 30.0f;
    Game game;
    game.Startup();
    for (int n = 1; n <= 3; ++n)
    {
        // Without the dump, half-second frames would give the capped step of 0.1.
        clock.AdvanceSeconds(0.5);
        game.Step();
        EXPECT_EQ(Globals::dt, static_cast<float>(n) / 30.0f - static_cast<float>(n - 1) / 30.0f);
    }
    game.Shutdown();
}

TEST_F(GameStep, StartupSeedsTheUpdateRandomizer)
{
    Game game;
    game.Startup();
    // A second generator with the same seed must match draw for draw, so Startup may not leave the
    // game's generator advanced.
    Math::RandomTwist expected;
    Math::RandomTwist::MakeSeed(expected.seed, 824465048u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Globals::updateRandomizer.Next(), expected.Next());
    game.Shutdown();
}

} // namespace
