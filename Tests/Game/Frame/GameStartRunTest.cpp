// The game's start-up as a user runs it: qx on the demo root, headless and
// deterministic, boots through "qx09.ini" and the global packs into the boot
// scene, passing through the Flash screens it cannot show yet, and reaches the
// scene at the same frame in every run.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace GameStartRunTest {

using json = nlohmann::json;

Fixtures::DemoRun RunDemoFrames(int frames)
{
    // Verbose: the stand-ins' lines say what the start passed through.
    Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(frames, false, {"--verbose"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run;
}

int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(GameStartRun, TheDemoBootsIntoItsBootSceneAtTheSameFrameInEveryRun)
{
    const Fixtures::DemoRun first = RunDemoFrames(464);
    const Fixtures::DemoRun second = RunDemoFrames(464);
    ASSERT_TRUE(first.dump.is_object() && second.dump.is_object());
    const json& game = first.dump["game"];
    EXPECT_EQ(game["moduleState"], "SceneGameplay") << game;
    EXPECT_EQ(game["bootStep"], 17) << "the boot ran to its end";
    EXPECT_EQ(game["state"], "eState_Game_Playing");
    EXPECT_EQ(game["mode"], "Game");
    EXPECT_EQ(game["ostrich"], "InScene");
    EXPECT_EQ(game["paused"], false);
    EXPECT_EQ(game["scene"], "level01");
    EXPECT_EQ(game["sceneID"], "LEVE");
    EXPECT_EQ(first.dump["scene"]["id"], "LEVE");
    EXPECT_GT(game["sceneFrames"].get<int>(), 10);
    EXPECT_EQ(game, second.dump["game"]) << "the same frame in every run";

    // The global packs stay; the wrist strap's pack came and went.
    bool font = false, bulk = false, strap = false;
    for (const json& domain : first.dump["domains"])
    {
        font = font || domain["name"] == "/qx09/global_scenes/font";
        bulk = bulk || domain["name"] == "/qx09/global_scenes/bulk";
        strap = strap || domain["name"] == "/qx09/global_scenes/wrst";
    }
    EXPECT_TRUE(font && bulk) << first.dump["domains"];
    EXPECT_FALSE(strap) << first.dump["domains"];

    EXPECT_EQ(Occurrences(first.errors, "the game passes through them to its start scene"), 1) << first.errors;
}

TEST(GameStartRun, EarlyFramesAreStillInTheBoot)
{
    const Fixtures::DemoRun run = RunDemoFrames(20);
    ASSERT_TRUE(run.dump.is_object());
    EXPECT_EQ(run.dump["game"]["moduleState"], "MainInit");
    EXPECT_EQ(run.dump["game"]["state"], "eState_Game_Dead") << "no game state before the first scene";
    EXPECT_EQ(run.dump["game"]["sceneFrames"], 0);
}

} // namespace GameStartRunTest
