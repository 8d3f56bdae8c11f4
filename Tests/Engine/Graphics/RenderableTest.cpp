// Nodes and renderables: attaching, the colour multiplier, the identity bit,
// distance data, the light-state refresh and the camera-relative object matrix.
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Tests/Engine/Graphics/SceneLights.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include "Engine/Graphics/Texture.h"
#include "Schema/World/MaterialAsset.h"

#include <cmath>
#include <cstring>

namespace {

using Graphics::RenderableSceneRef;

class RenderableTest : public ::testing::Test
{
protected:
    std::vector<std::string> log;
    Fixtures::RecordingShader shader{&log};
    Fixtures::TestMaterial material{&shader, {{1, 0, 0, 0x200}}};
    Fixtures::TestGeometry geometry{material, 2.0f};
};

TEST_F(RenderableTest, DetachClearsAPendingDetach)
{
    Graphics::Renderable3D rend;
    rend.Attach();
    EXPECT_TRUE(rend.Attached());
    EXPECT_TRUE(rend.updateThread);
    rend.detachPending = true;
    rend.Detach();
    EXPECT_FALSE(rend.Attached());
    EXPECT_FALSE(rend.detachPending);
}

TEST_F(RenderableTest, TheColourMultiplierStartsFromTheEffectsParameter)
{
    // Without the parameter: (1, 1, 1, 1), and a multiplier sets it as given.
    Graphics::Renderable3D plain;
    plain.Create(&geometry, nullptr, nullptr);
    EXPECT_TRUE(Math::Equal4(plain.localColorMul, Math::vec4One, 0));
    plain.SetColorMultiplier({0.5f, 1, 1, 0.25f});
    EXPECT_TRUE(Math::Equal4(plain.localColorMul, {0.5f, 1, 1, 0.25f}, 0));

    // With it: the parameter's value, multiplied by later changes; the slot's
    // alpha bit follows the alpha.
    alignas(16) float params[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    material.effect.colorMulHandle = 0;
    Graphics::Renderable3D rend;
    rend.Create(&geometry, reinterpret_cast<Graphics::Effect::ParamData*>(params), nullptr);
    EXPECT_TRUE(Math::Equal4(rend.localColorMul, {0.5f, 0.25f, 1.0f, 0.5f}, 0));
    Fixtures::TestScene scene;
    scene.scene.AddRenderable(&rend);
    EXPECT_TRUE(rend.sceneRef->flags & RenderableSceneRef::kAlpha);
    rend.SetColorMultiplier({2, 2, 2, 2});
    EXPECT_TRUE(Math::Equal4(rend.localColorMul, {1, 0.5f, 2, 1}, 0));
    EXPECT_FALSE(rend.sceneRef->flags & RenderableSceneRef::kAlpha);
    rend.SetColorMulAlpha(0.5f);
    EXPECT_FLOAT_EQ(rend.localColorMul.w(), 0.25f);
    EXPECT_TRUE(rend.sceneRef->flags & RenderableSceneRef::kAlpha);
    scene.scene.RemoveRenderable(&rend);
}

// A sampler lands only in a sampler slot of the renderable's own parameters:
// a handle naming numbers, one past the block, or none changes nothing.
TEST_F(RenderableTest, ASamplerIsSetOnlyWhereTheEffectHasASamplerParameter)
{
    Graphics::Effect::ParamFormat formats[] = {
        {"colorMul", 16, 1, World::MaterialParam::TYPE_FLOAT, 0, 0},
        {"diffuseMap", 16, 1, World::MaterialParam::TYPE_SAMPLER, 16, 0},
        {"cutOff", 16, 1, World::MaterialParam::TYPE_SAMPLER, 32, 0}, // runs past the block's 40 bytes
    };
    material.effect.params[Graphics::Effect::EXPOSURE_RENDERABLE] = {formats, 3, 40};
    alignas(16) uint8_t params[48] = {};
    Graphics::Renderable3D rend;
    rend.Create(&geometry, reinterpret_cast<Graphics::Effect::ParamData*>(params), nullptr);
    Graphics::Texture texture;
    Graphics::Sampler sampler;
    sampler.texture = &texture;
    sampler.context.wad = 0x1234;

    const uint16_t diffuse = material.effect.FindParam(Graphics::Effect::EXPOSURE_RENDERABLE, "diffuseMap");
    ASSERT_EQ(diffuse, 16);
    rend.SetEffectParam(diffuse, sampler);
    const auto* set = reinterpret_cast<const Graphics::Sampler*>(params + 16);
    EXPECT_EQ(set->texture, &texture);
    EXPECT_EQ(set->context.wad, 0x1234u);

    uint8_t untouched[48];
    std::memcpy(untouched, params, sizeof params);
    const struct
    {
        const char* name;
        uint16_t handle;
    } refused[] = {
        {"a number parameter", 0},
        {"a sampler reaching past the block", 32},
        {"an offset no parameter has", 8},
        {"no parameter", Graphics::Effect::kNoParam},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name);
        rend.SetEffectParam(r.handle, sampler);
        EXPECT_EQ(std::memcmp(params, untouched, sizeof params), 0);
    }
}

TEST_F(RenderableTest, OnlyTheSharedIdentitySetsTheIdentityBit)
{
    Fixtures::TestScene scene;
    Graphics::Renderable3D rend;
    rend.Create(&geometry, nullptr, nullptr);
    scene.scene.AddRenderable(&rend);
    rend.SetTransform(&Graphics::Renderable3DTransform::g_identity, false);
    EXPECT_TRUE(rend.sceneRef->flags & RenderableSceneRef::kIdentity);
    Graphics::Renderable3DTransform copy; // an identity, but not the shared one
    rend.SetTransform(&copy, true);
    EXPECT_FALSE(rend.sceneRef->flags & RenderableSceneRef::kIdentity);
    scene.scene.RemoveRenderable(&rend);
}

TEST_F(RenderableTest, TheBoundFollowsTheTransformAndItsLargestScale)
{
    Fixtures::TestScene scene;
    Graphics::Renderable3DTransform transform;
    transform.worldMat.MakeScale(1.0f, 3.0f, 2.0f);
    transform.worldMat.SetPos(10, 0, 5);
    Graphics::Renderable3D rend;
    rend.Create(&geometry, nullptr, nullptr);
    scene.scene.AddRenderable(&rend);
    rend.SetTransform(&transform, true);
    EXPECT_TRUE(Math::Equal4(transform.recipScale, {1.0f, 1.0f / 3.0f, 0.5f, 3.0f}, 1e-6f));
    EXPECT_TRUE(Math::Equal4(*rend.GetBoundSphere(), {10, 0, 5, 6}, 1e-5f));
    EXPECT_TRUE(Math::Equal4(rend.worldBound.upper, {12, 6, 9, 0}, 1e-5f));
    // Camera-relative renderables are never culled.
    rend.SetCameraRelative(Graphics::Renderable3D::CAMREL_FOLLOW);
    EXPECT_EQ(rend.GetBoundSphere()->w(), 1e38f);
    scene.scene.RemoveRenderable(&rend);
    EXPECT_EQ(rend.GetBoundSphere(), nullptr);
}

TEST_F(RenderableTest, ALodOfZeroIsNeverDistanceCulled)
{
    Graphics::Renderable3D rend;
    rend.Create(&geometry, nullptr, nullptr);
    rend.SetLOD(0.0f, 25.0f);
    EXPECT_TRUE(Math::Equal4(rend.lodData, {0, 1, 625, 1e38f}, 0));
}

TEST_F(RenderableTest, CameraRelativeObjectMatrices)
{
    Math::Matrix43 camera;
    camera.MakeEulerInternal(0.7f, 0.0f, 0.0f);
    camera.SetPos(4, 2, -3);
    Math::Matrix43 world;
    world.MakeEulerInternal(0.0f, 0.3f, 0.0f);
    world.SetPos(1, 5, 7);
    using R = Graphics::Renderable3D;

    Math::Matrix43 out;
    R::ComputeObjectMatrix(out, camera, 1.0f, 0.0f, 0.0f, world, 0);
    EXPECT_TRUE(Math::Equal4(out.v[0], world.v[0], 0)) << "no flags: the world matrix";

    const struct
    {
        int flags;
        Math::Vector pos;
    } translations[] = {
        {R::CAMREL_FOLLOW, {5, 7, 4}},
        {R::CAMREL_FOLLOW_HEIGHT, {1, 7, 7}},
        {R::CAMREL_FOLLOW_GROUND, {5, 5, 4}},
    };
    for (const auto& t : translations)
    {
        R::ComputeObjectMatrix(out, camera, 1.0f, 0.0f, 0.0f, world, t.flags);
        EXPECT_TRUE(MathTesting::Near3(out.GetPos(), t.pos, 1e-5f)) << "flags " << t.flags;
    }
    // In camera space: the inverse of the camera applied to the position.
    Math::Vector inCamera;
    Math::MulInvert(inCamera, world.GetPos(), camera, Math::HintOrthonormal);
    R::ComputeObjectMatrix(out, camera, 1.0f, 0.0f, 0.0f, world, R::CAMREL_TRANSLATE_CAMERA_SPACE);
    EXPECT_TRUE(MathTesting::Near3(out.GetPos(), inCamera, 1e-5f));

    // The camera's orientation after the world's.
    R::ComputeObjectMatrix(out, camera, 1.0f, 0.0f, 0.0f, world, R::CAMREL_ORIENT);
    Math::Matrix43 expected;
    Math::Mul(expected, world, camera);
    EXPECT_TRUE(Math::Equal4(out.v[1], {expected.v[1].x(), expected.v[1].y(), expected.v[1].z(), 5}, 1e-5f));

    // A billboard's z axis points at the camera.
    R::ComputeObjectMatrix(out, Math::_matIdentity, 1.0f, 0.0f, 0.0f, Math::Matrix43(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10),
                           R::CAMREL_BILLBOARD_UP);
    EXPECT_TRUE(Math::Equal4(out.GetRowInternal(2), {0, 0, -1, 0}, 1e-5f));

    // Scaled with depth: perspScale x max(z, near) + orthoScale.
    R::ComputeObjectMatrix(out, Math::_matIdentity, 1.0f, 0.5f, 0.25f, Math::Matrix43(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 8),
                           R::CAMREL_SCALE_WITH_DEPTH);
    EXPECT_FLOAT_EQ(out.GetRowInternal(0).x(), 4.25f);
    EXPECT_TRUE(Math::Equal4(out.GetPos(), {0, 0, 8, 0}, 0)) << "the translation is not scaled";
}

using LightState = GraphicsTest::SceneLights;

TEST_F(LightState, SevenOverlappingLightsGiveSix)
{
    for (int i = 0; i < 7; ++i)
        AddLight({float(i), 0, 20}, 10, {1, 1, 1});
    AddLight({0, 0, 80}, 5, {1, 1, 1}); // out of reach
    BuildLightArrays();
    Graphics::Renderable3D rend;
    rend.lightState.lightMask = 1;
    rend.RefreshLightState({0, 0, 20, 1}, cam.viewport);
    EXPECT_EQ(rend.lightState.pointSpotCount, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rend.lightState.pointSpotIdx[i], i);
    // A mask that meets none of the lights takes none.
    rend.lightState.lightMask = 2;
    rend.RefreshLightState({0, 0, 20, 1}, cam.viewport);
    EXPECT_EQ(rend.lightState.pointSpotCount, 0);
}

TEST_F(LightState, SpotLightsReachTheirConeWidenedByTheRadius)
{
    AddSpot({0, 0, 0}, 50, {0, 0, 1}, 30); // pointing down +z, 30 degrees
    BuildLightArrays();
    ASSERT_EQ(Graphics::Viewport::spotDynCount, 1);
    const struct
    {
        Math::Vector4 sphere;
        bool lit;
    } cases[] = {
        {{0, 0, 20, 1}, true},   // on the axis
        {{10, 0, 20, 1}, true},  // inside the cone (tan 30 x 20 = 11.5)
        {{14, 0, 20, 1}, false}, // outside it
        {{14, 0, 20, 3}, true},  // outside, but the sphere reaches in
        {{0, 0, -20, 1}, false}, // behind the light
        {{0, 0, 60, 1}, false},  // beyond its reach
    };
    Graphics::Renderable3D rend;
    rend.lightState.lightMask = 1;
    for (const auto& c : cases)
    {
        rend.RefreshLightState(c.sphere, cam.viewport);
        EXPECT_EQ(rend.lightState.pointSpotCount, c.lit ? 1 : 0)
            << "(" << c.sphere.x() << ", " << c.sphere.z() << ") radius " << c.sphere.w();
    }
}

TEST_F(LightState, SectorGeometryTakesItsSectorLightsThenDynamicOnes)
{
    AddLight({0, 0, 20}, 10, {1, 1, 1}, 1, 1); // scene light 0
    AddLight({0, 0, 90}, 1, {1, 1, 1}, 1, 1);  // scene light 1, far away
    AddLight({0, 0, 90}, 1, {1, 1, 1}, 1, 2);  // scene light 2, another mask
    BuildLightArrays();
    const uint8_t sectorIndices[4] = {2, 0xFF, 1, 0};
    Graphics::Renderable3D rend;
    rend.lightState.lightMask = 1;
    rend.lightState.lightSectorIndices = sectorIndices;

    // Every sector byte empty: only the dynamic lights that reach it.
    rend.lightState.lightSector = 0xFFFFFFFF;
    rend.RefreshLightState({0, 0, 20, 1}, cam.viewport);
    ASSERT_EQ(rend.lightState.pointSpotCount, 1);
    EXPECT_EQ(rend.lightState.pointSpotIdx[0], 0);

    // Sector bytes from the low one up, until 0xFF: slot 0 holds scene light 2
    // (another mask), slot 1 none, slot 2 light 1, whatever its distance.
    rend.lightState.lightSector = 0xFF020100;
    rend.RefreshLightState({0, 0, 20, 1}, cam.viewport);
    ASSERT_EQ(rend.lightState.pointSpotCount, 2);
    EXPECT_EQ(rend.lightState.pointSpotIdx[0], 1);
    EXPECT_EQ(rend.lightState.pointSpotIdx[1], 0);
}

} // namespace
