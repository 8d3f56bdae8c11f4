// The demo's defeat script (Content/demo/hero-defeat.input), as scripts/run-demo
// --defeat plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps.
// The hero runs west into the field guard's patrol and stands; the guard
// strikes it four times, the fourth strike defeats it, the screen fades out and
// the level starts again with one life fewer, the hero back at its start.
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroDefeatTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: the hero standing in the field; after the first strike; on
// its last hit point; defeated; the screen fading out; the level started again.
constexpr int kStanding = 520, kFirstStrike = 575, kLastPoint = 860, kDefeated = 880, kFading = 1120;
constexpr int kRestarted = 1180;
constexpr int kFrames[] = {kStanding, kFirstStrike, kLastPoint, kDefeated, kFading, kRestarted};
constexpr int kPictures[] = {kFirstStrike, kDefeated, kRestarted};

constexpr int kActionIdle = 0, kActionHitLaunch = 12, kActionDefeated = 13;
constexpr float kStartX = -3.0f, kStartY = -2.0f, kStartZ = -11.0f; // the "hero start" record
constexpr float kFieldX = -30.0f;                                   // the field lies west of this
constexpr int kMaxHitPoints = 4, kLives = 3;
constexpr const char* kLivesCounter = "0x600000021"; // the hero pack's lives counter

class DemoHeroDefeat : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kRestarted, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("hero-defeat.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static int HitPoints(int frame) { return Hero(frame)["hitPoints"][0].get<int>(); }
    static int Lives(int frame)
    {
        const json& counter = Fixtures::DumpObject(Fixtures::SequenceDump(*run_, frame), kLivesCounter);
        return counter.is_object() ? counter["count"].get<int>() : -1;
    }
    static const json& Fade(int frame) { return Fixtures::SequenceDump(*run_, frame)["scene"]["fade"]; }
    // Pixels of the checkered objects' orange as the daylight kit lights it: the
    // course's start has the goo pad, the tiki's neighbours and the level's cubes
    // in view; the field has none.
    static int CheckerPixels(int frame)
    {
        return Fixtures::CountPixels(Fixtures::SequencePicture(*run_, frame), [](const uint8_t* c) {
            return Fixtures::KitLit().Holds(c, {231, 121, 32});
        });
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroDefeat::run_ = nullptr;

TEST_F(DemoHeroDefeat, TheGuardStrikesTheStandingHeroDownToItsLastHitPoint)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_LT(Hero(kStanding)["position"][0].get<float>(), kFieldX) << "in the field";
    EXPECT_EQ(HitPoints(kStanding), kMaxHitPoints);
    EXPECT_EQ(Hero(kFirstStrike)["action"], kActionHitLaunch);
    EXPECT_EQ(HitPoints(kFirstStrike), kMaxHitPoints - 1);
    EXPECT_EQ(HitPoints(kLastPoint), 1);
    EXPECT_EQ(Hero(kLastPoint)["action"], kActionIdle) << "back on its feet after the third strike";
}

TEST_F(DemoHeroDefeat, TheFourthStrikeDefeatsTheHeroAndTheScreenFadesOut)
{
    const json& defeated = Hero(kDefeated);
    EXPECT_EQ(defeated["action"], kActionDefeated);
    EXPECT_EQ(defeated["state"].get<std::string>().rfind("DefeatedBegin", 0), 0u) << defeated["state"];
    EXPECT_EQ(HitPoints(kDefeated), 0);
    EXPECT_EQ(Fade(kDefeated)["state"], "none") << "the fade waits for the defeat to play out";
    // Fading out: the reset waits for the fade, and no life has gone yet.
    EXPECT_EQ(Hero(kFading)["action"], kActionDefeated);
    EXPECT_EQ(Fade(kFading)["state"], "out");
    EXPECT_EQ(Fade(kFading)["callbackPending"], true);
    EXPECT_EQ(Lives(kFading), kLives);
}

TEST_F(DemoHeroDefeat, TheLevelStartsAgainWithOneLifeFewerAndTheHeroRestored)
{
    const json& hero = Hero(kRestarted);
    ASSERT_TRUE(hero.is_object());
    EXPECT_EQ(hero["action"], kActionIdle);
    EXPECT_EQ(HitPoints(kRestarted), kMaxHitPoints);
    const json& at = hero["position"];
    EXPECT_NEAR(at[0].get<float>(), kStartX, 0.01f);
    EXPECT_NEAR(at[1].get<float>(), kStartY, 0.01f);
    EXPECT_NEAR(at[2].get<float>(), kStartZ, 0.01f);
    EXPECT_EQ(Lives(kRestarted), kLives - 1) << "the lost life survives the scene's reset";
    EXPECT_EQ(Fade(kRestarted)["state"], "in");
    EXPECT_EQ(Fade(kRestarted)["callbackPending"], false);
}

TEST_F(DemoHeroDefeat, ThePicturesShowTheFieldThenTheCoursesStart)
{
    EXPECT_EQ(CheckerPixels(kFirstStrike), 0) << "the field";
    EXPECT_EQ(CheckerPixels(kDefeated), 0);
    EXPECT_GT(CheckerPixels(kRestarted), 500) << "the checkered objects beside the course's start";
}

TEST_F(DemoHeroDefeat, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kRestarted, false), *run_);
}

} // namespace
} // namespace DemoHeroDefeatTest
