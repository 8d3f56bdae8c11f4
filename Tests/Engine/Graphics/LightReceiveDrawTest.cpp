// A lit test scene of models the tools write, drawn whole by the render loop
// on GL and on the CPU reference: a floor and a box lit by a light kit and a
// point light, the box's blob shadow on the floor, and an effect light. The
// floor, placed at the identity (world space), gives the effect light its
// triangles; the box, placed aside, is transformed and becomes a whole
// receiver, drawn again through its effect's "light_receive" technique (a
// shader that sends only the geometry) inside the light's additive pass. The
// picture is the golden one (Tests/Engine/Graphics/golden/lit-scene.png)
// within 2 a channel; QX_UPDATE_GOLDEN=1 writes it anew.
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Graphics/SimpleShadow.h"
#include "Platform/PNG/PNG.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/World/World.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderLoopDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace LightReceiveDrawTest {

using Fixtures::Format;
using Fixtures::RenderAssetWorld;
using nlohmann::json;

constexpr uint64_t kShader = 0x2000, kReceiveShader = 0x2001, kEffect = 0x2002, kTexture = 0x2003,
                   kMaterial = 0x2005, kKit = 0x2006, kShadowTexture = 0x2007, kFloor = 0x3000, kBox = 0x4000, kFloorPlaced = 0x5000, kBoxPlaced = 0x5001;

// A floor 8 x 8 about the origin at height 0, facing up.
constexpr const char* kFloorObj = "v -4 0 -4\nv 4 0 -4\nv 4 0 4\nv -4 0 4\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
                                  "f 1/1/1 4/4/1 3/3/1\nf 1/1/1 3/3/1 2/2/1\n";
// A box of side 1 about the origin, every face with its own normal.
constexpr const char* kBoxObj = "v 0.5 -0.5 0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv 0.5 0.5 0.5\n"
                                "v -0.5 -0.5 -0.5\nv -0.5 -0.5 0.5\nv -0.5 0.5 0.5\nv -0.5 0.5 -0.5\n"
                                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n"
                                "f 1/1/1 2/2/1 3/3/1 4/4/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 7/1/3 4/2/3 3/3/3 8/4/3\n"
                                "f 5/1/4 2/2/4 1/3/4 6/4/4\nf 6/1/5 1/2/5 4/3/5 7/4/5\nf 2/1/6 5/2/6 8/3/6 3/4/6\n";

json Channel(int buffer, int stride, int count)
{
    return {{"vtype", GX_F32}, {"vcmp", count}, {"ifmt", GX_INDEX16}, {"vindex", buffer}, {"voffset", 0},
            {"vstride", stride}};
}

// A transform placing a model at (x, y, z).
json Placement(float x, float y, float z)
{
    return {{"v",
             {{{"data", {1, 0, 0, x}}}, {{"data", {0, 1, 0, y}}}, {{"data", {0, 0, 1, z}}}}}};
}

class LightReceiveDraw : public Fixtures::RenderLoopDraw
{
protected:
    void SetUp() override
    {
        RenderLoopDraw::SetUp();
        if (HasFatalFailure())
            return;
        World::WorldPrivate::primaryScene = &scene->scene;
        world = std::make_unique<RenderAssetWorld>();
        const json geometry = {{"pos", Channel(0, 12, 1)}, {"norm", Channel(1, 12, 0)},
                               {"uv", json::array({Channel(2, 8, 1)})}};
        world->Shader(kShader, {{"flags", {"USES_PIPE", "DIFFUSE", "LIGHT_KIT", "POINT_SPOT"}},
                                {"uvMapping", 1},
                                {"material", {{"diffuseMapParamIndex", 0}}},
                                {"geometry", geometry}});
        // The light-receive pass's shader: the geometry and its matrices only.
        world->Shader(kReceiveShader, {{"flags", {"USES_PIPE", "GEOMETRY_ONLY"}}, {"geometry", geometry}});
        const json noLevel = {{"featureIndex", 0}, {"featureCount", 0}};
        world->Record(kEffect, "Effect",
                      {{"paramFormats",
                        {{{"entries", {Format("diffuseMap", 3, 16, 0)}}, {"dataSize", 16}},
                         json::object(),
                         {{"entries", json::array()}, {"dataSize", 0}}}},
                       {"shaders",
                        {{{"shaderID", kShader}, {"materialParamIndices", {0}}, {"renderableParamIndices", json::array()}},
                         {{"shaderID", kReceiveShader},
                          {"materialParamIndices", json::array()},
                          {"renderableParamIndices", json::array()}}}},
                       {"techniques",
                        {{{"name", "wii"}, {"lodMax", 0}, {"renderStageFlags", 8}},
                         {{"name", "light_receive"}, {"lodMax", 0}, {"renderStageFlags", 8}},
                         {{"name", "shadow_cast"}, {"lodMax", 0}, {"renderStageFlags", 2}},
                         {{"name", "shadow_receive"}, {"lodMax", 0}, {"renderStageFlags", 2}}}},
                       {"features", {{{"passIndex", 0}, {"passCount", 1}}, {{"passIndex", 1}, {"passCount", 1}}}},
                       {"lods",
                        {noLevel, noLevel, noLevel, {{"featureIndex", 0}, {"featureCount", 1}}, noLevel, noLevel,
                         noLevel, {{"featureIndex", 1}, {"featureCount", 1}}, noLevel,
                         {{"featureIndex", 0}, {"featureCount", 1}}, noLevel, noLevel, noLevel,
                         {{"featureIndex", 0}, {"featureCount", 1}}, noLevel, noLevel}},
                       {"passes", {{{"shaderIndex", 0}}, {{"shaderIndex", 1}}}}});
        world->Texture(kTexture, GXColor{100, 100, 100, 255});
        // The material receives shadows (flag 2).
        world->Record(kMaterial, "Material",
                      {{"effectID", kEffect},
                       {"materialFlags", 2},
                       {"params", json::array({RenderAssetWorld::SamplerParam(kTexture)})}});
        // A kit whose light 0 falls from above and a little from the camera's side.
        world->Record(kKit, "LightKit", {{"dir", {{{"color", {1, 1, 1}}, {"orientation", {0.3f, 1.2f, 0}}}}}});
        world->Texture(kShadowTexture, GXColor{255, 255, 255, 255});
        world->MeshFile(kFloor, "floor.obj", kFloorObj, kMaterial);
        // The box's blob shadow: 1.4 square, black at half strength.
        world->MeshFile(kBox, "box.obj", kBoxObj, kMaterial,
                        {{"shadowTextureID", kShadowTexture}, {"shadowTextureWidth", 1.4}, {"shadowTextureLength", 1.4},
                         {"shadowColor", 128}});
        const json floorModel = {{"modelPrototypeID", kFloor}, {"lightKitID", kKit}};
        const json boxModel = {{"modelPrototypeID", kBox}, {"lightKitID", kKit}};
        world->Record(kFloorPlaced, "Basic3D",
                      {{"transform", Placement(0, 0, 0)}, {"model", floorModel}, {"hackVisible", 1}});
        world->Record(kBoxPlaced, "Basic3D",
                      {{"transform", Placement(0.6f, 0.5f, 0)}, {"model", boxModel}, {"hackVisible", 1}});
        floor = world->Activate<World::Basic3DEntity>(kFloorPlaced);
        box = world->Activate<World::Basic3DEntity>(kBoxPlaced);
        if (box && box->modelArt.Valid())
        {
            shadowMemory.Create(shadowBlock, int(sizeof shadowBlock));
            box->modelArt.ShadowCacheFill(World::ModelInstanceArticle::eCastSimpleShadow, 0, shadowMemory, false);
        }

        scene->AddView(target);
        viewport = scene->viewports.back().get();
        // The camera 3 above and 3 before the floor's middle, looking down at 45 degrees.
        Math::Matrix43 camera = Math::_matIdentity;
        const float c = 0.70710678f;
        // Columns: x, up (0, c, c) and forward (0, -c, c).
        camera.v[1].Assign(0, c, -c, 0);
        camera.v[2].Assign(0, c, c, 0);
        camera.SetPos(0, 3, -3);
        viewport->SetCameraMatrix(camera);
        shadowView.Create(&scene->scene);
        scene->scene.AddView(&shadowView);
        shadowView.RenderAttach();
        fx.Create(&scene->scene);
        collider.Create(&scene->scene, &shadowView, &fx);
        collider.AddViewport(viewport);
        light.SetPosition({0.0f, 0.3f, -0.3f});
        light.SetRadius(2.5f);
        light.SetColor({1.0f, 0.6f, 0.2f});
        light.SetLightMask(0xF);
        light.SetProjectScale(1.0f);
        light.SetViewportVisibleMask(0xFFFF);
        scene->scene.AddLightPointSpot(&light);
        // A plain point light, bluish, to the left.
        lamp.SetPosition({-2.0f, 1.5f, 0.5f});
        lamp.SetRadius(4.0f);
        lamp.SetColor({0.3f, 0.4f, 0.8f});
        lamp.SetLightMask(0xF);
        lamp.SetViewportVisibleMask(0xFFFF);
        scene->scene.AddLightPointSpot(&lamp);
        scene->scene.AttachAll();
    }
    void TearDown() override
    {
        if (light.scene)
            scene->scene.RemoveLightPointSpot(&light);
        if (lamp.scene)
            scene->scene.RemoveLightPointSpot(&lamp);
        world.reset();
        World::WorldPrivate::primaryScene = nullptr;
        RenderLoopDraw::TearDown();
    }

    void Frame()
    {
        ClearFrame(GXColor{0, 0, 0, 255});
        RenderLoopDraw::Frame();
    }

    std::unique_ptr<RenderAssetWorld> world;
    World::Basic3DEntity* floor = nullptr;
    World::Basic3DEntity* box = nullptr;
    Graphics::Viewport* viewport = nullptr;
    alignas(16) uint8_t shadowBlock[1024];
    Memory::StackAllocator shadowMemory;
    Graphics::ProjectShadowView shadowView;
    Graphics::ProjectFXLight fx;
    Graphics::RenderSceneCollider collider;
    Graphics::LightPointSpot light, lamp;
};

TEST_F(LightReceiveDraw, ATransformedBoxIsLitAgainThroughItsLightReceiveTechnique)
{
    ASSERT_NE(floor, nullptr) << world->reports;
    ASSERT_NE(box, nullptr) << world->reports;
    const Graphics::Effect* effect = box->modelArt.model.GetRenderable(0)->geom->effect;
    ASSERT_NE(effect->GetStandardTechniqueHandle(Graphics::Effect::TECH_LIGHT_RECEIVE), Graphics::Effect::kNoShader)
        << "the effect's light_receive technique names one shader";

    light.SetProjectScale(0.0f);
    Frame();
    std::vector<uint8_t> dark(size_t(GXTest::kSize) * GXTest::kSize * 4);
    GX::HostGL()->ReadEfb(0, 0, GXTest::kSize, GXTest::kSize, dark.data(), nullptr);

    light.SetProjectScale(1.0f);
    Frame();
    ASSERT_EQ(fx.cacheCount, 1u);
    const Graphics::ProjectFXLight::FXLightCache& cache = fx.caches[0];
    EXPECT_EQ(cache.polyCount, 2) << "the floor's two triangles, in world space";
    ASSERT_EQ(cache.entCount, 1) << "the box, transformed, is drawn whole";
    EXPECT_EQ(cache.receiver[0], box->modelArt.model.GetRenderable(0));
    ExpectFramesAgree("the floor and the box under the effect light", 2);

    std::vector<uint8_t> lit(dark.size());
    GX::HostGL()->ReadEfb(0, 0, GXTest::kSize, GXTest::kSize, lit.data(), nullptr);
    // The light only adds, and most where it is orange: red gains more than blue.
    int brighter = 0, darker = 0, redGain = 0, blueGain = 0;
    for (size_t i = 0; i < lit.size(); i += 4)
    {
        const int gain = (lit[i] + lit[i + 1] + lit[i + 2]) - (dark[i] + dark[i + 1] + dark[i + 2]);
        brighter += gain > 12;
        darker += gain < -3;
        redGain += lit[i] - dark[i];
        blueGain += lit[i + 2] - dark[i + 2];
    }
    EXPECT_GT(brighter, GXTest::kSize * GXTest::kSize / 20);
    EXPECT_EQ(darker, 0);
    EXPECT_GT(redGain, 2 * blueGain);

    // The middle of the box's top, (0.6, 1, 0), 3.54 before the camera, 0.71
    // above its axis and 0.6 right: lit again by its light-receive pass alone
    // (the box gives the light no triangles).
    const size_t top = (size_t(26) * GXTest::kSize + 37) * 4;
    EXPECT_GT(int(lit[top]) - int(dark[top]), 20) << "the box's top gains the light's red";
    EXPECT_GT(int(lit[top]) - int(dark[top]), 2 * (int(lit[top + 2]) - int(dark[top + 2])));

    // The box's blob shadow found the floor and was drawn.
    const Graphics::SimpleShadow& shadows = shadowView.mySimpleShadows;
    ASSERT_EQ(shadows.nextDrawIdx, 1);
    const Graphics::ShadowSimpleCache& shadow = *shadows.sDrawQueue[0];
    EXPECT_NEAR(shadow.corner[0].y(), Graphics::SimpleShadow::kLift, 1e-4f) << "on the floor";
    EXPECT_NEAR(std::abs(shadow.corner[0].x() - 0.6f), 0.7f, 1e-4f);

    // The light-receive pass draws with a set-up of its own, which no
    // material's load prepares: its shader makes that graphics program once.
    const std::string once = "Graphics: generic shader 0000000000002001 made 1 graphics program while drawing; its "
                             "material's set-up was not prepared when the material loaded\n";
    std::string reports = world->reports;
    if (reports.find(once) != std::string::npos)
        reports.erase(reports.find(once), once.size());
    EXPECT_EQ(reports, "");

    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const std::string golden =
        (std::filesystem::path(source) / "Tests" / "Engine" / "Graphics" / "golden" / "lit-scene.png").string();
    const Platform::RgbaImage picture{GXTest::kSize, GXTest::kSize, lit};
    std::string error;
    if (std::getenv("QX_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(Platform::WritePng(golden.c_str(), picture, &error)) << error;
    }
    Platform::RgbaImage expected;
    ASSERT_TRUE(Platform::ReadPng(golden.c_str(), &expected, &error)) << error;
    ASSERT_EQ(expected.width, GXTest::kSize);
    ASSERT_EQ(expected.height, GXTest::kSize);
    int worst = 0;
    for (size_t i = 0; i < lit.size(); ++i)
        worst = std::max(worst, std::abs(int(lit[i]) - int(expected.pixels[i])));
    EXPECT_LE(worst, 2) << "the picture differs from the golden one by " << worst << " in a channel";
}

} // namespace LightReceiveDrawTest
