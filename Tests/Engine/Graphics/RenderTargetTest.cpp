// Texture render targets: the format word's bits, the texture made when the
// target is attached (half the target's size, a quarter per quadrant with four
// textures), and a picture drawn into a target, copied out at its finish and
// read as a texture by a later draw, in GL and in the CPU reference alike.
#include "Engine/Graphics/RenderTarget.h"
#include "Tests/Platform/GX/GXTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Graphics::TextureRenderTargetCommon;
using Graphics::TextureRenderTargetWii;

class RenderTargetTest : public GXTest::PipeTest
{
protected:
    // An orthographic camera over the square of `size` pixels at the frame
    // buffer's corner: x, y in 0..1 map to it (y up), z 0 to depth 0.5.
    static void Square(int size)
    {
        const Mtx44 ortho = {{2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, float(size), float(size), 0, 1);
        GXSetScissor(0, 0, uint32_t(size), uint32_t(size));
        const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1.5f}};
        GXLoadPosMtxImm(view, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetCullMode(GX_CULL_NONE);
    }

    // A quad over x0..x1, y0..y1 with texture coordinates 0..1 over it; one
    // stage shows the vertex colour, or the texture of map 0 when `textured`.
    static void Quad(float x0, float y0, float x1, float y1, GXColor color, bool textured)
    {
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(textured ? 1 : 0);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, textured ? GX_TEXCOORD0 : GX_TEXCOORD_NULL,
                      textured ? GX_TEXMAP0 : GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, textured ? GX_REPLACE : GX_PASSCLR);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& c : corners)
        {
            GXPosition3f32(x0 + c[0] * (x1 - x0), y0 + c[1] * (y1 - y0), 0);
            GXColor4u8(color.r, color.g, color.b, color.a);
            GXTexCoord2f32(c[0], c[1]);
        }
        GXEnd();
    }

};

TEST_F(RenderTargetTest, TheFormatWordsBitsAndTheTexturesMadeWhenTheTargetIsAttached)
{
    const struct
    {
        const char* name;
        int size, textures, format;
        bool depth, msaa;
        int side;       // of each texture
        GXTexFmt pixel; // the texture's format
    } cases[] = {
        {"RGBA8 with depth", 128, 1, TextureRenderTargetCommon::kDepthBit, true, false, 64, GX_TF_RGBA8},
        {"RGB565, multisampled", 128, 1, 8 | TextureRenderTargetCommon::kMsaaBit, false, true, 64, GX_TF_RGB565},
        {"RGB5A3", 64, 1, 4, false, false, 32, GX_TF_RGB5A3},
        {"8-bit intensity", 64, 1, 16, false, false, 32, GX_TF_I8},
        {"intensity with alpha", 64, 1, 32, false, false, 32, GX_TF_IA8},
        {"four quadrants of RGB565", 128, 4, 8 | TextureRenderTargetCommon::kFourTexturesBit, false, false, 32,
         GX_TF_RGB565},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextureRenderTargetWii target;
        target.Create(c.size, c.size, c.textures, c.format);
        EXPECT_EQ(target.GetNodeType(), Graphics::Node::T_TextureRenderTarget);
        EXPECT_EQ(target.depth, c.depth);
        EXPECT_EQ(target.msaa, c.msaa);
        EXPECT_EQ(target.GetTextureHandle(), nullptr) << "no texture before the target is attached";
        target.RenderAttach();
        GXTexObj* const handles[] = {target.GetTextureHandle(), target.GetTextureHandle2(), target.GetTextureHandle3(),
                                     target.GetTextureHandle4()};
        for (int i = 0; i < 4; ++i)
        {
            if (i >= c.textures)
            {
                EXPECT_EQ(handles[i], nullptr) << "texture " << i;
                continue;
            }
            ASSERT_NE(handles[i], nullptr) << "texture " << i;
            EXPECT_EQ(GXGetTexObjWidth(handles[i]), c.side);
            EXPECT_EQ(GXGetTexObjHeight(handles[i]), c.side);
            EXPECT_EQ(GXGetTexObjFmt(handles[i]), c.pixel);
        }
        EXPECT_EQ(target.texDataSize, int(GXGetTexBufferSize(uint16_t(c.side), uint16_t(c.side), c.pixel, false, 0)));
        target.RenderDetach();
        EXPECT_EQ(target.GetTextureHandle(), nullptr) << "detaching frees the texture";
        EXPECT_EQ(target.texData, nullptr);
    }
}

// A target of 128 x 128 with depth takes a red quad over its left half; its
// texture on a screen quad gives red where the quad maps that half and the
// clear colour elsewhere; the copy cleared the target's area.
TEST_F(RenderTargetTest, APictureDrawnIntoATargetIsReadAsATextureByALaterDraw)
{
    const GXColor clear{20, 30, 160, 255}, red{230, 20, 20, 255};
    ClearFrame(clear);
    TextureRenderTargetWii target;
    target.Create(128, 128, 1, TextureRenderTargetCommon::kDepthBit);
    target.RenderAttach();
    ASSERT_NE(target.GetTextureHandle(), nullptr);

    target.Start();
    Square(128);
    Quad(0.0f, 0.0f, 0.5f, 1.0f, red, false);
    target.Finish();
    uint8_t gl[4], ref[4];
    ReadPixel(32, 64, gl, ref);
    EXPECT_EQ(gl[0], clear.r) << "the copy cleared the target's area";
    EXPECT_EQ(ref[0], clear.r);

    // The texture over a square of 64 pixels at the frame buffer's corner.
    GXLoadTexObj(target.GetTextureHandle(), GX_TEXMAP0);
    Square(64);
    Quad(0.0f, 0.0f, 1.0f, 1.0f, GXColor{255, 255, 255, 255}, true);
    const struct
    {
        int x, y;
        GXColor expected;
    } points[] = {{8, 8, red}, {24, 40, red}, {40, 8, clear}, {56, 56, clear}, {100, 20, clear}};
    for (const auto& p : points)
    {
        ReadPixel(p.x, p.y, gl, ref);
        for (int k = 0; k < 3; ++k)
        {
            const int want = (&p.expected.r)[k];
            EXPECT_NEAR(gl[k], want, 1) << "GL at (" << p.x << ", " << p.y << ") channel " << k;
            EXPECT_NEAR(ref[k], want, 1) << "reference at (" << p.x << ", " << p.y << ") channel " << k;
        }
    }
    target.RenderDetach();
}

} // namespace
