// The demo level damaged as level data can be, in a user's run: qx (built
// with the tests' sanitizers) runs the demo root written by the tools from its
// description with records changed, for 600 frames, headless and
// deterministic. Platforms of every motion kind whose model is unknown or
// refused move unseen; mechanism types past the last kind are no motion;
// shadow types past the last kind cast no shadow on platforms, simple objects
// and NPCs. Every run ends cleanly and says once what it refused.
#include "Schema/RecordType.h"
#include "Schema/World/ModelAsset.h"
#include "Tests/fixtures/DamagedDemo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace DamagedLevelRunTest {

using Fixtures::DamagedDemo;
using Fixtures::ExpectCleanRunSayingOnce;
using Fixtures::Hex16;
using Fixtures::Uid;
using Tools::Json;
namespace fs = std::filesystem;

// A model uid the level does not hold.
constexpr uint64_t kUnknownModel = 0x00000001DEAD0001;

std::string NoModel(uint64_t platform)
{
    return "zPlatform " + Hex16(platform) + ": its model cannot be made; it moves its own placement, unseen\n";
}

std::string NoShadow(uint64_t model, int type)
{
    return "ModelInstanceArticle: model " + Hex16(model) + ": shadow type " + std::to_string(type) +
           " is none of 0-3; it casts no shadow\n";
}

TEST(DamagedLevelRun, UnknownModelsUndefinedMechanismsAndShadowTypesRunAndAreSaidOnce)
{
    DamagedDemo demo;
    // The platforms that draw the cube, a loop and a curve, name a model the
    // level does not hold (the mechanism platform draws a slab of its own,
    // with the collision the cube's model lacks).
    std::vector<uint64_t> platforms;
    for (const char* name : {"loop platform", "curve platform"})
    {
        Json& blob = demo.Blob(name);
        blob["record"]["modelInstance"]["modelPrototypeID"] = kUnknownModel;
        platforms.push_back(Uid(blob));
    }
    // Mechanisms past the last kind (6): 7, 255 and a word of 0x7FFFFFFF over
    // the type, its flags and two axes. Two of them cast shadows of undefined
    // types.
    const struct
    {
        const char* name;
        uint64_t uid;
        Json mech;
        int shadow;
        const char* said;
    } mechanisms[] = {
        {"type 7 mechanism", 0x0000000100003F07, {{"MechType", 7}}, 4, "mechanism type 7 is none of 0-6"},
        {"type 255 mechanism", 0x0000000100003FFF, {{"MechType", 255}}, 0xFF, "mechanism type 255 is none of 0-6"},
        {"damaged mechanism", 0x0000000100003F7F,
         {{"MechType", 0x7F}, {"flags", 0xFF}, {"SlideAxis", 0xFF}, {"RotationAxis", 0xFF}}, 0,
         "mechanism type 127 is none of 0-6"},
    };
    std::vector<std::string> said;
    for (uint64_t platform : platforms)
        said.push_back(NoModel(platform));
    for (const auto& m : mechanisms)
    {
        Json& copy = demo.Copy("mechanism platform", m.name, m.uid);
        copy["record"]["modelInstance"]["modelPrototypeID"] = "cube";
        copy["record"]["modelInstance"]["shadowType"] = m.shadow;
        copy["record"]["Mech"].update(m.mech);
        said.push_back("xEntMotion " + Hex16(m.uid) + ": " + m.said + "; it does not move\n");
    }
    // Shadow types past the last kind on simple objects and NPC characters.
    demo.Blob("dropped crate")["record"]["modelInstance"]["shadowType"] = 4;
    demo.Blob("swaying strip")["record"]["modelInstance"]["shadowType"] = 0xFF;
    demo.Blob("walker character")["record"]["ModelInstance"]["shadowType"] = 0xFF;
    demo.Blob("guard character")["record"]["ModelInstance"]["shadowType"] = 4;
    const uint64_t cubeModel = demo.MeshModel("cube");
    for (const auto& [model, type] : {std::pair{cubeModel, 4}, {cubeModel, 0xFF}, {demo.MeshModel("crate"), 4},
                                      {demo.MeshModel("strip"), 0xFF}})
        said.push_back(NoShadow(model, type));

    const Fixtures::ProgramRun run = demo.Run();
    ExpectCleanRunSayingOnce(run, said);

    // The platforms without a model went their ways all the same; the
    // mechanisms of no kind stayed where they were placed.
    const nlohmann::json curve = demo.Object(platforms[1]);
    ASSERT_TRUE(curve.is_object()) << "the curve platform is in the dump";
    EXPECT_GT(curve["motion"]["curveParameter"].get<float>(), 0.0f);
    for (const auto& m : mechanisms)
    {
        const nlohmann::json object = demo.Object(m.uid);
        ASSERT_TRUE(object.is_object()) << m.name;
        EXPECT_EQ(object["motion"]["kind"], 255) << m.name;
        const Json& pos = demo.Blob("mechanism platform")["record"]["Pos"];
        EXPECT_NEAR(object["position"][0].get<float>(), pos["x"].get<float>(), 1e-4f) << m.name;
        EXPECT_NEAR(object["position"][1].get<float>(), pos["y"].get<float>(), 1e-4f) << m.name;
    }
}

TEST(DamagedLevelRun, TheCubeModelRefusedLeavesItsPlatformsMovingUnseen)
{
    DamagedDemo demo;
    std::vector<std::string> said;
    // The platforms that draw the cube (the mechanism platform draws a slab
    // of its own, with the collision the cube's model lacks).
    for (const char* name : {"loop platform", "curve platform"})
        said.push_back(NoModel(Uid(demo.Blob(name))));
    const uint64_t cubeModel = demo.MeshModel("cube");
    ASSERT_NE(cubeModel, 0u);
    said.push_back("Render assets: model " + Hex16(cubeModel) + " refused: light mask 99 names no light channel\n");
    said.push_back("qx: a model instance without a loaded prototype (" + Hex16(cubeModel) + ") makes no model\n");

    // The cube's model prototype with a light mask that names no channel: the
    // model is refused.
    const Schema::RecordType* model = Schema::FindRecordType("Model");
    ASSERT_NE(model, nullptr);
    bool damaged = false;
    const Fixtures::ProgramRun run = demo.Run([&](const Tools::GameRoot& root, const fs::path& dir) {
        damaged = DamagedDemo::Poke(root, dir, cubeModel, model->key, offsetof(World::ModelPrototypeAsset, lightMask),
                                    {0, 99});
    });
    ASSERT_TRUE(damaged) << "the cube's model blob was found and changed";
    ExpectCleanRunSayingOnce(run, said);
    const nlohmann::json curve = demo.Object(Uid(demo.Blob("curve platform")));
    ASSERT_TRUE(curve.is_object());
    EXPECT_GT(curve["motion"]["curveParameter"].get<float>(), 0.0f) << "it moved";
}

} // namespace DamagedLevelRunTest
