// Render targets: the nodes views draw into. The screen target draws into the
// embedded frame buffer and copies each finished picture out to the display's
// current frame buffer; the copy is shown by the delayed flip early in the next
// frame, so the graphics processor's work and the wait for the video overlap.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Texture.h"
#include "Platform/GX/GX.h"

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

// A target that views draw into to make a texture that later draws read. The
// format word: low byte the pixel format (4 RGB5A3, 8 RGB565, 16 8-bit
// intensity, 32 intensity with alpha, else RGBA8), bit 16 depth, bit 17
// multisampling, bit 18 one texture per quadrant, bit 19 texels in the screen
// target's shared buffer.
class TextureRenderTargetCommon : public RenderTarget
{
public:
    static constexpr int kDepthBit = 1 << 16, kMsaaBit = 1 << 17, kFourTexturesBit = 1 << 18,
                         kSharedMemoryBit = 1 << 19;

    TextureRenderTargetCommon() : RenderTarget(T_TextureRenderTarget) {}

    // Stores the size and the format word (depth and multisampling from its
    // bits); `a` is the number of textures (4: one per quadrant, else 1).
    virtual void Create(int w, int h, int a, int format);
    // Draws into `existing`'s texture object (not owned).
    virtual void Create(int w, int h, Texture& existing);
    // Attaching makes the texture.
    void RenderAttach() override { CreateTexture(format); }
    void RenderDetach() override { DestroyTexture(); }

    Texture* GetTexture() { return &texture; }
    GXTexObj* GetTextureHandle() const { return texture.tex; }

    virtual void CreateTexture(int format) = 0;
    virtual void DestroyTexture() = 0;

    Texture texture;
    bool msaa = false;
    bool depth = false;
    int format = 0;
};

// The console's texture target: the picture is drawn in the embedded frame
// buffer at the target's size and copied out at the view's end, box-filtered
// to half its size (a quarter with one texture per quadrant), into texels that
// the texture objects read.
class TextureRenderTargetWii : public TextureRenderTargetCommon
{
public:
    TextureRenderTargetWii() = default;
    ~TextureRenderTargetWii() override;
    TextureRenderTargetWii(const TextureRenderTargetWii&) = delete;
    TextureRenderTargetWii& operator=(const TextureRenderTargetWii&) = delete;

    void Create(int w, int h, int a, int format) override;
    void Create(int w, int h, Texture& existing) override;
    // Stores the same and makes the texture at once.
    void CreateImmediate(int w, int h, int format);

    void SetViewport(Viewport* viewport) override;
    // Copies the picture out into the texture(s), clearing what was copied.
    void Finish() override;

    void CreateTexture(int format) override;
    void DestroyTexture() override;

    GXTexObj* GetTextureHandle2() const { return texture2.tex; }
    GXTexObj* GetTextureHandle3() const { return texture3.tex; }
    GXTexObj* GetTextureHandle4() const { return texture4.tex; }

    Texture texture2, texture3, texture4;
    int numTextures = 1;
    int destWidth = 0, destHeight = 0;
    void* texData = nullptr;
    void* texData2 = nullptr;
    void* texData3 = nullptr;
    void* texData4 = nullptr;
    int texDataSize = 0;

private:
    Texture* TextureAt(int i) { return i == 0 ? &texture : i == 1 ? &texture2 : i == 2 ? &texture3 : &texture4; }
    void** TexDataAt(int i) { return i == 0 ? &texData : i == 1 ? &texData2 : i == 2 ? &texData3 : &texData4; }

    GXTexObj objects_[4] = {};
    bool ownTexels_ = false;    // texels allocated here (not an adopted texture's)
    bool adopted_ = false;      // drawing into another texture's object
};

} // namespace Graphics
