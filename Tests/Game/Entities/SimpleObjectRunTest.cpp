// Simple objects in a user's run: qx runs a boot scene of two props, one of
// which hides itself when the scene is entered, and the state dump gives each
// its placement, visibility, collision type and layer, physics and driver.
#include "Tests/fixtures/LevelRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace SimpleObjectRunTest {

using json = nlohmann::json;

// A prop without a model at x, whose collision comes on at the start; with a
// link from "Scene Enter" to an event of its own.
Tools::Json Prop(uint64_t uid, const char* name, float x, const char* sceneEnterEvent)
{
    Tools::Json record = {{"base", {{"id", name}, {"baseFlags", 1}}},
                          {"flags", 1},
                          {"Collision", 2},
                          {"Pos", {{"x", x}, {"y", 1.5f}, {"z", -2.0f}}}};
    if (sceneEnterEvent)
        record["EventLinksNew"] = Fixtures::SceneEnterLink(name, sceneEnterEvent);
    return {{"uid", uid}, {"name", name}, {"type", "SimpleObject"}, {"flags", 1}, {"record", record}};
}

TEST(SimpleObjectRun, TheStateDumpGivesEachPropItsVisibilityCollisionAndPhysics)
{
    const Tools::Json props = Tools::Json::array({Prop(0x10, "shown", 3.0f, nullptr), Prop(0x20, "hidden", -4.0f, "Fast Invisible")});
    const Fixtures::LevelRun level = Fixtures::RunLevel("so01", props, 150);
    ASSERT_EQ(level.run.exitCode, 0) << level.run.errors;
    ASSERT_TRUE(level.state.is_object()) << level.run.errors;

    const struct
    {
        const char* uid;
        bool visible;
        float x;
    } expected[] = {{"0x10", true, 3.0f}, {"0x20", false, -4.0f}};
    for (const auto& p : expected)
    {
        const json found = level.Object(p.uid);
        ASSERT_TRUE(found.is_object()) << p.uid << ": " << level.state["objects"].dump();
        EXPECT_EQ(found["type"], "SimpleObjectOG") << p.uid;
        EXPECT_EQ(found["visible"], p.visible) << p.uid;
        EXPECT_EQ(found["collisionType"], 2) << p.uid << ": collision on at the start";
        // Without a model the prop keeps its placement in a matrix of its own.
        EXPECT_EQ(found["position"], json::array({p.x, 1.5f, -2.0f})) << p.uid << ": placed without a model";
        EXPECT_EQ(found["physicsKind"], 0) << p.uid << ": no bodies without a model";
        EXPECT_TRUE(found["motionType"].is_null()) << p.uid;
        EXPECT_TRUE(found["driver"].is_null()) << p.uid;
        EXPECT_TRUE(found.contains("collisionLayer")) << p.uid;
    }
}

} // namespace SimpleObjectRunTest
