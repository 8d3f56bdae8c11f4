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

// The black-and-white blend over the finished frame, set by the older
// engine's scene code: the frame's intensity drawn over it with BlendFactor
// (0 to 1) as its opacity.
struct BlackAndWhiteBlendSettings
{
    bool Enabled = false;
    float BlendFactor = 0.0f;
};
extern BlackAndWhiteBlendSettings GlobalBWSettings;

// Drawing aids of the screen effects. Texture coordinate i (of n, on texture
// matrices 0, 3, 6, ...) is the vertex's moved by offsets[i] texels of a w x h
// texture.
void WiiTexgenOffsets(float w, float h, const float offsets[][2], int n);
// One quad over (x, y, w, h) in pixels, texture coordinates 0 to 1 over it
// (0, 0 at the top left), as a 2D position and a 2D coordinate, both floats.
void WiiScreenQuad(float x, float y, float w, float h);
// The black-and-white picture's opacity for a blend factor: 255.1 x the
// factor, truncated and kept within 0 to 255.
uint8_t BlackAndWhiteAlpha(float blendFactor);

// Divisors of the screen size giving the glow levels' sizes (integer division).
inline constexpr int wiiHdrSizes[5] = {2, 2, 4, 8, 16};

// The console's screen target. Besides the frame it owns the screen effects'
// textures: the five glow levels, the two blur work areas, the black-and-white
// copy and the screen-warp copy. Their texels all lie in one shared buffer
// (which the projected-shadow atlas copies use too): each texture is only used
// during its own part of the frame. On the host every copy into that buffer
// becomes a texture of its own keyed by its address, so the buffer's memory
// holds no texels; its layout and size stay the console's.
class ScreenRenderTargetWii : public ScreenRenderTargetCommon
{
public:
    static constexpr int kLevels = 5;
    static constexpr uint32_t kMinSharedBufferSize = 0x60000;

    ScreenRenderTargetWii() = default;
    ~ScreenRenderTargetWii() override;
    ScreenRenderTargetWii(const ScreenRenderTargetWii&) = delete;
    ScreenRenderTargetWii& operator=(const ScreenRenderTargetWii&) = delete;

    // Stores the size, sizes and allocates the shared buffer and sets up every
    // screen-effect texture in it.
    void Create(int w, int h);
    // Frees the shared buffer and the texture objects.
    void Destroy();

    // The background colour becomes the colour the next copy clears to.
    void StartScreenRenderTarget(bool clear) override;
    // The viewport's rectangle, depth range and projection into the hardware.
    void SetViewport(Viewport* viewport) override;
    // Copies the picture out to the current frame buffer (clearing the
    // embedded one) and marks it for the delayed flip.
    void Finish() override;
    // When a 3D viewport was drawn this frame: the glow, the black-and-white
    // blend and the screen-warp copy; the record of viewports is emptied.
    bool RenderPostEffects() override;

    // Shows the picture the last Finish copied out, when there is one: waits
    // for the graphics processor and the frame-rate lock, then flips. A frame
    // finished after its retrace is shown at once and keeps its frame buffer.
    static void DelayedFlip();
    // The copy filter of display and texture copies: the video mode's
    // anti-aliasing samples and vertical filter (on) or none (off). Nothing
    // when unchanged.
    static void WiiCopyFilter(int on);

    // The glow over the frame (16 steps; see ApplyWiiHDR in ScreenPostEffects).
    void ApplyWiiHDR();
    // The frame copied for the screen warps, which draw it back distorted.
    void ApplyWiiScreenWarp();

    // Which passes ran in the frame's post effects.
    struct PassRecord
    {
        bool glow = false, blackAndWhite = false, warp = false;
    };

    GXTexObj HDRtexture[kLevels] = {};
    uint8_t* HDRtexData[kLevels] = {};
    uint32_t HDRtexDataSize[kLevels] = {};
    GXTexObj HDRtexture_BlurWork[2] = {};
    GXTexObj BlackAndWhiteTexture = {};
    uint8_t* BlackAndWhiteTextureData = nullptr;
    GXTexObj ScreenWarpTexture = {};
    uint8_t* ScreenWarpTextureData = nullptr;

    static uint8_t* SharedBuffer;
    static uint32_t SharedBufferSize;
    static bool delayedFlipPending;
    static PassRecord lastPasses;
    // The target whose textures are set up (Create), null after Destroy.
    static ScreenRenderTargetWii* g_created;

private:
    static int s_copyFilter; // -1 before the first call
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
