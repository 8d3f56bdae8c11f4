// Simple objects in a user's run: qx runs a boot scene of two props, one of
// which hides itself when the scene is entered, and the state dump gives each
// its visibility, collision type and layer, physics and driver.
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace SimpleObjectRunTest {

using json = nlohmann::json;

// A prop without a model whose collision comes on at the start; with a link
// from "Scene Enter" to an event of its own.
Tools::Json Prop(uint64_t uid, const char* name, const char* sceneEnterEvent)
{
    Tools::Json record = {{"base", {{"id", name}, {"baseFlags", 1}}}, {"flags", 1}, {"Collision", 2}};
    if (sceneEnterEvent)
        record["EventLinksNew"] = {
            {"EventLinksArray",
             Tools::Json::array({{{"srcEvent", {{"event", "Scene Enter"}}},
                                  {"dstEvent", {{"event", sceneEnterEvent}}},
                                  {"dstAssetID", name}}})}};
    return {{"uid", uid}, {"name", name}, {"type", "SimpleObject"}, {"flags", 1}, {"record", record}};
}

TEST(SimpleObjectRun, TheStateDumpGivesEachPropItsVisibilityCollisionAndPhysics)
{
    Fixtures::TempDir dir;
    Tools::Json parcel = {{"kind", "P"},
                          {"blobs", Tools::Json::array({Prop(0x10, "shown", nullptr), Prop(0x20, "hidden", "Fast Invisible")})}};
    Tools::Json domain = {{"name", "so01"}, {"parcels", Tools::Json::array({parcel})}};
    Tools::Json root = {{"bootIni", {{"FirstDomain", "so01"}}},
                        {"gameIni", {{"BOOT", "so01"}}},
                        {"packs", Tools::Json::array({{{"path", "packs/so01.pak"}, {"domains", {domain}}}})}};
    Tools::BuildGameRoot(root, Tools::BuildContext{}).WriteTo(dir.path / "root");

    const std::filesystem::path dump = dir.path / "state.json";
    const Fixtures::ProgramRun run = Fixtures::RunProgram({"-path=" + (dir.path / "root").string(), "--headless",
                                                           "--deterministic", "--frames=150",
                                                           "--save-dir=" + (dir.path / "saves").string(),
                                                           "--dump-state=" + dump.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::ifstream in(dump);
    const json state = json::parse(in, nullptr, false);
    ASSERT_TRUE(state.is_object()) << run.errors;

    const struct
    {
        const char* uid;
        bool visible;
    } props[] = {{"0x10", true}, {"0x20", false}};
    for (const auto& p : props)
    {
        json found;
        for (const json& object : state["objects"])
        {
            if (object["uid"] == p.uid)
                found = object;
        }
        ASSERT_TRUE(found.is_object()) << p.uid << ": " << state["objects"].dump();
        EXPECT_EQ(found["type"], "SimpleObjectOG") << p.uid;
        EXPECT_EQ(found["visible"], p.visible) << p.uid;
        EXPECT_EQ(found["collisionType"], 2) << p.uid << ": collision on at the start";
        EXPECT_TRUE(found["position"].is_null()) << p.uid << ": no model";
        EXPECT_EQ(found["physicsKind"], 0) << p.uid << ": no bodies without a model";
        EXPECT_TRUE(found["motionType"].is_null()) << p.uid;
        EXPECT_TRUE(found["driver"].is_null()) << p.uid;
        EXPECT_TRUE(found.contains("collisionLayer")) << p.uid;
    }
}

} // namespace SimpleObjectRunTest
