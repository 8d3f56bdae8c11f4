// The Flash graphics back end: the renderer the player draws every movie
// through, on the graphics library (Platform/GX, which runs on OpenGL). It
// keeps the display's viewport and matrices, the colour transform, the blend
// modes with their stack, the masks (made with the depth buffer: content is
// drawn at a depth that encodes its mask level and passes only where the
// stored depth is equal), the statistics and the list of its textures. The
// fill styles and the drawing of triangles, lines and bitmaps are in
// GFillStyleWii.cpp; the textures in GTextureWii.cpp.
#pragma once

#include "Engine/Scaleform/GTextureWii.h"
#include "Platform/GX/GX.h"
#include "Platform/SWF/GRenderer.h"
#include "Platform/VI/RenderModes.h"

#include <cstdint>

// Fences in the graphics processor's command stream: a texture's texels are
// rewritten only once the draws that read them are done.
class GRenderSyncWii
{
public:
    virtual ~GRenderSyncWii() = default;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual uint32_t SetFence() = 0;
    virtual void WaitFence(uint32_t fence) = 0;
};

// Fences as draw-sync tokens: 16-bit tokens in the command stream, whose
// wraps within a frame are counted to give 32-bit fences.
class GRenderSyncWii_DrawSync : public GRenderSyncWii
{
public:
    GRenderSyncWii_DrawSync();
    ~GRenderSyncWii_DrawSync() override;
    void BeginFrame() override;
    void EndFrame() override {}
    uint32_t SetFence() override;
    void WaitFence(uint32_t fence) override;

    uint32_t fence = 0; // the next fence

private:
    static void OnDrawSync(uint16_t token);
    static bool Passed(uint32_t f);
};

// Fences without tokens: waiting waits for all work to finish.
class GRenderSyncWii_DrawDone : public GRenderSyncWii
{
public:
    void BeginFrame() override {}
    void EndFrame() override {}
    uint32_t SetFence() override { return 1; }
    void WaitFence(uint32_t) override { GXDrawDone(); }
};

// The program's renderer interface beyond the player's: the video mode it
// draws for and its fences.
class GRendererWii : public GRenderer
{
public:
    // A new renderer (one reference for the caller).
    static GRendererWii* CreateRenderer();

    // New fences (owned by the caller, who deletes them).
    virtual GRenderSyncWii* CreateRenderSync_DrawSync() = 0;
    virtual GRenderSyncWii* CreateRenderSync_DrawDone() = 0;
    // The renderer draws only once it has a video mode; `sync` (may be null)
    // is owned by the caller and must outlive the renderer's use of it.
    virtual bool SetDependentVideoMode(const GXRenderModeObj* mode, GRenderSyncWii* sync, int flags,
                                       int reserved) = 0;
    virtual bool ResetVideoMode() = 0;
    // 0 with a video mode, 1 without.
    virtual int CheckDisplayStatus() const = 0;
};

class GRendererWiiImpl : public GRendererWii
{
public:
    // A style of the renderer: [0] fill, [1] line, [2] the current bitmap list.
    struct GFxFillStyle
    {
        enum FillMode
        {
            FM_None = 0,
            FM_Color = 1,
            FM_Bitmap = 2,
            FM_Gouraud = 3,
            FM_BitmapText = 4,
        };

        FillMode Mode = FM_None;
        GouraudFillType GouraudType = GFill_Color;
        GColor Color{0xFFFFFFFFu};
        FillTexture Fill;
        FillTexture Fill2;
        Cxform BitmapColorTransform;
        GMatrix2D BitmapMatrix;

        void Disable();
        void SetColor(GColor c);
        void SetCxform(const Cxform& cx);
        void SetBitmap(const FillTexture* fill, const Cxform& cx);
        // Sets the graphics library's colour channels, texture coordinates and
        // combiner stages for drawing with this style; false when the style
        // has nothing to draw with (no fill, or a bitmap without texture).
        bool Apply(GRendererWiiImpl* renderer) const;
    };

    GRendererWiiImpl();
    ~GRendererWiiImpl() override;

    // GRenderer
    bool GetRenderCaps(RenderCaps* caps) override;
    GTexture* CreateTexture() override;
    void BeginFrame() override;
    void EndFrame() override;
    void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) override;
    void EndDisplay() override;
    void SetMatrix(const GMatrix2D& m) override { CurrentMatrix = m; }
    void SetUserMatrix(const GMatrix2D& m) override { UserMatrix = m; }
    void SetCxform(const Cxform& cx) override { CurrentCxform = cx; }
    void PushBlendMode(BlendType mode) override;
    void PopBlendMode() override;
    void SetVertexData(const void* vertices, int count, VertexFormat format, CacheProvider* cache = nullptr) override;
    void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache = nullptr) override;
    void DrawIndexedTriList(int baseVertex, int minVertex, int vertexCount, int startIndex,
                            int triangleCount) override;
    void DrawLineStrip(int baseVertex, int lineCount) override;
    void LineStyleDisable() override;
    void LineStyleColor(GColor color) override;
    void FillStyleDisable() override;
    void FillStyleColor(GColor color) override;
    void FillStyleBitmap(const FillTexture* fill) override;
    void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0 = nullptr,
                          const FillTexture* texture1 = nullptr, const FillTexture* texture2 = nullptr) override;
    void DrawBitmaps(BitmapDesc* list, int listSize, int startIndex, int count, const GTexture* texture,
                     const GMatrix2D& m, CacheProvider* cache = nullptr) override;
    void BeginSubmitMask(SubmitMaskMode mode) override;
    void EndSubmitMask() override;
    void DisableMask() override;
    void GetRenderStats(Stats* stats, bool reset = false) override;
    void GetStats(GStatBag* bag, bool reset = true) override;
    void ReleaseResources() override;
    bool AddEventHandler(EventHandler* handler) override { return Handlers.AddHandler(handler); }
    void RemoveEventHandler(EventHandler* handler) override { Handlers.RemoveHandler(handler); }

    // GRendererWii
    GRenderSyncWii* CreateRenderSync_DrawSync() override;
    GRenderSyncWii* CreateRenderSync_DrawDone() override;
    bool SetDependentVideoMode(const GXRenderModeObj* mode, GRenderSyncWii* sync, int flags, int reserved) override;
    bool ResetVideoMode() override;
    int CheckDisplayStatus() const override { return ModeSet ? 0 : 1; }

    // Halves a w x h image of `bytesPerPixel` channels in place (each side at
    // least 1): the truncated mean of each 2 x 2 block, or of each pair where
    // one side is already 1. Updates w and h.
    static void MakeNextMiplevel(unsigned* w, unsigned* h, uint8_t* data, int bytesPerPixel);

    // The renderer's texture list.
    GTextureWiiImpl* TexturesHead() const { return pTextures; }
    void SetTexturesHead(GTextureWiiImpl* head) { pTextures = head; }

    // The mode set by the blend stack (or kMaskClearBlend while a mask is
    // being cleared).
    int CurrentBlendMode() const { return BlendMode; }
    int MaskLevel() const { return StencilCounter; }
    const GViewport& CurrentViewport() const { return Viewport; }
    const GMatrix2D& CurrentViewportMatrix() const { return ViewportMatrix; }

    static constexpr int kMaskClearBlend = 15;

    bool EnableAntialias = false;
    bool ModeSet = false;
    int RenderMode = 0; // the viewport's flag 2: alpha compositing (premultiplied colours, destination alpha kept)
    GViewport Viewport;
    GMatrix2D UserMatrix, CurrentMatrix, ViewportMatrix;
    Cxform CurrentCxform;
    Stats RenderStats;
    uint64_t TextureVMem = 0, BufferVMem = 0, TextureUploadCnt = 0, TextureUpdateCnt = 0;
    uint64_t DPLineCnt = 0, DPTriangleCnt = 0, LineCnt = 0, TriangleCnt = 0, MaskCnt = 0;
    const void* pIndexData = nullptr;
    const void* pVertexData = nullptr;
    int VertexCount = 0, IndexCount = 0; // as given with the data; indices beyond them draw nothing
    VertexFormat VertexFmt = Vertex_None;
    int IndexFmt = Index_None;
    int StencilCounter = 0; // the current mask level
    int DrawingMasks = 0;   // 1 while mask shapes are submitted
    int BlendMode = Blend_None;
    const GXRenderModeObj* pRmode = nullptr;
    GRenderSyncWii* pRenderSync = nullptr;
    GRendererEventHandlerImpl Handlers;
    GFxFillStyle CurrentStyles[3];

private:
    friend struct GFxFillStyle;
    static constexpr int kBlendStackSize = 16;

    void Clear();
    void ApplyBlendMode(int mode);
    // Loads position matrix 0 with the viewport matrix times m, its depth the
    // current mask level's.
    void ApplyMatrix(const GMatrix2D& m);
    // Colour writes on; alpha writes only with alpha compositing.
    void RestoreColorWrites();
    // A quad over the whole viewport at depth z (the identity matrix), for
    // the background and the mask clear.
    void DrawViewportQuad(float z);
    void DrawTriangles(int baseVertex, int startIndex, int triangleCount);
    // Invalidates the texture cache before a draw inside a mask.
    void MaskTextureSync();

    // The stored mask levels as a texture (a copy of the depth buffer's top
    // byte), so that the shapes of an increment or decrement change only the
    // pixels where the level they start from is stored; false when there is
    // no memory for the copy (the shapes then change every pixel they cover).
    bool CopyMaskLevels();
    // Texture coordinates of that copy from the shapes' positions through `full`.
    void LoadMaskLevelCoords(const GMatrix2D& full);

    GTextureWiiImpl* pTextures = nullptr;
    uint8_t* pMaskLevels = nullptr;
    size_t maskLevelsBytes = 0;
    GXTexObj MaskLevelsTex{};
    int maskCopyRect[4] = {}; // left, top, width, height of the copy in the frame buffer
    int MaskLevelTest = -1;   // the level whose pixels mask shapes may change; -1: any
    int drawViewport[4] = {}; // the viewport as given (the graphics library's viewport)
    BlendType BlendModeStack[kBlendStackSize] = {};
    int blendStackDepth = 0;
};
