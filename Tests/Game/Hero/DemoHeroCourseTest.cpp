// The demo's course script (Content/demo/hero-course.input), as scripts/run-demo
// --course plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps.
// On the course's north strip the hero walks past a nettle that stings it (a
// light hit), over a candy patch (surface type 8), into a quicksand patch
// (surface type 7) that it leaves by jumping, onto a lift that carries it 8
// up, and off its top with a jump and a double jump, falling more than 10 to a
// heavy landing.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoHeroCourseTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: walking (two frames to measure the speed); stung; on the
// candy (two); stuck in the quicksand (two); pulled up by a quicksand jump;
// jumping out; landed beyond it; on the lift; at the lift's top; in the double
// jump; falling high; the heavy landing.
constexpr int kWalkA = 340, kWalkB = 360, kStung = 400, kCandyA = 590, kCandyB = 610, kStuckA = 700, kStuckB = 720;
constexpr int kPulled = 735, kJumpedOut = 770, kOut = 820, kOnLift = 900, kAtTop = 1270, kDoubleJump = 1300;
constexpr int kFallingHigh = 1390, kHeavyLanding = 1400;
constexpr int kFrames[] = {kWalkA,   kWalkB,    kStung, kCandyA, kCandyB,     kStuckA,      kStuckB,      kPulled,
                           kJumpedOut, kOut,    kOnLift, kAtTop, kDoubleJump, kFallingHigh, kHeavyLanding};
constexpr int kPictures[] = {kCandyB};
// The second run goes as far as the quicksand.
constexpr int kSecondRunEnd = kStuckB;

constexpr int kActionWalk = 2, kActionJump = 5, kActionFall = 6, kActionHit = 11, kActionLandHigh = 18;
constexpr int kActionDoubleJump = 23, kActionCandy = 32, kActionQuicksandJump = 33, kActionQuicksandStuck = 34;
constexpr int kSurfaceQuicksand = 7, kSurfaceCandy = 8;
constexpr int kHitTypeLight = 0;
// The hero's tuning: its walk's speed limit and candy's, at full stick; the
// script holds the stick at half.
constexpr float kWalkSpeed = 4.375f, kCandySpeed = 8.0f, kStick = 0.5f;
constexpr float kQuicksandFarEdge = 15.5f;     // the patch spans x 14..15.5
constexpr float kLiftTop = 6.3f;               // the lift's top after its 8 up
constexpr float kFloor = -2.0f, kHighFall = 10.0f;

class DemoHeroCourse : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kHeavyLanding, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("hero-course.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Hero(int frame) { return Fixtures::SequenceHero(*run_, frame); }
    static float Coord(int frame, int axis) { return Hero(frame)["position"][axis].get<float>(); }
    static int Action(int frame) { return Hero(frame)["action"].get<int>(); }
    static int Surface(int frame) { return Hero(frame)["hero"]["floorSurfaceType"].get<int>(); }
    // Units a second along the ground between two frames.
    static float Speed(int a, int b)
    {
        return std::hypot(Coord(b, 0) - Coord(a, 0), Coord(b, 2) - Coord(a, 2)) / ((b - a) / 60.0f);
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoHeroCourse::run_ = nullptr;

TEST_F(DemoHeroCourse, TheNettleGivesALightHit)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Hero(kWalkB)["hitPoints"][0], 4);
    const json& stung = Hero(kStung);
    EXPECT_EQ(stung["action"], kActionHit) << "a standing hit, not a launch";
    EXPECT_EQ(stung["currentHitType"], kHitTypeLight);
    EXPECT_EQ(stung["hitPoints"][0], 3);
}

TEST_F(DemoHeroCourse, OnCandyTheHeroWadesAtCandysSpeedAndInQuicksandItIsStuck)
{
    EXPECT_EQ(Action(kWalkA), kActionWalk);
    EXPECT_NEAR(Speed(kWalkA, kWalkB), kWalkSpeed * kStick, 0.1f) << "plain floor";
    for (int frame : {kCandyA, kCandyB})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Action(frame), kActionCandy);
        EXPECT_EQ(Surface(frame), kSurfaceCandy);
    }
    EXPECT_NEAR(Speed(kCandyA, kCandyB), kCandySpeed * kStick, 0.15f) << "candy";
    for (int frame : {kStuckA, kStuckB})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Action(frame), kActionQuicksandStuck);
        EXPECT_EQ(Surface(frame), kSurfaceQuicksand);
    }
    EXPECT_LT(Speed(kStuckA, kStuckB), 0.01f) << "the stick moves nothing in quicksand";
    const float sunkA = Hero(kStuckA)["hero"]["quicksandSinkDistance"].get<float>();
    const float sunkB = Hero(kStuckB)["hero"]["quicksandSinkDistance"].get<float>();
    EXPECT_NEAR(sunkB - sunkA, 0.5f * (kStuckB - kStuckA) / 60.0f, 0.01f) << "sinking half a unit a second";
    EXPECT_NEAR(Coord(kStuckA, 1) - Coord(kStuckB, 1), sunkB - sunkA, 0.01f) << "the body goes down with it";
}

TEST_F(DemoHeroCourse, JumpingPullsTheHeroUpAndThenOutOfTheQuicksand)
{
    EXPECT_EQ(Action(kPulled), kActionQuicksandJump);
    EXPECT_LT(Hero(kPulled)["hero"]["quicksandSinkDistance"].get<float>(),
              Hero(kStuckB)["hero"]["quicksandSinkDistance"].get<float>());
    EXPECT_EQ(Action(kJumpedOut), kActionJump);
    EXPECT_NE(Surface(kOut), kSurfaceQuicksand);
    EXPECT_GT(Coord(kOut, 0), kQuicksandFarEdge) << "landed beyond the patch";
    EXPECT_NEAR(Coord(kOut, 1), kFloor, 0.01f);
}

TEST_F(DemoHeroCourse, FromTheLiftsTopADoubleJumpEndsInAHeavyLanding)
{
    EXPECT_GT(Coord(kOnLift, 1), kFloor + 0.2f) << "standing on the lift";
    EXPECT_NEAR(Coord(kAtTop, 1), kLiftTop, 0.05f) << "carried up";
    EXPECT_EQ(Action(kDoubleJump), kActionDoubleJump);
    EXPECT_GT(Coord(kDoubleJump, 1), kLiftTop + 1.5f);
    EXPECT_EQ(Action(kFallingHigh), kActionFall);
    EXPECT_EQ(Hero(kFallingHigh)["state"].get<std::string>().rfind("FallHigh", 0), 0u);
    const json& landed = Hero(kHeavyLanding);
    EXPECT_EQ(landed["action"], kActionLandHigh);
    EXPECT_EQ(landed["state"].get<std::string>().rfind("HighFallLand", 0), 0u);
    EXPECT_NEAR(Coord(kHeavyLanding, 1), kFloor, 0.01f);
    EXPECT_GT(Coord(kDoubleJump, 1) - Coord(kHeavyLanding, 1), kHighFall);
}

TEST_F(DemoHeroCourse, ThePictureShowsTheCandyPatchUnderTheHero)
{
    // The candy's pink, lit; nothing else in the level is pink.
    const auto pink = [](const uint8_t* c) { return c[0] > 150 && c[2] > 120 && c[1] < 140 && c[0] > c[1] + 60; };
    EXPECT_GT(Fixtures::CountPixels(Fixtures::SequencePicture(*run_, kCandyB), pink), 1000);
}

TEST_F(DemoHeroCourse, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kSecondRunEnd, false), *run_);
}

} // namespace
} // namespace DemoHeroCourseTest
