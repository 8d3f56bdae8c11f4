// The demo's camera script (Content/demo/camera-cuts.input), as scripts/run-demo
// --cameras plays it: qx headless and deterministic, one run whose dumps and
// pictures serve every check, and a second run that must write the same dumps.
// The hero walks south of the course over four sensor pads: the first starts a
// 0.5 s "Camera Transition" to the level's fixed camera, whose end starts a
// timer that blends back to the follow camera; the second switches to the
// point-of-interest camera, the third to the course's rail camera, the fourth
// cuts back to the follow camera. A counter counts "Camera Transition Done".
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoCameraCutsTest {
namespace {

using json = nlohmann::json;

// The script's lines are at engine frames; the level plays from frame 435.
constexpr int kSceneStart = 435;
// Frames of play: walking to the first pad; half-way through the blend to the
// fixed camera; on it; half-way back; on the follow camera again; on the
// point-of-interest camera; on the rail camera three times; cut back.
constexpr int kBefore = 270, kHalfwayThere = 296, kOnFixed = 330, kHalfwayBack = 447, kBack = 480;
constexpr int kOnPoint = 650, kRailA = 720, kRailB = 800, kRailC = 860, kCutBack = 900;
constexpr int kFrames[] = {kBefore, kHalfwayThere, kOnFixed, kHalfwayBack, kBack,
                           kOnPoint, kRailA,       kRailB,   kRailC,       kCutBack};
constexpr int kPictures[] = {kBefore, kOnFixed};
// The second run goes as far as the way back to the follow camera.
constexpr int kSecondRunEnd = kBack;

// Owners of the viewport's cameras (the dump's "primary" and blends name them).
constexpr const char* kFollow = "0x5A43414D";        // the default (follow) camera
constexpr const char* kFixed = "0x100006013";        // "fixed camera", placed at (-2, 2, -2)
constexpr const char* kPoint = "0x100006012";        // "point of interest"
constexpr const char* kCourseRail = "0x100104022";   // "course camera", a rail camera
constexpr const char* kDoneCounter = "0x100104010";  // counts "Camera Transition Done"
constexpr float kRailZ[2] = {-22.6f, -21.9f};         // the rail's curve lies between these, at y 2

struct Point
{
    float x, y, z;
};

class DemoCameraCuts : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { run_ = new Fixtures::DemoSequence(Play(kCutBack, true)); }
    static void TearDownTestSuite() { delete run_; }

    static Fixtures::DemoSequence Play(int end, bool parse)
    {
        return Fixtures::RunDemoScript("camera-cuts.input", kSceneStart, end,
                                       std::vector<int>(std::begin(kFrames), std::end(kFrames)),
                                       std::vector<int>(std::begin(kPictures), std::end(kPictures)), parse);
    }

    static const json& Viewport(int frame)
    {
        return Fixtures::SequenceDump(*run_, frame)["cameras"]["viewports"][0];
    }
    static std::string Primary(int frame) { return Viewport(frame)["primary"]["owner"].get<std::string>(); }
    static int TransitionsDone(int frame)
    {
        const json& counter = Fixtures::DumpObject(Fixtures::SequenceDump(*run_, frame), kDoneCounter);
        return counter.is_object() ? counter["count"].get<int>() : -1;
    }
    static Point CameraPosition(int frame)
    {
        const json& pos = Viewport(frame)["matrix"][3];
        return {pos[0].get<float>(), pos[1].get<float>(), pos[2].get<float>()};
    }
    // A timed blend half-way: 0.25 of its 0.5 s gone and a bias of 0.5.
    static void ExpectHalfway(int frame, const char* from, const char* to)
    {
        SCOPED_TRACE(frame);
        const json& blends = Viewport(frame)["blends"];
        ASSERT_EQ(blends.size(), 1u) << blends;
        const json& blend = blends[0];
        EXPECT_EQ(blend["source"], from);
        EXPECT_EQ(blend["destination"], to);
        EXPECT_EQ(blend["bias"], "time");
        EXPECT_FLOAT_EQ(blend["blendTime"].get<float>(), 0.5f);
        EXPECT_NEAR(blend["time"].get<float>(), 0.25f, 0.001f);
        EXPECT_NEAR(blend["weight"].get<float>(), 0.5f, 0.02f);
        EXPECT_EQ(Viewport(frame)["primary"]["kind"], "blend");
    }
    // The share of the picture that is the empty black sky.
    static float SkyShare(int frame)
    {
        const Platform::RgbaImage& p = Fixtures::SequencePicture(*run_, frame);
        const int sky = Fixtures::CountPixels(p, [](const uint8_t* c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; });
        return p.width > 0 ? float(sky) / float(p.width * p.height) : 0.0f;
    }

    static Fixtures::DemoSequence* run_;
};

Fixtures::DemoSequence* DemoCameraCuts::run_ = nullptr;

TEST_F(DemoCameraCuts, TheFirstPadBlendsToTheFixedCameraInHalfASecond)
{
    ASSERT_EQ(run_->exitCode, 0) << run_->errors;
    EXPECT_EQ(Primary(kBefore), kFollow);
    EXPECT_TRUE(Viewport(kBefore)["blends"].empty());
    EXPECT_EQ(TransitionsDone(kBefore), 0);
    ExpectHalfway(kHalfwayThere, kFollow, kFixed);
    EXPECT_EQ(Primary(kOnFixed), kFixed);
    EXPECT_TRUE(Viewport(kOnFixed)["blends"].empty());
    const Point at = CameraPosition(kOnFixed);
    EXPECT_NEAR(at.x, -2.0f, 1e-4f);
    EXPECT_NEAR(at.y, 2.0f, 1e-4f);
    EXPECT_NEAR(at.z, -2.0f, 1e-4f);
    EXPECT_EQ(TransitionsDone(kOnFixed), 1);
}

TEST_F(DemoCameraCuts, ATimerBlendsBackToTheFollowCameraAndTheDoneCounterReadsTwo)
{
    ExpectHalfway(kHalfwayBack, kFixed, kFollow);
    EXPECT_EQ(TransitionsDone(kHalfwayBack), 1);
    EXPECT_EQ(Primary(kBack), kFollow);
    EXPECT_EQ(Viewport(kBack)["primary"]["kind"], "default");
    EXPECT_EQ(TransitionsDone(kBack), 2);
}

TEST_F(DemoCameraCuts, ThePointOfInterestAndTheRailCameraTakeOverAndACutEndsThem)
{
    EXPECT_EQ(Primary(kOnPoint), kPoint);
    EXPECT_EQ(Viewport(kOnPoint)["primary"]["kind"], "two-player");
    // The rail camera rides its curve along with the hero.
    float lastX = -1e9f;
    for (int frame : {kRailA, kRailB, kRailC})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Primary(frame), kCourseRail);
        EXPECT_EQ(Viewport(frame)["primary"]["kind"], "spline");
        const Point at = CameraPosition(frame);
        EXPECT_NEAR(at.y, 2.0f, 1e-3f);
        EXPECT_GE(at.z, kRailZ[0]);
        EXPECT_LE(at.z, kRailZ[1]);
        const float heroX = Fixtures::SequenceHero(*run_, frame)["position"][0].get<float>();
        EXPECT_NEAR(at.x, heroX, 0.6f) << "abreast of the hero";
        EXPECT_GT(at.x, lastX + 1.0f) << "further along the rail";
        lastX = at.x;
    }
    EXPECT_EQ(Primary(kCutBack), kFollow);
    EXPECT_TRUE(Viewport(kCutBack)["blends"].empty());
    EXPECT_EQ(TransitionsDone(kCutBack), 2) << "a cut has no end to announce";
}

TEST_F(DemoCameraCuts, TheFixedCameraLooksUpAtTheSky)
{
    EXPECT_LT(SkyShare(kBefore), 0.8f) << "the follow camera shows the course";
    // The interface's overlay texts (the sign's line, the banner and the
    // watermark) cover a little of the sky.
    EXPECT_GT(SkyShare(kOnFixed), 0.93f) << "the fixed camera looks up at the platforms' loop";
}

TEST_F(DemoCameraCuts, ASecondRunWritesTheSameDumps)
{
    Fixtures::ExpectSameDumps(Play(kSecondRunEnd, false), *run_);
}

} // namespace
} // namespace DemoCameraCutsTest
