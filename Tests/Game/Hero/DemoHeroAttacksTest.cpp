// The demo's hero attacking beside the start of the course, played by the
// demo's own input script (Content/demo/hero-attacks.input) as scripts/run-demo
// --attacks plays it: qx headless and deterministic, one run whose dumps serve
// every check. The hero spins on the spot, walks to the fluid tiki and smashes
// it with the hammer, which recoils, walks to the hammer button and smashes it,
// which presses it, and fires two pucks, each spending one of the level's puck
// ammunition.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace DemoHeroAttacksTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 371.
constexpr int kSceneStart = 371;
// Frames of play the script's moments fall on: spinning; before and after the
// swing at the tiki; before and after the swing at the button; before the
// shots and after each.
constexpr int kSpinning = 60, kAtTiki = 185, kRecoiled = 215, kAtButton = 365, kPressed = 400;
constexpr int kBeforeShots = 435, kFirstShot = 505, kSecondShot = 595;
constexpr int kFrames[] = {kSpinning, kAtTiki, kRecoiled, kAtButton, kPressed, kBeforeShots, kFirstShot, kSecondShot};
constexpr int kEnd = kSecondShot;

constexpr int kActionSpin = 20, kActionHammer = 21, kActionPuck = 22;
constexpr int kSpinState = 2;                       // eRPSAttackType_Spin
constexpr int kRecoilHigh = 1, kRecoilMed = 2;      // the hammer's interrupt
constexpr const char* kAmmo = "0x60000001F";        // the hero pack's puck-ammunition counter

std::string Script()
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    return (std::filesystem::path(source ? source : ".") / "Content/demo/hero-attacks.input").string();
}

class DemoHeroAttacks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            kSceneStart + kEnd, std::vector<int>(std::begin(kFrames), std::end(kFrames)), {}, {"--input=" + Script()}));
    }
    static void TearDownTestSuite() { delete run_; }

    static const json& Dump(int frame) { return Fixtures::SequenceDump(*run_, frame); }
    static const json& Hero(int frame) { return Dump(frame)["players"]["players"][0]; }
    // The one placed object of a type (null, with a failure, when there is not one).
    static const json& Only(int frame, const char* type)
    {
        static const json none;
        const json* found = nullptr;
        int count = 0;
        for (const json& object : Dump(frame)["objects"])
            if (object["type"] == type && ++count)
                found = &object;
        EXPECT_EQ(count, 1) << type << " objects at frame " << frame;
        return found ? *found : none;
    }
    static int Ammo(int frame)
    {
        for (const json& object : Dump(frame)["objects"])
            if (object["uid"] == kAmmo)
                return object["count"].get<int>();
        ADD_FAILURE() << "no puck-ammunition counter at frame " << frame;
        return -1;
    }
    // The hero's horizontal distance from an object's record place.
    static float Distance(int frame, float x, float z)
    {
        const json& p = Hero(frame)["position"];
        return std::hypot(p[0].get<float>() - x, p[2].get<float>() - z);
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroAttacks::run_ = nullptr;

TEST_F(DemoHeroAttacks, TheSwungRemoteSpinsTheHeroInTheSpinsAttackState)
{
    EXPECT_EQ(Hero(kSpinning)["action"], kActionSpin);
    EXPECT_EQ(Hero(kSpinning)["hero"]["attackState"], kSpinState);
    EXPECT_NE(Hero(kAtTiki)["action"], kActionSpin) << "the spin is over";
    EXPECT_EQ(Hero(kAtTiki)["hero"]["attackState"], 0) << "and its attack state with it";
}

TEST_F(DemoHeroAttacks, TheHammerRecoilsFromTheFluidTiki)
{
    const json& tiki = Only(kRecoiled, "Tiki");
    EXPECT_EQ(tiki["tikiType"], 5) << "a fluid tiki";
    EXPECT_EQ(tiki["solid"], true);
    // Against the tiki (at (-3, -8.4), 0.8 wide), before the swing.
    EXPECT_LT(Distance(kAtTiki, -3.0f, -8.4f), 1.3f);
    EXPECT_EQ(Hero(kAtTiki)["hero"]["hammerInterrupt"], 0);

    const json& hero = Hero(kRecoiled);
    EXPECT_EQ(hero["action"], kActionHammer);
    EXPECT_EQ(hero["state"].get<std::string>().rfind("HammerAttackRecoil", 0), 0u) << hero["state"];
    const int interrupt = hero["hero"]["hammerInterrupt"].get<int>();
    EXPECT_TRUE(interrupt == kRecoilHigh || interrupt == kRecoilMed) << interrupt;
}

TEST_F(DemoHeroAttacks, TheHammerPressesTheHitButtonWithoutRecoiling)
{
    EXPECT_LT(Distance(kAtButton, -3.0f, -13.6f), 1.3f) << "against the button";
    EXPECT_EQ(Only(kAtButton, "HitButton")["pressed"], false);

    const json& button = Only(kPressed, "HitButton");
    EXPECT_EQ(button["buttonType"], 2) << "a hammer button";
    EXPECT_EQ(button["pressed"], true);
    const json& hero = Hero(kPressed);
    EXPECT_EQ(hero["action"], kActionHammer);
    EXPECT_EQ(hero["state"].get<std::string>().find("Recoil"), std::string::npos) << hero["state"];
    const int interrupt = hero["hero"]["hammerInterrupt"].get<int>();
    EXPECT_NE(interrupt, kRecoilHigh);
    EXPECT_NE(interrupt, kRecoilMed);
}

TEST_F(DemoHeroAttacks, EachShotSpendsOnePuckAndLeavesOneMoreLive)
{
    const struct
    {
        int frame, live, ammo;
    } moments[] = {{kBeforeShots, 0, 5}, {kFirstShot, 1, 4}, {kSecondShot, 2, 3}};
    for (const auto& m : moments)
    {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        EXPECT_EQ(Hero(m.frame)["hero"]["activePucks"], m.live);
        EXPECT_EQ(Ammo(m.frame), m.ammo);
    }
    EXPECT_EQ(Hero(kFirstShot)["action"], kActionPuck);
    EXPECT_EQ(Hero(kSecondShot)["action"], kActionPuck);
}

} // namespace
} // namespace DemoHeroAttacksTest
