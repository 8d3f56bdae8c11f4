// The demo's hero played from an input script on port 0 (a remote with a
// Nunchuk), as a user runs qx headless and deterministic: it stands in idle on
// the floor, walks along the camera's view at half stick at its walking speed
// and stops, runs from rest at full stick (W held) up to its running speed and
// no faster, stops when the stick is let go, jumps with A to its jump's height,
// jumps again at the apex to the double jump's height above that and lands back
// on the floor; it climbs onto the course's first ledge, runs off its far edge
// and, pressing A just after, still jumps the gap onto the second ledge, then
// runs back off that one pressing A too late and falls to the floor; the follow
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
// The walk is short enough that the run from rest that follows it ends
// before the course's first ledge.
constexpr int kWalkFrom = 40, kWalkUntil = 140, kRunFrom = 240, kReleaseAt = 360, kJumpAt = 420, kJumpUntil = 430;
// The second press, at the first jump's apex (0.4 s after it took off).
constexpr int kDoubleJumpAt = kJumpAt + 24, kDoubleJumpUntil = kDoubleJumpAt + 6;
// Full stick onto the first ledge (x 8..12, a jump up from beside it) and on
// off its far edge; A pressed 2 frames (0.033 s) after its last frame on that
// ledge; the stick let go in the air; back (a half turn) off the second
// ledge's near edge (x 13.5), A pressed 6 frames (0.1 s) after its last frame
// on it; the stick let go on the floor.
constexpr int kClimbAt = 560, kClimbJumpAt = 562, kClimbJumpUntil = 568, kEdgeJumpAt = 634, kEdgeJumpUntil = 640;
constexpr int kLetGoAt = 660, kBackAt = 720, kLatePressAt = 770, kLatePressUntil = 776, kStopAt = 780, kEnd = 800;
constexpr float kFloor = -2.0f, kLedgeTop = -0.8f;

// The input script, its lines at frames of play.
std::string Script()
{
    const int s = Fixtures::DemoSceneStartFrame();
    const auto at = [s](int frame, const char* what) { return std::to_string(s + frame) + " 0 " + what + "\n"; };
    return "0 0 connect remote nunchuk\n" + at(kWalkFrom, "stick nunchuk 0 0.495") + at(kWalkUntil, "stick nunchuk 0 0") +
           at(kRunFrom, "stick nunchuk 0 1") + at(kReleaseAt, "stick nunchuk 0 0") + at(kJumpAt, "buttons remote A") +
           at(kJumpUntil, "buttons remote") + at(kDoubleJumpAt, "buttons remote A") +
           at(kDoubleJumpUntil, "buttons remote") + at(kClimbAt, "stick nunchuk 0 1") +
           at(kClimbJumpAt, "buttons remote A") + at(kClimbJumpUntil, "buttons remote") +
           at(kEdgeJumpAt, "buttons remote A") + at(kEdgeJumpUntil, "buttons remote") +
           at(kLetGoAt, "stick nunchuk 0 0") + at(kBackAt, "stick nunchuk 0 -1") +
           at(kLatePressAt, "buttons remote A") + at(kLatePressUntil, "buttons remote") +
           at(kStopAt, "stick nunchuk 0 0");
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
    uint32_t flags = 0; // zPlayerFlags: 0x2 floor contact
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
        return {hero["action"].get<int>(),
                hero["speed"].get<int>(),
                hero["position"][0].get<float>(),
                hero["position"][1].get<float>(),
                hero["position"][2].get<float>(),
                hero["state"].get<std::string>(),
                static_cast<uint32_t>(std::stoul(hero["zPlayerFlags"].get<std::string>(), nullptr, 16))};
    }

    // The last frame up to `frame` on which the hero touched the floor.
    static int LastOnTheFloor(int frame)
    {
        while (frame > 1 && !(At(frame).flags & 0x2))
            --frame;
        return frame;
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
    for (int frame = 1; frame < kClimbAt; ++frame)
    {
        const int action = At(frame).action;
        if (order.empty() || order.back() != action)
            order.push_back(action);
    }
    // idle (its start to move within), walk, idle, run (its start and stop
    // within), idle, jump, double jump at the apex, fall, land, idle
    EXPECT_EQ(order, (std::vector<int>{0, 2, 0, 3, 0, 5, 23, 6, 7, 0}));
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
    const Sample before = At(kWalkUntil - 60), walked = At(kWalkUntil);
    const float along = (walked.x - before.x) * ax + (walked.z - before.z) * az;
    const float across = (walked.x - before.x) * az - (walked.z - before.z) * ax;
    // The pad reads a Nunchuk stick against its full tilt of 0.99: the
    // script's 0.495 is a deflection of 0.5, half stick.
    EXPECT_NEAR(along, 4.375f * 0.5f, 0.02f);
    EXPECT_LT(std::fabs(across), 0.05f) << "sideways";
    EXPECT_NEAR(walked.y, kFloor, 0.05f);
    for (int frame = kWalkFrom + 40; frame < kWalkUntil; ++frame)
    {
        EXPECT_EQ(At(frame).action, 2) << frame;
        EXPECT_EQ(At(frame).speed, 1) << frame;
    }
    const Sample rest = At(kRunFrom - 1);
    EXPECT_EQ(rest.action, 0) << "at rest before the run";
    EXPECT_EQ(rest.speed, 0);

    // Two seconds of full stick from rest: the last half second at 5 units a
    // second in "Run01", and never more than 5.01 on the way. (The frame of
    // the release already stops.)
    const Sample a = At(kReleaseAt - 31), b = At(kReleaseAt - 1);
    EXPECT_EQ(a.action, 3);
    EXPECT_EQ(a.speed, 2);
    // The brave run: the level's guard is a live enemy within ten units.
    EXPECT_EQ(a.state, "RunBrave01");
    EXPECT_EQ(b.state, "RunBrave01");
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
    EXPECT_EQ(At(kWalkUntil + 30).action, 0) << "the walk too";
    const Sample stopped = At(kJumpAt - 1);
    EXPECT_EQ(stopped.action, 0);
    EXPECT_EQ(stopped.speed, 0);
    EXPECT_NEAR(stopped.y, kFloor, 0.05f);
}

TEST_F(DemoPlayerRun, AJumpsToItsHeightAgainAtTheApexToTheDoubleJumpsAndItLandsBackOnTheFloor)
{
    // The first frame of the double jump; its rise starts where the frame
    // before it ended.
    int doubled = 0;
    for (int frame = kJumpAt; frame < kClimbAt && !doubled; ++frame)
        doubled = At(frame).action == 23 ? frame : 0;
    ASSERT_GT(doubled, 0) << "the second press at the apex double-jumps";
    float highest = kFloor;
    for (int frame = kJumpAt; frame < doubled; ++frame)
        highest = std::max(highest, At(frame).y);
    // Each rise follows its curve, 1.5 up in 0.4 s, to the last frame before
    // its apex, which ends 12.5 / 3600 short of it (the curve's deceleration
    // of 25 over the last 1/60 s).
    constexpr float kRise = 1.5f - 12.5f / 3600.0f;
    EXPECT_NEAR(highest - kFloor, kRise, 0.005f) << "the jump's apex";
    const float from = At(doubled - 1).y;
    float top = from;
    int landed = 0;
    for (int frame = doubled; frame < kClimbAt; ++frame)
    {
        const Sample s = At(frame);
        top = std::max(top, s.y);
        if (s.action == 7 && !landed)
            landed = frame;
    }
    EXPECT_NEAR(top - from, kRise, 0.05f) << "the double jump's apex above where it started";
    ASSERT_GT(landed, 0) << "it lands";
    EXPECT_NEAR(At(landed).y, kFloor, 0.05f);
    const Sample end = At(kClimbAt - 1);
    EXPECT_EQ(end.action, 0);
    EXPECT_NEAR(end.y, kFloor, 0.05f);
}

// The jump forgives a press up to 0.05 s after the hero left the floor: 2
// frames (0.033 s) after running off the first ledge's edge it still jumps,
// over the gap onto the second ledge; 6 frames (0.1 s) after running back off
// the second ledge it does not, and the hero falls to the floor between them.
TEST_F(DemoPlayerRun, AJumpPressedJustAfterRunningOffALedgeJumpsAndOneTooLateFalls)
{
    const Sample climbed = At(kEdgeJumpAt - 20);
    EXPECT_NEAR(climbed.y, kLedgeTop, 0.05f) << "on the first ledge";
    const int offFirst = LastOnTheFloor(kEdgeJumpAt - 1);
    EXPECT_EQ(kEdgeJumpAt - offFirst, 2) << "the press 0.033 s after its last frame on the ledge";
    EXPECT_GT(At(offFirst + 1).x, 12.0f) << "past the ledge's edge";
    EXPECT_LT(At(kEdgeJumpAt - 1).y, At(offFirst).y) << "already falling";
    EXPECT_EQ(At(kEdgeJumpAt).action, 5) << "it jumps";
    const Sample across = At(kBackAt - 1);
    EXPECT_EQ(across.action, 0);
    EXPECT_NEAR(across.y, kLedgeTop, 0.05f) << "on the second ledge";
    EXPECT_GT(across.x, 13.5f);
    EXPECT_LT(across.x, 16.5f);

    const int offSecond = LastOnTheFloor(kLatePressAt - 1);
    EXPECT_EQ(kLatePressAt - offSecond, 6) << "the press 0.1 s after its last frame on the ledge";
    EXPECT_LT(At(offSecond + 1).x, 13.5f) << "past the ledge's edge";
    bool fell = false;
    for (int frame = kLatePressAt; frame <= kEnd; ++frame)
    {
        const Sample s = At(frame);
        EXPECT_NE(s.action, 5) << frame << ": no jump";
        EXPECT_NE(s.action, 23) << frame << ": no double jump either";
        fell = fell || s.action == 6;
    }
    EXPECT_TRUE(fell);
    const Sample end = At(kEnd);
    EXPECT_EQ(end.action, 7) << "landed";
    EXPECT_NEAR(end.y, kFloor, 0.05f);
    EXPECT_GT(end.x, 12.0f) << "in the gap";
    EXPECT_LT(end.x, 13.5f);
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
    EXPECT_GT(banded(rest), 100) << "the model at rest";
    EXPECT_GT(banded(stopped), 100) << "the model after the run";
    int changed = 0;
    for (int y = 0; y < rest.height; ++y)
        for (int x = 0; x < rest.width; ++x)
            changed += std::abs(int(rest.At(x, y)[0]) - int(stopped.At(x, y)[0])) > 30;
    EXPECT_GT(changed, rest.width * rest.height / 10) << "the level behind it moved";
}

TEST_F(DemoPlayerRun, TwoRunsWriteTheSameDumps)
{
    const Fixtures::DemoSequence again = Fixtures::RunDemoSequence(
        Fixtures::DemoSceneStartFrame() + kEnd, {kWalkFrom, kRunFrom, kDoubleJumpAt + 5, kEnd}, {}, {"--input=" + script_});
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    for (int frame : {kWalkFrom, kRunFrom, kDoubleJumpAt + 5, kEnd})
    {
        ASSERT_TRUE(again.dumpTexts.count(frame)) << frame;
        EXPECT_EQ(again.dumpTexts.at(frame), run_->dumpTexts.at(frame)) << frame;
    }
}

} // namespace
} // namespace DemoPlayerRunTest
