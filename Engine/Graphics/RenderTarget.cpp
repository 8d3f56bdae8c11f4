// The screen render target: viewports into the hardware, the picture copied out
// at the end of the view, and the delayed flip that shows it.
#include "Engine/Graphics/RenderTarget.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/Viewport.h"
#include "Platform/GX/GX.h"

namespace Graphics {

bool ScreenRenderTargetWii::s_pictureFinished = false;

namespace {

uint8_t ColorByte(float c)
{
    return static_cast<uint8_t>(c <= 0.0f ? 0.0f : c >= 1.0f ? 255.0f : c * 255.0f);
}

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
    const Rect2D& r = viewport->rect;
    GXSetViewport(float(r.x), float(r.y), float(r.w), float(r.h), viewport->zmin, viewport->zmax);
    GXSetScissor(uint32_t(r.x), uint32_t(r.y), uint32_t(r.w), uint32_t(r.h));
    Viewport::LoadProjection(viewport->viewMat[1], viewport->projMode);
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

} // namespace Graphics
