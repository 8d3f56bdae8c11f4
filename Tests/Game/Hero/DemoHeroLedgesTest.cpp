// The demo's ledge script (Content/demo/hero-ledges.input), as scripts/run-demo
// --ledges plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps
// as far as the ride. The hero stands on the ledge east of the yard below the
// mechanism platform's near edge, jumps, grabs it and climbs onto the platform
// (the climb's root motion carries it up and over), rides the platform as it
// slides and turns, then runs north off it to the far wall, jumps, grabs the
// wall's top and climbs onto the walk behind it.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroLedgesTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: standing below the platform's edge; climbing it (twice);
// standing on it; riding it further; turned with it; climbing the wall;
// standing on the wall's top.
constexpr int kBelow = 900, kClimbA = 960, kClimbB = 980, kOnPlatform = 1010, kRidden = 1060, kTurned = 1170;
constexpr int kWallClimb = 1565, kOnWall = 1600;
constexpr int kFrames[] = {kBelow, kClimbA, kClimbB, kOnPlatform, kRidden, kTurned, kWallClimb, kOnWall};
constexpr int kPictures[] = {kClimbB, kTurned, kOnWall};
constexpr int kSecondRunEnd = kRidden;

constexpr int kActionIdle = 0, kActionLedge = 9;
constexpr const char* kHero = "0x100005001";
constexpr const char* kPlatform = "0x100003001";    // "mechanism platform"
constexpr const char* kPlatformGrab = "0x100007004"; // "platform ledge grab"
constexpr const char* kWallGrab = "0x100007002";     // "wall ledge grab"
constexpr const char* kWallTop = "0x100104302";      // "wall top", the walk behind the wall
constexpr float kBlockTop = -1.5f, kPlatformTop = 0.59f, kWallTopY = -1.0f, kWallZ = 14.0f;

class DemoHeroLedges : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kOnWall, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("hero-ledges.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static float HeroAt(int frame, int axis) { return Hero(frame)["position"][axis].get<float>(); }
    static const json& Platform(int frame)
    {
        return Fixtures::DumpObject(Fixtures::SequenceDump(*run_, frame), kPlatform);
    }
    static float PlatformAt(int frame, int axis) { return Platform(frame)["position"][axis].get<float>(); }
    static bool Rides(int frame)
    {
        for (const json& rider : Platform(frame)["riders"])
            if (rider == kHero)
                return true;
        return false;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroLedges::run_ = nullptr;

TEST_F(DemoHeroLedges, TheHeroGrabsThePlatformsEdgeAndMovesWithItAsItClimbs)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_NEAR(HeroAt(kBelow, 1), kBlockTop, 0.01f) << "on the ledge below the platform";
    for (int frame : {kClimbA, kClimbB})
    {
        SCOPED_TRACE(frame);
        const json& hero = Hero(frame);
        EXPECT_EQ(hero["action"], kActionLedge);
        EXPECT_EQ(hero["state"], "LedgeUp01");
        EXPECT_EQ(hero["interaction"], kPlatformGrab);
        EXPECT_TRUE(Rides(frame)) << "the grab hangs the hero on the platform";
    }
    // The platform starts to slide while the hero climbs: the hero goes along.
    const float slid = PlatformAt(kClimbB, 0) - PlatformAt(kClimbA, 0);
    EXPECT_GT(slid, 0.05f);
    EXPECT_NEAR(HeroAt(kClimbB, 0) - HeroAt(kClimbA, 0), slid, 0.01f);
    EXPECT_GT(HeroAt(kClimbB, 1), HeroAt(kClimbA, 1)) << "climbing up";
}

TEST_F(DemoHeroLedges, OnThePlatformTheHeroRidesItsSlideAndItsTurn)
{
    for (int frame : {kOnPlatform, kRidden, kTurned})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Hero(frame)["action"], kActionIdle);
        EXPECT_EQ(Hero(frame)["floor"], kPlatform);
        EXPECT_NEAR(HeroAt(frame, 1), kPlatformTop, 0.06f);
    }
    EXPECT_FALSE(Rides(kOnPlatform)) << "standing on it, not hanging from it";
    const float slid = PlatformAt(kRidden, 0) - PlatformAt(kOnPlatform, 0);
    EXPECT_GT(slid, 0.5f);
    EXPECT_NEAR(HeroAt(kRidden, 0) - HeroAt(kOnPlatform, 0), slid, 0.01f);
    // A quarter turn: the platform's first row now points along -z.
    const json& turned = Platform(kTurned)["rotation"][0];
    EXPECT_NEAR(turned[0].get<float>(), 0.0f, 0.05f);
    EXPECT_LT(turned[2].get<float>(), -1.1f);
}

TEST_F(DemoHeroLedges, TheHeroClimbsTheFarWallAndEndsOnItsTop)
{
    const json& climbing = Hero(kWallClimb);
    EXPECT_EQ(climbing["action"], kActionLedge);
    EXPECT_EQ(climbing["interaction"], kWallGrab);
    EXPECT_LT(HeroAt(kWallClimb, 2), kWallZ) << "still in front of the wall";
    const json& top = Hero(kOnWall);
    EXPECT_EQ(top["action"], kActionIdle);
    EXPECT_EQ(top["floor"], kWallTop);
    EXPECT_NEAR(HeroAt(kOnWall, 1), kWallTopY, 0.01f);
    EXPECT_GT(HeroAt(kOnWall, 2), kWallZ) << "beyond the wall's edge, on its top";
}

TEST_F(DemoHeroLedges, EachPictureShowsTheHero)
{
    // The hero's blue band, lit (not the crates' darker blue).
    const auto hero = [](const uint8_t* c) {
        return c[0] >= 40 && c[2] > 100 && c[2] > c[0] + 50 && c[2] > c[1] + 30 && c[1] > c[0] + 15;
    };
    for (int frame : kPictures)
        EXPECT_GT(Fixtures::CountPixels(Fixtures::SequencePicture(*run_, frame), hero), 200) << frame;
}

TEST_F(DemoHeroLedges, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kSecondRunEnd, false), *run_);
}

} // namespace
} // namespace DemoHeroLedgesTest
