// The demo's effects script (Content/demo/hero-effects.input), as scripts/run-demo
// --effects plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check. The lamp's effect script loops from the start
// timer on (its marker model and its dynamic light); the hero walks onto the
// effects pad, which starts the screen fade; the fade's end of its fade-down
// blends the level's fog into the effects fog over 2 s, and the end of its
// fade-up starts the dust burst at the pad and turns the picture black and
// white for a second. The lamp's marker glows; the sun's lens flare shows low
// in the sky ahead.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace DemoEffectsRunTest {
namespace {

using json = nlohmann::json;

// Frames of play the script's moments fall on (the level plays from engine frame 435).
constexpr int kBeforePad = 360, kFadingDown = 400, kCovered = 445, kFadingUp = 490, kFogBlending = 520, kDust = 540;
constexpr int kBlackAndWhite = 560; // a second of black and white after the fade-up
constexpr int kFogFull = 640;
constexpr int kEnd = kFogFull;

constexpr const char* kLampEffect = "0x10000F044";
constexpr const char* kLampGlow = "0x10000F043";
constexpr const char* kFade = "0x10000F010";
constexpr const char* kPad = "0x10000F053";
constexpr const char* kHaze = "0x10000F020";
constexpr const char* kEffectsFog = "0x10000F021";
constexpr const char* kCoveringColor = "0x102040C0";
constexpr const char* kSmokePuff = "0x10000F046";
constexpr const char* kDustBurst = "0x10000F047";
constexpr const char* kPadDust = "0x10000F048";
constexpr const char* kSunFlare = "0x10000F062";
// The model, dynamic-light and particle kinds of the lamp effect's events.
constexpr int kModelKind = 96, kLightKind = 229, kParticleKind = 257;

class DemoEffectsRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kEnd,
            {kBeforePad, kFadingDown, kCovered, kFadingUp, kFogBlending, kDust, kBlackAndWhite, kFogFull},
            {kBeforePad, kCovered, kBlackAndWhite, kFogFull}, {"--input=" + Fixtures::DemoContentPath("hero-effects.input")}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Effects(int frame)
    {
        static const json none;
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        return dump.is_object() ? dump["effects"] : none;
    }
    static const json& Fade(int frame)
    {
        static const json none;
        for (const json& fade : Effects(frame)["fades"])
        {
            if (fade["uid"] == kFade)
                return fade;
        }
        ADD_FAILURE() << "no fade at frame " << frame;
        return none;
    }
    static const json& Placed(int frame, const char* uid)
    {
        static const json none;
        for (const json& placed : Effects(frame)["placed"])
        {
            if (placed["uid"] == uid)
                return placed;
        }
        ADD_FAILURE() << "no placed effect " << uid << " at frame " << frame;
        return none;
    }
    static const json& Lamp(int frame) { return Placed(frame, kLampEffect); }
    // A particle system's live particles and its running instances.
    static std::pair<int, int> LiveAndRunning(int frame, const char* system)
    {
        const json& particles = Effects(frame)["particles"];
        int live = -1, running = 0;
        for (const json& s : particles["systems"])
        {
            if (s["uid"] == system)
                live = s["live"];
        }
        for (const json& instance : particles["instances"])
            running += instance["system"] == system && instance["running"] == true;
        return {live, running};
    }
    // The picture's pixel at a place given as fractions of its size.
    static const uint8_t* Pixel(int frame, float x, float y)
    {
        static const uint8_t none[4] = {};
        const auto found = run_->pictures.find(frame);
        if (found == run_->pictures.end())
        {
            ADD_FAILURE() << "no picture at frame " << frame << "\n" << run_->errors;
            return none;
        }
        const Platform::RgbaImage& p = found->second;
        return p.At(int(x * float(p.width - 1)), int(y * float(p.height - 1)));
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoEffectsRun::run_ = nullptr;

// The sun's lens flare lies low ahead of the run's camera: it shows in
// viewport 0 with its ring mostly in sight, and its first spot lightens the
// black sky at the flare's screen point.
TEST_F(DemoEffectsRun, TheSunsLensFlareShowsAndItsFirstSpotIsDrawnAtItsScreenPoint)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    for (int frame : {kBeforePad, kBlackAndWhite})
    {
        json flare;
        for (const json& object : Fixtures::SequenceDump(*run_, frame)["objects"])
        {
            if (object["uid"] == kSunFlare)
                flare = object["lensFlare"];
        }
        ASSERT_TRUE(flare.is_object()) << "frame " << frame;
        const json& shown = flare["viewports"][0];
        EXPECT_EQ(shown["shown"], true) << "frame " << frame;
        EXPECT_GT(shown["alpha"].get<float>(), 0.3f) << "frame " << frame;
        EXPECT_LE(shown["alpha"].get<float>(), 1.0f) << "frame " << frame;
        const float x = shown["screenPt"][0].get<float>(), y = shown["screenPt"][1].get<float>();
        EXPECT_LT(std::abs(x), 0.6f) << "frame " << frame;
        EXPECT_GT(y, 0.2f) << "above the middle: in the sky";
        for (int other = 1; other < 4; ++other)
            EXPECT_EQ(flare["viewports"][other]["shown"], false) << "viewport " << other << " is not active";
        const uint8_t* p = Pixel(frame, 0.5f * (1.0f + x), 0.5f * (1.0f - y));
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(p[c], 60) << "frame " << frame << ", channel " << c << ": the spot over the black sky";
    }
}

TEST_F(DemoEffectsRun, TheLampsEffectLoopsItsMarkerAndLightEveryTwoSeconds)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    // Started by the timer at 2.5 s, in its third cycle of 2 s: at 0.92 s of
    // it both events run, at 1.67 s both have stopped.
    const struct
    {
        int frame;
        int state;
    } cases[] = {{kCovered, 1}, {kFadingUp, 3}};
    for (const auto& c : cases)
    {
        const json& lamp = Lamp(c.frame);
        EXPECT_EQ(lamp["flags"], "0x47") << "set up, started and playing";
        EXPECT_EQ(lamp["iterations"], 2) << "frame " << c.frame;
        // The smoke runs for the whole cycle of 2 s.
        const json expected = {{{"state", c.state}, {"kind", kModelKind}},
                               {{"state", c.state}, {"kind", kLightKind}},
                               {{"state", 1}, {"kind", kParticleKind}}};
        EXPECT_EQ(lamp["events"], expected) << "frame " << c.frame;
    }
    // The light event lights one of the light bridge's temporary lights from its record.
    int lit = 0;
    for (const json& light : Fixtures::SequenceDump(*run_, kCovered)["lights"])
        lit += light["uid"] == kLampGlow && light["lit"] == true;
    EXPECT_EQ(lit, 1);
}

TEST_F(DemoEffectsRun, TheLampPuffsSmokeWhoseParticlesLiveInTheBatcherAndAreDrawn)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    for (int frame : {kCovered, kFadingUp})
    {
        const json& particles = Effects(frame)["particles"];
        int live = -1;
        for (const json& system : particles["systems"])
        {
            if (system["uid"] == kSmokePuff)
                live = system["live"];
        }
        // 12 a second for 1.2 to 1.8 s of life: between 10 and 24 at a time.
        EXPECT_GE(live, 10) << "frame " << frame;
        EXPECT_LE(live, 24) << "frame " << frame;
        int running = 0;
        for (const json& instance : particles["instances"])
            running += instance["system"] == kSmokePuff && instance["running"] == true && instance["emitting"] == true;
        EXPECT_EQ(running, 1) << "frame " << frame;
        EXPECT_GT(particles["lastQuads"][0].get<int>(), 0) << "frame " << frame;
        EXPECT_LT(particles["freeBlocks"].get<int>(), 64) << "frame " << frame;
    }
}

TEST_F(DemoEffectsRun, TheFadesEndBurstsDustAtThePadOnce)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(LiveAndRunning(kFadingUp, kDustBurst), std::make_pair(0, 0)) << "none before the fade has cleared";
    // Started when the fade-up ends, a burst of 24 that lives 0.8 to 1.2 s.
    EXPECT_EQ(LiveAndRunning(kDust, kDustBurst), std::make_pair(24, 1));
    EXPECT_EQ(Placed(kDust, kPadDust)["flags"], "0x47") << "set up, started and playing";
    int emitting = 0;
    for (const json& instance : Effects(kDust)["particles"]["instances"])
        emitting += instance["system"] == kDustBurst && instance["emitting"] == true;
    EXPECT_EQ(emitting, 0) << "a burst emits once";
    EXPECT_EQ(LiveAndRunning(kFogFull, kDustBurst), std::make_pair(0, 0)) << "gone, and not again";
}

TEST_F(DemoEffectsRun, ThePadStartsTheFadeWhichColoursDownHoldsAndClears)
{
    const json& before = Fade(kBeforePad);
    EXPECT_EQ(before["fadeState"], 0);
    EXPECT_EQ(Effects(kBeforePad)["fadesInProgress"], 0);
    const json& down = Fade(kFadingDown);
    EXPECT_EQ(down["fadeState"], 1);
    EXPECT_EQ(down["owner"], kPad) << "started by the pad's tree";
    EXPECT_NE(down["color"], "0x0");
    EXPECT_NE(down["color"], kCoveringColor);
    EXPECT_EQ(Effects(kFadingDown)["fadesInProgress"], 1);
    const json& covered = Fade(kCovered);
    EXPECT_EQ(covered["fadeState"], 2);
    EXPECT_EQ(covered["color"], kCoveringColor);
    EXPECT_EQ(Fade(kFadingUp)["fadeState"], 3);
    const json& after = Fade(kFogFull);
    EXPECT_EQ(after["fadeState"], 0);
    EXPECT_EQ(after["color"], "0x0");
    EXPECT_EQ(Effects(kFogFull)["fadesInProgress"], 0);

    // The covering colour (16, 32, 64), doubled by its vertex-colour stage, at
    // three quarters over the black sky.
    const uint8_t* sky = Pixel(kCovered, 0.5f, 0.05f);
    const int expected[3] = {24, 48, 96};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(Pixel(kBeforePad, 0.5f, 0.05f)[k], 0) << "channel " << k << ": the sky before";
        EXPECT_NEAR(sky[k], expected[k], 2) << "channel " << k << ": the sky covered";
    }
}

TEST_F(DemoEffectsRun, TheFogBlendsFromTheLevelsHazeIntoTheEffectsFog)
{
    const json& haze = Effects(kBeforePad)["fog"];
    ASSERT_TRUE(haze.is_object());
    EXPECT_EQ(haze["uid"], kHaze) << "activated by the start timer";
    EXPECT_EQ(haze["start"], 200.0f);
    EXPECT_EQ(haze["transitionTime"], 0.0f) << "the scene's first fog, at once";

    const json& blending = Effects(kFogBlending)["fog"];
    EXPECT_EQ(blending["uid"], kEffectsFog);
    EXPECT_EQ(blending["transitionTime"], 2.0f);
    const float start = blending["start"].get<float>();
    EXPECT_GT(start, 3.0f);
    EXPECT_LT(start, 200.0f);

    const json& full = Effects(kFogFull)["fog"];
    EXPECT_EQ(full["uid"], kEffectsFog);
    EXPECT_EQ(full["start"], 3.0f);
    EXPECT_EQ(full["end"], 30.0f);
    EXPECT_EQ(full["color"], json::parse("[128, 152, 176]"));

    // The floor ahead: grey in the haze (which starts beyond the view), the
    // fog's blue-grey once the effects fog has come in.
    const uint8_t* clear = Pixel(kBeforePad, 0.9f, 0.55f);
    const uint8_t* fogged = Pixel(kFogFull, 0.9f, 0.55f);
    EXPECT_LE(std::abs(int(clear[2]) - int(clear[0])), 3) << "grey before";
    EXPECT_GE(int(fogged[2]) - int(fogged[0]), 15) << "bluer in the fog";
}

TEST_F(DemoEffectsRun, TheFadeUpEndsInASecondOfBlackAndWhiteOverTheGlowingFrame)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    const struct
    {
        int frame;
        bool blackAndWhite;
    } cases[] = {{kBeforePad, false}, {kCovered, false}, {kBlackAndWhite, true}, {kFogFull, false}};
    for (const auto& c : cases)
    {
        const json& screen = Fixtures::SequenceDump(*run_, c.frame)["render"]["screenEffects"];
        EXPECT_EQ(screen["glowRan"], true) << "frame " << c.frame;
        EXPECT_EQ(screen["blackAndWhiteRan"], c.blackAndWhite) << "frame " << c.frame;
    }
    const json& levels = Fixtures::SequenceDump(*run_, kBeforePad)["render"]["screenEffects"]["glowLevels"];
    const json expected = json::parse(R"([{"width": 320, "height": 228}, {"width": 320, "height": 228},
        {"width": 160, "height": 114}, {"width": 80, "height": 57}, {"width": 40, "height": 28}])");
    EXPECT_EQ(levels, expected) << "the host's 640 x 456 frame buffer";

    // The floor ahead, fogged blue before and after, grey while black and white.
    const uint8_t* grey = Pixel(kBlackAndWhite, 0.9f, 0.55f);
    EXPECT_LE(std::abs(int(grey[2]) - int(grey[0])), 2) << "grey";
    EXPECT_LE(std::abs(int(grey[1]) - int(grey[0])), 2) << "grey";
    EXPECT_GT(int(grey[0]), 20) << "not black";
}

} // namespace
} // namespace DemoEffectsRunTest
