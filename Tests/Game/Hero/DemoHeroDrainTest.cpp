// The demo's drain script (Content/demo/hero-drain.input), as scripts/run-demo
// --drain plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps
// as far as the refill. The hero fills with goo on the goo pad, walks off it and
// drains the goo with a swing of the remote, walks back over the pad, which
// fills it again, and squirts the whole reserve: the goo steps down with the
// reserve, and when it is spent the goo bursts out of the hero.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace DemoHeroDrainTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: filled; draining; drained; filling again; squirting at each
// fill level; bursting; idle after it.
constexpr int kFilled = 340, kDraining = 405, kDrained = 440, kRefilling = 530;
constexpr int kSquirt100 = 620, kSquirt75 = 900, kSquirt50 = 1100, kSquirt25 = 1400, kBurst = 1500, kAfter = 1540;
constexpr int kFrames[] = {kFilled,    kDraining,  kDrained,  kRefilling, kSquirt100,
                           kSquirt75,  kSquirt50,  kSquirt25, kBurst,     kAfter};
constexpr int kPictures[] = {kDrained, kSquirt100, kBurst};
constexpr int kSecondRunEnd = kRefilling;

constexpr int kActionIdle = 0, kActionFillWithGoo = 25, kActionDrainGoo = 26, kActionFluidSpray = 41;
constexpr int kActionFluidBurst = 42;
// The hero's goo states.
constexpr int kNoGoo = 0, kFilledWithGoo = 2, kFilled75 = 3, kFilled50 = 4, kFilled25 = 5;
constexpr float kFullReserve = 15.0f; // seconds of squirting
// The jet's vertex colour (60, 220, 40) as its unlit vertex-colour material
// draws it: doubled by its stage and clamped.
constexpr int kJetDrawn[3] = {121, 255, 81};

class DemoHeroDrain : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kAfter, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("hero-drain.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static int Action(int frame) { return Hero(frame)["action"].get<int>(); }
    static int Goo(int frame) { return Hero(frame)["hero"]["goo"].get<int>(); }
    static float Fluid(int frame) { return Hero(frame)["hero"]["fluidTime"].get<float>(); }
    static int JetPixels(int frame)
    {
        return Fixtures::CountPixels(Fixtures::SequencePicture(*run_, frame), [](const uint8_t* c) {
            return std::abs(c[0] - kJetDrawn[0]) <= 2 && std::abs(c[1] - kJetDrawn[1]) <= 2 &&
                   std::abs(c[2] - kJetDrawn[2]) <= 2;
        });
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroDrain::run_ = nullptr;

TEST_F(DemoHeroDrain, ASwingOfTheRemoteDrainsTheGooOffThePad)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Goo(kFilled), kFilledWithGoo);
    EXPECT_EQ(Action(kDraining), kActionDrainGoo);
    EXPECT_EQ(Goo(kDraining), kNoGoo) << "draining empties the goo as it begins";
    EXPECT_EQ(Action(kDrained), kActionIdle);
    EXPECT_EQ(Goo(kDrained), kNoGoo);
    EXPECT_EQ(Action(kRefilling), kActionFillWithGoo) << "back over the pad";
    EXPECT_EQ(Goo(kRefilling), kFilledWithGoo);
    EXPECT_FLOAT_EQ(Fluid(kRefilling), kFullReserve);
}

TEST_F(DemoHeroDrain, SquirtingStepsTheGooDownWithTheReserve)
{
    const struct
    {
        int frame, goo;
        const char* state;
    } steps[] = {{kSquirt100, kFilledWithGoo, "Spray100"},
                 {kSquirt75, kFilled75, "Spray75"},
                 {kSquirt50, kFilled50, "Spray50"},
                 {kSquirt25, kFilled25, "Spray25"}};
    float last = kFullReserve;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.frame);
        EXPECT_EQ(Action(step.frame), kActionFluidSpray);
        EXPECT_EQ(Hero(step.frame)["state"], step.state);
        EXPECT_EQ(Goo(step.frame), step.goo);
        EXPECT_EQ(Hero(step.frame)["hero"]["hose"], "squirting");
        EXPECT_LT(Fluid(step.frame), last);
        last = Fluid(step.frame);
    }
    EXPECT_NEAR(Fluid(kSquirt75) - Fluid(kSquirt50), (kSquirt50 - kSquirt75) / 60.0f, 0.01f) << "a second a second";
}

TEST_F(DemoHeroDrain, TheSpentReserveEndsInTheBurst)
{
    EXPECT_EQ(Action(kBurst), kActionFluidBurst);
    EXPECT_EQ(Hero(kBurst)["state"], "Burst01");
    EXPECT_EQ(Goo(kBurst), kNoGoo);
    EXPECT_EQ(Fluid(kBurst), 0.0f);
    EXPECT_EQ(Hero(kBurst)["hero"]["hose"], "off");
    EXPECT_EQ(Action(kAfter), kActionIdle);
}

TEST_F(DemoHeroDrain, TheJetIsDrawnOnlyWhileTheHeroSquirts)
{
    EXPECT_EQ(JetPixels(kDrained), 0);
    EXPECT_GE(JetPixels(kSquirt100), 10);
    EXPECT_EQ(JetPixels(kBurst), 0);
}

TEST_F(DemoHeroDrain, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kSecondRunEnd, false), *run_);
}

} // namespace
} // namespace DemoHeroDrainTest
