// Viewports: projection and aspect, the frustum of a known camera, distance
// culling and fade, fog constants, the light arrays and the scissor box.
#include "Engine/Graphics/Scene.h"
#include "Tests/Engine/Graphics/SceneLights.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Graphics::FrustumPlanes;
using Graphics::Viewport;

using GraphicsTest::KnownCamera;

TEST(Viewport, WidthFollowsHeightByTheRectanglesAspect)
{
    Viewport viewport(Viewport::VIEWPORT_3D);
    viewport.Create();
    viewport.SetProjectionZ(1.0f, 2.0f, 1.0f, 10.0f);
    Fixtures::RecordingTarget target;
    target.width = 640;
    target.height = 456;
    viewport.Refresh(&target);
    EXPECT_EQ(viewport.rect.w, 640);
    EXPECT_EQ(viewport.rect.h, 456);
    EXPECT_FLOAT_EQ(viewport.width, 2.0f * 640.0f / 456.0f);
    EXPECT_FLOAT_EQ(viewport.perspScale, 1.0f / 456.0f);

    // Height following width, and the split-screen corners in pixels.
    viewport.aspectMode = Viewport::ASPECT_HEIGHT;
    viewport.SetRelativeCorner(0.5f, 0.0f, 1.0f, 0.5f);
    viewport.Refresh(&target);
    EXPECT_EQ(viewport.rect.x, 320);
    EXPECT_EQ(viewport.rect.w, 320);
    EXPECT_EQ(viewport.rect.h, 228);
    EXPECT_FLOAT_EQ(viewport.height, viewport.width * 228.0f / 320.0f);
}

TEST(Viewport, AnEmptyTargetLeavesTheExtentsFinite)
{
    Viewport viewport(Viewport::VIEWPORT_3D);
    viewport.Create();
    Fixtures::RecordingTarget target;
    target.width = target.height = 0;
    viewport.Refresh(&target);
    EXPECT_TRUE(std::isfinite(viewport.width));
    for (const Math::Vector4& plane : viewport.frust.planes)
        EXPECT_TRUE(std::isfinite(plane.x()) && std::isfinite(plane.w()));
}

TEST(Viewport, TheFrustumOfAKnownCameraCullsSpheresAtItsPlanes)
{
    KnownCamera cam;
    const FrustumPlanes& f = cam.viewport.GetFrustumPlanes();
    const float r = 1.0f, z = 50.0f, eps = 1e-3f;
    // A side plane x = z (and its mirror) lies at the distance x - z over sqrt 2:
    // a sphere touches it from outside at x = z + r sqrt 2.
    const float edge = z + r * std::sqrt(2.0f);
    const struct
    {
        Math::Vector4 sphere;
        bool culled;
    } cases[] = {
        {{0, 0, z, r}, false},
        {{edge - eps, 0, z, r}, false},
        {{edge + eps, 0, z, r}, true},
        {{-(edge - eps), 0, z, r}, false},
        {{-(edge + eps), 0, z, r}, true},
        {{0, edge - eps, z, r}, false},
        {{0, -(edge + eps), z, r}, true},
        // Near plane at z = 1 and far plane at z = 100.
        {{0, 0, 1.0f - r + eps, r}, false},
        {{0, 0, 1.0f - r - eps, r}, true},
        {{0, 0, 100.0f + r - eps, r}, false},
        {{0, 0, 100.0f + r + eps, r}, true},
        {{0, 0, -50, r}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.Cull(c.sphere), c.culled)
            << "sphere (" << c.sphere.x() << ", " << c.sphere.y() << ", " << c.sphere.z() << ")";

    // The corners lie on their three planes.
    Math::Vector corners[8];
    f.GetCorners(corners);
    EXPECT_NEAR(corners[0].z(), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(corners[4].x()), 100.0f, 1e-2f);
    EXPECT_NEAR(corners[4].z(), 100.0f, 1e-2f);
}

TEST(Viewport, LodDataFadesAndCullsAtItsDistances)
{
    const struct
    {
        float offDist, fadeBand;
        float fullAt, noneAt; // fade 1 and fade 0
    } cases[] = {
        {100.0f, 4.0f, 96.0f, 100.0f},
        {20.0f, 10.0f, 10.0f, 20.0f},
        {3.0f, 4.0f, 0.1f, 4.1f}, // shorter than its band: off = band + 0.1
    };
    KnownCamera cam;
    const FrustumPlanes& f = cam.viewport.GetFrustumPlanes();
    for (const auto& c : cases)
    {
        Math::Vector4 lod;
        FrustumPlanes::InitLodData(lod, c.offDist, c.fadeBand, 50.0f);
        auto fadeAt = [&](float d) { return lod.x() * d * d + lod.y(); };
        EXPECT_NEAR(fadeAt(c.fullAt), 1.0f, 1e-3f) << c.offDist;
        EXPECT_NEAR(fadeAt(c.noneAt), 0.0f, 1e-3f) << c.offDist;
        // Culled from just inside the far end of the band.
        const float cutoff = std::sqrt(lod.w());
        EXPECT_LT(cutoff, c.noneAt) << c.offDist;
        EXPECT_GT(cutoff, 0.99f * c.noneAt) << c.offDist;
        float fade = -1;
        uint8_t vertLOD = 9;
        EXPECT_FALSE(f.CullLOD({0, 0, 0.999f * cutoff, 0.0f}, lod, fade, vertLOD)) << c.offDist;
        EXPECT_NEAR(fade, fadeAt(0.999f * cutoff), 1e-4f);
        EXPECT_TRUE(f.CullLOD({0, 0, 1.001f * cutoff, 0.0f}, lod, fade, vertLOD)) << c.offDist;
    }
    // Vertex level of detail beyond its distance; offDist 0: never culled, full fade.
    Math::Vector4 lod;
    FrustumPlanes::InitLodData(lod, 0.0f, 4.0f, 30.0f);
    for (const float d : {10.0f, 60.0f, 99.0f})
    {
        float fade = 0;
        uint8_t vertLOD = 9;
        EXPECT_FALSE(f.CullLOD({0, 0, d, 0.5f}, lod, fade, vertLOD)) << d;
        EXPECT_EQ(fade, 1.0f);
        EXPECT_EQ(vertLOD, d > 30.0f ? 1 : 0) << d;
    }
}

TEST(Viewport, FogRangesAndModes)
{
    Viewport viewport(Viewport::VIEWPORT_3D);
    viewport.SetFogStartEnd(10, 5, 1);
    EXPECT_EQ(viewport.fogStart, 5.0f);
    EXPECT_EQ(viewport.fogEnd, 10.0f);
    EXPECT_EQ(viewport.fogMode, Viewport::FOGMODE_Linear);
    EXPECT_FLOAT_EQ(viewport.fogLerpParam.y(), 0.2f);
    EXPECT_FLOAT_EQ(viewport.fogLerpParam.x(), -1.0f);

    const struct
    {
        float start, end;
        int mode;
        Viewport::FogInterpolationMode expected;
        Math::Vector4 modeParam;
    } cases[] = {
        {5, 5, 3, Viewport::FOGMODE_None, {0, 0, 0, 1}}, // equal ends: off whatever the mode
        {1, 2, 0, Viewport::FOGMODE_None, {0, 0, 0, 1}},
        {1, 2, 2, Viewport::FOGMODE_Exponential, {1, 0, -1, 1}},
        {1, 2, 3, Viewport::FOGMODE_Exponential2, {1, 0, -1, 2}},
        {1, 2, 4, Viewport::FOGMODE_InverseExponential, {0, 0, 1, 1}},
        {1, 2, 5, Viewport::FOGMODE_InverseExponential2, {0, 0, 1, 2}},
        {1, 2, 9, Viewport::FOGMODE_None, {0, 0, 0, 1}}, // outside the table: off
    };
    for (const auto& c : cases)
    {
        viewport.SetFogStartEnd(c.start, c.end, c.mode);
        EXPECT_EQ(viewport.fogMode, c.expected) << "mode " << c.mode;
        EXPECT_TRUE(Math::Equal4(viewport.fogModeParam, c.modeParam, 0)) << "mode " << c.mode;
        if (c.expected == Viewport::FOGMODE_None)
        {
            EXPECT_FLOAT_EQ(viewport.fogLerpParam.x(), 1e-6f) << "mode " << c.mode;
        }
    }
    viewport.SetHeightFogStartEnd(8, 4, 4);
    EXPECT_TRUE(Math::Equal4(viewport.heightFogLerpParam, {1.0f, -0.25f, 4.0f, 8.0f}, 1e-6f));
}

using ViewportLights = GraphicsTest::SceneLights;

TEST_F(ViewportLights, BlackOrMaskedLightsTakeNoLaneButRecordTheirMasks)
{
    AddLight({0, 0, 10}, 5, {1, 1, 1}, 1, 0x10);
    AddLight({0, 0, 20}, 5, {0, 0, 0}, 1, 0x20); // black
    AddLight({0, 0, 30}, 5, {1, 0, 0}, 2, 0x40); // another viewport's
    BuildLightArrays();
    EXPECT_EQ(Viewport::pointDynCount, 1);
    EXPECT_EQ(Viewport::lightPointDyn[0].sceneIdx[0], 0);
    EXPECT_EQ(Viewport::lightPointDyn[0].lightMask[1], 0) << "padding lanes are cleared";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Viewport::lightSceneMasks[i], 0x10 << i);
    ASSERT_NE(cam.viewport.lights, nullptr);
    EXPECT_EQ(cam.viewport.kitLightIndex, 3);
}

TEST_F(ViewportLights, NoLightsAndNoKitsAllocateNothing)
{
    Graphics::LightKitManager none;
    Graphics::LightKitManager::g_instance = &none;
    cam.viewport.UpdateLightArrays(&scene->scene);
    Graphics::LightKitManager::g_instance = &kits;
    EXPECT_EQ(cam.viewport.lights, nullptr);
    EXPECT_EQ(Memory::updateFrameAllocator.pos, 0);
}

TEST_F(ViewportLights, KitLightsArePlacedByTheKitsIndex)
{
    Graphics::LightKitData& kit = scene->scene.kitArray[2];
    kit.lookupColor[0].Assign(4, 2, 0, 0); // halved: (2, 1, 0), scaled down by 2
    kit.lookupVec[1].Assign(0, 1, 0, 0);
    kits.RefreshLightKitList();
    cam.viewport.UpdateLightArrays(&scene->scene);
    ASSERT_NE(cam.viewport.lights, nullptr);
    const GXLightObj& hw = cam.viewport.lights[cam.viewport.kitLightIndex + 4 * kit.index + 2];
    EXPECT_EQ(hw.color.r, 255);
    EXPECT_EQ(hw.color.g, 127);
    EXPECT_EQ(hw.color.b, 0);
    EXPECT_FLOAT_EQ(hw.a0, 2.0f) << "the scale goes into the angle attenuation";
    EXPECT_GT(std::fabs(hw.py), 1e17f) << "far along its direction";
}

// A light's colour comes from stored records, which may hold anything: a
// channel below 0, past its bound or no number at all ends at 0 or 255.
TEST(Viewport, LightColoursOfAnyValueBecomeChannelsInRange)
{
    const float nan = std::nanf(""), inf = INFINITY;
    const struct
    {
        float r, g, b;
        GXColor color;
        float scale;
    } cases[] = {
        {2, 1, 0, {255, 127, 0, 255}, 1},
        {4, 2, 0, {255, 127, 0, 255}, 2},
        {-4, 1, 0.5f, {0, 127, 63, 255}, 1},
        {nan, 1, 0, {0, 127, 0, 255}, 1},
        {inf, 1, 0, {0, 0, 0, 255}, inf},
        {-inf, nan, 2, {0, 0, 255, 255}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        GXColor color{};
        float scale = 0;
        Viewport::AdjustLightColor(color, scale, c.r, c.g, c.b);
        EXPECT_EQ(color.r, c.color.r);
        EXPECT_EQ(color.g, c.color.g);
        EXPECT_EQ(color.b, c.color.b);
        EXPECT_EQ(color.a, 255);
        EXPECT_EQ(scale, c.scale);
    }
}

TEST(Viewport, TheScissorBoxOfAWorldBox)
{
    KnownCamera cam;
    Viewport& v = cam.viewport;
    Math::Vector corners[8];
    v.GetFrustumPlanes().GetCorners(corners);
    int rect[4];

    // A box in the middle of the view, wholly inside.
    EXPECT_TRUE(v.ComputeScissorAABB(rect, {{-5, -5, 45}, {5, 5, 55}}, corners));
    EXPECT_GT(rect[2], 0);
    EXPECT_LT(rect[2], 100);
    EXPECT_NEAR(rect[0] + rect[2] / 2.0f, 50.0f, 3.0f);

    // Behind the camera: nothing.
    EXPECT_FALSE(v.ComputeScissorAABB(rect, {{-5, -5, -20}, {5, 5, -10}}, corners));
    EXPECT_EQ(rect[2], -1);

    // A box around the camera holds frustum corners: the whole viewport.
    EXPECT_TRUE(v.ComputeScissorAABB(rect, {{-10, -10, -10}, {10, 10, 10}}, corners));
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[2], 100);
    EXPECT_EQ(rect[3], 100);

    // A box crossing one side: clipped to that edge of the viewport only.
    EXPECT_TRUE(v.ComputeScissorAABB(rect, {{40, -5, 45}, {80, 5, 55}}, corners));
    EXPECT_NE(rect[0] == 0, rect[0] + rect[2] == 100);
    EXPECT_GT(rect[2], 0);
}

} // namespace
