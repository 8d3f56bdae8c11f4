// Graphics::LightPointSpot: a dynamic point or spot light of a render scene. The
// older engine's light bridge makes it from its stored record and changes it
// through the setters; the render core reads it into the viewports' hardware
// lights and light groups.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Math/Vector.h"

#include <cstdint>

namespace Sext {
struct LightPointSpotAsset;
}

namespace Graphics {

class Scene;

class LightPointSpot : public Node
{
public:
    // The four vectors of a light's contents, in the order of the light's own
    // members from `color` to `boundData`, so that SetContents copies them at once.
    struct Contents
    {
        // Radius below 0.001 is taken as 0.001 (1/radius stays finite).
        void BuildPoint(const Math::Vector& color, float intensity, const Math::Vector& pos, float radius);
        // Angles in degrees; only the outer one shapes the light.
        void BuildSpot(const Math::Vector& color, float intensity, const Math::Vector& pos, float radius,
                       const Math::Vector& dir, float innerDeg, float outerDeg);

        Math::Vector4 data[4];
    };

    LightPointSpot() : Node(T_LightPointSpot) {}

    // Out of any scene, seen in viewport 1 only, then Reset from the record.
    void Create(const Sext::LightPointSpotAsset& asset);
    // Light mask, projected-effect scale and contents from the record.
    void Reset(const Sext::LightPointSpotAsset& asset);
    // A changed record on a live light, its contents built in `scratch`.
    void AmendAsset(const Sext::LightPointSpotAsset& asset, Contents& scratch);
    // Point light: colorW 0, dirW 1, dir (0, 0, 1). Spot light: dirW the outer
    // cone angle (degrees) and dir the third row of the orientation's rotation;
    // colorW is left alone.
    static void CalcTypeValues(float& colorW, float& dirW, Math::Vector& dir, const Sext::LightPointSpotAsset& asset);

    void SetContents(const Contents& contents)
    {
        color = contents.data[0];
        posInvRadius = contents.data[1];
        spotDirection = contents.data[2];
        boundData = contents.data[3];
    }
    const Math::Vector4& GetColor() const { return color; }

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
