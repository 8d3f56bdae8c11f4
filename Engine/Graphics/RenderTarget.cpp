// The render targets: the screen target (viewports into the hardware, the
// picture copied out at the end of the view, and the delayed flip that shows
// it) and texture targets (the picture copied out into textures).
#include "Engine/Graphics/RenderTarget.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/GX/GX.h"
#include "Platform/OS/OS.h"

#include <algorithm>

namespace Graphics {

uint8_t* ScreenRenderTargetWii::SharedBuffer = nullptr;
uint32_t ScreenRenderTargetWii::SharedBufferSize = 0;
bool ScreenRenderTargetWii::delayedFlipPending = false;
ScreenRenderTargetWii::PassRecord ScreenRenderTargetWii::lastPasses;
ScreenRenderTargetWii* ScreenRenderTargetWii::g_created = nullptr;
int ScreenRenderTargetWii::s_copyFilter = -1;
BlackAndWhiteBlendSettings GlobalBWSettings;

namespace {

uint8_t ColorByte(float c)
{
    return Math::TruncateToByte(c * 255.0f);
}

// The viewport's rectangle, depth range and projection into the hardware.
void LoadViewport(const Viewport& viewport)
{
    const Rect2D& r = viewport.rect;
    GXSetViewport(float(r.x), float(r.y), float(r.w), float(r.h), viewport.zmin, viewport.zmax);
    GXSetScissor(uint32_t(r.x), uint32_t(r.y), uint32_t(r.w), uint32_t(r.h));
    Viewport::LoadProjection(viewport.viewMat[1], viewport.projMode);
}

// The pixel format of a texture target's format word.
GXTexFmt TargetPixelFormat(int format)
{
    switch (format & 0xFF)
    {
    case 4: return GX_TF_RGB5A3;
    case 8: return GX_TF_RGB565;
    case 16: return GX_TF_I8;
    case 32: return GX_TF_IA8;
    default: return GX_TF_RGBA8;
    }
}

constexpr int kTexelAlign = 32; // the copy writes whole cache lines

// A screen-effect texture over `texels`: clamped, no mipmaps, linear filtering.
void InitScreenTexture(GXTexObj& obj, void* texels, int w, int h, GXTexFmt format)
{
    GXInitTexObj(&obj, texels, uint16_t(w), uint16_t(h), format, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, false, false, GX_ANISO_1);
}

} // namespace

ScreenRenderTargetWii::~ScreenRenderTargetWii()
{
    if (g_created == this)
        Destroy();
}

void ScreenRenderTargetWii::Create(int w, int h)
{
    // One screen target owns the shared buffer at a time.
    if (g_created)
        g_created->Destroy();
    width = w;
    height = h;
    SharedBuffer = nullptr;
    SharedBufferSize = 0;
    if (w <= 0 || h <= 0)
        return;

    uint32_t levelsSize = 0;
    for (int i = 0; i < kLevels; ++i)
    {
        HDRtexDataSize[i] = GXGetTexBufferSize(uint16_t(w / wiiHdrSizes[i]), uint16_t(h / wiiHdrSizes[i]),
                                               GX_TF_RGBA8, false, 0);
        levelsSize += HDRtexDataSize[i];
    }
    SharedBufferSize = std::max(SharedBufferSize, levelsSize + 0x10000);
    SharedBufferSize = std::max(SharedBufferSize, GXGetTexBufferSize(uint16_t(w), uint16_t(h), GX_TF_RGBA8, false, 0));
    SharedBufferSize = std::max(SharedBufferSize, kMinSharedBufferSize);
    SharedBufferSize = std::max(SharedBufferSize, GXGetTexBufferSize(uint16_t(w), uint16_t(h), GX_TF_I8, false, 0));
    SharedBuffer = static_cast<uint8_t*>(Memory::AllocGlobalHeap(SharedBufferSize, Memory::GlobalHeap, kTexelAlign,
                                                                 eMemMgrTag_ShadowAndHDRShared, false));
    if (!SharedBuffer)
    {
        // The console has no way on without it; the host draws the frame
        // without screen effects.
        OSReport("ScreenRenderTarget: the shared buffer of %u bytes cannot be had; no screen effects are drawn\n",
                 SharedBufferSize);
        SharedBufferSize = 0;
        return;
    }

    uint8_t* at = SharedBuffer;
    for (int i = 0; i < kLevels; ++i)
    {
        HDRtexData[i] = at;
        InitScreenTexture(HDRtexture[i], at, w / wiiHdrSizes[i], h / wiiHdrSizes[i], GX_TF_RGBA8);
        at += HDRtexDataSize[i];
    }
    // The blur work areas reuse the memory of levels 1 and 2.
    InitScreenTexture(HDRtexture_BlurWork[0], HDRtexData[1], w / 4, h / 4, GX_TF_RGBA8);
    InitScreenTexture(HDRtexture_BlurWork[1], HDRtexData[2], w / 8, h / 8, GX_TF_RGBA8);
    BlackAndWhiteTextureData = SharedBuffer;
    InitScreenTexture(BlackAndWhiteTexture, SharedBuffer, w, h, GX_TF_I8);
    ScreenWarpTextureData = SharedBuffer;
    InitScreenTexture(ScreenWarpTexture, SharedBuffer, w, h, GX_TF_RGBA8);
    g_created = this;
}

void ScreenRenderTargetWii::Destroy()
{
    if (g_created == this)
    {
        Memory::FreeGlobalHeap(SharedBuffer, Memory::GlobalHeap);
        SharedBuffer = nullptr;
        SharedBufferSize = 0;
        g_created = nullptr;
    }
    for (int i = 0; i < kLevels; ++i)
    {
        HDRtexture[i] = {};
        HDRtexData[i] = nullptr;
    }
    HDRtexture_BlurWork[0] = HDRtexture_BlurWork[1] = {};
    BlackAndWhiteTexture = ScreenWarpTexture = {};
    BlackAndWhiteTextureData = ScreenWarpTextureData = nullptr;
}

void ScreenRenderTargetWii::StartScreenRenderTarget(bool)
{
    // The embedded frame buffer was cleared by the previous picture's copy; the
    // next copy clears to the background colour (alpha 0).
    const GXColor clear = {ColorByte(backgroundColor.r), ColorByte(backgroundColor.g), ColorByte(backgroundColor.b), 0};
    GXSetCopyClear(clear, 0x00FFFFFF);
}

void ScreenRenderTargetWii::SetViewport(Viewport* viewport)
{
    LoadViewport(*viewport);
}

void ScreenRenderTargetWii::Finish()
{
    if (!WiiCurrentBuffer)
        return;
    // The copy clears depth and colour with alpha: all writes on for it.
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetColorUpdate(true);
    GXSetAlphaUpdate(true);
    GXCopyDisp(WiiCurrentBuffer, true);
    GXFlush();
    delayedFlipPending = true;
    GXSetAlphaUpdate(false);
    // The render state's cache no longer knows the hardware.
    RenderState::InvalidateCache(false);
}

void ScreenRenderTargetWii::DelayedFlip()
{
    // Once a frame, before the views draw: the passes are the new frame's.
    lastPasses = {};
    if (!delayedFlipPending)
    {
        Display::Pace();
        return;
    }
    delayedFlipPending = false;
    GXDrawDone();
    Display::DelayedFlip();
}

void ScreenRenderTargetWii::WiiCopyFilter(int on)
{
    if (on == s_copyFilter)
        return;
    s_copyFilter = on;
    const GXRenderModeObj* mode = Display::GetRenderModeObj();
    if (on)
        GXSetCopyFilter(mode->aa != 0, mode->sample_pattern, true, mode->vfilter);
    else
        GXSetCopyFilter(false, nullptr, false, nullptr);
}

// --- Texture targets ----------------------------------------------------------------

void TextureRenderTargetCommon::Create(int w, int h, int, int format_)
{
    width = w;
    height = h;
    format = format_;
    depth = (format & kDepthBit) != 0;
    msaa = (format & kMsaaBit) != 0;
}

void TextureRenderTargetCommon::Create(int w, int h, Texture& existing)
{
    width = w;
    height = h;
    texture.Create(existing.tex);
}

TextureRenderTargetWii::~TextureRenderTargetWii()
{
    DestroyTexture();
}

void TextureRenderTargetWii::Create(int w, int h, int a, int format_)
{
    TextureRenderTargetCommon::Create(w, h, a, format_);
    numTextures = a == 4 ? 4 : 1;
    adopted_ = false;
}

void TextureRenderTargetWii::Create(int w, int h, Texture& existing)
{
    TextureRenderTargetCommon::Create(w, h, existing);
    numTextures = 1;
    adopted_ = true;
    if (existing.tex)
    {
        destWidth = GXGetTexObjWidth(existing.tex);
        destHeight = GXGetTexObjHeight(existing.tex);
        texData = const_cast<void*>(existing.tex->image);
    }
}

void TextureRenderTargetWii::CreateImmediate(int w, int h, int format_)
{
    Create(w, h, (format_ & kFourTexturesBit) ? 4 : 1, format_);
    CreateTexture(format_);
}

void TextureRenderTargetWii::CreateTexture(int format_)
{
    if (adopted_ || texData)
        return;
    const int divisor = numTextures == 4 ? 4 : 2;
    destWidth = width / divisor;
    destHeight = height / divisor;
    if (destWidth <= 0 || destHeight <= 0 || destWidth > 1024 || destHeight > 1024)
    {
        OSReport("TextureRenderTarget: a target of %dx%d makes no texture\n", width, height);
        return;
    }
    const GXTexFmt pixelFormat = TargetPixelFormat(format_);
    texDataSize = int(GXGetTexBufferSize(uint16_t(destWidth), uint16_t(destHeight), pixelFormat, false, 0));
    // The screen target's shared buffer (bit 19) is not on the host: every
    // target has texels of its own.
    for (int i = 0; i < numTextures; ++i)
    {
        void* texels = Memory::AllocGlobalHeap(size_t(texDataSize), Memory::GlobalHeap, kTexelAlign,
                                               eMemMgrTag_Texture, false);
        if (!texels)
        {
            OSReport("TextureRenderTarget: %d bytes of texels cannot be had; the target makes no texture\n",
                     texDataSize);
            DestroyTexture();
            return;
        }
        *TexDataAt(i) = texels;
        GXInitTexObj(&objects_[i], texels, uint16_t(destWidth), uint16_t(destHeight), pixelFormat, GX_CLAMP, GX_CLAMP,
                     false);
        GXInitTexObjLOD(&objects_[i], GX_LINEAR, GX_LINEAR, 0, 0, 0, false, false, GX_ANISO_1);
        TextureAt(i)->Create(&objects_[i]);
    }
    ownTexels_ = true;
}

void TextureRenderTargetWii::DestroyTexture()
{
    for (int i = 0; i < 4; ++i)
    {
        TextureAt(i)->Create(nullptr);
        if (ownTexels_ && *TexDataAt(i))
            Memory::FreeGlobalHeap(*TexDataAt(i), Memory::GlobalHeap);
        *TexDataAt(i) = nullptr;
    }
    ownTexels_ = false;
}

void TextureRenderTargetWii::SetViewport(Viewport* viewport)
{
    LoadViewport(*viewport);
}

void TextureRenderTargetWii::Finish()
{
    if (!texData)
        return;
    const GXTexFmt pixelFormat = TargetPixelFormat(format);
    const int quadrants = numTextures == 4 ? 2 : 1;
    const int w = width / quadrants, h = height / quadrants;
    for (int i = 0; i < numTextures; ++i)
    {
        GXSetTexCopySrc(uint16_t((i % 2) * w), uint16_t((i / 2) * h), uint16_t(w), uint16_t(h));
        // Adopted textures take the picture at their own size.
        GXSetTexCopyDst(uint16_t(destWidth), uint16_t(destHeight), adopted_ ? GXGetTexObjFmt(texture.tex) : pixelFormat,
                        !adopted_ || destWidth < w);
        GXCopyTex(*TexDataAt(i), true);
    }
    GXPixModeSync();
}

} // namespace Graphics
