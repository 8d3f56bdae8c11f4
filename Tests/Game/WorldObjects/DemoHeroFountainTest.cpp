// The demo's fountain script (Content/demo/hero-fountain.input), as
// scripts/run-demo --fountain plays it: qx headless and deterministic, one run
// whose dumps serve every check, and a second run that must write the same
// dumps. The hero walks south past the goo pad into the fountain at its
// south-west corner: the fountain pushes it once ("FountainFill" along its
// facing, north), so the hero fills with goo turned north, and fills its hose;
// just out of the fountain's reach the hero squirts part of the reserve, which
// the fountain does not refill from there.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace DemoHeroFountainTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: walking toward the fountain; the frame of its push; turned
// along its facing; squirting; after the squirt, just out of its reach.
constexpr int kWalking = 230, kPushed = 242, kTurned = 280, kSquirting = 450, kAfter = 600;
constexpr int kFrames[] = {kWalking, kPushed, kTurned, kSquirting, kAfter};

constexpr const char* kFountain = "0x10000C130";
constexpr float kFountainX = -1.3f, kFountainZ = -13.9f, kRadius = 0.6f;
constexpr int kActionFillWithGoo = 25, kActionFluidSpray = 41;
constexpr int kNoGoo = 0, kFilledWithGoo = 2;
constexpr float kFullReserve = 15.0f; // seconds of squirting

class DemoHeroFountain : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(bool parse)
    {
        return Fixtures::RunDemoScript("hero-fountain.input", kSceneStart, kAfter,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)), {}, parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static const json& Fountain(int frame)
    {
        return Fixtures::DumpObject(Fixtures::SequenceDump(*run_, frame), kFountain);
    }
    static int Goo(int frame) { return Hero(frame)["hero"]["goo"].get<int>(); }
    static float Fluid(int frame) { return Hero(frame)["hero"]["fluidTime"].get<float>(); }
    // The hero's distance from the fountain on the ground.
    static float Distance(int frame)
    {
        const json& at = Hero(frame)["position"];
        return std::hypot(at[0].get<float>() - kFountainX, at[2].get<float>() - kFountainZ);
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroFountain::run_ = nullptr;

TEST_F(DemoHeroFountain, TheHeroEnteringTheFountainIsPushedOnceAndGetsAFullHose)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Fountain(kWalking)["isOn"], true) << "on from the start";
    EXPECT_EQ(Fountain(kWalking)["fillDone"], false);
    EXPECT_GT(Distance(kWalking), kRadius);
    EXPECT_EQ(Goo(kWalking), kNoGoo);
    EXPECT_EQ(Fluid(kWalking), 0.0f) << "the hose starts empty";

    EXPECT_EQ(Fountain(kPushed)["fillDone"], true) << "this visit's push is sent";
    EXPECT_LT(Distance(kPushed), kRadius + 0.05f);
    EXPECT_EQ(Hero(kPushed)["action"], kActionFillWithGoo) << "the push fills the hero with goo";
    EXPECT_EQ(Goo(kPushed), kFilledWithGoo);
    EXPECT_FLOAT_EQ(Fluid(kPushed), kFullReserve);
}

TEST_F(DemoHeroFountain, ThePushTurnsTheHeroAlongTheFountainsFacing)
{
    // The fountain faces north (+z, yaw 0); the hero walked in facing south.
    EXPECT_NEAR(std::cos(Hero(kWalking)["yaw"].get<float>()), -1.0f, 0.05f);
    EXPECT_NEAR(std::cos(Hero(kTurned)["yaw"].get<float>()), 1.0f, 1e-3f);
    EXPECT_EQ(Goo(kTurned), kFilledWithGoo);
    EXPECT_FLOAT_EQ(Fluid(kTurned), kFullReserve);
}

TEST_F(DemoHeroFountain, OutOfItsReachTheFountainDoesNotRefillTheHose)
{
    EXPECT_EQ(Hero(kSquirting)["action"], kActionFluidSpray);
    EXPECT_LT(Fluid(kSquirting), kFullReserve);
    EXPECT_GT(Distance(kAfter), kRadius);
    EXPECT_EQ(Fountain(kAfter)["fillDone"], false) << "the visit ended when the hero left";
    EXPECT_LT(Fluid(kAfter), kFullReserve - 1.5f) << "about two seconds spent and not refilled";
    EXPECT_GT(Fluid(kAfter), kFullReserve - 2.5f);
}

TEST_F(DemoHeroFountain, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(false), *run_);
}

} // namespace
} // namespace DemoHeroFountainTest
