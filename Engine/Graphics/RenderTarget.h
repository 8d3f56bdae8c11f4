// Render targets: the nodes views draw into. The screen target draws into the
// embedded frame buffer and copies each finished picture out to the display's
// current frame buffer; the copy is shown by the delayed flip early in the next
// frame, so the graphics processor's work and the wait for the video overlap.
#pragma once

#include "Engine/Graphics/Node.h"

namespace Graphics {

class Viewport;

class RenderTarget : public Node
{
public:
    explicit RenderTarget(NodeTypeEnum nodeType) : Node(nodeType) {}

    // Called once per space before its viewports are refreshed.
    virtual void FrameHook() {}
    virtual void Start() {}
    virtual void SetViewport(Viewport*) {}
    virtual void Finish() {}

    int width = 0;
    int height = 0;
};

struct ColorF
{
    float r, g, b, a;
};

class ScreenRenderTargetCommon : public RenderTarget
{
public:
    ScreenRenderTargetCommon() : RenderTarget(T_ScreenRenderTarget) {}

    void Start() override { StartScreenRenderTarget(true); }
    virtual void StartScreenRenderTarget(bool clear) = 0;
    // The frame's screen effects over the 3D picture, before the user interface
    // is drawn over it; true when post-processing is ready.
    virtual bool RenderPostEffects() = 0;

    ColorF backgroundColor = {0, 0, 0, 0};
};

class ScreenRenderTargetWii : public ScreenRenderTargetCommon
{
public:
    void Create(int w, int h);
    void Destroy() {}

    // The background colour becomes the colour the next copy clears to.
    void StartScreenRenderTarget(bool clear) override;
    // The viewport's rectangle, depth range and projection into the hardware.
    void SetViewport(Viewport* viewport) override;
    // Copies the picture out to the current frame buffer (clearing the
    // embedded one) and marks it for the delayed flip.
    void Finish() override;
    bool RenderPostEffects() override;

    // Shows the picture the last Finish copied out, when there is one: waits
    // for the graphics processor and the frame-rate lock, then flips.
    static void DelayedFlip();

private:
    static bool s_pictureFinished;
};

} // namespace Graphics
