// Projected effect lights: which lights a frame projects, which renderables
// they reach and how (hardware light or gathered), and the additive pass's
// light on a surface by distance and by the angle of its face, drawn on GL and
// on the CPU reference.
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Graphics;

// A scene with effect lights and renderables offered to the frame's lights.
class FXLightGather : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = std::make_unique<Fixtures::TestScene>(8, 8, 8, 16);
        fx.Create(&scene->scene);
    }

    LightPointSpot& AddFXLight(const Math::Vector& pos, float radius, uint16_t mask = 0x4)
    {
        lights.push_back(std::make_unique<LightPointSpot>());
        LightPointSpot& light = *lights.back();
        light.SetPosition(pos);
        light.SetRadius(radius);
        light.SetColor({1, 1, 1});
        light.SetLightMask(mask);
        light.SetProjectScale(1.0f);
        scene->scene.AddLightPointSpot(&light);
        return light;
    }

    // A renderable of `type` geometry with a unit bound at `pos`, as its slot
    // in the scene would hold it.
    struct Receiver
    {
        Receiver(Node::NodeTypeEnum type, const Math::Vector& pos, uint16_t mask, bool fading) : geom(type)
        {
            rend.geom = &geom;
            rend.lightState.lightMask = mask;
            rend.worldBound = {Math::Vector(pos.x() - 1, pos.y() - 1, pos.z() - 1),
                               Math::Vector(pos.x() + 1, pos.y() + 1, pos.z() + 1)};
            ref.rend = &rend;
            ref.boundSphere.Assign(pos.x(), pos.y(), pos.z(), 1.0f);
            ref.flags = 1 | RenderableSceneRef::kUpdated | RenderableSceneRef::kDistanceSort |
                        (1u << RenderableSceneRef::kSpaceFilterShift) | (fading ? RenderableSceneRef::kAlpha : 0u);
        }
        Geometry geom;
        Renderable3D rend;
        RenderableSceneRef ref;
    };

    std::unique_ptr<Fixtures::TestScene> scene;
    std::vector<std::unique_ptr<LightPointSpot>> lights;
    ProjectFXLight fx;
};

TEST_F(FXLightGather, OnlyTheFirstSixEffectLightsAreProjected)
{
    for (int i = 0; i < 7; ++i)
        AddFXLight({float(10 * i), 0, 0}, 2.0f);
    fx.PreProcess();
    ASSERT_EQ(fx.cacheCount, 6u);
    for (uint32_t i = 0; i < fx.cacheCount; ++i)
    {
        EXPECT_EQ(fx.caches[i].light, lights[i].get());
        EXPECT_EQ(fx.caches[i].sceneIndex, i) << "no ordinary lights: effect light i is scene light i";
    }
    EXPECT_FLOAT_EQ(fx.cacheAllBound.upper.x(), 52.0f) << "the union ends at the sixth light";

    // A skinned model at the seventh light gets nothing from it; one at the
    // sixth takes it as a hardware light.
    Receiver atSeventh(Node::T_SkinGeometry, {60, 0, 0}, 0x4, false);
    Receiver atSixth(Node::T_SkinGeometry, {50, 0, 0}, 0x4, false);
    fx.CacheCollide(atSeventh.ref, 1);
    fx.CacheCollide(atSixth.ref, 1);
    EXPECT_EQ(atSeventh.rend.lightState.pointSpotCount, 0);
    ASSERT_EQ(atSixth.rend.lightState.pointSpotCount, 1);
    EXPECT_EQ(atSixth.rend.lightState.pointSpotIdx[0], 5);
}

TEST_F(FXLightGather, SkinnedAndFadingRenderablesTakeTheLightAsOneOfSixHardwareLights)
{
    // One ordinary light before the effect lights: effect light j is scene light 1 + j.
    LightPointSpot ordinary;
    ordinary.SetColor({1, 1, 1});
    ordinary.SetRadius(1.0f);
    scene->scene.AddLightPointSpot(&ordinary);
    AddFXLight({0, 0, 0}, 3.0f);
    fx.PreProcess();
    ASSERT_EQ(fx.cacheCount, 1u);

    const struct
    {
        const char* what;
        Node::NodeTypeEnum type;
        bool fading;
        uint16_t mask;
        Math::Vector pos;
        int held;     // lights it holds already
        int expected; // lights it holds after
    } cases[] = {
        {"a skinned model in reach", Node::T_SkinGeometry, false, 0x4, {1, 0, 0}, 0, 1},
        {"a fading static model", Node::T_StaticGeometry, true, 0x4, {1, 0, 0}, 2, 3},
        {"a skinned model holding six", Node::T_SkinGeometry, false, 0x4, {1, 0, 0}, 6, 6},
        {"no shared mask bit", Node::T_SkinGeometry, false, 0x2, {1, 0, 0}, 0, 0},
        {"out of reach", Node::T_SkinGeometry, false, 0x4, {5, 0, 0}, 0, 0},
        {"a plain static model without a tree", Node::T_StaticGeometry, false, 0x4, {1, 0, 0}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Receiver r(c.type, c.pos, c.mask, c.fading);
        r.rend.lightState.pointSpotCount = uint8_t(c.held);
        fx.CacheCollide(r.ref, 1);
        EXPECT_EQ(r.rend.lightState.pointSpotCount, c.expected);
        if (c.expected > c.held)
        {
            EXPECT_EQ(r.rend.lightState.pointSpotIdx[c.held], 1);
        }
        EXPECT_EQ(fx.caches[0].polyCount, 0);
        EXPECT_EQ(fx.caches[0].entCount, 0);
    }

    // Outside the drawing viewports' mask nothing is offered.
    Receiver hidden(Node::T_SkinGeometry, {1, 0, 0}, 0x4, false);
    fx.CacheCollide(hidden.ref, 2);
    EXPECT_EQ(hidden.rend.lightState.pointSpotCount, 0);
}

// --- The additive pass --------------------------------------------------------------------

// The pass over a small square of the world around (0.5, 0.5, 0), facing +z,
// seen from +z by an orthographic camera that shows x and y from 0.45 to 0.55.
class FXLightPass : public GXTest::PipeTest
{
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        if (HasFatalFailure())
            return;
        RenderState::Startup();
        scene = std::make_unique<Fixtures::TestScene>(8, 8, 8, 16);
        fx.Create(&scene->scene);
        // View x, y in 0.45 .. 0.55 onto the square; view z -1 .. -2 onto depth.
        const Mtx44 ortho = {{20, 0, 0, -10}, {0, 20, 0, -10}, {0, 0, 1, 1}, {0, 0, 0, 1}};
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, GXTest::kSize, GXTest::kSize, 0, 1);
        GXSetScissor(0, 0, GXTest::kSize, GXTest::kSize);
        GXSetZMode(false, GX_ALWAYS, false);
        GXSetCullMode(GX_CULL_NONE);
        viewport.invCameraMat = Math::_matIdentity;
        viewport.invCameraMat.SetPos(0, 0, -1.5f);
        light.SetColor({1.0f, 0.5f, 0.25f});
        light.SetLightMask(0x4);
    }

    // One light at `pos` of `radius` over a 4 x 4 grid of squares covering
    // the view, every corner with `normal`; the pixel at the middle of the view.
    void Draw(const Math::Vector& pos, float radius, const Math::Vector& normal, float projectScale)
    {
        ClearFrame(GXColor{0, 0, 0, 0});
        light.SetPosition(pos);
        light.SetRadius(radius);
        // Amended after it joined the scene, the light stays an effect light
        // whatever its scale.
        light.SetProjectScale(1.0f);
        if (light.scene)
            scene->scene.RemoveLightPointSpot(&light);
        scene->scene.AddLightPointSpot(&light);
        light.SetProjectScale(projectScale);
        fx.PreProcess();
        ProjectFXLight::FXLightCache& cache = fx.caches[0];
        constexpr int n = 4;
        auto corner = [](int i) { return 0.45f + 0.1f * float(i) / n; };
        auto put = [&](Math::Vector3& v, int8_t* nrm, int i, int j) {
            v = Math::Vector3{{corner(i), corner(j), 0.0f}};
            nrm[0] = int8_t(std::lround(normal.x() * 64));
            nrm[1] = int8_t(std::lround(normal.y() * 64));
            nrm[2] = int8_t(std::lround(normal.z() * 64));
        };
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                ProjectFXLight::FXLightPoly& a = cache.poly[cache.polyCount++];
                put(a.v0, a.n0, i, j);
                put(a.v1, a.n1, i + 1, j);
                put(a.v2, a.n2, i + 1, j + 1);
                ProjectFXLight::FXLightPoly& b = cache.poly[cache.polyCount++];
                put(b.v0, b.n0, i, j);
                put(b.v1, b.n1, i + 1, j + 1);
                put(b.v2, b.n2, i, j + 1);
            }
        }
        fx.DrawReceivers(&viewport);
        ExpectFramesAgree("the effect light's pass", 2, false);
    }

    // The pixel nearest the point (x, y) of the world, GL's.
    static std::array<int, 3> Pixel(float x, float y)
    {
        const int px = std::clamp(int((x - 0.45f) / 0.1f * GXTest::kSize), 0, GXTest::kSize - 1);
        const int py = std::clamp(int((y - 0.45f) / 0.1f * GXTest::kSize), 0, GXTest::kSize - 1);
        uint8_t rgba[4];
        GX::HostGL()->ReadEfb(px, GXTest::kSize - 1 - py, 1, 1, rgba, nullptr);
        return {rgba[0], rgba[1], rgba[2]};
    }

    std::unique_ptr<Fixtures::TestScene> scene;
    ProjectFXLight fx;
    LightPointSpot light;
    Viewport viewport{Viewport::VIEWPORT_3D};
};

TEST_F(FXLightPass, AFaceGetsTheLightsColourByItsAngleToTheLight)
{
    // The light 0.5 above the middle with a reach of 10: the falloff there is
    // 1 - 0.25 / 100, all but full; the corners see the light within 4 degrees.
    const Math::Vector above(0.5f, 0.5f, 0.5f);
    const float c120 = std::cos(2.0944f), s120 = std::sin(2.0944f);
    const struct
    {
        const char* what;
        Math::Vector normal;
        float fraction; // of the light's colour at the middle
    } cases[] = {
        {"turned to the light", {0, 0, 1}, 1.0f},
        {"edge-on", {1, 0, 0}, 192.0f / 255.0f},
        {"turned 120 degrees away", {s120, 0, c120}, 0.0f},
    };
    const int full[3] = {255, 127, 63};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Draw(above, 10.0f, c.normal, 1.0f);
        const std::array<int, 3> p = Pixel(0.5f, 0.5f);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(p[ch], c.fraction * full[ch], 4) << "channel " << ch;
    }
}

TEST_F(FXLightPass, NothingIsAddedOnTheSpheresRimOrWithoutAProjectScale)
{
    // The middle lies on the sphere of a light 0.5 to its left; points further
    // right are outside it.
    Draw({0.0f, 0.5f, 0.0f}, 0.5f, {-1, 0, 0}, 1.0f);
    for (float x : {0.5f, 0.54f})
    {
        const std::array<int, 3> p = Pixel(x, 0.5f);
        EXPECT_LE(std::max({p[0], p[1], p[2]}), 2) << "at x " << x;
    }
    const std::array<int, 3> inside = Pixel(0.46f, 0.5f);
    EXPECT_GT(inside[0], 8) << "just inside the rim some light falls";

    Draw({0.5f, 0.5f, 0.5f}, 10.0f, {0, 0, 1}, 0.0f);
    const std::array<int, 3> none = Pixel(0.5f, 0.5f);
    EXPECT_EQ(std::max({none[0], none[1], none[2]}), 0) << "projectScale 0 adds nothing";
}

} // namespace
