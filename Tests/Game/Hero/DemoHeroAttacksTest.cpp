// The demo's hero attacking beside the start of the course, played by the
// demo's own input script (Content/demo/hero-attacks.input) as scripts/run-demo
// --attacks plays it: qx headless and deterministic, one run whose dumps serve
// every check. The hero spins on the spot, walks to the tiki of three hit
// points and breaks it with one swing of the hammer (three points of damage,
// each throwing a nugget out of its hit spawner, then its burst out of the
// other), walks on to the fluid tiki and smashes it, which makes the hammer
// recoil, walks to the hammer button and smashes it, which presses it, and
// fires two pucks, each spending one of the level's puck ammunition. The
// hammer button's press brings out the puck reflector beside the tiki and the
// puck button it aims at (hidden and without collision until then, so that
// they stand in no other run's way); the hero turns round and fires at the
// reflector, which sends the first puck on to the puck button; its press
// starts the projectile spawner on the course's first ledge, which rolls a
// bomb out every 4 s, at most two at a time.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroAttacksTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play the script's moments fall on: spinning; before the swing at
// the tiki and after it broke; before and after the swing at the fluid tiki;
// before and after the swing at the button; before the shots (the hero has
// turned round) and after each, the first puck sent on by the reflector and
// the puck button it pressed.
constexpr int kSpinning = 60, kAtTiki = 185, kBroken = 240, kAtFluidTiki = 350, kRecoiled = 380;
constexpr int kAtButton = 600, kPressed = 635;
constexpr int kBeforeShots = 690, kFirstShot = 750, kReflected = 765, kPuckPressed = 775, kSecondShot = 865;
// Then the ledge's bombs: the first rolling, two live, and both gone.
constexpr int kFirstBomb = 1100, kSecondBomb = 1300, kGone = 1500;
constexpr int kFrames[] = {kSpinning,   kAtTiki,    kBroken,    kAtFluidTiki, kRecoiled,    kAtButton,
                           kPressed,    kBeforeShots, kFirstShot, kReflected, kPuckPressed, kSecondShot,
                           kFirstBomb,  kSecondBomb, kGone};
constexpr int kEnd = kGone;

constexpr int kActionSpin = 20, kActionHammer = 21, kActionPuck = 22;
constexpr int kSpinState = 2;                       // eRPSAttackType_Spin
constexpr int kRecoilHigh = 1, kRecoilMed = 2;      // the hammer's interrupt
constexpr const char* kAmmo = "0x60000001F";        // the hero pack's puck-ammunition counter
// The level's two tikis and the spawners of the regular one.
constexpr const char* kTiki = "0x10000E703", *kFluidTiki = "0x10000E705";
constexpr const char* kHitSpawner = "0x10000E708", *kBurstSpawner = "0x10000E709";
// The hammer's button, the reflector beside the tiki and the puck button it aims at.
constexpr const char* kHammerButton = "0x10000E704", *kReflector = "0x10000E750", *kPuckButton = "0x10000E751";
// The spawner on the first ledge.
constexpr const char* kBombSpawner = "0x10000E754";
constexpr int kClassBomb = 5; // QX_BOMBNPC

class DemoHeroAttacks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            kSceneStart + kEnd, std::vector<int>(std::begin(kFrames), std::end(kFrames)), {}, {"--input=" + Fixtures::DemoContentPath("hero-attacks.input")}));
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
    // The placed object `uid` (null, with a failure, when there is none).
    static const json& Object(int frame, const char* uid)
    {
        static const json none;
        for (const json& object : Dump(frame)["objects"])
            if (object["uid"] == uid)
                return object;
        ADD_FAILURE() << "no object " << uid << " at frame " << frame;
        return none;
    }
    // The thrown collectibles of a spawner lying about or flying.
    static int Thrown(int frame, const char* spawner)
    {
        int count = 0;
        for (const json& copy : Dump(frame)["collectibleInstancer"]["copies"])
            count += copy["spawner"] == spawner;
        return count;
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

TEST_F(DemoHeroAttacks, OneSwingOfTheHammerBreaksTheTikiWhichThrowsANuggetForEachPointAndItsBurst)
{
    const json& whole = Object(kAtTiki, kTiki);
    EXPECT_EQ(whole["tikiType"], 0) << "a regular tiki";
    EXPECT_EQ(whole["solid"], true);
    EXPECT_EQ(whole["settled"], true) << "standing on the ground";
    EXPECT_EQ(whole["destructible"]["damage"], 0);
    // Against the tiki (at (-3, -8.4), 0.8 wide), before the swing.
    EXPECT_LT(Distance(kAtTiki, -3.0f, -8.4f), 1.3f);
    EXPECT_EQ(Thrown(kAtTiki, kHitSpawner) + Thrown(kAtTiki, kBurstSpawner), 0);

    const json& broken = Object(kBroken, kTiki);
    EXPECT_EQ(broken["state"], 5) << "Unactive";
    EXPECT_EQ(broken["destroyed"], true) << "the bit its save keeps";
    EXPECT_EQ(broken["shown"], false);
    EXPECT_EQ(broken["solid"], false);
    EXPECT_EQ(broken["destructible"]["damage"], 3);
    EXPECT_EQ(Thrown(kBroken, kHitSpawner), 3) << "a nugget for each of its three points";
    EXPECT_EQ(Thrown(kBroken, kBurstSpawner), 3) << "its burst: one request of the burst spawner's three";
    const std::string state = Hero(kBroken)["state"].get<std::string>();
    EXPECT_EQ(state.rfind("HammerAttack", 0), 0u) << state;
    EXPECT_EQ(state.find("Recoil"), std::string::npos) << "the hammer went through it without recoiling";
    EXPECT_EQ(Hero(kBroken)["hero"]["hammerInterrupt"], 0);
}

TEST_F(DemoHeroAttacks, TheHammerRecoilsFromTheFluidTiki)
{
    const json& tiki = Object(kRecoiled, kFluidTiki);
    EXPECT_EQ(tiki["tikiType"], 5) << "a fluid tiki";
    EXPECT_EQ(tiki["solid"], true);
    EXPECT_EQ(tiki["state"], 1) << "awake, whole";
    // Against the tiki (at (-3, -6.6), 0.8 wide), before the swing.
    EXPECT_LT(Distance(kAtFluidTiki, -3.0f, -6.6f), 1.3f);
    EXPECT_EQ(Hero(kAtFluidTiki)["hero"]["hammerInterrupt"], 0);

    const json& hero = Hero(kRecoiled);
    EXPECT_EQ(hero["action"], kActionHammer);
    EXPECT_EQ(hero["state"].get<std::string>().rfind("HammerAttackRecoil", 0), 0u) << hero["state"];
    const int interrupt = hero["hero"]["hammerInterrupt"].get<int>();
    EXPECT_TRUE(interrupt == kRecoilHigh || interrupt == kRecoilMed) << interrupt;
}

TEST_F(DemoHeroAttacks, TheHammerPressesTheHitButtonWithoutRecoiling)
{
    EXPECT_LT(Distance(kAtButton, -3.0f, -13.6f), 1.3f) << "against the button";
    EXPECT_EQ(Object(kAtButton, kHammerButton)["pressed"], false);

    const json& button = Object(kPressed, kHammerButton);
    EXPECT_EQ(button["buttonType"], 2) << "a hammer button";
    EXPECT_EQ(button["pressed"], true);
    const json& hero = Hero(kPressed);
    EXPECT_EQ(hero["action"], kActionHammer);
    EXPECT_EQ(hero["state"].get<std::string>().find("Recoil"), std::string::npos) << hero["state"];
    const int interrupt = hero["hero"]["hammerInterrupt"].get<int>();
    EXPECT_NE(interrupt, kRecoilHigh);
    EXPECT_NE(interrupt, kRecoilMed);
}

// Each shot spends one puck of ammunition and launches one that flies flat
// from the hero, owned by it; the first has pressed the puck button and is
// gone by the second shot.
TEST_F(DemoHeroAttacks, EachShotSpendsOnePuckThatFliesFlatFromTheHero)
{
    const struct
    {
        int frame, ammo;
        const char* id; // the live puck's
    } moments[] = {{kFirstShot, 4, "0x2000001"}, {kSecondShot, 3, "0x2000002"}};
    EXPECT_EQ(Hero(kBeforeShots)["hero"]["activePucks"], 0);
    EXPECT_EQ(Ammo(kBeforeShots), 5);
    EXPECT_TRUE(Dump(kBeforeShots)["projectile"]["live"].empty());
    for (const auto& m : moments)
    {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        EXPECT_EQ(Ammo(m.frame), m.ammo);
        EXPECT_EQ(Hero(m.frame)["action"], kActionPuck);
        const json& live = Dump(m.frame)["projectile"]["live"];
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(Hero(m.frame)["hero"]["activePucks"], 1);
        const json& puck = live[0];
        EXPECT_EQ(puck["id"], m.id);
        EXPECT_EQ(puck["class"], 4) << "a puck";
        EXPECT_EQ(puck["owner"], Hero(m.frame)["uid"]);
        EXPECT_EQ(puck["spawnComplete"], true);
        EXPECT_EQ(puck["died"], false);
        EXPECT_NEAR(puck["velocity"][1].get<float>(), 0.0f, 1e-4f) << "flat";
        const float speed = std::hypot(puck["velocity"][0].get<float>(), puck["velocity"][2].get<float>());
        EXPECT_GT(speed, 5.0f);
    }
}

// Until the hammer button is pressed the reflector and the puck button are
// neither shown nor solid; its press brings both out.
TEST_F(DemoHeroAttacks, TheHammerButtonsPressBringsOutTheReflectorAndThePuckButton)
{
    for (const char* uid : {kReflector, kPuckButton})
    {
        SCOPED_TRACE(uid);
        for (int frame : {kSpinning, kAtButton})
        {
            EXPECT_EQ(Object(frame, uid)["shown"], false) << frame;
            EXPECT_EQ(Object(frame, uid)["solid"], false) << frame;
        }
        EXPECT_EQ(Object(kPressed, uid)["shown"], true);
        EXPECT_EQ(Object(kPressed, uid)["solid"], true);
    }
}

// The hero turned round fires toward the reflector beside the tiki, which
// sends the puck flat on to the puck button south of it and presses it.
TEST_F(DemoHeroAttacks, TheReflectorBesideTheTikiSendsThePuckOnToThePuckButton)
{
    const json& reflector = Object(kBeforeShots, kReflector);
    EXPECT_EQ(reflector["type"], "PuckReflector");
    EXPECT_EQ(reflector["reflectTarget"], kPuckButton);
    EXPECT_EQ(Object(kBeforeShots, kPuckButton)["pressed"], false);
    EXPECT_EQ(Object(kBeforeShots, kPuckButton)["buttonType"], 3) << "a puck button";

    const json& out = Dump(kFirstShot)["projectile"]["live"][0]["velocity"];
    EXPECT_GT(out[2].get<float>(), 5.0f) << "north, toward the reflector";
    const json& live = Dump(kReflected)["projectile"]["live"];
    ASSERT_EQ(live.size(), 1u);
    const json& back = live[0]["velocity"];
    EXPECT_LT(back[2].get<float>(), -10.0f) << "sent south, toward the button";
    EXPECT_LT(std::fabs(back[0].get<float>()), 1.0f);
    EXPECT_NEAR(back[1].get<float>(), 0.0f, 1e-4f) << "flat";
    EXPECT_EQ(live[0]["died"], false);

    EXPECT_EQ(Object(kPuckPressed, kPuckButton)["pressed"], true);
    EXPECT_TRUE(Dump(kPuckPressed)["projectile"]["live"].empty()) << "spent on the button";
}

// The puck button's press starts the ledge's spawner: 4 s later its first
// rolling bomb is out, rolling south off the ledge with a green fuse; 4 s
// after that the second, which rolls into the first; the two are gone and the
// spawner counts on.
TEST_F(DemoHeroAttacks, ThePuckButtonStartsTheLedgeSpawnerWhichRollsOutABombEveryFourSeconds)
{
    const auto spawner = [](int frame) -> const json& {
        static const json none;
        for (const json& s : Dump(frame)["projectile"]["spawners"])
            if (s["uid"] == kBombSpawner)
                return s;
        ADD_FAILURE() << "no ledge spawner at frame " << frame;
        return none;
    };
    const auto bombs = [](int frame) {
        std::vector<json> found;
        for (const json& p : Dump(frame)["projectile"]["live"])
            if (p["class"] == kClassBomb)
                found.push_back(p);
        return found;
    };
    EXPECT_EQ(spawner(kReflected)["isOn"], false) << "off until the puck button is pressed";
    EXPECT_EQ(spawner(kSecondShot)["isOn"], true);
    EXPECT_TRUE(bombs(kSecondShot).empty()) << "the first waits its 4 s";

    const std::vector<json> first = bombs(kFirstBomb);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["owner"], kBombSpawner);
    EXPECT_EQ(first[0]["bomb"]["mountState"], 0);
    EXPECT_LE(first[0]["bomb"]["fxStage"].get<int>(), 2) << "a green fuse";
    EXPECT_LT(first[0]["position"][2].get<float>(), -13.0f) << "off the ledge's south side";
    EXPECT_LT(first[0]["position"][1].get<float>(), -1.4f) << "down on the course's floor";
    EXPECT_EQ(spawner(kFirstBomb)["numSpawnedActive"], 1);

    EXPECT_EQ(bombs(kSecondBomb).size(), 2u) << "two live, the most it keeps";
    EXPECT_EQ(spawner(kSecondBomb)["numSpawnedActive"], 2);
    EXPECT_LT(spawner(kSecondBomb)["elapsedTime"].get<float>(), 0.1f) << "just launched the second";
    // The second rolls down the same way into the first where it stopped: a
    // bomb meeting a projectile after its first second blows up. Both are gone
    // and the spawner counts toward the next.
    EXPECT_TRUE(bombs(kGone).empty());
    EXPECT_EQ(spawner(kGone)["numSpawnedActive"], 0);
    EXPECT_EQ(spawner(kGone)["isOn"], true);
    const float elapsed = spawner(kGone)["elapsedTime"].get<float>();
    EXPECT_GT(elapsed, 0.0f);
    EXPECT_LT(elapsed, 4.0f);
}

} // namespace
} // namespace DemoHeroAttacksTest
