// The demo root run headless and deterministic: each viewport's camera group
// runs its default camera, the follow camera, which with no player to follow
// stands at the start-up pose with the configured field of view; the state
// dump's "cameras" section shows it; start-up says what of the cameras is not
// built.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace DemoCameraRunTest {

using json = nlohmann::json;

TEST(DemoCameraRun, EveryViewportRunsItsStillDefaultCameraWithTheConfiguredFieldOfView)
{
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(450);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const size_t line = run.errors.find("qx: not built yet: ");
    ASSERT_NE(line, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.substr(line, run.errors.find('\n', line) - line).find("cameras"), std::string::npos)
        << "the start-up line names the cameras' parts not built\n"
        << run.errors;
    const json& cameras = run.dump["cameras"];
    ASSERT_TRUE(cameras.is_object()) << run.dump.dump();
    ASSERT_EQ(cameras["viewports"].size(), 4u);
    // The demo's "g.CameraFOV" of 76.29201 degrees, in radians.
    const float fov = 76.29201f * 0.0174533f;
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
        // The follow camera, with no player to follow, rests at its defaults.
        const json& follow = viewport["follow"];
        ASSERT_TRUE(follow.is_object());
        EXPECT_EQ(follow["targets"], 0);
        EXPECT_NEAR(follow["rest"]["dist"].get<float>(), 5.5f, 1e-5f);
        EXPECT_NEAR(follow["rest"]["phi"].get<float>(), 18.0f * 0.0174533f, 1e-5f);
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
    }
    // Viewport 0, the one in use, stands at the start-up camera's place.
    const json& first = cameras["viewports"][0];
    EXPECT_EQ(first["matrix"][3], json::array({-4, 0, -4}));
    EXPECT_NEAR(first["fov"].get<float>(), fov, 1e-6f);
    ASSERT_EQ(cameras["pools"].size(), 6u);
    for (const json& pool : cameras["pools"])
    {
        EXPECT_EQ(pool["cameras"], 0) << pool["name"];
        EXPECT_EQ(pool["started"], 0) << pool["name"];
    }
}

} // namespace DemoCameraRunTest
