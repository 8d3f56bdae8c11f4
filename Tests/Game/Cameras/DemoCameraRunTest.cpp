// The demo root run headless and deterministic: each viewport's camera group
// runs its default camera, the follow camera. Viewport 0's follows the hero the
// level places: at rest behind it (5.5 from its pivot, 18 degrees up, on the
// far side from its facing) with the follow camera's own field of view; the
// others, with no player to follow, keep their defaults and the configured
// field of view. The level's placed cameras fill their pools, and its camera
// tweak is pushed and popped by two timers. The state dump's "cameras" section
// shows them; start-up says what of the cameras is not built.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <vector>

namespace DemoCameraRunTest {

using json = nlohmann::json;

TEST(DemoCameraRun, TheFirstViewportFollowsTheHeroAndTheOthersKeepTheirDefaults)
{
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(514);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const size_t line = run.errors.find("qx: not built yet: ");
    ASSERT_NE(line, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(line, run.errors.find('\n', line) - line).find("cameras"), std::string::npos)
        << "the cameras are built: the start-up line does not name them\n"
        << run.errors;
    const json& cameras = run.dump["cameras"];
    ASSERT_TRUE(cameras.is_object()) << run.dump.dump();
    ASSERT_EQ(cameras["viewports"].size(), 4u);
    constexpr float kDegree = 0.0174533f;
    for (size_t i = 0; i < 4; ++i)
    {
        const json& viewport = cameras["viewports"][i];
        SCOPED_TRACE(i);
        EXPECT_EQ(viewport["created"], true);
        ASSERT_TRUE(viewport["primary"].is_object());
        EXPECT_EQ(viewport["primary"]["owner"], "0x5A43414D") << "the default camera";
        EXPECT_EQ(viewport["primary"]["kind"], "default");
        EXPECT_TRUE(viewport["blends"].empty());
        EXPECT_EQ(viewport["shake"]["active"], false);
        EXPECT_EQ(viewport["analog"], json::array({0, 0}));
        const json& follow = viewport["follow"];
        ASSERT_TRUE(follow.is_object());
        EXPECT_EQ(follow["targets"], i == 0 ? 1 : 0) << "only the first viewport has a player";
        EXPECT_NEAR(follow["rest"]["dist"].get<float>(), 5.5f, 1e-5f);
        EXPECT_NEAR(follow["rest"]["phi"].get<float>(), 18.0f * kDegree, 1e-5f);
        EXPECT_EQ(follow["vOffset"], 0);
        EXPECT_EQ(follow["aimingMode"], 0);
        EXPECT_EQ(follow["occlusion"]["occluded"], false);
        EXPECT_EQ(follow["occlusion"]["heldFarOut"], false);
        EXPECT_EQ(follow["lockedEnemy"], "0x0");
        for (const char* basis : {"basis", "goal"})
        {
            for (const char* key : {"origin", "dist", "theta", "phi"})
                EXPECT_TRUE(follow[basis].contains(key)) << basis << " " << key;
        }
        if (i > 0)
        {
            // The demo's "g.CameraFOV" of 44.99997 degrees, in radians.
            EXPECT_NEAR(viewport["fov"].get<float>(), 44.99997f * kDegree, 1e-6f);
        }
    }

    // Viewport 0 rests behind the standing hero: its pivot above the hero's
    // feet, the camera on the far side from its facing (yaw 90 degrees, along
    // +x), 5.5 away and 18 degrees up, looking at the pivot.
    const json& hero = run.dump["players"]["players"][0];
    ASSERT_TRUE(hero["position"].is_array()) << hero.dump();
    const json& first = cameras["viewports"][0];
    const json& goal = first["follow"]["goal"];
    EXPECT_NEAR(goal["origin"][0].get<float>(), hero["position"][0].get<float>(), 1e-4f);
    EXPECT_NEAR(goal["origin"][2].get<float>(), hero["position"][2].get<float>(), 1e-4f);
    const float pivot = goal["origin"][1].get<float>() - hero["position"][1].get<float>();
    EXPECT_GT(pivot, 0.0f) << "above the feet";
    EXPECT_LT(pivot, 1.65f) << "below the head";
    EXPECT_NEAR(goal["theta"].get<float>(), 1.5708f + 3.14159265f, 1e-3f);
    EXPECT_NEAR(goal["dist"].get<float>(), 5.5f, 1e-4f);
    EXPECT_NEAR(goal["phi"].get<float>(), 18.0f * kDegree, 1e-5f);
    const float flat = 5.5f * std::cos(18.0f * kDegree);
    const float expected[3] = {goal["origin"][0].get<float>() - flat,
                               goal["origin"][1].get<float>() + 5.5f * std::sin(18.0f * kDegree),
                               goal["origin"][2].get<float>()};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(first["matrix"][3][axis].get<float>(), expected[axis], 1e-3f) << "the camera's place, " << axis;
    // It looks along the hero's facing, down on it, at most as steeply as it
    // stands above the pivot.
    EXPECT_NEAR(first["matrix"][2][2].get<float>(), 0.0f, 1e-4f);
    EXPECT_GT(first["matrix"][2][0].get<float>(), 0.0f);
    EXPECT_LT(first["matrix"][2][1].get<float>(), 0.0f);
    EXPECT_GE(first["matrix"][2][1].get<float>(), -std::sin(18.0f * kDegree) - 1e-4f);
    // The follow camera's own field of view (85 degrees) while it drives.
    EXPECT_NEAR(first["fov"].get<float>(), 85.0f * kDegree, 1e-5f);

    // The level places one camera of each kind; placing them fills their
    // pools, and none is switched to.
    const struct
    {
        const char* name;
        int cameras;
    } pools[] = {{"curveRail", 6}, {"curvePOI", 6}, {"POI", 3}, {"fixed", 3}, {"drivable", 3}, {"miniGame2P", 3}};
    ASSERT_EQ(cameras["pools"].size(), std::size(pools));
    for (size_t i = 0; i < std::size(pools); ++i)
    {
        const json& pool = cameras["pools"][i];
        EXPECT_EQ(pool["name"], pools[i].name);
        EXPECT_EQ(pool["cameras"], pools[i].cameras) << pools[i].name;
        EXPECT_EQ(pool["started"], 0) << pools[i].name;
    }
}

// The level's camera tweak runs from 8 s to 10 s of play (two timers send it
// "Run" and "Stop"): the dump shows it pushed with its values, the follow
// camera's distance blending out by its 1.5 over its half second, and popped
// again, the camera back at rest. The hero stands still throughout: when the
// tweak's distance drops, the camera comes in from 7 along its own direction
// and stays on the hero's back (a camera still easing in is not held out by
// anything, so it is not cut round to a side).
TEST(DemoCameraRun, TheLevelsTweakIsPushedAtEightSecondsAndPoppedAtTen)
{
    constexpr int kBefore = 470, kPushed = 500, kPopped = 650;
    constexpr int kEasingIn[] = {610, 620, 660};
    std::vector<int> frames = {kBefore, kPushed, kPopped};
    frames.insert(frames.end(), std::begin(kEasingIn), std::end(kEasingIn));
    const Fixtures::DemoSequence run = Fixtures::RunDemoSequence(1100, frames, {});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (int frame : frames)
        ASSERT_TRUE(run.dumps.count(frame)) << frame << ": " << run.errors;
    const json& before = run.dumps.at(kBefore)["cameras"];
    EXPECT_TRUE(before["tweaks"]["stack"].empty());
    EXPECT_NEAR(before["viewports"][0]["follow"]["goal"]["dist"].get<float>(), 5.5f, 1e-4f);

    const json& pushed = run.dumps.at(kPushed)["cameras"];
    ASSERT_EQ(pushed["tweaks"]["stack"].size(), 1u) << pushed["tweaks"].dump();
    const json& tweak = pushed["tweaks"]["stack"][0];
    EXPECT_EQ(tweak["owner"], "0x100006020") << "the \"camera tweak\"";
    EXPECT_EQ(tweak["priority"], 3);
    EXPECT_FLOAT_EQ(tweak["time"].get<float>(), 0.5f);
    EXPECT_FLOAT_EQ(tweak["values"]["distAdjust"].get<float>(), 1.5f);
    EXPECT_FLOAT_EQ(pushed["tweaks"]["current"]["distAdjust"].get<float>(), 1.5f) << "the distance at once";
    EXPECT_NEAR(pushed["viewports"][0]["follow"]["goal"]["dist"].get<float>(), 7.0f, 0.01f);

    const json& popped = run.dumps.at(kPopped)["cameras"];
    EXPECT_TRUE(popped["tweaks"]["stack"].empty());
    EXPECT_FLOAT_EQ(popped["tweaks"]["current"]["distAdjust"].get<float>(), 0.0f);
    EXPECT_NEAR(popped["viewports"][0]["follow"]["goal"]["dist"].get<float>(), 5.5f, 1e-3f);
    EXPECT_NEAR(popped["viewports"][0]["follow"]["goal"]["phi"].get<float>(), 18.0f * 0.0174533f, 1e-4f);
    EXPECT_FLOAT_EQ(popped["tweaks"]["current"]["dirYawRange"].get<float>(), 3.14159265f) << "no yaw preference";

    constexpr float kPi = 3.14159265f;
    for (int frame : kEasingIn)
    {
        SCOPED_TRACE(frame);
        const json& dump = run.dumps.at(frame);
        const json& hero = dump["players"]["players"][0];
        const json& viewport = dump["cameras"]["viewports"][0];
        const json& camera = viewport["matrix"][3];
        const float dx = camera[0].get<float>() - hero["position"][0].get<float>();
        const float dz = camera[2].get<float>() - hero["position"][2].get<float>();
        // The camera's direction from the hero against the hero's back.
        float off = std::remainder(std::atan2(dx, dz) - (hero["yaw"].get<float>() + kPi), 2.0f * kPi);
        EXPECT_LT(std::fabs(off), 10.0f * 0.0174533f) << "off the hero's back by " << off / 0.0174533f << " degrees";
        EXPECT_EQ(viewport["follow"]["occlusion"]["heldFarOut"], false);
    }
}

} // namespace DemoCameraRunTest
