// The screen target's post effects over the finished 3D frame: the glow (a
// pyramid of blurred copies of the frame's glowing pixels added back over it),
// the black-and-white blend and the copy that the screen warps draw back
// distorted. The glow works in place in the top-left quadrant of the embedded
// frame buffer: it saves what it overwrites into the glow textures and draws it
// back at the end, so it needs no frame buffer of its own.
//
// The 3D viewports draw with 6-bit colour and a 6-bit alpha whose value marks
// how much a pixel glows. Texture copies with the box filter halve the size;
// the blurs are bilinear taps at half-texel offsets (two or four, averaged).
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/PostProcess.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/StateOpTable.h"
#include "Engine/Graphics/ScreenWarp.h"
#include "Engine/Math/MathUtil.h"

#include <algorithm>

namespace Graphics {

namespace {

// Tap offsets in texels of the texture read.
const float zero_offsets[1][2] = {{0.0f, 0.0f}};
const float diagonal_01_10_offsets[2][2] = {{0.5f, -0.5f}, {-0.5f, 0.5f}};
const float square_offsets[4][2] = {{1.5f, 0.5f}, {-1.5f, -0.5f}, {0.5f, -1.5f}, {-0.5f, 1.5f}};
// Quadrant origins as fractions of the screen: the three the glow converts to
// 8-bit colour; the fourth, (0, 0), is its work area.
const float s_work[4][2] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
// The weights of the combine steps, out of 255: L1, L2, L3, L4.
const uint8_t wiiHDR_Recombine[4] = {24, 49, 98, 196};

constexpr int wiiHDR_Smooth = 0; // the copy filter during the glow

// How a level is drawn: its colour as is, times its alpha (the bright pass) or
// times a constant; its alpha 1 or a constant.
enum class LevelColour
{
    Texel,
    TexelTimesAlpha,
    TexelTimesConstant,
};

struct LevelDraw
{
    const float (*offsets)[2] = zero_offsets;
    int taps = 1;
    LevelColour colour = LevelColour::Texel;
    uint8_t colourScale = 255; // TexelTimesConstant
    uint8_t alpha = 255;
};

// Copies the embedded frame buffer's rectangle into `dest` in RGBA8 (or
// `format`), box-filtered to half size when `halve`.
void CopyOut(void* dest, int x, int y, int w, int h, bool halve, GXTexFmt format = GX_TF_RGBA8)
{
    GXSetTexCopySrc(uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
    GXSetTexCopyDst(uint16_t(halve ? w / 2 : w), uint16_t(halve ? h / 2 : h), format, halve);
    GXCopyTex(dest, false);
    GXPixModeSync();
}

// Draws texture `obj` over the rectangle as `how` says: its taps on stages 0
// to taps - 1, each adding texel x (1 / taps) to the previous, then the colour
// and alpha of `how` on one more stage.
void DrawLevel(const GXTexObj& obj, float x, float y, float w, float h, const LevelDraw& how)
{
    GXLoadTexObj(&obj, GX_TEXMAP0);
    WiiTexgenOffsets(float(GXGetTexObjWidth(&obj)), float(GXGetTexObjHeight(&obj)), how.offsets, how.taps);
    const GXTevKColorSel share = how.taps == 4 ? GX_TEV_KCSEL_1_4 : how.taps == 2 ? GX_TEV_KCSEL_1_2 : GX_TEV_KCSEL_1;
    for (int i = 0; i < how.taps; ++i)
    {
        const GXTevStageID stage = GXTevStageID(GX_TEVSTAGE0 + i);
        GXSetTevOrder(stage, GXTexCoordID(GX_TEXCOORD0 + i), GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevDirect(stage);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevKColorSel(stage, share);
        GXSetTevKAlphaSel(stage, how.taps == 4 ? GX_TEV_KASEL_1_4 : how.taps == 2 ? GX_TEV_KASEL_1_2 : GX_TEV_KASEL_1);
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, i == 0 ? GX_CA_ZERO : GX_CA_APREV);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    }
    // The last stage: colour (x alpha or x constant), alpha the constant.
    const GXTevStageID last = GXTevStageID(GX_TEVSTAGE0 + how.taps);
    GXSetTevOrder(last, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevDirect(last);
    GXSetTevSwapMode(last, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevKColor(GX_KCOLOR0, GXColor{how.colourScale, how.colourScale, how.colourScale, how.alpha});
    GXSetTevKColorSel(last, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(last, GX_TEV_KASEL_K0_A);
    switch (how.colour)
    {
    case LevelColour::Texel:
        GXSetTevColorIn(last, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        break;
    case LevelColour::TexelTimesAlpha:
        GXSetTevColorIn(last, GX_CC_ZERO, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO);
        break;
    case LevelColour::TexelTimesConstant:
        GXSetTevColorIn(last, GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
        break;
    }
    GXSetTevAlphaIn(last, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetTevColorOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetNumTevStages(uint8_t(how.taps + 1));
    WiiScreenQuad(x, y, w, h);
}

void Scissor(int x, int y, int w, int h)
{
    GXSetScissor(uint32_t(x), uint32_t(y), uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)));
}

void BlendNone()
{
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}

// The source plus the destination times the source alpha.
void BlendAddScaledDestination()
{
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA, GX_LO_NOOP);
}

void BlendAdd()
{
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP);
}

// Pixel-space drawing over the whole W x H buffer: no depth, no fog, vertices
// of a 2D position and a 2D texture coordinate.
void SetUpScreenDrawing(int W, int H)
{
    GXSetZMode(false, GX_ALWAYS, false);
    GXSetAlphaUpdate(true);
    GXSetColorUpdate(true);
    GXSetDstAlpha(false, 0);
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetNumChans(0);
    GXSetNumIndStages(0);
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0.0f, float(H), 0.0f, float(W), 0.0f, -100.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// After the passes: the whole buffer, depth on, alpha writes off, and the
// render state's caches told that the hardware changed behind them.
void RestoreAfterScreenDrawing(int W, int H)
{
    Scissor(0, 0, W, H);
    GXSetDither(true);
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetAlphaUpdate(false);
    BlendNone();
    RenderState::InvalidateCache(false);
    SamplerState::InvalidateCache();
    // The pipe's vertex description, combiner set-up and kit lights are no
    // longer the ones it loaded.
    StateOpTable::WiiPipeState& pipe = StateOpTable::wiiPipeState;
    pipe.curGeom = nullptr;
    pipe.configDirty = 1;
    pipe.kitLoaded = false;
}

} // namespace

void WiiTexgenOffsets(float w, float h, const float offsets[][2], int n)
{
    GXSetNumTexGens(uint8_t(n));
    for (int i = 0; i < n; ++i)
    {
        const Mtx shift = {{1, 0, 0, offsets[i][0] / w}, {0, 1, 0, offsets[i][1] / h}, {0, 0, 1, 0}};
        const uint32_t matrix = GX_TEXMTX0 + 3 * uint32_t(i);
        GXLoadTexMtxImm(shift, matrix, GX_MTX2x4);
        GXSetTexCoordGen(GXTexCoordID(GX_TEXCOORD0 + i), GX_TG_MTX2x4, GX_TG_TEX0, matrix);
    }
}

void WiiScreenQuad(float x, float y, float w, float h)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2f32(x, y + h);
    GXTexCoord2f32(0.0f, 1.0f);
    GXPosition2f32(x + w, y + h);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition2f32(x + w, y);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition2f32(x, y);
    GXTexCoord2f32(0.0f, 0.0f);
    GXEnd();
}

uint8_t BlackAndWhiteAlpha(float blendFactor)
{
    return Math::TruncateToByte(255.1f * blendFactor);
}

bool ScreenRenderTargetWii::RenderPostEffects()
{
    if (g_PostProcess.viewportCount > 0 && SharedBuffer)
    {
        lastPasses = {};
        WiiCopyFilter(wiiHDR_Smooth);
        ApplyWiiHDR();
        WiiCopyFilter(wiiHDR_Smooth);
        ApplyWiiScreenWarp();
        WiiCopyFilter(1);
        g_PostProcess.viewportCount = 0;
    }
    return g_PostProcess.IsReady();
}

void ScreenRenderTargetWii::ApplyWiiHDR()
{
    const int W = width, H = height;
    const int halfW = W / 2, halfH = H / 2;

    // 1. Pixel-space drawing in the 6-bit format the frame was drawn in.
    SetUpScreenDrawing(W, H);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    Scissor(0, 0, W, H);
    BlendNone();

    // 2. The half-size frame, with its glow alpha.
    CopyOut(HDRtexData[1], 0, 0, W, H, true);

    // 3. The three quadrants outside the work area go to 8-bit colour: each is
    // copied out and drawn back in the 8-bit format.
    for (int q = 0; q < 3; ++q)
    {
        const int x = int(s_work[q][0] * float(W)), y = int(s_work[q][1] * float(H));
        CopyOut(HDRtexData[0], x, y, halfW, halfH, false);
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        DrawLevel(HDRtexture[0], float(x), float(y), float(halfW), float(halfH), {});
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    }

    // 4. The top-left quadrant is kept in level 0 and becomes the work area.
    Scissor(0, 0, halfW, halfH);
    CopyOut(HDRtexData[0], 0, 0, halfW, halfH, false);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);

    // 5. Bright pass: each pixel's colour times its glow: L1.
    {
        LevelDraw bright;
        bright.colour = LevelColour::TexelTimesAlpha;
        DrawLevel(HDRtexture[1], 0.0f, 0.0f, float(halfW), float(halfH), bright);
    }

    // 6. Level 2 from L1; L1's corner saved, as the next steps draw over it.
    CopyOut(HDRtexData[2], 0, 0, halfW, halfH, true);
    CopyOut(HDRtexData[1], 0, 0, W / 4, H / 4, false); // blur work 0

    // 7. L2: level 2 with the two diagonal taps.
    Scissor(0, 0, W / 4, H / 4);
    {
        LevelDraw diagonal;
        diagonal.offsets = diagonal_01_10_offsets;
        diagonal.taps = 2;
        DrawLevel(HDRtexture[2], 0.0f, 0.0f, float(W / 4), float(H / 4), diagonal);
    }

    // 8. Level 3 from L2; L2's corner saved.
    CopyOut(HDRtexData[3], 0, 0, W / 4, H / 4, true);
    CopyOut(HDRtexData[2], 0, 0, W / 8, H / 8, false); // blur work 1

    LevelDraw square;
    square.offsets = square_offsets;
    square.taps = 4;
    // 9. L3: level 3 with the four square taps, kept in level 3.
    Scissor(0, 0, W / 8, H / 8);
    DrawLevel(HDRtexture[3], 0.0f, 0.0f, float(W / 8), float(H / 8), square);
    CopyOut(HDRtexData[3], 0, 0, W / 8, H / 8, false);

    // 10. Level 4 from L3; L4 with the square taps, kept in level 4.
    CopyOut(HDRtexData[4], 0, 0, W / 8, H / 8, true);
    Scissor(0, 0, W / 16, H / 16);
    DrawLevel(HDRtexture[4], 0.0f, 0.0f, float(W / 16), float(H / 16), square);
    CopyOut(HDRtexData[4], 0, 0, W / 16, H / 16, false);

    // 11. At quarter size: L2 whole again, then C2 = 49/255 L2 + 98/255 L3 +
    // 196/255 L4, kept in level 2.
    Scissor(0, 0, W / 8, H / 8);
    DrawLevel(HDRtexture_BlurWork[1], 0.0f, 0.0f, float(W / 8), float(H / 8), {});
    Scissor(0, 0, W / 4, H / 4);
    BlendAddScaledDestination();
    {
        LevelDraw l3;
        l3.colour = LevelColour::TexelTimesConstant;
        l3.colourScale = wiiHDR_Recombine[2];
        l3.alpha = wiiHDR_Recombine[1];
        DrawLevel(HDRtexture[3], 0.0f, 0.0f, float(W / 4), float(H / 4), l3);
    }
    BlendAdd();
    {
        LevelDraw l4;
        l4.colour = LevelColour::TexelTimesConstant;
        l4.colourScale = wiiHDR_Recombine[3];
        DrawLevel(HDRtexture[4], 0.0f, 0.0f, float(W / 4), float(H / 4), l4);
    }
    CopyOut(HDRtexData[2], 0, 0, W / 4, H / 4, false);

    // 12. At half size: L1 whole again, then C1 = C2 + 24/255 L1.
    BlendNone();
    DrawLevel(HDRtexture_BlurWork[0], 0.0f, 0.0f, float(W / 4), float(H / 4), {});
    Scissor(0, 0, halfW, halfH);
    BlendAddScaledDestination();
    {
        LevelDraw c2;
        c2.alpha = wiiHDR_Recombine[0];
        DrawLevel(HDRtexture[2], 0.0f, 0.0f, float(halfW), float(halfH), c2);
    }
    BlendNone();

    // 13. C1 into level 1; the frame's top-left quadrant drawn back.
    CopyOut(HDRtexData[1], 0, 0, halfW, halfH, false);
    GXSetDither(false);
    DrawLevel(HDRtexture[0], 0.0f, 0.0f, float(halfW), float(halfH), {});

    // 14. The glow added over the whole screen.
    Scissor(0, 0, W, H);
    GXSetDither(true);
    BlendAdd();
    DrawLevel(HDRtexture[1], 0.0f, 0.0f, float(W), float(H), {});
    BlendNone();
    lastPasses.glow = true;

    // 15. The black-and-white blend: the frame's intensity over it.
    if (GlobalBWSettings.Enabled)
    {
        CopyOut(BlackAndWhiteTextureData, 0, 0, W, H, false, GX_TF_I8);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        LevelDraw grey;
        grey.alpha = BlackAndWhiteAlpha(GlobalBWSettings.BlendFactor);
        DrawLevel(BlackAndWhiteTexture, 0.0f, 0.0f, float(W), float(H), grey);
        BlendNone();
        lastPasses.blackAndWhite = true;
    }

    // 16. Back to the frame's drawing.
    RestoreAfterScreenDrawing(W, H);
}

void ScreenRenderTargetWii::ApplyWiiScreenWarp()
{
    if (!gScreenWarpManager->Initialized() || !gScreenWarpManager->mScreenQuadEntity)
        return;
    // The host keeps each copy as a texture of its own, versioned by the copy:
    // no texture cache to invalidate.
    CopyOut(ScreenWarpTextureData, 0, 0, width, height, false);
    gScreenWarpManager->RenderScreenWarp(&ScreenWarpTexture, nullptr);
    lastPasses.warp = true;
}

} // namespace Graphics
