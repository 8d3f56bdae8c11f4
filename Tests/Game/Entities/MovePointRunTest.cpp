// Move points in a user's run: qx runs a boot scene of a small network, one
// point of which is switched off when the scene is entered, and the state dump
// gives each point whether it is on, its children and whether it carries a curve.
#include "Tests/fixtures/LevelRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace MovePointRunTest {

using json = nlohmann::json;

// A point at x on the line, with its connections; with an event of its own on
// "Scene Enter".
Tools::Json Point(uint64_t uid, const char* name, float x, std::vector<const char*> connections, int flags,
                  const char* sceneEnterEvent = nullptr)
{
    Tools::Json record = {{"base", {{"id", name}, {"baseFlags", 1}}},
                          {"Pos", {{"x", x}, {"y", 0}, {"z", 0}}},
                          {"Weight", 1},
                          {"flags", flags},
                          {"type", 0},
                          {"Connections", connections}};
    if (sceneEnterEvent)
        record["EventLinksNew"] = Fixtures::SceneEnterLink(name, sceneEnterEvent);
    return {{"uid", uid}, {"name", name}, {"type", "MovePoint"}, {"flags", 1}, {"record", record}};
}

TEST(MovePointRun, TheStateDumpGivesEachPointItsStateChildrenAndCurve)
{
    const Tools::Json points = Tools::Json::array({
        Point(0x10, "start", 0, {"middle", "end"}, 1),
        Point(0x20, "middle", 1, {"end"}, 1, "Off"),
        Point(0x30, "end", 2, {}, 0, "On"),
        // A run of one control point between two ordinary points.
        Point(0x40, "before", 0, {"control"}, 1),
        Point(0x50, "control", 1, {"after"}, 3),
        Point(0x60, "after", 2, {}, 1),
    });
    const Fixtures::LevelRun level = Fixtures::RunLevel("mp01", points, 150);
    ASSERT_EQ(level.run.exitCode, 0) << level.run.errors;
    ASSERT_TRUE(level.state.is_object()) << level.run.errors;

    const struct
    {
        const char* uid;
        bool on;
        std::vector<std::string> children;
        bool curve;
    } expected[] = {{"0x10", true, {"0x20", "0x30"}, false}, {"0x20", false, {"0x30"}, false},
                    {"0x30", true, {}, false},           {"0x40", true, {"0x50"}, false},
                    {"0x50", true, {"0x60"}, true},       {"0x60", true, {}, false}};
    for (const auto& e : expected)
    {
        const json found = level.Object(e.uid);
        ASSERT_TRUE(found.is_object()) << e.uid << ": " << level.state["objects"].dump();
        EXPECT_EQ(found["type"], "MovePoint") << e.uid;
        EXPECT_EQ(found["on"], e.on) << e.uid;
        EXPECT_EQ(found["children"], json(e.children)) << e.uid;
        EXPECT_EQ(found["curve"], e.curve) << e.uid;
    }
}

} // namespace MovePointRunTest
