// Dynamic lights made from their stored record.
#include "Engine/Graphics/LightPointSpot.h"

#include "Engine/Math/Matrix.h"
#include "Schema/Sext/Effects.h"

#include <algorithm>
#include <cmath>

namespace Graphics {

namespace {

// Turns a stored light record into the four vectors a light keeps. Create resets the scene link
// and viewport mask, then hands over to Reset; Reset and AmendAsset both build through
// BuildFromRecord, which picks the point or spot builder, and SetContents then overwrites the live
// vectors. Changes made earlier through the colour, position or radius setters are therefore lost
// on either path.
constexpr float kMinRadius = 0.001f;                // world units; keeps 1/radius finite
constexpr float kConeDegreesToRadians = 0.0174533f; // pi / 180 to six figures, as the cone's cosine uses
constexpr float kProjectedMaxRadius = 4.0f;         // larger point lights cast no effect light

// The effect-light scale a record asks for: point lights of small reach only.
float RecordProjectScale(const Sext::LightPointSpotAsset& asset)
{
    // The limit is inclusive: a point light of radius 4.0 keeps its stored scale, one of 4.5 gets
    // 0, and so does a spot light of any radius.
    return asset.lightType.get() == 0 && asset.radius.get() <= kProjectedMaxRadius ? asset.projectScale.get() : 0.0f;
}

// The light's contents from the record; a radius of 0 or below is floored as
// the builders floor it.
void BuildFromRecord(LightPointSpot::Contents& contents, const Sext::LightPointSpotAsset& asset)
{
    const Math::Vector color(asset.color.r.get(), asset.color.g.get(), asset.color.b.get());
    const Math::Vector pos(asset.pos.x.get(), asset.pos.y.get(), asset.pos.z.get());
    if (asset.lightType.get() == 0)
    {
        contents.BuildPoint(color, asset.intensity.get(), pos, asset.radius.get());
        return;
    }
    // colorW is only here to satisfy the call; dirW comes back as the outer cone angle in degrees
    // and goes on as outerDeg.
    float colorW = 0.0f, dirW = 0.0f;
    Math::Vector dir;
    LightPointSpot::CalcTypeValues(colorW, dirW, dir, asset);
    contents.BuildSpot(color, asset.intensity.get(), pos, asset.radius.get(), dir, asset.coneAngles.x.get(), dirW);
}

} // namespace

void LightPointSpot::Contents::BuildPoint(const Math::Vector& c, float intensity, const Math::Vector& pos, float radius)
{
    // A radius of 0 becomes 0.001, so the stored inverse is about 1000 rather than infinite.
    radius = std::max(radius, kMinRadius);
    // Intensity is folded in here and not kept apart, so a later SetColor must be given a colour
    // already multiplied by it.
    data[0] = Math::Vector4(intensity * c.x(), intensity * c.y(), intensity * c.z(), 0.0f);
    data[1] = Math::Vector4(pos.x(), pos.y(), pos.z(), 1.0f / radius);
    data[2] = Math::Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    data[3] = Math::Vector4(radius, 0.0f, 0.0f, 1.0f);
}

void LightPointSpot::Contents::BuildSpot(const Math::Vector& c, float intensity, const Math::Vector& pos, float radius,
                                         const Math::Vector& dir, float, float outerDeg)
{
    radius = std::max(radius, kMinRadius);
    const float cosOuter = std::cos(outerDeg * kConeDegreesToRadians);
    // Rounding can take the squared cosine just past 1; the clamp keeps the root from becoming
    // NaN. At 60 degrees the cosine is 0.5 and the sine about 0.866.
    const float sinOuter = std::sqrt(std::max(0.0f, 1.0f - cosOuter * cosOuter));
    data[0] = Math::Vector4(intensity * c.x(), intensity * c.y(), intensity * c.z(), 0.0f);
    data[1] = Math::Vector4(pos.x(), pos.y(), pos.z(), 1.0f / radius);
    data[2] = Math::Vector4(dir.x(), dir.y(), dir.z(), outerDeg);
    // The exact 0 in w is what IsSpot tests for.
    data[3] = Math::Vector4(radius, cosOuter, sinOuter, 0.0f);
}

void LightPointSpot::CalcTypeValues(float& colorW, float& dirW, Math::Vector& dir,
                                    const Sext::LightPointSpotAsset& asset)
{
    if (asset.lightType.get() == 0)
    {
        colorW = 0.0f;
        dirW = 1.0f;
        dir = Math::Vector(0.0f, 0.0f, 1.0f);
        return;
    }
    Math::Matrix33 rotation;
    rotation.MakeEulerInternal(asset.orientation.yaw.get(), asset.orientation.pitch.get(),
                               asset.orientation.roll.get());
    dir = rotation.GetRowInternal(2);
    dirW = asset.coneAngles.y.get();
}

void LightPointSpot::Create(const Sext::LightPointSpotAsset& asset)
{
    scene = nullptr;
    viewportVisibleMask = 1;
    // Reset leaves scene and viewportVisibleMask alone, so they are set here.
    Reset(asset);
}

void LightPointSpot::Reset(const Sext::LightPointSpotAsset& asset)
{
    lightMask = asset.lightMask.get();
    projectScale = RecordProjectScale(asset);
    Contents contents;
    BuildFromRecord(contents, asset);
    SetContents(contents);
}

void LightPointSpot::AmendAsset(const Sext::LightPointSpotAsset& asset, Contents& scratch)
{
    const float scale = RecordProjectScale(asset);
    if (scale != GetProjectScale())
        SetProjectScale(scale);
    BuildFromRecord(scratch, asset);
    SetLightMask(asset.lightMask.get());
    SetContents(scratch);
}

} // namespace Graphics
