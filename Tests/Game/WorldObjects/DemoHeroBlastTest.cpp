// The demo's explosive crates set off by the hero, played by the demo's own
// input script (Content/demo/hero-blast.input) as scripts/run-demo --blast
// plays it: qx headless and deterministic, one run whose dumps serve every
// check. The hero walks back from its start to the blast crate and smashes it
// with the hammer; the crate explodes and its blast throws the hero back for a
// hit point; the chain crate, 3 beyond and within its chain reach of 4, follows
// half a second later.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace DemoHeroBlastTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: the swing with both crates standing; the first crate gone;
// the second gone.
constexpr int kSwing = 160, kBlown = 180, kChained = 230;
constexpr int kFrames[] = {kSwing, kBlown, kChained};

constexpr const char* kBlastCrate = "0x10000E732";
constexpr const char* kChainCrate = "0x10000E733";
constexpr int kActionHammer = 21;

class DemoHeroBlast : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            kSceneStart + kChained, std::vector<int>(std::begin(kFrames), std::end(kFrames)), {},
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

} // namespace
} // namespace DemoHeroBlastTest
