// The demo level keeps its players on it: from its start the hero turns east,
// west, north-west and south-west in turn (Content/demo/edge-*.input, one run
// each), the camera is re-centred behind it and the stick is held forward for
// 20 s. The course, the level's floor and the field are closed by walls and
// raised edges, so no run leaves the floor: the hero never sinks below it, never
// falls to its death and keeps its lives. The two diagonal runs reach the
// field's edges and run along them.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace DemoLevelEdgesTest {
namespace {

using json = nlohmann::json;

constexpr int kSceneStart = 435;
// Frames of play: from before the turn to the end of the 20 s the stick is
// held (it is let go at 1365), every third of a second.
constexpr int kFirst = 60, kLast = 1380, kStep = 20;
constexpr float kFloorY = -2.0f;                       // the lowest floor of the level
constexpr int kFallToDeath = 14;                       // the hero's fall-to-death action
constexpr const char* kLivesCounter = "0x600000021";  // the hero pack's lives counter

std::vector<int> Frames()
{
    std::vector<int> frames;
    for (int f = kFirst; f <= kLast; f += kStep)
        frames.push_back(f);
    return frames;
}

struct Case
{
    const char* script;
    // Where the run ends: x below or above a bound, or z near the edge it
    // runs along (0 when not checked).
    float xAtMost, xAtLeast, edgeZ;
};

class DemoLevelEdges : public ::testing::TestWithParam<Case>
{
};

TEST_P(DemoLevelEdges, HoldingForwardForTwentySecondsKeepsTheHeroOnTheLevel)
{
    const Case& c = GetParam();
    const Fixtures::DemoSequence run = Fixtures::RunDemoScript(c.script, kSceneStart, kLast, Frames(), {}, true);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    int lives = -1;
    for (int frame : Frames())
    {
        SCOPED_TRACE(frame);
        const json& hero = Fixtures::SequenceHero(run, frame);
        ASSERT_TRUE(hero.is_object());
        EXPECT_GE(hero["position"][1].get<float>(), kFloorY - 0.05f) << "below the level";
        EXPECT_NE(hero["action"], kFallToDeath);
        const json& counter = Fixtures::DumpObject(Fixtures::SequenceDump(run, frame), kLivesCounter);
        ASSERT_TRUE(counter.is_object());
        if (lives < 0)
            lives = counter["count"].get<int>();
        EXPECT_EQ(counter["count"].get<int>(), lives) << "a life lost";
    }
    const json& end = Fixtures::SequenceHero(run, kLast)["position"];
    EXPECT_LE(end[0].get<float>(), c.xAtMost);
    EXPECT_GE(end[0].get<float>(), c.xAtLeast);
    if (c.edgeZ != 0.0f)
    {
        EXPECT_NEAR(end[2].get<float>(), c.edgeZ, 1.0f) << "along the field's edge";
    }
}

// East: stopped by the course's first ledge (x 8); west: deep in the field
// (x -120..-6); north-west and south-west: along the field's edges at z 0 and
// z -20, where the floor ends.
INSTANTIATE_TEST_SUITE_P(, DemoLevelEdges,
                         ::testing::Values(Case{"edge-east.input", 8.0f, 5.0f, 0.0f},
                                           Case{"edge-west.input", -60.0f, -120.0f, 0.0f},
                                           Case{"edge-northwest.input", -30.0f, -120.0f, -0.5f},
                                           Case{"edge-southwest.input", -30.0f, -120.0f, -19.5f}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.script;
                             name = name.substr(5, name.find('.') - 5); // "edge-" .. ".input"
                             return name;
                         });

} // namespace
} // namespace DemoLevelEdgesTest
