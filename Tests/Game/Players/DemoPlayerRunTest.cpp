// The demo's hero played from an input script on port 0 (a remote with a
// Nunchuk), as a user runs qx headless and deterministic: it stands in idle on
// the floor, walks along the camera's view at half stick at its walking speed,
// runs at full stick at its running speed, stops when the stick is let go,
// jumps with A to its jump's height and lands back on the floor; the follow
// camera keeps it in the middle of the picture; two runs write the same dumps.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace DemoPlayerRunTest {
namespace {

using json = nlohmann::json;

// Frames of play at which the script changes the controller.
constexpr int kWalkFrom = 60, kRunFrom = 180, kReleaseAt = 240, kJumpAt = 300, kJumpUntil = 310, kEnd = 420;
constexpr float kFloor = -2.0f;

// The input script, its lines at frames of play.
std::string Script()
{
    const int s = Fixtures::DemoSceneStartFrame();
    return "0 0 connect remote nunchuk\n" + std::to_string(s + kWalkFrom) + " 0 stick nunchuk 0 0.5\n" +
           std::to_string(s + kRunFrom) + " 0 stick nunchuk 0 1\n" + std::to_string(s + kReleaseAt) +
           " 0 stick nunchuk 0 0\n" + std::to_string(s + kJumpAt) + " 0 buttons remote A\n" +
           std::to_string(s + kJumpUntil) + " 0 buttons remote\n";
}

std::vector<int> EveryFrame()
{
    std::vector<int> frames;
    for (int frame = 1; frame <= kEnd; ++frame)
        frames.push_back(frame);
    return frames;
}

struct Sample
{
    int action = -1;
    int speed = 0;
    float x = 0, y = 0, z = 0;
    std::string state;
};

class DemoPlayerRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Fixtures::TempDir* dir = new Fixtures::TempDir;
        script_ = dir->Write("walk.input", [] {
            const std::string text = Script();
            return std::vector<unsigned char>(text.begin(), text.end());
        }());
        scriptDir_ = dir;
        run_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(
            Fixtures::DemoSceneStartFrame() + kEnd, EveryFrame(), {kWalkFrom, kReleaseAt}, {"--input=" + script_}));
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete scriptDir_;
    }

    static Sample At(int frame)
    {
        const auto found = run_->dumps.find(frame);
        if (found == run_->dumps.end() || !found->second.is_object())
        {
            ADD_FAILURE() << "no dump at frame " << frame;
            return {};
        }
        const json& hero = found->second["players"]["players"][0];
        if (!hero["position"].is_array())
        {
            ADD_FAILURE() << "the hero has no place at frame " << frame << ": " << hero.dump();
            return {};
        }
        return {hero["action"].get<int>(),          hero["speed"].get<int>(),
                hero["position"][0].get<float>(),   hero["position"][1].get<float>(),
                hero["position"][2].get<float>(),   hero["state"].get<std::string>()};
    }

    static inline std::string script_;
    static inline Fixtures::TempDir* scriptDir_ = nullptr;
    static inline Fixtures::DemoSequence* run_ = nullptr;
};

TEST_F(DemoPlayerRun, TheActionsFollowTheStickAndTheButtonInTurn)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    // The actions in the order they were current, each once in a row.
    std::vector<int> order;
    for (int frame = 1; frame <= kEnd; ++frame)
    {
        const int action = At(frame).action;
        if (order.empty() || order.back() != action)
            order.push_back(action);
    }
    // idle (its start to move within), walk, run (its stop within), idle,
    // jump, fall from the apex, land, idle
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 0, 5, 6, 7, 0}));
}

TEST_F(DemoPlayerRun, UntilTheStickMovesTheHeroIdlesOnTheFloor)
{
    const Sample start = At(1);
    for (int frame = 1; frame < kWalkFrom; ++frame)
    {
        const Sample s = At(frame);
        SCOPED_TRACE(frame);
        EXPECT_EQ(s.action, 0);
        EXPECT_NEAR(s.y, kFloor, 0.05f) << "on the floor";
        EXPECT_FLOAT_EQ(s.x, start.x);
        EXPECT_FLOAT_EQ(s.z, start.z);
    }
}

// The hero's speeds: half stick walks at 4.375 units a second times the
// stick's deflection, full stick runs at 5 (its normal run speed) and no
// faster.
TEST_F(DemoPlayerRun, HalfStickWalksAlongTheCameraViewAndFullStickRuns)
{
    // The camera's view on the floor when the walk starts.
    const json& view = run_->dumps.at(kWalkFrom)["cameras"]["viewports"][0]["matrix"][2];
    float ax = view[0].get<float>(), az = view[2].get<float>();
    const float length = std::hypot(ax, az);
    ASSERT_GT(length, 0.5f);
    ax /= length;
    az /= length;
    // The last second of the walk, well after it started moving.
    const Sample before = At(kRunFrom - 60), walked = At(kRunFrom);
    const float along = (walked.x - before.x) * ax + (walked.z - before.z) * az;
    const float across = (walked.x - before.x) * az - (walked.z - before.z) * ax;
    // The pad reads a Nunchuk stick against its full tilt of 0.99: the
    // script's 0.5 is a deflection of 0.5 / 0.99.
    EXPECT_NEAR(along, 4.375f * 0.5f / 0.99f, 0.02f);
    EXPECT_LT(std::fabs(across), 0.05f) << "sideways";
    EXPECT_NEAR(walked.y, kFloor, 0.05f);
    for (int frame = kWalkFrom + 40; frame < kRunFrom; ++frame)
    {
        EXPECT_EQ(At(frame).action, 2) << frame;
        EXPECT_EQ(At(frame).speed, 1) << frame;
    }

    // The last half second of the run, at full stick: 5 units a second.
    const Sample a = At(kReleaseAt - 30), b = At(kReleaseAt);
    EXPECT_EQ(a.action, 3);
    EXPECT_EQ(a.speed, 2);
    EXPECT_EQ(a.state, "RunBrave01") << "the brave run, the level's guard a live enemy within ten units";
    EXPECT_NEAR(std::hypot(b.x - a.x, b.z - a.z) * 2.0f, 5.0f, 0.02f);
    for (int frame = kRunFrom + 1; frame <= kReleaseAt; ++frame)
    {
        const Sample p = At(frame - 1), q = At(frame);
        EXPECT_LE(std::hypot(q.x - p.x, q.z - p.z) * 60.0f, 5.01f) << frame;
    }
}

TEST_F(DemoPlayerRun, LettingGoStopsItInIdleWithinHalfASecond)
{
    EXPECT_EQ(At(kReleaseAt + 30).action, 0);
    const Sample stopped = At(kJumpAt - 1);
    EXPECT_EQ(stopped.action, 0);
    EXPECT_EQ(stopped.speed, 0);
    EXPECT_NEAR(stopped.y, kFloor, 0.05f);
}

TEST_F(DemoPlayerRun, AJumpsToItsHeightAndItLandsBackOnTheFloor)
{
    float highest = kFloor;
    int landed = 0;
    for (int frame = kJumpAt; frame <= kEnd; ++frame)
    {
        const Sample s = At(frame);
        highest = std::max(highest, s.y);
        if (s.action == 7 && !landed)
            landed = frame;
    }
    // The jump's curve rises 1.5 in 0.4 s; off the floor, each 1/60 s step of
    // the character proxy also takes the physics world's gravity (9.8) for
    // the step: 22 steps lose 22 x 9.8 / 3600, and the last frame before the
    // apex ends 0.0035 short of it.
    EXPECT_NEAR(highest - kFloor, 1.5f - 22.0f * 9.8f / 3600.0f - 0.0035f, 0.005f) << "the jump's apex";
    ASSERT_GT(landed, 0) << "it lands";
    EXPECT_NEAR(At(landed).y, kFloor, 0.05f);
    const Sample end = At(kEnd);
    EXPECT_EQ(end.action, 0);
    EXPECT_NEAR(end.y, kFloor, 0.05f);
}

// The follow camera keeps the hero in the middle of the picture: its model is
// drawn there (the blue band of its picture) at rest and when it stops, while
// the level behind it has moved.
TEST_F(DemoPlayerRun, ThePicturesShowTheHerosModelInTheMiddleWhileTheLevelMoves)
{
    ASSERT_EQ(run_->pictures.size(), 2u) << run_->errors;
    const Platform::RgbaImage& rest = run_->pictures.at(kWalkFrom);
    const Platform::RgbaImage& stopped = run_->pictures.at(kReleaseAt);
    auto banded = [](const Platform::RgbaImage& p) {
        int count = 0;
        for (int y = p.height / 3; y < p.height * 3 / 4; ++y)
            for (int x = p.width / 2 - 30; x < p.width / 2 + 30; ++x)
            {
                const uint8_t* c = p.At(x, y);
                count += c[2] > 100 && c[2] > c[0] + 50 && c[2] > c[1] + 30;
            }
        return count;
    };
    EXPECT_GT(banded(rest), 200) << "the model at rest";
    EXPECT_GT(banded(stopped), 200) << "the model after the run";
    int changed = 0;
    for (int y = 0; y < rest.height; ++y)
        for (int x = 0; x < rest.width; ++x)
            changed += std::abs(int(rest.At(x, y)[0]) - int(stopped.At(x, y)[0])) > 30;
    EXPECT_GT(changed, rest.width * rest.height / 10) << "the level behind it moved";
}

TEST_F(DemoPlayerRun, TwoRunsWriteTheSameDumps)
{
    const Fixtures::DemoSequence again = Fixtures::RunDemoSequence(
        Fixtures::DemoSceneStartFrame() + kEnd, {kWalkFrom, kRunFrom, kJumpAt + 5, kEnd}, {}, {"--input=" + script_});
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    for (int frame : {kWalkFrom, kRunFrom, kJumpAt + 5, kEnd})
    {
        ASSERT_TRUE(again.dumpTexts.count(frame)) << frame;
        EXPECT_EQ(again.dumpTexts.at(frame), run_->dumpTexts.at(frame)) << frame;
    }
}

} // namespace
} // namespace DemoPlayerRunTest
