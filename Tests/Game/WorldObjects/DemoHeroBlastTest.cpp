// The demo's explosive crates set off by the hero, played by the demo's own
// input script (Content/demo/hero-blast.input) as scripts/run-demo --blast
// plays it: qx headless and deterministic, one run whose dumps serve every
// check. The hero walks back from its start to the blast crate and smashes it
// with the hammer; the crate explodes and its blast throws the hero back for a
// hit point; the chain crate, 3 beyond and within its chain reach of 4, follows
// half a second later. Its blast breaks the barrel west of it, whose ten chip
// crates burst away from the hero, scatter and vanish 18 to 22 seconds later.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroBlastTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: the swing with both crates standing; the first crate gone;
// the second gone; the barrel's crates scattered; all of them still there
// some 16 seconds after the burst; all gone 22 seconds after it.
constexpr int kSwing = 160, kBlown = 180, kChained = 230, kScattered = 300, kStill = 1150, kGone = 1580;
constexpr int kFrames[] = {kSwing, kBlown, kChained, kScattered, kStill, kGone};

constexpr const char* kBlastCrate = "0x10000E732";
constexpr const char* kChainCrate = "0x10000E733";
constexpr const char* kBarrel = "0x10000E742";
constexpr const char* kBarrelCrates = "0x10000E746";
constexpr int kCrates = 10;
constexpr float kBarrelCentre[] = {-9, -1.3f, -7.5f};
constexpr int kActionHammer = 21;

class DemoHeroBlast : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            kSceneStart + kGone, std::vector<int>(std::begin(kFrames), std::end(kFrames)), {},
            {"--input=" + Fixtures::DemoContentPath("hero-blast.input")}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Dump(int frame) { return Fixtures::SequenceDump(*run_, frame); }
    static const json& Hero(int frame) { return Dump(frame)["players"]["players"][0]; }
    // A crate's "explosive" entry (null, with a failure, when it is missing).
    static const json& Crate(int frame, const char* uid)
    {
        static const json none;
        for (const json& object : Dump(frame)["objects"])
            if (object["uid"] == uid)
                return object["explosive"];
        ADD_FAILURE() << "no crate " << uid << " at frame " << frame;
        return none;
    }

    // The barrel's POW group's "pow" entry.
    static const json& Crates(int frame) { return Fixtures::DumpObject(Dump(frame), kBarrelCrates)["pow"]; }
    // A crate's offset from the barrel's middle.
    static std::vector<float> Offset(const json& crate)
    {
        std::vector<float> d(3);
        for (int i = 0; i < 3; ++i)
            d[i] = crate["position"][i].get<float>() - kBarrelCentre[i];
        return d;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroBlast::run_ = nullptr;

TEST_F(DemoHeroBlast, TheHammerSetsOffTheBlastCrateWhoseBlastThrowsTheHeroBack)
{
    EXPECT_EQ(Hero(kSwing)["action"], kActionHammer);
    EXPECT_EQ(Crate(kSwing, kBlastCrate)["alive"], true);
    EXPECT_EQ(Crate(kSwing, kChainCrate)["alive"], true);
    const int hitPoints = Hero(kSwing)["hitPoints"][0].get<int>();

    EXPECT_EQ(Crate(kBlown, kBlastCrate)["alive"], false);
    EXPECT_EQ(Hero(kBlown)["hitPoints"][0].get<int>(), hitPoints - 1) << "the blast's 1 point";
    EXPECT_NE(Hero(kBlown)["action"], kActionHammer) << "thrown out of the swing";
}

TEST_F(DemoHeroBlast, TheChainCrateFollowsHalfASecondLater)
{
    const json& waiting = Crate(kBlown, kChainCrate);
    EXPECT_EQ(waiting["alive"], true);
    const float timer = waiting["chainExplodeDelayTimer"].get<float>();
    EXPECT_GT(timer, 0.0f);
    EXPECT_LE(timer, 0.5f);

    EXPECT_EQ(Crate(kChained, kChainCrate)["alive"], false);
    EXPECT_FLOAT_EQ(Crate(kChained, kChainCrate)["chainExplodeDelayTimer"].get<float>(), -1.0f);
}

TEST_F(DemoHeroBlast, TheChainBlastBreaksTheBarrelAndItsCratesBurstAwayFromTheHero)
{
    const json& inside = Crates(kBlown);
    EXPECT_EQ(Fixtures::DumpObject(Dump(kBlown), kBarrel)["destructible"]["active"], true);
    EXPECT_EQ(inside["collisionDisabled"], true) << "no collision inside the standing barrel";
    ASSERT_EQ(inside["objects"].size(), size_t(kCrates));
    for (const json& crate : inside["objects"])
    {
        ASSERT_TRUE(crate.is_object());
        for (float d : Offset(crate))
            EXPECT_LE(std::fabs(d), 0.5f) << "asleep inside the barrel";
        EXPECT_TRUE(crate["lifetime"].is_null());
    }

    EXPECT_EQ(Fixtures::DumpObject(Dump(kScattered), kBarrel)["destructible"]["active"], false);
    const json& burst = Crates(kScattered);
    EXPECT_EQ(burst["collisionDisabled"], false);
    ASSERT_EQ(burst["objects"].size(), size_t(kCrates));
    // Away from the hero where it stood when the chain crate went off.
    const json& hero = Hero(kChained)["position"];
    const float awayX = kBarrelCentre[0] - hero[0].get<float>(), awayZ = kBarrelCentre[2] - hero[2].get<float>();
    for (const json& crate : burst["objects"])
    {
        ASSERT_TRUE(crate.is_object());
        const std::vector<float> d = Offset(crate);
        EXPECT_GT(std::hypot(d[0], d[2]), 1.0f) << crate.dump();
        EXPECT_GT(d[0] * awayX + d[2] * awayZ, 0.0f) << "away from the hero: " << crate.dump();
        const float lifetime = crate["lifetime"].get<float>();
        EXPECT_GT(lifetime, 18.0f - float(kScattered - kBlown) / 60);
        EXPECT_LT(lifetime, 22.0f);
    }
}

TEST_F(DemoHeroBlast, TheBurstCratesVanishEighteenToTwentyTwoSecondsLater)
{
    const json& still = Crates(kStill)["objects"];
    ASSERT_EQ(still.size(), size_t(kCrates));
    for (const json& crate : still)
    {
        ASSERT_TRUE(crate.is_object()) << "none vanishes before 18 seconds";
        EXPECT_FLOAT_EQ(crate["alpha"].get<float>(), 1.0f) << "none fades before its last second";
    }
    for (const json& crate : Crates(kGone)["objects"])
        EXPECT_TRUE(crate.is_null()) << "every crate gone 22 seconds after the burst: " << crate.dump();
}

} // namespace
} // namespace DemoHeroBlastTest
