// The render targets: the screen target (viewports into the hardware, the
// picture copied out at the end of the view, and the delayed flip that shows
// it) and texture targets (the picture copied out into textures).
#include "Engine/Graphics/RenderTarget.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/GX/GX.h"
#include "Platform/OS/OS.h"

namespace Graphics {

bool ScreenRenderTargetWii::s_pictureFinished = false;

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

} // namespace

void ScreenRenderTargetWii::Create(int w, int h)
{
    width = w;
    height = h;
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
    GXCopyDisp(WiiCurrentBuffer, true);
    GXFlush();
    s_pictureFinished = true;
}

void ScreenRenderTargetWii::DelayedFlip()
{
    if (!s_pictureFinished)
    {
        Display::Pace();
        return;
    }
    s_pictureFinished = false;
    GXDrawDone();
    Display::Flip();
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
