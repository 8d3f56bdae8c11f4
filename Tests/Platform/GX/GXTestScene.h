// Shared set-up of the graphics-pipe tests: a headless GL context with the CPU
// reference drawing beside it, small scenes drawn through the library, and the
// comparison of the two frame buffers.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/GX/GXGL.h"
#include "Platform/GX/GXHost.h"
#include "Platform/GX/GXReference.h"
#include "Platform/GX/GXState.h"
#include "Tests/fixtures/HeadlessGL.h"
#include "Tools/Texture/TexEncode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace GXTest {

// The scene's square of the frame buffer, pixels.
constexpr int kSize = 64;

// GL with the reference beside it.
class PipeTest : public TestGL::HeadlessGL<::testing::Test, true>
{
protected:
    void SetUp() override
    {
        HeadlessGL::SetUp();
        if (HasFatalFailure())
            return;
        GX::ResetState();
        GX::ForgetReports();
        GX::HostReference()->ClearEdgeTies();
        ClearFrame(GXColor{0, 0, 0, 255});
    }

    // Clears the whole frame buffer through a display copy with clear.
    static void ClearFrame(GXColor color)
    {
        static uint8_t scratch[4];
        GXSetCopyClear(color, 0x00FFFFFF);
        GXSetDispCopySrc(0, 0, GX::kEfbWidth, GX::kEfbHeight);
        GXCopyDisp(scratch, true);
        GXSetDispCopySrc(0, 0, 640, 480);
    }

    // An orthographic camera over the scene's square: view x, y in 0..1 map
    // to the square (y up), view z in -1..-2 to depths 0..1.
    static void OrthoScene()
    {
        const Mtx44 ortho = {{2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, kSize, kSize, 0, 1);
        GXSetScissor(0, 0, kSize, kSize);
        const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1.5f}};
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXLoadNrmMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetCullMode(GX_CULL_NONE);
    }

    // A perspective camera looking down -z at the unit square 2 units away.
    static void PerspectiveScene()
    {
        const float n = 1.0f, f = 10.0f;
        const Mtx44 persp = {{2.5f, 0, -0.25f, 0}, {0, 2.5f, -0.25f, 0}, {0, 0, n / (n - f), n * f / (n - f)}, {0, 0, -1, 0}};
        GXSetProjection(persp, GX_PERSPECTIVE);
        GXSetViewport(0, 0, kSize, kSize, 0, 1);
        GXSetScissor(0, 0, kSize, kSize);
        const Mtx view = {{1, 0, 0, 0}, {0, 1, 0.3f, 0}, {0, -0.3f, 1, -2.0f}};
        GXLoadPosMtxImm(view, GX_PNMTX0);
        GXLoadNrmMtxImm(view, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetCullMode(GX_CULL_NONE);
    }

    // A grid of n x n quads over the unit square with smoothly varying normals,
    // colours and two texture coordinate sets; z bends with x and y. The
    // colours are exact on pixel centres only when the scene is orthographic.
    // With `nbt` each vertex also carries a binormal and a tangent.
    static void DrawGrid(int n = 4, uint8_t alpha = 255, bool nbt = false)
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(nbt ? GX_VA_NBT : GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, nbt ? GX_NRM_NBT : GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
        GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(4 * n * n));
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                const int corners[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
                for (const auto& c : corners)
                {
                    const float x = float(c[0]) / n, y = float(c[1]) / n;
                    GXPosition3f32(x, y, -0.2f * x * y);
                    const float nx = 0.4f * (x - 0.5f), ny = 0.3f * (y - 0.5f);
                    const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
                    GXNormal3f32(nx / len, ny / len, 1.0f / len);
                    if (nbt)
                    {
                        GXNormal3f32(1.0f / len, 0.2f * y, -nx / len);
                        GXNormal3f32(0.1f * x, 1.0f / len, -ny / len);
                    }
                    // Colours linear in x and y with whole values at the scene's pixel
                    // centres, so that no centre rounds on a half step.
                    GXColor4u8(static_cast<uint8_t>(60 + 128 * x), static_cast<uint8_t>(200 - 128 * y),
                               static_cast<uint8_t>(40 + 64 * x + 64 * y), alpha);
                    GXTexCoord2f32(x, y);
                    GXTexCoord2f32(0.1f + 0.8f * y, 0.2f + 0.7f * x);
                }
            }
        }
        GXEnd();
    }

    // One stage that passes the vertex colour.
    static void PassColor()
    {
        GXSetNumTexGens(0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }

    // The vertex colours alone over the whole scene, without a depth test or
    // write; the state after it is the scene's again (depth test on).
    static void DrawBackground()
    {
        OrthoScene();
        PassColor();
        GXSetZMode(false, GX_ALWAYS, false);
        DrawGrid(2, 180);
        GXSetZMode(true, GX_LEQUAL, true);
    }

    // A w x h image (at most 20 x 20) whose channels change by small steps, so
    // that linear filtering rounds alike everywhere, and whose alpha sweeps
    // 0..255 along x.
    static Tools::RgbaImage SmoothImage(int w, int h, int seed)
    {
        Tools::RgbaImage img;
        img.width = w;
        img.height = h;
        img.pixels.resize(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &img.pixels[(size_t(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(40 + 6 * x + 3 * seed);
                p[1] = static_cast<uint8_t>(30 + 7 * y + 5 * seed);
                p[2] = static_cast<uint8_t>(200 - 3 * (x + y) - 4 * seed);
                p[3] = static_cast<uint8_t>(x * 255 / (w - 1));
            }
        }
        return img;
    }

    // Loads an RGBA8 texture of `img` into `map` (the encoded bytes are kept).
    void LoadTexture(const Tools::RgbaImage& img, GXTexMapID map, GXTexFilter filter = GX_LINEAR,
                     GXTexWrapMode wrap = GX_REPEAT)
    {
        textures_.push_back(Tools::EncodeTexture(img, GX_TF_RGBA8));
        GXTexObj obj;
        GXInitTexObj(&obj, textures_.back().data(), static_cast<uint16_t>(img.width),
                     static_cast<uint16_t>(img.height), GX_TF_RGBA8, wrap, wrap, false);
        GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, false, false, GX_ANISO_1);
        GXLoadTexObj(&obj, map);
    }

    // The scene's square of each frame buffer, compared pixel by pixel: every
    // channel within `tolerance`, pixel centres on an edge left out; with
    // `mustBeLit`, a quarter of the scene at least is lit.
    static void ExpectFramesAgree(const std::string& what, int tolerance = 1, bool mustBeLit = true)
    {
        std::vector<uint8_t> gl(size_t(kSize) * kSize * 4), ref(gl.size());
        GX::HostGL()->ReadEfb(0, 0, kSize, kSize, gl.data(), nullptr);
        GX::HostReference()->ReadEfb(0, 0, kSize, kSize, ref.data(), nullptr);
        const std::vector<uint8_t>& ties = GX::HostReference()->EdgeTies();
        int worst = 0, bad = 0, lit = 0;
        std::string first;
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                if (ties[size_t(y) * GX::kEfbWidth + x])
                    continue;
                const size_t i = (size_t(y) * kSize + x) * 4;
                int diff = 0;
                for (int c = 0; c < 4; ++c)
                    diff = std::max(diff, std::abs(int(gl[i + c]) - int(ref[i + c])));
                lit += ref[i] | ref[i + 1] | ref[i + 2] ? 1 : 0;
                worst = std::max(worst, diff);
                if (diff > tolerance && bad++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") GL " + Rgba(&gl[i]) +
                            " reference " + Rgba(&ref[i]);
            }
        }
        EXPECT_EQ(bad, 0) << what << ": " << bad << " pixels differ by more than " << tolerance << ", first at " << first;
        if (mustBeLit)
        {
            EXPECT_GT(lit, kSize * kSize / 4) << what << ": the scene drew almost nothing";
        }
    }

    static std::string Rgba(const uint8_t* p)
    {
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    }

    // The matrices the renderer's recipes read: texture matrix 0 (the object's
    // normal transform) and the post-matrices of the light kit's look-up (73),
    // the environment (76) and the environment's bump (88).
    static void RecipeMatrices()
    {
        const Mtx turn = {{0.96f, -0.28f, 0, 0}, {0.28f, 0.96f, 0, 0}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(turn, GX_TEXMTX0, GX_MTX3x4);
        const Mtx lookup = {{0.4375f * 0.8f, 0.4375f * 0.6f, 0, 0.53125f}, {0, 0.4375f, 0.3f, 0.53125f}, {0, 0, 0, 1}};
        GXLoadTexMtxImm(lookup, 73, GX_MTX3x4);
        const Mtx env = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 1}};
        GXLoadTexMtxImm(env, 76, GX_MTX3x4);
        const Mtx envBump = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0, 1}};
        GXLoadTexMtxImm(envBump, 88, GX_MTX3x4);
    }

    // Colour channel 0 lit by a point light and a spot light, its material
    // from `material`; its alpha unlit.
    static void TwoLights(GXColorSrc material)
    {
        GXLightObj point, spot;
        GXInitLightColor(&point, GXColor{255, 200, 150, 255});
        GXInitLightPos(&point, 0.3f, 0.6f, 0.5f);
        GXInitLightAttn(&point, 1.2f, 0, 0, 1, -5.0f / 4.0f, 14.0f / 16.0f);
        GXInitLightDir(&point, 0, 0, -1);
        GXLoadLightObjImm(&point, GX_LIGHT0);
        GXInitLightColor(&spot, GXColor{120, 160, 255, 255});
        GXInitLightPos(&spot, 0.8f, 0.2f, 1.0f);
        GXInitLightDir(&spot, -0.3f, 0.2f, -1.0f);
        GXInitLightSpot(&spot, 40.0f, GX_SP_COS2);
        GXInitLightDistAttn(&spot, 2.0f, 0.5f, GX_DA_MEDIUM);
        GXLoadLightObjImm(&spot, GX_LIGHT1);
        GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, material, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
        GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, material, 0, GX_DF_NONE, GX_AF_NONE);
    }

    // One pixel of each frame buffer.
    static void ReadPixel(int x, int y, uint8_t gl[4], uint8_t ref[4])
    {
        GX::HostGL()->ReadEfb(x, y, 1, 1, gl, nullptr);
        GX::HostReference()->ReadEfb(x, y, 1, 1, ref, nullptr);
    }

    std::vector<Tools::Bytes> textures_;
};

} // namespace GXTest
