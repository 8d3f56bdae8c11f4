// One burst of particles drawn headless: 24 orange particles thrown out of a
// sphere in front of the camera, updated twice by the batcher's pass over
// memory, and their quads (positions and colours as the batcher wrote them)
// drawn untextured with alpha blending into the 64 x 64 frame. GL and the
// pipe's CPU reference agree, and the picture is the golden one
// (Tests/Game/Effects/golden/particle-burst.png) within 2 a channel.
// QX_UPDATE_GOLDEN=1 writes the golden picture anew.
#include "Platform/PNG/PNG.h"
#include "Tests/Game/Effects/ParticleRun.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ParticleBurstPictureTest {

using GXTest::kSize;
using nlohmann::json;

class ParticleBurstPicture : public GXTest::PipeTest
{
};

// The quads of a draw straight into the pipe: position and colour per vertex.
void DrawQuads(const Fixtures::MemoryTarget::Drawn& drawn)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(4 * drawn.quads));
    for (int v = 0; v < 4 * drawn.quads; ++v)
    {
        const uint8_t* at = drawn.vertices.data() + v * 24;
        GXPosition3f32(Endian::LoadBig<float>(at), Endian::LoadBig<float>(at + 4), Endian::LoadBig<float>(at + 8));
        const uint32_t c = Endian::LoadBig<uint32_t>(at + 12);
        GXColor4u8(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    GXEnd();
}

TEST_F(ParticleBurstPicture, ABurstInFrontOfTheCameraMatchesTheGoldenPicture)
{
    Fixtures::LogicWorld world;
    const json emit = {{"Burst", true},
                       {"EmitRate", {{"Min", 0}, {"Max", 24}}},
                       {"Lifetime", {{"Base", 2}}},
                       {"DirType", "AWAY_AXIS"},
                       {"Velocity", {{"Magnitude", 1}}}};
    const json update = {{"Motion", {{"Scale", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}}}},
                         {"Size", {{"Width", {{"Min", 0.3}, {"Max", 0.3}}}, {"Height", {{"Min", 0.3}, {"Max", 0.3}}}}},
                         {"Colors",
                          {{"Alpha", {{"Min", 0.9}, {"Max", 0.9}}},
                           {"Color", {{"Min", {{"r", 1}, {"g", 0.55}, {"b", 0.1}}}, {"Max", {{"r", 1}, {"g", 0.55}, {"b", 0.1}}}}}}}};
    const json volume = {{"volume_data", {{"type", "Sphere"}, {"_Sphere", {{"radius", 0.5}}}}}};
    auto* system = world.Add<FX::Particles::zFXParticleSystem>(
        0x11700, "FXParticleSystem",
        {{"ParticleData", {{"Emit", emit}, {"Update", update}}}, {"ParticleEmitterParameters", volume}});
    ASSERT_NE(system, nullptr);
    Fixtures::ParticleRun run(11);
    run.Register(system);
    FX::Particles::SystemInstance& instance = run.Start(system);
    // In front of the camera at the origin, which looks along +z.
    instance.mBaseTransform.transform.pos = {0, 0, 4};
    instance.Update(0.1f, false);
    run.Frame(0.25f);
    run.Frame(0.25f);
    ASSERT_FALSE(run.target.drawn.empty());
    const Fixtures::MemoryTarget::Drawn& drawn = run.target.drawn.back();
    ASSERT_EQ(drawn.quads, 24);

    // The camera: world +z into the view's -z, a perspective of 60 degrees.
    const float n = 1.0f, f = 10.0f;
    const Mtx44 persp = {{1.7320508f, 0, 0, 0}, {0, 1.7320508f, 0, 0}, {0, 0, n / (n - f), n * f / (n - f)}, {0, 0, -1, 0}};
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXSetViewport(0, 0, kSize, kSize, 0, 1);
    GXSetScissor(0, 0, kSize, kSize);
    const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
    GXLoadPosMtxImm(view, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(false, GX_ALWAYS, false);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    DrawQuads(drawn);
    GXDrawDone();

    ExpectFramesAgree("a burst of particles", 2, false);

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, pixels.data(), nullptr);
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] > 100 && pixels[i + 2] < 60;
    EXPECT_GT(lit, 40) << "orange particles cover part of the frame";
    EXPECT_LT(lit, kSize * kSize / 2) << "and leave most of it black";
    Platform::RgbaImage picture{kSize, kSize, pixels};

    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const std::string golden =
        (std::filesystem::path(source) / "Tests" / "Game" / "Effects" / "golden" / "particle-burst.png").string();
    std::string error;
    if (std::getenv("QX_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(Platform::WritePng(golden.c_str(), picture, &error)) << error;
    }
    Platform::RgbaImage expected;
    ASSERT_TRUE(Platform::ReadPng(golden.c_str(), &expected, &error)) << error;
    ASSERT_EQ(expected.width, kSize);
    ASSERT_EQ(expected.height, kSize);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(expected.pixels[i])));
    EXPECT_LE(worst, 2) << "the picture differs from the golden one by " << worst << " in a channel";
}

} // namespace ParticleBurstPictureTest
