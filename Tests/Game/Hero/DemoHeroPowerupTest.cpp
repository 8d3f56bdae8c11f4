// The demo's power-up script (Content/demo/hero-powerup.input), as
// scripts/run-demo --powerup plays it: qx headless and deterministic, one run
// whose dumps and pictures serve every check, and a second run that must write
// the same dumps as far as the spin. The hero stands on the power-up pad, whose
// links start three timers: the first hands the hero the spin power-up ("QX:
// Powerup"), which it spins with until its 15 s run out; the second makes it
// celebrate ("QX: Play Celebration"); the third plays a custom animation (the
// single custom animation's event, naming the walk's clip).
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroPowerupTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: walking to the pad; being handed the power-up; spinning
// early and late; the frame it runs out and the next; celebrating; the custom
// animation; idle again.
constexpr int kWalking = 80, kHanded = 200, kSpinning = 500, kSpinningLate = 1200, kRunOut = 1315, kAfterRunOut = 1320;
constexpr int kCelebrating = 1450, kCustom = 1600, kIdleAgain = 1660;
constexpr int kFrames[] = {kWalking, kHanded, kSpinning, kSpinningLate, kRunOut, kAfterRunOut, kCelebrating,
                           kCustom, kIdleAgain};
constexpr int kPictures[] = {kWalking, kSpinning, kCelebrating};
// The second run goes as far as the spin.
constexpr int kSecondRunEnd = kSpinning;

constexpr int kActionIdle = 0, kActionGainPowerup = 27, kActionSpinPowerupAttack = 28, kActionLosePowerup = 31;
constexpr int kActionCelebration = 43, kActionSingleCustomAnim = 44;
constexpr int kPowerupNone = 0, kPowerupSpin = 2, kPowerupSpinIn = 9; // the hero's power-up states
constexpr int kSpinAttackState = 2;                                    // eRPSAttackType_Spin

class DemoHeroPowerup : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kIdleAgain, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("hero-powerup.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static int Action(int frame) { return Hero(frame)["action"].get<int>(); }
    static int Powerup(int frame) { return Hero(frame)["hero"]["powerup"].get<int>(); }
    // Pixels of the spin look's cyan tint on the hero's bands.
    static int SpinLookPixels(int frame)
    {
        return Fixtures::CountPixels(Fixtures::SequencePicture(*run_, frame), [](const uint8_t* c) {
            return c[0] < 110 && c[1] > 140 && c[2] > 140 && c[2] > c[0] + 60;
        });
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroPowerup::run_ = nullptr;

TEST_F(DemoHeroPowerup, ATimersLinkHandsTheHeroTheSpinPowerup)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Powerup(kWalking), kPowerupNone);
    EXPECT_EQ(Action(kHanded), kActionGainPowerup);
    EXPECT_EQ(Powerup(kHanded), kPowerupSpinIn);
}

TEST_F(DemoHeroPowerup, TheHeroSpinsWithItUntilItRunsOut)
{
    for (int frame : {kSpinning, kSpinningLate})
    {
        SCOPED_TRACE(frame);
        const json& hero = Hero(frame);
        EXPECT_EQ(hero["action"], kActionSpinPowerupAttack);
        EXPECT_EQ(hero["hero"]["powerup"], kPowerupSpin);
        EXPECT_EQ(hero["hero"]["look"], kPowerupSpin);
        EXPECT_EQ(hero["hero"]["attackState"], kSpinAttackState);
    }
    // The power-up's 15 s count down a second a second.
    const float early = Hero(kSpinning)["hero"]["powerupTimer"].get<float>();
    const float late = Hero(kSpinningLate)["hero"]["powerupTimer"].get<float>();
    EXPECT_NEAR(early - late, (kSpinningLate - kSpinning) / 60.0f, 0.01f);
    EXPECT_LT(early, 15.0f);
    // Run out: the look comes off and the hero stands.
    EXPECT_EQ(Action(kRunOut), kActionLosePowerup);
    EXPECT_EQ(Powerup(kRunOut), kPowerupNone);
    EXPECT_EQ(Hero(kRunOut)["hero"]["look"], kPowerupNone);
    EXPECT_EQ(Action(kAfterRunOut), kActionIdle);
    EXPECT_EQ(Hero(kAfterRunOut)["hero"]["attackState"], 0);
}

TEST_F(DemoHeroPowerup, LinksMakeTheHeroCelebrateAndPlayACustomAnimation)
{
    EXPECT_EQ(Action(kCelebrating), kActionCelebration);
    EXPECT_EQ(Hero(kCelebrating)["state"], "Celebration01");
    EXPECT_EQ(Action(kCustom), kActionSingleCustomAnim);
    EXPECT_EQ(Hero(kCustom)["state"], "SingleCustom01");
    EXPECT_EQ(Action(kIdleAgain), kActionIdle) << "the custom animation played out";
}

TEST_F(DemoHeroPowerup, OnlyTheSpinningHeroWearsTheSpinLook)
{
    EXPECT_EQ(SpinLookPixels(kWalking), 0);
    EXPECT_GT(SpinLookPixels(kSpinning), 200);
    EXPECT_EQ(SpinLookPixels(kCelebrating), 0);
}

TEST_F(DemoHeroPowerup, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kSecondRunEnd, false), *run_);
}

} // namespace
} // namespace DemoHeroPowerupTest
