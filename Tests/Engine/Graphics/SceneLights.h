// Dynamic lights in a test scene and the light arrays a viewport builds from
// them, over frame memory and a light-kit list of the test's own.
#pragma once

#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

namespace GraphicsTest {

// A 3D viewport of a 100 x 100 target, looking down +z from the origin with a
// 90-degree field of view, near 1, far 100.
struct KnownCamera
{
    KnownCamera() : viewport(Graphics::Viewport::VIEWPORT_3D)
    {
        target.width = target.height = 100;
        viewport.Create();
        viewport.SetPerspProjectionZ(std::numbers::pi_v<float> / 2.0f, 1.0f, 1.0f, 100.0f);
        viewport.Refresh(&target);
    }
    Graphics::Viewport viewport;
    Fixtures::RecordingTarget target;
};

class SceneLights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Memory::updateFrameAllocator = {frameMemory, int(sizeof frameMemory), 0};
        Graphics::LightKitManager::g_instance = &kits;
        scene = std::make_unique<Fixtures::TestScene>(8, 8, 8, 16);
    }
    void TearDown() override
    {
        scene.reset();
        Graphics::LightKitManager::g_instance = nullptr;
        Memory::updateFrameAllocator = {};
    }

    Graphics::LightPointSpot& AddLight(const Math::Vector& pos, float radius, const Math::Vector& color,
                                       uint16_t viewportMask = 1, uint16_t lightMask = 1)
    {
        lights.push_back(std::make_unique<Graphics::LightPointSpot>());
        Graphics::LightPointSpot& light = *lights.back();
        light.SetPosition(pos);
        light.SetRadius(radius);
        light.SetColor(color);
        light.SetViewportVisibleMask(viewportMask);
        light.SetLightMask(lightMask);
        scene->scene.AddLightPointSpot(&light);
        return light;
    }

    // A spot light at `pos` pointing along the unit `dir` with an outer cone of
    // `degrees`.
    Graphics::LightPointSpot& AddSpot(const Math::Vector& pos, float radius, const Math::Vector& dir, float degrees)
    {
        Graphics::LightPointSpot& light = AddLight(pos, radius, {1, 1, 1});
        const float c = std::cos(degrees * std::numbers::pi_v<float> / 180.0f);
        light.spotDirection.Assign(dir.x(), dir.y(), dir.z(), degrees);
        light.boundData.Assign(radius, c, std::sqrt(1.0f - c * c), 0.0f);
        return light;
    }

    // The scene's light data and the viewport's light groups of this frame.
    void BuildLightArrays()
    {
        scene->scene.UpdateLightArrays();
        cam.viewport.UpdateLightArrays(&scene->scene);
    }

    alignas(32) uint8_t frameMemory[0x8000];
    Graphics::LightKitManager kits;
    std::unique_ptr<Fixtures::TestScene> scene;
    std::vector<std::unique_ptr<Graphics::LightPointSpot>> lights;
    KnownCamera cam;
};

} // namespace GraphicsTest
