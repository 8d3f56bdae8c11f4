// One blob shadow drawn headless over a lit test scene seen from above: a
// grey floor and a box's orange top, both lit by one light, then the shadow's
// quad multiplying the frame buffer by its tinted disc. GL and the pipe's CPU
// reference agree; the ring of the shadow that the box leaves uncovered is
// darker than the bare floor by the disc's strength there; and the picture is
// the golden one (Tests/Engine/Graphics/golden/blob-shadow.png) within 2 a
// channel. QX_UPDATE_GOLDEN=1 writes the golden picture anew.
#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Graphics/SimpleShadow.h"
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/RenderLoopDraw.h"
#include "Tools/Texture/TexEncode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace BlobShadowPictureTest {

using GXTest::kSize;

// World to view: x stays, the world's z becomes the view's y and a height h
// the view's z -1.5 - h (the floor mid-way in the scene's depth range, what
// stands higher nearer the front).
const Math::Matrix43 kWorldToView{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1.5f};

// A world-space quad over x and z in [lo, hi] at `height`, facing up.
void DrawTop(float lo, float hi, float height)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& [x, z] : {std::pair{lo, lo}, std::pair{hi, lo}, std::pair{hi, hi}, std::pair{lo, hi}})
    {
        GXPosition3f32(x, height, z);
        GXNormal3f32(0, 1, 0);
    }
    GXEnd();
}

// A grey disc: 255 (1 - d^2 / c^2) at distance d from the centre c.
Platform::RgbaImage Disc(int size)
{
    Platform::RgbaImage img;
    img.width = img.height = size;
    img.pixels.resize(size_t(size) * size * 4);
    const float c = 0.5f * float(size - 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float d2 = ((float(x) - c) * (float(x) - c) + (float(y) - c) * (float(y) - c)) / (c * c);
            const uint8_t v = uint8_t(255.0f * std::max(0.0f, 1.0f - d2));
            uint8_t* p = img.pixels.data() + (size_t(y) * size + x) * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return img;
}

class BlobShadowPicture : public Fixtures::RenderLoopDraw
{
};

TEST_F(BlobShadowPicture, ALitFloorAndBoxWithOneBlobShadowMatchTheGoldenPicture)
{
    OrthoScene();
    GXLoadPosMtxImm(Graphics::GXMtxOf(kWorldToView), GX_PNMTX0);
    GXLoadNrmMtxImm(Graphics::GXMtxOf(kWorldToView), GX_PNMTX0);
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    // One light far above and a little aside, in view space.
    GXLightObj light;
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightPos(&light, 3e5f, 2e5f, -1e6f);
    GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{50, 50, 50, 255});
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{170, 170, 170, 255});
    DrawTop(0.0f, 1.0f, 0.0f); // the floor
    GXSetChanMatColor(GX_COLOR0A0, GXColor{220, 120, 40, 255});
    DrawTop(0.4f, 0.6f, 0.3f); // the box's top

    // The shadow: half extents 0.25 about the box's centre, on the floor.
    const Platform::RgbaImage disc = Disc(32);
    const Tools::Bytes texels = Tools::EncodeTexture(disc, GX_TF_RGBA8);
    GXTexObj texture;
    GXInitTexObj(&texture, texels.data(), 32, 32, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0, 0, 0, false, false, GX_ANISO_1);
    Graphics::ShadowSimpleCache cache = {};
    cache.shadowColor = 0x7F7F7FFF;
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 4; ++k)
        cache.corner[k] = Math::Vector(0.5f + 0.25f * signs[k][0], Graphics::SimpleShadow::kLift,
                                       0.5f + 0.25f * signs[k][1]);
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    viewport.invCameraMat = kWorldToView;
    Graphics::SimpleShadow shadows;
    shadows.sDrawQueue[0] = &cache;
    shadows.nextDrawIdx = 1;
    shadows.Draw(&viewport, &texture);
    GXDrawDone();

    ExpectFramesAgree("blob shadow over the lit floor and box");

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    GX::HostGL()->ReadEfb(0, 0, kSize, kSize, pixels.data(), nullptr);
    Platform::RgbaImage picture{kSize, kSize, pixels};
    // The view's y is the world's z; pixel row 0 is the top of the frame (the
    // largest view y).
    const auto at = [&](float x, float z) {
        return picture.At(int(x * kSize), kSize - 1 - int(z * kSize));
    };
    const uint8_t* floor = at(0.1f, 0.1f);
    const uint8_t* box = at(0.5f, 0.5f);
    EXPECT_GT(int(box[0]), int(box[2]) + 60) << "the box's orange top covers the shadow's centre";
    // 0.15 from the centre (0.6 of the half extent) the disc has 1 - 0.36 of
    // its strength: the floor keeps 1 - 0.64 (1 - 127/255) of its colour.
    const float factor = 1.0f - 0.64f * (1.0f - 127.0f / 255.0f);
    const uint8_t* ring = at(0.5f, 0.35f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(float(ring[c]), float(floor[c]) * factor, 6.0f) << "channel " << c;

    const char* source = std::getenv("QX_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "the tests run with QX_SOURCE_DIR set";
    const std::string golden =
        (std::filesystem::path(source) / "Tests" / "Engine" / "Graphics" / "golden" / "blob-shadow.png").string();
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

} // namespace BlobShadowPictureTest
