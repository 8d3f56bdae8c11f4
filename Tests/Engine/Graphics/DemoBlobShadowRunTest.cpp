// The demo's blob shadows as a user sees them (Content/demo/hero-run.input,
// as scripts/run-demo plays it): the state dump lists the hero's and the
// crates' shadows in view with their colour, and in the
// picture the ground under the hero is darker than the same ground just
// outside its shadow by the shadow's colour factor at least.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace DemoBlobShadowRunTest {

using nlohmann::json;

constexpr const char* kHeroModel = "0x600001000";
constexpr const char* kCrateModel = "0x100002200";
// A frame of play as the hero takes off for its first jump: the nearer half
// of its shadow shows in front of its feet.
constexpr int kFrame = 262;

// The projection of a world point into a picture of the game camera of the
// dump (its matrix: the x, y and z axes and the position; its vertical field
// of view), the picture shown at 16:9.
std::array<float, 2> Project(const json& camera, const std::array<float, 3>& p, int width, int height)
{
    const json& m = camera["matrix"];
    float q[3], c[3];
    for (int i = 0; i < 3; ++i)
        q[i] = p[i] - m[3][i].get<float>();
    for (int r = 0; r < 3; ++r)
        c[r] = q[0] * m[r][0].get<float>() + q[1] * m[r][1].get<float>() + q[2] * m[r][2].get<float>();
    const float focal = 0.5f * float(height) / std::tan(0.5f * camera["fov"].get<float>());
    const float focalX = focal * float(width) / (float(height) * 16.0f / 9.0f);
    return {0.5f * float(width) + focalX * c[0] / c[2], 0.5f * float(height) - focal * c[1] / c[2]};
}

TEST(DemoBlobShadowRun, TheHeroAndTheCratesCastBlobShadowsThatDarkenTheGround)
{
    const Fixtures::DemoSequence run =
        Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + kFrame + 1, {kFrame}, {kFrame},
                                  {"--input=" + Fixtures::DemoContentPath("hero-run.input")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json& dump = Fixtures::SequenceDump(run, kFrame);
    ASSERT_TRUE(run.pictures.count(kFrame));
    const Platform::RgbaImage& picture = run.pictures.at(kFrame);

    // The 3D viewport that draws lists the shadows.
    const json* shadows = nullptr;
    for (const json& scene : dump["render"]["scenes"])
        for (const json& view : scene["views"])
            for (const json& viewport : view["viewports"])
                if (viewport["rendering"].get<bool>() && viewport.contains("blobShadows"))
                    shadows = &viewport["blobShadows"];
    ASSERT_NE(shadows, nullptr) << "a drawn 3D viewport of the scene's collider";
    const json* hero = nullptr;
    int crates = 0;
    for (const json& shadow : *shadows)
    {
        if (shadow["owner"] == kHeroModel)
            hero = &shadow;
        crates += shadow["owner"] == kCrateModel ? 1 : 0;
        EXPECT_EQ(shadow["colour"], "0x7F7F7F80") << "black at alpha 128, faded toward white";
    }
    EXPECT_GE(crates, 1) << shadows->dump();
    ASSERT_NE(hero, nullptr) << shadows->dump();

    // The shadow's centre on the ground, and the ground's direction toward the camera.
    std::array<float, 3> centre = {0, 0, 0};
    for (const json& corner : (*hero)["corners"])
        for (int i = 0; i < 3; ++i)
            centre[i] += 0.25f * corner[i].get<float>();
    const json& camera = dump["cameras"]["viewports"][0];
    const float fx = camera["matrix"][2][0].get<float>(), fz = camera["matrix"][2][2].get<float>();
    const float length = std::hypot(fx, fz);
    // A point on the ground d from the centre toward the camera: the same lane of
    // the level's stripes, lit alike.
    const auto pixel = [&](float d) {
        const std::array<float, 3> p = {centre[0] - d * fx / length, centre[1], centre[2] - d * fz / length};
        const std::array<float, 2> s = Project(camera, p, picture.width, picture.height);
        return picture.At(int(s[0]), int(s[1]));
    };
    // r of the shadow's half width (0.5) from its centre the texture has
    // 1 - r^2 of its full strength t, and the ground keeps 1 - t (1 - 127/255)
    // of its colour (within 8, the texture's filtering); 0.9 away lies outside
    // the shadow. Nearer the centre the hero's feet hide the ground.
    const uint8_t* beside = pixel(0.9f);
    for (float d : {0.2f, 0.3f})
    {
        const float r = d / 0.5f;
        const float factor = 1.0f - (1.0f - r * r) * (1.0f - 127.0f / 255.0f);
        const uint8_t* under = pixel(d);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_LE(float(under[c]), float(beside[c]) * factor + 8.0f)
                << "channel " << c << " at " << d << ": " << int(under[c]) << " under the hero, " << int(beside[c])
                << " beside";
        }
    }
    EXPECT_GT(int(beside[0]), 60) << "the ground beside the shadow is lit";
}

} // namespace DemoBlobShadowRunTest
