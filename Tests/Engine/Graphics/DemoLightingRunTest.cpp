// The demo level's dynamic lights, seen from the level view's fixed place
// (no player): the yard lamp, a point light whose strobe rises to full colour
// at 1 s and then every 2 s, and the lamp effect's glow, a projected effect
// light that flashes for 0.5 s from 0.5 s of each 2 s cycle of the effect
// (started at 2.5 s), so as the strobe fires. The same frame of a root whose
// two lights are dark is the unlit picture.
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// The frame of play in the glow's first flash (3.0 s to 3.5 s).
constexpr int kGlowing = 195;
// Frames of play around the glow's first two flashes, dumped each frame.
constexpr int kFirstFlash = 172, kSecondFlash = 292, kFlashSpan = 45;

std::vector<int> DumpFrames()
{
    std::vector<int> frames;
    for (int start : {kFirstFlash, kSecondFlash})
        for (int f = start; f < start + kFlashSpan; ++f)
            frames.push_back(f);
    return frames;
}

// The level view's root with the yard lamp and the lamp's glow made black.
std::string DarkRootPath()
{
    static Fixtures::TempDir dir;
    static const std::string root = Fixtures::BuildDemoRootVariant(dir, [](Tools::Json& blobs) {
        for (auto blob = blobs.begin(); blob != blobs.end();)
        {
            if (blob->value("type", Tools::Json()) == "Player")
            {
                blob = blobs.erase(blob);
                continue;
            }
            const Tools::Json name = blob->value("name", Tools::Json());
            if (name == "yard lamp" || name == "lamp glow")
                (*blob)["record"]["PointSpotAsset"]["color"] = {{"r", 0}, {"g", 0}, {"b", 0}};
            ++blob;
        }
    });
    return root;
}

class DemoLightingRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const int frames = Fixtures::DemoSceneStartFrame() + kGlowing;
        lit_ = new Fixtures::DemoSequence(
            Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + kSecondFlash + kFlashSpan, DumpFrames(),
                                      {kGlowing}, {}, Fixtures::DemoLevelViewRootPath()));
        unlit_ = new Fixtures::DemoSequence(Fixtures::RunDemoSequence(frames, {kGlowing}, {kGlowing}, {}, DarkRootPath()));
    }
    static void TearDownTestSuite()
    {
        delete lit_;
        delete unlit_;
    }

    static Fixtures::DemoSequence* lit_;
    static Fixtures::DemoSequence* unlit_;
};

Fixtures::DemoSequence* DemoLightingRun::lit_ = nullptr;
Fixtures::DemoSequence* DemoLightingRun::unlit_ = nullptr;

TEST_F(DemoLightingRun, TheGlowIsProjectedOntoTheFloorAroundIt)
{
    ASSERT_EQ(lit_->exitCode, 0) << lit_->errors;
    // The placed "lamp glow" (switched off, at the origin) and the effect's
    // temporary light from it are the scene's effect lights; the burning one
    // gathers the floor's triangles within its 4 units.
    const json& scenes = Fixtures::SequenceDump(*lit_, kGlowing)["render"]["scenes"];
    int projected = 0, gathering = 0;
    for (const json& scene : scenes)
    {
        for (const json& light : scene["fxLightsProjected"])
        {
            ++projected;
            EXPECT_FLOAT_EQ(light["radius"].get<float>(), 4.0f);
            EXPECT_LE(light["triangles"].get<int>(), 384);
            gathering += light["triangles"].get<int>() > 0;
        }
    }
    EXPECT_EQ(projected, 2);
    EXPECT_EQ(gathering, 1) << "the burning glow over the floor";
}

// The yard lamp's red sent and whether the glow's temporary light is lit.
struct LampAndGlow
{
    float lamp = 0.0f;
    bool glow = false;
};

LampAndGlow LightsAt(const Fixtures::DemoSequence& run, int frame)
{
    LampAndGlow out;
    for (const json& light : Fixtures::SequenceDump(run, frame)["lights"])
    {
        if (light["uid"] == "0x100002051")
            out.lamp = light["colorSent"][0].get<float>();
        out.glow = out.glow || (light["uid"] == "0x10000F043" && light["lit"] == true);
    }
    return out;
}

TEST_F(DemoLightingRun, TheLevelsLightKitSceneIsAppliedToTheGameScene)
{
    ASSERT_EQ(lit_->exitCode, 0) << lit_->errors;
    // The game's scene holds the level's "daylight scene" applied once, since
    // the scene started.
    int applied = 0;
    for (const json& scene : Fixtures::SequenceDump(*lit_, kFirstFlash)["render"]["scenes"])
        applied += scene["kitSceneApplied"].get<int>();
    EXPECT_EQ(applied, 1);
}

TEST_F(DemoLightingRun, TheGlowFlashesAsTheLampsStrobeFires)
{
    ASSERT_EQ(lit_->exitCode, 0) << lit_->errors;
    for (int start : {kFirstFlash, kSecondFlash})
    {
        SCOPED_TRACE(start);
        // The strobe fires: the first frame the lamp rises from its least colour.
        int fires = -1, glowOn = -1, glowOff = -1;
        for (int f = start + 1; f < start + kFlashSpan; ++f)
        {
            const LampAndGlow before = LightsAt(*lit_, f - 1), now = LightsAt(*lit_, f);
            if (fires < 0 && now.lamp > before.lamp + 0.01f)
                fires = f;
            if (glowOn < 0 && now.glow && !before.glow)
                glowOn = f;
            if (glowOn >= 0 && glowOff < 0 && !now.glow)
                glowOff = f;
        }
        ASSERT_GE(fires, 0) << "the strobe fires";
        ASSERT_GE(glowOn, 0) << "the glow lights";
        ASSERT_GE(glowOff, 0) << "the glow goes out again";
        EXPECT_LE(std::abs(glowOn - fires), 1) << "the glow lights as the strobe fires";
        EXPECT_NEAR(glowOff - glowOn, 30, 1) << "a flash of half a second";
        EXPECT_FLOAT_EQ(LightsAt(*lit_, glowOff).lamp, 1.0f) << "the lamp is still at its full colour";
        EXPECT_FALSE(LightsAt(*lit_, start).glow) << "dark before the strobe fires";
    }
}

TEST_F(DemoLightingRun, TheLitPictureIsBrighterThanTheUnlitOneOfTheSameFrame)
{
    ASSERT_EQ(lit_->exitCode, 0) << lit_->errors;
    ASSERT_EQ(unlit_->exitCode, 0) << unlit_->errors;
    const Platform::RgbaImage& lit = Fixtures::SequencePicture(*lit_, kGlowing);
    const Platform::RgbaImage& unlit = Fixtures::SequencePicture(*unlit_, kGlowing);
    ASSERT_EQ(lit.width, unlit.width);
    ASSERT_EQ(lit.height, unlit.height);
    int brighter = 0, darker = 0;
    for (int y = 0; y < lit.height; ++y)
    {
        for (int x = 0; x < lit.width; ++x)
        {
            const uint8_t* a = lit.At(x, y);
            const uint8_t* b = unlit.At(x, y);
            const int gain = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
            brighter += gain > 12;
            darker += gain < -12;
        }
    }
    const int pixels = lit.width * lit.height;
    EXPECT_GT(brighter, pixels / 50) << "the lamp and the glow light part of the yard";
    EXPECT_LT(darker, pixels / 500) << "a light only adds";
}

} // namespace
