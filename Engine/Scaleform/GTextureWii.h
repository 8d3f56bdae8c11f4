// The Flash graphics back end's textures: the player's images turned into the
// graphics processor's tiled texel formats (sizes rounded up to powers of two
// up to 1024, resampled where they differ, mipmapped with 2 x 2 means), the
// dynamic textures the player updates and maps by rectangles (the glyph
// cache), and engine textures wrapped as they are. The change-handler lists
// of the textures and of the renderer live here too.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/SWF/GRenderer.h"

#include <cstdint>

class GRendererWiiImpl;

// A list of handlers: the first is held directly; a second moves both into an
// array (the array flag set); removing down to one frees the array and holds
// that one directly again. Shared by the textures' change handlers and the
// renderer's event handlers.
template <class Handler>
class GHandlerList
{
public:
    GHandlerList() = default;
    GHandlerList(const GHandlerList&) = delete;
    GHandlerList& operator=(const GHandlerList&) = delete;
    ~GHandlerList();

    // False only when the array cannot be allocated.
    bool Add(Handler* handler);
    void Remove(Handler* handler);
    int Count() const { return HandlerArrayFlag ? arrayCount : (pHandler ? 1 : 0); }
    Handler* Get(int i) const { return HandlerArrayFlag ? pHandlerArray[i] : pHandler; }
    bool IsArray() const { return HandlerArrayFlag; }

private:
    bool HandlerArrayFlag = false;
    Handler* pHandler = nullptr;
    Handler** pHandlerArray = nullptr;
    int arrayCount = 0, arrayCapacity = 0;
};

// The renderer's event handlers.
class GRendererEventHandlerImpl
{
public:
    bool AddHandler(GRenderer::EventHandler* handler) { return handlers.Add(handler); }
    void RemoveHandler(GRenderer::EventHandler* handler) { handlers.Remove(handler); }
    void CallHandlers(GRenderer* renderer, GRenderer::EventType event);
    const GHandlerList<GRenderer::EventHandler>& List() const { return handlers; }

private:
    GHandlerList<GRenderer::EventHandler> handlers;
};

// A texture as the renderer lists it: its change handlers and its link in the
// renderer's texture list.
class GTextureImplNode : public GTexture
{
public:
    void AddChangeHandler(ChangeHandler* handler) override { handlers.Add(handler); }
    void RemoveChangeHandler(ChangeHandler* handler) override { handlers.Remove(handler); }
    void* GetUserData() const override { return UserHandle; }
    void SetUserData(void* data) override { UserHandle = data; }
    void CallHandlers(EventType event);
    const GHandlerList<ChangeHandler>& Handlers() const { return handlers; }

    // The renderer's texture list (doubly linked, the renderer holds the head).
    GTextureImplNode* pPrev = nullptr;
    GTextureImplNode* pNext = nullptr;

protected:
    virtual GRenderer* HandlerRenderer() const = 0;

private:
    void* UserHandle = nullptr;
    GHandlerList<ChangeHandler> handlers;
};

// The program's texture interface beyond the player's: wrapping a texture
// that is already in the graphics processor's form.
class GTextureWii : public GTextureImplNode
{
public:
    // Wraps `tex` (with a separate alpha texture when `alphaTex` is given),
    // shown at width x height; the texel data stays the engine texture's.
    virtual bool InitTextureFromTexObj(const GXTexObj* tex, int width, int height, bool isAlpha,
                                       const GXTexObj* alphaTex) = 0;
};

class GTextureWiiImpl : public GTextureWii
{
public:
    explicit GTextureWiiImpl(GRendererWiiImpl* renderer);
    ~GTextureWiiImpl() override;

    bool InitTexture(GImageBase* image, int width = 0, int height = 0) override;
    bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                     int targetHeight) override;
    bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                             int targetHeight) override;
    void Update(int level, int count, const UpdateRect* rects, const GImageBase* image) override;
    bool Map(int level, int count, MapRect* rects, int flags = 0) override;
    bool Unmap(int level, int count, MapRect* rects, int flags = 0) override;
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return Width != 0; }
    bool InitTextureFromTexObj(const GXTexObj* tex, int width, int height, bool isAlpha,
                               const GXTexObj* alphaTex) override;

    void ReleaseTexture();
    // The renderer's clear: the texture leaves the renderer.
    void RemoveFromRenderer();
    void SetWrapMode(GXTexWrapMode mode);

    GRendererWiiImpl* pRenderer = nullptr;
    int Width = 0, Height = 0;           // the shown size; texture coordinates are normalised by it
    uint8_t* pTexData = nullptr;         // tiled texels, all levels (32-byte aligned)
    uint8_t* pAlphaTexData = nullptr;    // texels of a separate alpha texture
    int TexWidth = 0, TexHeight = 0;     // level 0 of an empty or mappable texture
    int TexSize = 0;                     // bytes at pTexData of such a texture
    GXTexObj Tex{};
    GXTexObj AlphaTex{};
    uint32_t LastUse = kNoFence;         // fence of the last draw that read the texels
    bool IsAlpha = false;                // an alpha (I8) texture: its colour counts as white
    bool IsTransparent = false;          // AlphaTex is in use

    static constexpr uint32_t kNoFence = 0xFFFFFFFFu;

protected:
    GRenderer* HandlerRenderer() const override;

private:
    void Unlink();
    // Waits until the graphics processor has passed the last draw that read
    // the texels.
    void WaitLastUse();
    // The bytes and pointer of level `level` of an empty or mappable texture.
    uint8_t* LevelData(int level, int* w, int* h) const;
};

// Texture memory of one level in the tiled layout: bpp 0 is the compressed
// format (8 x 8 tiles of 32 bytes), 1 one byte a texel (8 x 4 tiles), 4 four
// bytes a texel (4 x 4 tiles of 64 bytes).
uint32_t GetTextureSize(int bpp, int w, int h);

// Tiles one level of w x h pixels of `pitch` bytes a row into `dest`: kind 4
// RGBA8 from R, G, B, A pixels; kind 2 IA8-shaped pairs (value, 255) from one
// byte a pixel; kind 1 I8 from one byte a pixel. Texels of the tiles beyond
// the image keep their bytes. Returns the end of the tiles written.
uint8_t* LoadTextureTile(uint8_t* dest, const uint8_t* src, int w, int h, int kind, int pitch);

// Converts one level of DXT1 blocks (w x h pixels, `pitch` bytes a row of
// blocks) to the compressed tiled format; returns the end of what it wrote.
uint8_t* LoadTextureDXT1(uint8_t* dest, const uint8_t* src, int w, int h, int pitch);

// Decodes w x h pixels of DXT1 blocks (`pitch` bytes a row of blocks) into
// tightly packed R, G, B, A pixels.
void DecodeDXT1(const uint8_t* src, int w, int h, int pitch, uint8_t* dest);

// Resamples a w x h image of `pitch` bytes a row in `format` (ARGB_8888 or
// RGB_888 to 4-byte R, G, B, A with RGB_888 opaque; A_8 to one byte) into
// dstW x dstH tightly packed pixels at `dest`.
void SoftwareResample(GImageBase::ImageFormat format, int w, int h, int pitch, const uint8_t* src, uint8_t* dest,
                      int dstW, int dstH);
