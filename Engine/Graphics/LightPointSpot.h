// Graphics::LightPointSpot: a dynamic point or spot light of a render scene. The
// lighting services make it from its stored record; the render core reads it
// into the viewports' hardware lights and light groups.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Math/Vector.h"

#include <cstdint>

namespace Graphics {

class Scene;

class LightPointSpot : public Node
{
public:
    LightPointSpot() : Node(T_LightPointSpot) {}

    // boundData.w: 1 for a point light, 0 for a spot light.
    bool IsSpot() const { return boundData.w() == 0.0f; }

    void SetColor(const Math::Vector& c)
    {
        color.x() = c.x();
        color.y() = c.y();
        color.z() = c.z();
    }
    void SetPosition(const Math::Vector& p)
    {
        posInvRadius.x() = p.x();
        posInvRadius.y() = p.y();
        posInvRadius.z() = p.z();
    }
    // Below 0.0001 the light reaches nothing.
    void SetRadius(float r)
    {
        const bool none = r < 0.0001f;
        boundData.x() = none ? 0.0f : r;
        posInvRadius.w() = none ? 0.0f : 1.0f / r;
    }
    void SetLightMask(uint16_t mask) { lightMask = mask; }
    void SetViewportVisibleMask(uint16_t mask) { viewportVisibleMask = mask; }
    void SetProjectScale(float s) { projectScale = s; }
    float GetProjectScale() const { return projectScale; }

    Scene* scene = nullptr;
    uint16_t sceneIndex = 0;
    uint16_t viewportVisibleMask = 1; // viewports whose mask shares a bit use the light
    uint16_t lightMask = 0;
    float projectScale = 0.0f; // non-zero: a projected effect light
    Math::Vector4 color{0, 0, 0, 0};         // r, g, b times the intensity
    Math::Vector4 posInvRadius{0, 0, 0, 0};  // position, 1 / radius
    Math::Vector4 spotDirection{0, 0, 1, 1}; // unit direction, outer cone angle in degrees
    Math::Vector4 boundData{0, 0, 0, 1};     // radius, cos and sin of the outer cone, kind
};

} // namespace Graphics
