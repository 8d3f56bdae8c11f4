// The Flash graphics back end's renderer: frames and displays, coordinate
// mapping, blend modes, masks, statistics, textures and fences (see
// GRendererWii.h).
#include "Engine/Scaleform/GRendererWii.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Platform/GX/GXState.h"
#include "Platform/VI/RenderModes.h"
#include "Platform/VI/VI.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// One row of the blend table: how the graphics processor blends for a mode.
struct BlendRow
{
    GXBlendMode mode;
    GXBlendFactor src, dst;
};

// Rows by GRenderer::BlendType; row 15 is the mask clear. Screen, Lighten,
// Darken and Difference have no blend of their own: the source replaces the
// destination. The rows not named fall back to ordinary alpha blending.
constexpr BlendRow kBlendModes[16] = {
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // None
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Normal
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Layer
    {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_INVSRCALPHA},   // Multiply
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Screen
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Lighten
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Darken
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Difference
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE},         // Add
    {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE},           // Subtract
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Invert
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Alpha
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Erase
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Overlay
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // HardLight
    {GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},              // mask clear
};

// Depth of mask level n in model units: -kMaskDepthStep x n; the mask clear
// draws at kMaskClearDepth, behind every level.
constexpr float kMaskDepthStep = 10.0f;
constexpr int16_t kMaskClearDepth = -254;

// Position matrix slots: the drawing matrix and the identity of full-viewport quads.
constexpr uint32_t kDrawMatrix = GX_PNMTX0;
constexpr uint32_t kIdentityMatrix = GX_PNMTX2;
// Texture matrix slot of the stored mask levels' coordinates.
constexpr uint32_t kMaskLevelsTexMatrix = GX_TEXMTX2;

void LoadIdentity(uint32_t slot)
{
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, slot);
}

} // namespace

// --- Fences -----------------------------------------------------------------------------------

namespace {

// Class-wide token state of the draw-sync fences: the handler runs when the
// graphics processor passes a token.
struct DrawSyncState
{
    std::mutex lock;
    std::condition_variable waitq;
    bool init = false;
    int count = 0;     // instances
    uint32_t lastw = 0; // wraps of the 16-bit token since the frame began
    uint32_t lastv = 0; // the last token reported
    uint32_t waiton = 0; // the fence a waiting thread needs; 0 when none
};

DrawSyncState& SyncState()
{
    static DrawSyncState state;
    return state;
}

} // namespace

GRenderSyncWii_DrawSync::GRenderSyncWii_DrawSync()
{
    DrawSyncState& s = SyncState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.init)
    {
        s.init = true;
        GXSetDrawSyncCallback(&GRenderSyncWii_DrawSync::OnDrawSync);
    }
    ++s.count;
}

GRenderSyncWii_DrawSync::~GRenderSyncWii_DrawSync()
{
    DrawSyncState& s = SyncState();
    std::lock_guard<std::mutex> hold(s.lock);
    --s.count;
}

void GRenderSyncWii_DrawSync::OnDrawSync(uint16_t token)
{
    DrawSyncState& s = SyncState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (token < s.lastv)
        ++s.lastw; // the token wrapped
    s.lastv = token;
    if (s.waiton != 0 && ((token | s.lastw << 16) >= s.waiton || (s.lastw == 0 && s.waiton >= 0x10000)))
        s.waitq.notify_all();
}

bool GRenderSyncWii_DrawSync::Passed(uint32_t f)
{
    const DrawSyncState& s = SyncState();
    return (s.lastv | s.lastw << 16) >= f && (s.lastw != 0 || f < 0x10000);
}

uint32_t GRenderSyncWii_DrawSync::SetFence()
{
    const uint32_t f = fence++;
    GXSetDrawSync(uint16_t(f & 0xFFFF));
    return f;
}

void GRenderSyncWii_DrawSync::WaitFence(uint32_t f)
{
    DrawSyncState& s = SyncState();
    for (;;)
    {
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (Passed(f))
                return;
        }
        GXFlush();
        std::unique_lock<std::mutex> hold(s.lock);
        if (Passed(f))
            return;
        s.waiton = f;
        s.waitq.wait(hold);
        s.waiton = 0;
    }
}

void GRenderSyncWii_DrawSync::BeginFrame()
{
    DrawSyncState& s = SyncState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.lastw != 0)
        fence = 0;
    s.lastw = 0;
}

// --- The renderer object -------------------------------------------------------------------

GRendererWii* GRendererWii::CreateRenderer()
{
    // Counted objects of the player end with delete (GRefCountBase::Release).
    return new GRendererWiiImpl();
}

GRendererWiiImpl::GRendererWiiImpl() = default;

GRendererWiiImpl::~GRendererWiiImpl()
{
    Clear();
    if (pMaskLevels)
        Memory::FreeGlobalHeap(pMaskLevels, Memory::GlobalHeap);
}

void GRendererWiiImpl::Clear()
{
    while (pTextures)
    {
        // Leaving unlinks the texture from the list's head.
        GTextureWiiImpl* texture = pTextures;
        texture->RemoveFromRenderer();
        if (pTextures == texture)
            pTextures = static_cast<GTextureWiiImpl*>(texture->pNext);
    }
    if (ModeSet)
        ResetVideoMode();
    Handlers.CallHandlers(this, Event_RendererReleased);
}

void GRendererWiiImpl::ReleaseResources()
{
    Clear();
}

GRenderSyncWii* GRendererWiiImpl::CreateRenderSync_DrawSync()
{
    return new GRenderSyncWii_DrawSync();
}

GRenderSyncWii* GRendererWiiImpl::CreateRenderSync_DrawDone()
{
    return new GRenderSyncWii_DrawDone();
}

bool GRendererWiiImpl::SetDependentVideoMode(const GXRenderModeObj* mode, GRenderSyncWii* sync, int, int)
{
    pRmode = mode;
    pRenderSync = sync;
    ModeSet = true;
    return true;
}

bool GRendererWiiImpl::ResetVideoMode()
{
    if (ModeSet)
    {
        pRmode = nullptr;
        ModeSet = false;
    }
    return true;
}

bool GRendererWiiImpl::GetRenderCaps(RenderCaps* caps)
{
    if (!ModeSet || !caps)
        return false;
    caps->CapBits = 0x330D | (pRenderSync ? 0 : 0x40000);
    caps->VertexFormats = 1u << Vertex_None | 1u << Vertex_XY16i | 1u << Vertex_XY16iC32 | 1u << Vertex_XY16iCF32;
    caps->BlendModes = 1u << Blend_None | 1u << Blend_Normal | 1u << Blend_Multiply | 1u << Blend_Add |
                       1u << Blend_Subtract;
    caps->MaxTextureSize = GX::kMaxTextureSize;
    return true;
}

GTexture* GRendererWiiImpl::CreateTexture()
{
    auto* texture = new GTextureWiiImpl(this);
    texture->pNext = pTextures;
    if (pTextures)
        pTextures->pPrev = texture;
    pTextures = texture;
    return texture;
}

void GRendererWiiImpl::BeginFrame()
{
    if (pRenderSync)
        pRenderSync->BeginFrame();
}

void GRendererWiiImpl::EndFrame()
{
    if (pRenderSync)
        pRenderSync->EndFrame();
    Handlers.CallHandlers(this, Event_EndFrame);
}

void GRendererWiiImpl::GetRenderStats(Stats* stats, bool reset)
{
    if (stats)
        *stats = RenderStats;
    if (reset)
        RenderStats = Stats();
}

void GRendererWiiImpl::GetStats(GStatBag* bag, bool reset)
{
    if (bag)
    {
        bag->Add(67, TextureVMem);
        bag->Add(68, BufferVMem);
        bag->Add(70, TextureUploadCnt);
        bag->Add(71, TextureUpdateCnt);
        bag->Add(73, DPLineCnt);
        bag->Add(74, DPTriangleCnt);
        bag->Add(76, LineCnt);
        bag->Add(75, TriangleCnt);
        bag->Add(77, MaskCnt);
    }
    if (reset)
        TextureUploadCnt = TextureUpdateCnt = DPLineCnt = DPTriangleCnt = LineCnt = TriangleCnt = MaskCnt = 0;
}

// --- Displays --------------------------------------------------------------------------------

void GRendererWiiImpl::BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0,
                                    float y1)
{
    if (!ModeSet)
        return;

    // Left and top down to even pixels, width and height up to even so that
    // the given rectangle stays covered.
    Viewport = viewport;
    Viewport.Left = viewport.Left & ~1;
    Viewport.Top = viewport.Top & ~1;
    Viewport.Width = (viewport.Left + viewport.Width - Viewport.Left + 1) & ~1;
    Viewport.Height = (viewport.Top + viewport.Height - Viewport.Top + 1) & ~1;
    RenderMode = int(viewport.Flags & 2);

    // Vertex formats: 0 XY s16; 1 XY float; 2 XY s16 + colour; 3 XY s16 +
    // colour + factor; 4 XY float + colour + ST float; 6 XYZ s16.
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XY, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XY, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT6, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_BLUE);

    // The movie rectangle onto -1..1 (a width or height of 0 counts as 1),
    // after the user matrix.
    GMatrix2D vp;
    vp.M[0][0] = 2.0f / std::max(x1 - x0, 1.0f);
    vp.M[0][2] = -(x0 * vp.M[0][0] + 1.0f);
    vp.M[1][1] = 2.0f / std::max(y1 - y0, 1.0f);
    vp.M[1][2] = -(y0 * vp.M[1][1] + 1.0f);
    ViewportMatrix = vp.Prepend(UserMatrix);

    // Orthographic over -1..1 with y growing downwards; depths 0 (z 0) to
    // 1 (z -255), so that mask levels drawn further back lie deeper.
    Mtx44 ortho;
    C_MTXOrtho(ortho, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 255.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);

    drawViewport[0] = viewport.Left;
    drawViewport[1] = viewport.Top;
    drawViewport[2] = viewport.Width;
    drawViewport[3] = viewport.Height;
    const auto left = float(viewport.Left), top = float(viewport.Top);
    const auto width = float(viewport.Width), height = float(viewport.Height);
    if (pRmode && pRmode->field_rendering && !(viewport.Flags & 1))
        GXSetViewportJitter(left, top, width, height, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(left, top, width, height, 0.0f, 1.0f);

    LoadIdentity(kIdentityMatrix);
    GXSetCurrentMtx(kIdentityMatrix);

    blendStackDepth = 0;
    BlendMode = Blend_None;
    ApplyBlendMode(BlendMode);
    GXSetZMode(false, GX_ALWAYS, false);
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 0});
    GXSetClipMode(0);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetScissor(uint32_t(std::max(viewport.Left, 0)), uint32_t(std::max(viewport.Top, 0)), uint32_t(viewport.Width),
                 uint32_t(viewport.Height));
    StencilCounter = 0;
    DrawingMasks = 0;
    MaskLevelTest = -1;
    RestoreColorWrites();

    GXSetNumChans(1);
    const GXColor white{255, 255, 255, 255};
    for (GXChannelID chan : {GX_COLOR0A0, GX_COLOR1A1})
    {
        GXSetChanCtrl(chan, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanAmbColor(chan, white);
        GXSetChanMatColor(chan, white);
    }
    GXSetNumTexGens(0);
    GXSetNumIndStages(0);
    for (int i = 0; i < 8; ++i)
    {
        const auto stage = GXTevStageID(i);
        GXSetTevDirect(stage);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTexCoordGen(GXTexCoordID(i), GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTexCoordScaleManually(GXTexCoordID(i), false, 0, 0);
    }

    if (background.GetAlpha() != 0)
    {
        GXSetChanMatColor(GX_COLOR0A0,
                          GXColor{background.GetRed(), background.GetGreen(), background.GetBlue(), background.GetAlpha()});
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXBegin(GX_QUADS, GX_VTXFMT1, 4);
        GXPosition2f32(-1, -1);
        GXPosition2f32(1, -1);
        GXPosition2f32(1, 1);
        GXPosition2f32(-1, 1);
        GXEnd();
        GXSetChanMatColor(GX_COLOR0A0, white);
    }
}

void GRendererWiiImpl::EndDisplay()
{
    if (!ModeSet)
        return;
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetClipMode(0);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
}

void GRendererWiiImpl::ApplyMatrix(const GMatrix2D& m)
{
    GMatrix2D full = ViewportMatrix;
    full.Prepend(m);
    const Mtx pos = {{full.M[0][0], full.M[0][1], 0, full.M[0][2]},
                     {full.M[1][0], full.M[1][1], 0, full.M[1][2]},
                     {0, 0, 1, -kMaskDepthStep * float(StencilCounter)}};
    GXLoadPosMtxImm(pos, kDrawMatrix);
    GXSetCurrentMtx(kDrawMatrix);
    if (DrawingMasks && MaskLevelTest >= 0)
        LoadMaskLevelCoords(full);
}

// --- Blending ----------------------------------------------------------------------------------

void GRendererWiiImpl::ApplyBlendMode(int mode)
{
    const BlendRow& row = kBlendModes[mode >= 0 && mode < 16 ? mode : 0];
    GXBlendFactor src = row.src;
    if (RenderMode != 0)
    {
        // Alpha compositing: colours are premultiplied, and the destination
        // keeps its alpha (but for Add, which would saturate it).
        if (src == GX_BL_SRCALPHA)
            src = GX_BL_ONE;
        if (!DrawingMasks)
            GXSetAlphaUpdate(BlendMode != Blend_Add);
    }
    GXSetBlendMode(row.mode, src, row.dst, GX_LO_COPY);
}

void GRendererWiiImpl::PushBlendMode(BlendType mode)
{
    if (!ModeSet)
        return;
    if (blendStackDepth < kBlendStackSize)
        BlendModeStack[blendStackDepth] = BlendType(BlendMode);
    ++blendStackDepth;
    // None, Normal and Layer keep the mode of the region around them.
    if (mode > Blend_Layer && mode != BlendMode)
    {
        BlendMode = mode;
        ApplyBlendMode(BlendMode);
    }
}

void GRendererWiiImpl::PopBlendMode()
{
    if (!ModeSet || blendStackDepth == 0)
        return;
    int next = Blend_None;
    for (int i = std::min(blendStackDepth, kBlendStackSize) - 1; i >= 0; --i)
    {
        if (BlendModeStack[i] > Blend_Layer)
        {
            next = BlendModeStack[i];
            break;
        }
    }
    --blendStackDepth;
    if (next != BlendMode)
    {
        BlendMode = next;
        ApplyBlendMode(BlendMode);
    }
}

// --- Masks -------------------------------------------------------------------------------------

void GRendererWiiImpl::RestoreColorWrites()
{
    GXSetColorUpdate(true);
    GXSetAlphaUpdate(RenderMode != 0);
}

void GRendererWiiImpl::DrawViewportQuad(float z)
{
    GXSetCurrentMtx(kIdentityMatrix);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXBegin(GX_QUADS, GX_VTXFMT6, 4);
    const auto depth = int16_t(z);
    GXPosition3s16(-1, -1, depth);
    GXPosition3s16(1, -1, depth);
    GXPosition3s16(1, 1, depth);
    GXPosition3s16(-1, 1, depth);
    GXEnd();
}

void GRendererWiiImpl::BeginSubmitMask(SubmitMaskMode mode)
{
    if (!ModeSet)
        return;
    GXSetColorUpdate(false);
    GXSetAlphaUpdate(false);
    switch (mode)
    {
    case Mask_Clear:
        GXSetZMode(true, GX_ALWAYS, true);
        GXSetNumChans(0);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevColor(GX_TEVREG0, GXColor{255, 255, 255, 255});
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetDstAlpha(false, 0);
        BlendMode = kMaskClearBlend;
        ApplyBlendMode(BlendMode);
        DrawViewportQuad(kMaskClearDepth);
        StencilCounter = 1;
        break;
    case Mask_Increment:
        // Only where the current level is stored: nested masks intersect.
        GXSetZMode(true, GX_GREATER, true);
        MaskLevelTest = CopyMaskLevels() ? StencilCounter : -1;
        ++StencilCounter;
        break;
    case Mask_Decrement:
        // Only where the current level is stored: the level below comes back
        // where the shapes had added to it, and nowhere else.
        GXSetZMode(true, GX_ALWAYS, true);
        MaskLevelTest = CopyMaskLevels() ? StencilCounter : -1;
        --StencilCounter;
        break;
    }
    DrawingMasks = 1;
    ++MaskCnt;
    ++RenderStats.Masks;
}

void GRendererWiiImpl::EndSubmitMask()
{
    if (!ModeSet)
        return;
    DrawingMasks = 0;
    if (MaskLevelTest >= 0)
    {
        MaskLevelTest = -1;
        GXSetZCompLoc(true);
    }
    BlendMode = Blend_None;
    ApplyBlendMode(BlendMode);
    // Content shows only where its depth (its mask level) is the stored one.
    GXSetZMode(true, GX_EQUAL, false);
    RestoreColorWrites();
}

void GRendererWiiImpl::DisableMask()
{
    if (!ModeSet)
        return;
    StencilCounter = 0;
    GXSetZMode(false, GX_ALWAYS, false);
    RestoreColorWrites();
}

bool GRendererWiiImpl::CopyMaskLevels()
{
    // The rounded viewport (even corners, as copies need), inside the frame buffer.
    const int left = std::clamp(Viewport.Left, 0, GX::kEfbWidth - 2);
    const int top = std::clamp(Viewport.Top, 0, GX::kEfbHeight - 2);
    const int width = std::clamp(Viewport.Width, 2, GX::kEfbWidth - left) & ~1;
    const int height = std::clamp(Viewport.Height, 2, GX::kEfbHeight - top) & ~1;
    const int copyW = std::min(width, GX::kMaxTextureSize), copyH = std::min(height, GX::kMaxTextureSize);
    const size_t bytes = GetTextureSize(1, copyW, copyH);
    if (bytes > maskLevelsBytes)
    {
        if (pMaskLevels)
            Memory::FreeGlobalHeap(pMaskLevels, Memory::GlobalHeap);
        pMaskLevels = static_cast<uint8_t*>(
            Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, 32, eMemMgrTag_Scaleform, false));
        maskLevelsBytes = pMaskLevels ? bytes : 0;
    }
    maskCopyRect[0] = left;
    maskCopyRect[1] = top;
    maskCopyRect[2] = copyW;
    maskCopyRect[3] = copyH;
    if (!pMaskLevels)
        return false;
    GXSetTexCopySrc(uint16_t(left), uint16_t(top), uint16_t(copyW), uint16_t(copyH));
    GXSetTexCopyDst(uint16_t(copyW), uint16_t(copyH), GX_TF_Z8, false);
    GXCopyTex(pMaskLevels, false);
    GXInitTexObj(&MaskLevelsTex, pMaskLevels, uint16_t(copyW), uint16_t(copyH), GX_TF_I8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&MaskLevelsTex, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
    // Fragments that fail the level test must not write depth.
    GXSetZCompLoc(false);
    return true;
}

void GRendererWiiImpl::LoadMaskLevelCoords(const GMatrix2D& full)
{
    // full maps a shape to -1..1 across the graphics library's viewport (y
    // downwards); the copy covers maskCopyRect of the frame buffer.
    const float ax = float(drawViewport[2]) / (2.0f * float(maskCopyRect[2]));
    const float bx = (float(drawViewport[0] - maskCopyRect[0]) + 0.5f * float(drawViewport[2])) / float(maskCopyRect[2]);
    const float ay = float(drawViewport[3]) / (2.0f * float(maskCopyRect[3]));
    const float by = (float(drawViewport[1] - maskCopyRect[1]) + 0.5f * float(drawViewport[3])) / float(maskCopyRect[3]);
    const Mtx tm = {{ax * full.M[0][0], ax * full.M[0][1], 0, ax * full.M[0][2] + bx},
                    {ay * full.M[1][0], ay * full.M[1][1], 0, ay * full.M[1][2] + by},
                    {0, 0, 1, 0}};
    GXLoadTexMtxImm(tm, kMaskLevelsTexMatrix, GX_MTX2x4);
}

void GRendererWiiImpl::MaskTextureSync()
{
    if (StencilCounter > 0 && !DrawingMasks)
        GXInvalidateTexAll();
}

// --- Mipmaps -------------------------------------------------------------------------------------

void GRendererWiiImpl::MakeNextMiplevel(unsigned* w, unsigned* h, uint8_t* data, int bytesPerPixel)
{
    const unsigned srcW = *w, srcH = *h;
    const unsigned newW = srcW > 1 ? srcW / 2 : 1, newH = srcH > 1 ? srcH / 2 : 1;
    const auto bpp = unsigned(bytesPerPixel);
    if (srcW > 1 && srcH > 1)
    {
        for (unsigned y = 0; y < newH; ++y)
        {
            const uint8_t* row0 = data + size_t(2 * y) * srcW * bpp;
            const uint8_t* row1 = row0 + size_t(srcW) * bpp;
            uint8_t* out = data + size_t(y) * newW * bpp;
            for (unsigned x = 0; x < newW; ++x)
            {
                for (unsigned c = 0; c < bpp; ++c)
                {
                    const unsigned sum = row0[2 * x * bpp + c] + row0[(2 * x + 1) * bpp + c] +
                                         row1[2 * x * bpp + c] + row1[(2 * x + 1) * bpp + c];
                    out[x * bpp + c] = uint8_t(sum / 4);
                }
            }
        }
    }
    else if (srcW * srcH > 1)
    {
        // One side is already 1: consecutive pairs along the other.
        const unsigned count = newW * newH;
        for (unsigned i = 0; i < count; ++i)
        {
            for (unsigned c = 0; c < bpp; ++c)
                data[i * bpp + c] = uint8_t((data[2 * i * bpp + c] + data[(2 * i + 1) * bpp + c]) / 2);
        }
    }
    *w = newW;
    *h = newH;
}
