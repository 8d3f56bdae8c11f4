// The demo root's render chain as a user sees it: qx headless and deterministic
// on the demo root (Content/demo, render/ sources). Every render blob the demo
// loads has a live entity, listed with its kind; the picture after the run
// shows the cube, the skinned strip, the flip-book and the sliding stripes where
// the description places them, in the colours of their source images as the
// demo's daylight kit lights them (within what their texture formats keep).
// The static meshes' triangle trees load without a report. The immediate model
// loads but draws nothing: only the user interface, which is not built, draws
// immediate prototypes.
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace DemoRenderRunTest {

using Fixtures::Rgb;
using nlohmann::json;

// A colour of a source image as the daylight kit lights it, within 8 either side
// (the formats quantise: CMPR and RGB565 to 5 and 6 bits, RGB5A3 to 5, C8
// through an RGB565 palette, I8 of the intensity).
bool Near(const uint8_t* pixel, const Rgb& c)
{
    return Fixtures::KitLit().Holds(pixel, c);
}

TEST(DemoRenderRun, TheDemoRootsRenderChainIsLiveAndDrawnWhereItsDescriptionPlacesIt)
{
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(464, true, {}, Fixtures::DemoLevelViewRootPath());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Render assets:"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("CollKDTree:"), std::string::npos) << "the tools' triangle trees load: " << run.errors;

    // Every blob of a render kind has its entity, and the dump lists it with its kind.
    const std::set<std::string> kinds = {"RawBlob",   "Texture",       "GenericShader", "RenderMode",
                                         "Effect",    "Material",      "StaticGeometry", "SkinGeometry",
                                         "Model",     "SkeletonBlob",  "ComboAnimBlob", "LightKit",
                                         "LightKitScene", "ImmediateGeometry", "ImmediateModel", "Basic3D",
                                         "UVMovementSettings", "TextureAnimationSettings", "GlobalFX"};
    std::set<std::string> listed, seenKinds;
    for (const json& entity : run.dump["renderEntities"])
    {
        listed.insert(entity["uid"].get<std::string>());
        seenKinds.insert(entity["kind"].get<std::string>());
    }
    for (const json& handle : run.dump["handles"])
    {
        if (!kinds.count(handle["typeName"].get<std::string>()))
            continue;
        const std::string uid = handle["uid"].get<std::string>();
        EXPECT_TRUE(handle["live"].get<bool>()) << uid << " " << handle["typeName"];
        EXPECT_TRUE(listed.count(uid)) << uid;
    }
    EXPECT_EQ(seenKinds, kinds) << "the demo has one of each kind at least";

    // The picture: points inside each element, the background above the level and
    // the floor below it.
    const Platform::RgbaImage& p = run.picture;
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 456);
    const Rgb orange{232, 120, 32}, navy{24, 40, 120}, green{40, 200, 60}, yellow{240, 220, 40};
    const Rgb light{200, 200, 200}, dark{60, 60, 60};
    const Rgb black{0, 0, 0};
    const struct
    {
        const char* what;
        int x, y;
        std::vector<Rgb> colours; // any one of them
    } points[] = {
        {"where no interface image is drawn", 200, 75, {black}},
        {"where no interface image is drawn", 165, 75, {black}},
        {"the cube's upper left cell", 235, 190, {navy}},
        {"the cube's upper right cell", 285, 190, {orange}},
        {"the cube's lower left cell", 235, 260, {orange}},
        {"the skinned strip's yellow band", 428, 185, {yellow}},
        {"the skinned strip's green band", 428, 235, {green}},
        {"the flip-book's cell", 430, 110,
         {{220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {250, 250, 250}}},
        {"a stripe (they slide)", 165, 365, {dark, light}},
        {"the next stripe", 185, 365, {dark, light}},
        {"the background above the level's far edge", 320, 140, {black}},
        {"the floor: the level's stripes, far enough to blend grey", 20, 430, {Rgb{138, 138, 138}}},
    };
    for (const auto& point : points)
    {
        const uint8_t* pixel = p.At(point.x, point.y);
        EXPECT_TRUE(std::any_of(point.colours.begin(), point.colours.end(),
                                [&](const Rgb& c) { return Near(pixel, c); }))
            << point.what << " at (" << point.x << ", " << point.y << "): " << int(pixel[0]) << ", " << int(pixel[1])
            << ", " << int(pixel[2]);
    }
    EXPECT_NE(Near(p.At(165, 365), dark), Near(p.At(185, 365), dark)) << "one dark stripe, one light";
}

} // namespace DemoRenderRunTest
