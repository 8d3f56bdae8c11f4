// Dynamic lights from their stored record: the contents of point and spot
// lights, the projected-effect scale, the radius floor, and a changed record
// applied to a live light.
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/Math/Matrix.h"
#include "Schema/Sext/Effects.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using json = nlohmann::json;

// Fields stand in the order the case tables fill them. Type 0 is a point light and 1 a spot; the
// rotation may be left out, which leaves the light along +z.
struct PointSpot
{
    int type;
    float radius;
    float projectScale;
    float inner, outer; // degrees
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
};

// A light record written by the tools, holding the point-spot record `p` with
// colour (1, 0.5, 0.25), intensity 2, mask 5 and position (1, 2, 3).
Fixtures::RecordBlob LightRecord(const PointSpot& p)
{
    // The stored colour is not yet multiplied by the intensity: (1, 0.5, 0.25) at intensity 2
    // reaches the light as (2, 1, 0.5).
    json spot = {{"lightType", p.type},
                 {"lightMask", 5},
                 {"projectScale", p.projectScale},
                 {"color", {{"r", 1.0}, {"g", 0.5}, {"b", 0.25}}},
                 {"intensity", 2.0},
                 {"pos", {{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}},
                 {"radius", p.radius},
                 {"orientation", {{"yaw", p.yaw}, {"pitch", p.pitch}, {"roll", p.roll}}},
                 {"coneAngles", {{"x", p.inner}, {"y", p.outer}}}};
    // The spot record is nested under the light record's own field, which is why the tests reach
    // it through As<Sext::LightAsset>().
    Fixtures::RecordBlob blob("light", json{{"PointSpotAsset", spot}});
    std::string error;
    EXPECT_TRUE(blob.Fix("light", &error)) << error;
    return blob;
}

// The tolerance is 1e-5 up to a magnitude of 1 and relative above it, so an expected inverse
// radius of 1000 may be off by 0.01.
void ExpectVector(const Math::Vector4& v, const Math::Vector4& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v.data[i], expected.data[i], 1e-5f * std::max(1.0f, std::fabs(expected.data[i])))
            << what << " [" << i << "]";
}

TEST(LightPointSpot, ARecordGivesTheLightItsContents)
{
    // The degree factor is rounded, so this cosine is not exactly 0; the expected values are
    // computed from it instead of being written as 0.
    const float c90 = std::cos(90.0f * 0.0174533f);
    const float c30 = std::cos(30.0f * 0.0174533f);
    // posInvRadius holds the position and 1 / radius. spotDirection holds the axis, then 1 for a
    // point light or the outer angle in degrees for a spot. boundData holds the radius, then (0,
    // 0, 1) for a point light or the outer angle's cosine, its sine and 0 for a spot.
    struct Case
    {
        const char* what;
        PointSpot record;
        float projectScale;
        Math::Vector4 posInvRadius, spotDirection, boundData;
    };
    // Radius 4 still keeps the effect scale and 4.01 loses it, which pins the limit from both
    // sides. For the 30 degree spot of radius 8, the inverse is 0.125, the cosine about 0.866 and
    // the sine 0.5.
    const Case cases[] = {
        {"a point light of radius 4 keeps its effect scale", {0, 4.0f, 2.5f, 0, 0}, 2.5f,
         {1, 2, 3, 0.25f}, {0, 0, 1, 1}, {4, 0, 0, 1}},
        {"a point light of radius 4.01 casts no effect light", {0, 4.01f, 2.5f, 0, 0}, 0.0f,
         {1, 2, 3, 1.0f / 4.01f}, {0, 0, 1, 1}, {4.01f, 0, 0, 1}},
        {"a spot light never casts an effect light", {1, 2.0f, 2.5f, 10, 90}, 0.0f,
         {1, 2, 3, 0.5f}, {0, 0, 1, 90}, {2, c90, std::sqrt(1 - c90 * c90), 0}},
        {"the inner cone angle changes nothing", {1, 2.0f, 0.0f, 80, 90}, 0.0f,
         {1, 2, 3, 0.5f}, {0, 0, 1, 90}, {2, c90, std::sqrt(1 - c90 * c90), 0}},
        {"a spot light of 30 degrees", {1, 8.0f, 0.0f, 0, 30}, 0.0f,
         {1, 2, 3, 0.125f}, {0, 0, 1, 30}, {8, c30, std::sqrt(1 - c30 * c30), 0}},
        {"a stored radius of 0 is floored at 0.001", {0, 0.0f, 0.0f, 0, 0}, 0.0f,
         {1, 2, 3, 1000.0f}, {0, 0, 1, 1}, {0.001f, 0, 0, 1}},
        {"a negative stored radius is floored too", {1, -3.0f, 0.0f, 0, 90}, 0.0f,
         {1, 2, 3, 1000.0f}, {0, 0, 1, 90}, {0.001f, c90, std::sqrt(1 - c90 * c90), 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::RecordBlob blob = LightRecord(c.record);
        Graphics::LightPointSpot light;
        // A value Create has to overwrite, so the check for 1 below proves that it resets the
        // mask.
        light.viewportVisibleMask = 0xFFFF;
        light.Create(blob.As<Sext::LightAsset>().PointSpotAsset);
        EXPECT_EQ(light.scene, nullptr);
        EXPECT_EQ(light.viewportVisibleMask, 1);
        EXPECT_EQ(light.lightMask, 5);
        EXPECT_FLOAT_EQ(light.GetProjectScale(), c.projectScale);
        // Without the floor, a stored radius of 0 would make the inverse infinite.
        EXPECT_TRUE(std::isfinite(light.posInvRadius.w()));
        ExpectVector(light.GetColor(), {2.0f, 1.0f, 0.5f, 0.0f}, "color");
        ExpectVector(light.posInvRadius, c.posInvRadius, "posInvRadius");
        ExpectVector(light.spotDirection, c.spotDirection, "spotDirection");
        ExpectVector(light.boundData, c.boundData, "boundData");
        EXPECT_EQ(light.IsSpot(), c.record.type != 0);
    }
}

TEST(LightPointSpot, ASpotLightPointsAlongTheThirdRowOfItsRotation)
{
    const float yaw = 1.2f, pitch = 0.4f, roll = -0.3f;
    Fixtures::RecordBlob blob = LightRecord({1, 8.0f, 0.0f, 0, 45, yaw, pitch, roll});
    Math::Matrix33 rotation;
    // The expected axis comes from the same three angles in the same order; swapping any two would
    // give another third row.
    rotation.MakeEulerInternal(yaw, pitch, roll);
    const Math::Vector z = rotation.GetRowInternal(2);
    Graphics::LightPointSpot light;
    light.Create(blob.As<Sext::LightAsset>().PointSpotAsset);
    ExpectVector(light.spotDirection, {z.x(), z.y(), z.z(), 45.0f}, "spotDirection");
    // Guards the test itself: if the axis stayed near (0, 0, 1), a light that ignored its rotation
    // would pass too.
    EXPECT_GT(std::fabs(z.x()) + std::fabs(z.y()), 0.1f) << "the rotation turns the axis";
}

TEST(LightPointSpot, AChangedRecordOnALiveLightRebuildsItButKeepsItsSceneAndViewports)
{
    Fixtures::RecordBlob point = LightRecord({0, 3.0f, 1.5f, 0, 0});
    Fixtures::RecordBlob spot = LightRecord({1, 6.0f, 0.0f, 0, 60});
    Graphics::LightPointSpot light;
    light.Create(point.As<Sext::LightAsset>().PointSpotAsset);
    // Differs from the 1 that Create sets, so a rebuild that went through the same reset would
    // show.
    light.SetViewportVisibleMask(0x00F0);
    EXPECT_FLOAT_EQ(light.GetProjectScale(), 1.5f);

    // The caller supplies the working contents; AmendAsset fills them from the record and sets the
    // light from them.
    Graphics::LightPointSpot::Contents scratch;
    light.AmendAsset(spot.As<Sext::LightAsset>().PointSpotAsset, scratch);
    // A light made directly from the new record is the yardstick: apart from the viewport mask,
    // the amended light has to match it, with nothing left of the old point light.
    Graphics::LightPointSpot fresh;
    fresh.Create(spot.As<Sext::LightAsset>().PointSpotAsset);
    EXPECT_EQ(light.viewportVisibleMask, 0x00F0);
    // The point light's 1.5 is gone because the record now describes a spot, which has no effect
    // scale.
    EXPECT_FLOAT_EQ(light.GetProjectScale(), 0.0f);
    EXPECT_EQ(light.lightMask, fresh.lightMask);
    ExpectVector(light.GetColor(), fresh.GetColor(), "color");
    ExpectVector(light.posInvRadius, fresh.posInvRadius, "posInvRadius");
    ExpectVector(light.spotDirection, fresh.spotDirection, "spotDirection");
    ExpectVector(light.boundData, fresh.boundData, "boundData");
    // The scratch contents are what was set.
    ExpectVector(scratch.data[3], fresh.boundData, "scratch");
}

TEST(LightPointSpot, BuildersFloorTheRadiusAndSettersKeepTheFourthComponent)
{
    Graphics::LightPointSpot::Contents contents;
    // The last argument is the radius. Given 0, the builder stores 0.001 in data[3].x and its
    // inverse, 1000, in data[1].w.
    contents.BuildPoint(Math::Vector(1, 1, 1), 1.0f, Math::Vector(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(contents.data[3].x(), 0.001f);
    EXPECT_FLOAT_EQ(contents.data[1].w(), 1000.0f);

    Graphics::LightPointSpot light;
    light.SetContents(contents);
    Math::Vector v(0.5f, 0.5f, 0.5f);
    // A marker in the fourth component: if a setter copied the whole vector, 9 would replace the
    // colour's 0 or the position's inverse radius.
    v.w() = 9.0f;
    light.SetColor(v);
    light.SetPosition(v);
    EXPECT_FLOAT_EQ(light.color.x(), 0.5f);
    EXPECT_FLOAT_EQ(light.posInvRadius.z(), 0.5f);
    EXPECT_FLOAT_EQ(light.color.w(), 0.0f);
    EXPECT_FLOAT_EQ(light.posInvRadius.w(), 1000.0f);
    // The setter does not share the builder's floor: this tiny radius becomes 0, and its inverse
    // is stored as 0 instead of 20000.
    light.SetRadius(0.00005f);
    EXPECT_FLOAT_EQ(light.posInvRadius.w(), 0.0f);
    EXPECT_FLOAT_EQ(light.boundData.x(), 0.0f);
}

} // namespace
