// The demo's re-centre script (Content/demo/camera-recentre.input): the hero
// turns to face the follow camera and the centre button swings the camera
// round behind it, twice. The camera turns round the hero and never passes
// through it: the first swing meets the attack post north of the hero and
// closes in to the follow camera's nearest distance; the second sets off south
// at the camera's own distance until the course's raised south edge comes
// between, and closes in there. Every frame of both swings is dumped.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace DemoCameraRecentreTest {
namespace {

using json = nlohmann::json;

constexpr int kSceneStart = 435;
constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;
// Frames of play: the hero faces the camera before each press of Z (at 125
// and 265); each swing is over well before the next span ends.
constexpr int kFirstFrom = 120, kFirstTo = 185, kSecondFrom = 260, kSecondTo = 300;
// The follow camera's nearest distance and its rest distance.
constexpr float kNearest = 1.6f, kRest = 5.5f;

std::vector<int> Frames()
{
    std::vector<int> frames;
    for (int f = kFirstFrom; f <= kFirstTo; ++f)
        frames.push_back(f);
    for (int f = kSecondFrom; f <= kSecondTo; ++f)
        frames.push_back(f);
    return frames;
}

// The angle b - a brought into (-pi, pi].
float AngleDiff(float a, float b)
{
    float d = std::fmod(b - a, 2.0f * kPi);
    if (d > kPi)
        d -= 2.0f * kPi;
    else if (d <= -kPi)
        d += 2.0f * kPi;
    return d;
}

class DemoCameraRecentre : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(
            Fixtures::RunDemoScript("camera-recentre.input", kSceneStart, kSecondTo, Frames(), {}, true));
    }
    static void TearDownTestSuite() { delete run_; }

    struct Pose
    {
        float theta = 0.0f;  // the camera's direction from its pivot
        float distance = 0.0f; // from the camera to its pivot
        float heroYaw = 0.0f;
    };
    // Where the camera stands round the hero at a frame: its pivot is above
    // the hero's feet.
    static Pose At(int frame)
    {
        SCOPED_TRACE(frame);
        const json& dump = Fixtures::SequenceDump(*run_, frame);
        const json& hero = Fixtures::SequenceHero(*run_, frame);
        Pose pose;
        if (!dump.is_object() || !hero.is_object())
            return pose;
        const json& viewport = dump["cameras"]["viewports"][0];
        const json& pivot = viewport["follow"]["basis"]["origin"];
        const json& camera = viewport["matrix"][3];
        EXPECT_NEAR(pivot[0].get<float>(), hero["position"][0].get<float>(), 0.01f);
        EXPECT_NEAR(pivot[2].get<float>(), hero["position"][2].get<float>(), 0.01f);
        EXPECT_GT(pivot[1].get<float>(), hero["position"][1].get<float>());
        const float d[3] = {camera[0].get<float>() - pivot[0].get<float>(),
                            camera[1].get<float>() - pivot[1].get<float>(),
                            camera[2].get<float>() - pivot[2].get<float>()};
        pose.distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        pose.theta = std::atan2(d[0], d[2]);
        pose.heroYaw = hero["yaw"].get<float>();
        return pose;
    }
    // The camera on the hero's back: opposite its facing.
    static void ExpectBehind(int frame, float tolerance)
    {
        const Pose pose = At(frame);
        EXPECT_LT(std::fabs(AngleDiff(pose.theta, pose.heroYaw + kPi)), tolerance)
            << "frame " << frame << ": camera at " << pose.theta / kDeg << " degrees, hero facing "
            << pose.heroYaw / kDeg;
    }
    // The hero looks at the camera: its facing within `tolerance` of the way
    // to the camera.
    static void ExpectFacingTheCamera(int frame, float tolerance)
    {
        const Pose pose = At(frame);
        EXPECT_LT(std::fabs(AngleDiff(pose.theta, pose.heroYaw)), tolerance)
            << "frame " << frame << ": camera at " << pose.theta / kDeg << " degrees, hero facing "
            << pose.heroYaw / kDeg;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoCameraRecentre::run_ = nullptr;

TEST_F(DemoCameraRecentre, NoFrameOfEitherSwingHasTheCameraNearerThanItsNearestDistance)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    float nearest = 1e9f;
    int at = -1;
    for (int frame : Frames())
    {
        const float d = At(frame).distance;
        if (d < nearest)
        {
            nearest = d;
            at = frame;
        }
    }
    EXPECT_GE(nearest, kNearest - 1e-3f) << "at frame " << at;
}

// A swing that meets something in its way: it goes round by way of `side`
// (the camera's direction from the hero), closes in to the nearest distance
// there, and is back out at rest on the hero's back by `to`.
void ExpectBlockedSwing(int from, int to, float side, float facingTolerance)
{
    DemoCameraRecentre::ExpectFacingTheCamera(from, facingTolerance);
    bool bySide = false, closedIn = false;
    for (int frame = from; frame <= to; ++frame)
    {
        const DemoCameraRecentre::Pose pose = DemoCameraRecentre::At(frame);
        bySide = bySide || std::fabs(AngleDiff(pose.theta, side)) < 30.0f * kDeg;
        closedIn = closedIn || pose.distance < kNearest + 0.05f;
    }
    EXPECT_TRUE(bySide);
    EXPECT_TRUE(closedIn) << "something is in the way";
    DemoCameraRecentre::ExpectBehind(to, 2.0f * kDeg);
    EXPECT_NEAR(DemoCameraRecentre::At(to).distance, kRest, 0.05f) << "back out at rest";
}

TEST_F(DemoCameraRecentre, BlockedNorthTheFirstSwingClosesInAndEndsBehindTheHero)
{
    // The attack post stands north of the hero.
    ExpectBlockedSwing(kFirstFrom, kFirstTo, 0.0f, 2.0f * kDeg);
}

TEST_F(DemoCameraRecentre, TheSecondSwingGoesSouthAtItsOwnDistanceUntilTheCoursesEdgeIsInTheWay)
{
    // It sets off at the camera's own distance while nothing is between it
    // and the hero: a quarter turn round before the course's south edge
    // comes between, closes it in, and it goes on round.
    const float start = At(kSecondFrom).theta;
    bool turnedAtRest = false;
    for (int frame = kSecondFrom; frame <= kSecondTo && !turnedAtRest; ++frame)
    {
        const Pose pose = At(frame);
        if (pose.distance < kRest - 0.05f)
            break;
        turnedAtRest = std::fabs(AngleDiff(start, pose.theta)) > 45.0f * kDeg;
    }
    EXPECT_TRUE(turnedAtRest) << "the swing's clear part keeps the camera's own distance";
    ExpectBlockedSwing(kSecondFrom, kSecondTo, kPi, 15.0f * kDeg);
}

} // namespace
} // namespace DemoCameraRecentreTest
