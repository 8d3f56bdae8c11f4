// What the player draws through: the renderer a movie's display list calls
// for every Display (matrices, colour transforms, fill and line styles,
// indexed triangles, line strips, bitmap lists, masks and blend modes), the
// textures it makes, and the small value types they share. The player is
// written against these interfaces only; the program supplies the renderer
// (Engine/Scaleform draws it on the graphics layer).
#pragma once

#include "Platform/SWF/GFx.h"

#include <cstddef>
#include <cstdint>

// --- Values ------------------------------------------------------------------------------

// A colour: one 32-bit word, alpha in the top byte, then red, green, blue.
struct GColor
{
    uint32_t Raw = 0xFF000000u;

    GColor() = default;
    explicit GColor(uint32_t argb) : Raw(argb) {}
    GColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
        : Raw(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b)
    {
    }
    uint8_t GetAlpha() const { return uint8_t(Raw >> 24); }
    uint8_t GetRed() const { return uint8_t(Raw >> 16); }
    uint8_t GetGreen() const { return uint8_t(Raw >> 8); }
    uint8_t GetBlue() const { return uint8_t(Raw); }
    bool operator==(const GColor&) const = default;
};

// A rectangle (left, top, right, bottom).
template <class T>
struct GRect
{
    T Left = 0, Top = 0, Right = 0, Bottom = 0;
};
using GRectF = GRect<float>;

// A 2 x 3 affine matrix: x' = M[0][0] x + M[0][1] y + M[0][2], y' likewise
// with row 1.
struct GMatrix2D
{
    float M[2][3] = {{1, 0, 0}, {0, 1, 0}};

    static GMatrix2D Identity() { return {}; }
    void SetIdentity() { *this = GMatrix2D(); }
    // this = this x m (m applies first, then this).
    GMatrix2D& Prepend(const GMatrix2D& m)
    {
        GMatrix2D r;
        for (int i = 0; i < 2; ++i)
        {
            r.M[i][0] = M[i][0] * m.M[0][0] + M[i][1] * m.M[1][0];
            r.M[i][1] = M[i][0] * m.M[0][1] + M[i][1] * m.M[1][1];
            r.M[i][2] = M[i][0] * m.M[0][2] + M[i][1] * m.M[1][2] + M[i][2];
        }
        return *this = r;
    }
    // this = m x this (this applies first, then m).
    GMatrix2D& Append(const GMatrix2D& m)
    {
        GMatrix2D r = m;
        r.Prepend(*this);
        return *this = r;
    }
    void Transform(float x, float y, float* outX, float* outY) const
    {
        *outX = M[0][0] * x + M[0][1] * y + M[0][2];
        *outY = M[1][0] * x + M[1][1] * y + M[1][2];
    }
};

// A colour transform: per channel (R, G, B, A) a multiplier and an addend
// (addends in 0..255 units): c' = c x mult + add, clamped to 0..255.
struct Cxform
{
    enum
    {
        R = 0,
        G = 1,
        B = 2,
        A = 3
    };
    float M_[4][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};

    bool IsIdentity() const
    {
        for (const auto& ch : M_)
        {
            if (ch[0] != 1.0f || ch[1] != 0.0f)
                return false;
        }
        return true;
    }
    void SetIdentity() { *this = Cxform(); }
    // this = this applied after c: first c, then this.
    void Concatenate(const Cxform& c)
    {
        for (int i = 0; i < 4; ++i)
        {
            M_[i][1] += M_[i][0] * c.M_[i][1];
            M_[i][0] *= c.M_[i][0];
        }
    }
    GColor Transform(GColor in) const
    {
        const float ch[4] = {float(in.GetRed()), float(in.GetGreen()), float(in.GetBlue()), float(in.GetAlpha())};
        uint8_t out[4];
        for (int i = 0; i < 4; ++i)
        {
            float v = ch[i] * M_[i][0] + M_[i][1];
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            out[i] = uint8_t(v);
        }
        return GColor(out[0], out[1], out[2], out[3]);
    }
};

// Statistics by id, as a renderer adds them up (GRenderer::GetStats).
class GStatBag
{
public:
    static constexpr unsigned kMaxId = 128;
    void Add(unsigned id, uint64_t value)
    {
        if (id < kMaxId)
            values[id] += value;
    }
    uint64_t Get(unsigned id) const { return id < kMaxId ? values[id] : 0; }

private:
    uint64_t values[kMaxId] = {};
};

// --- Images -------------------------------------------------------------------------------

// An image of the player, in memory: pixel rows of `Pitch` bytes, 4 bytes R,
// G, B, A a pixel (ARGB_8888), 3 bytes R, G, B (RGB_888) or 1 byte (A_8); DXT1
// rows of 4 x 4 blocks of 8 bytes. With more than one mipmap level the levels
// follow one another, each half the previous (at least 1) with its own pitch
// (the level's width times the bytes a pixel; whole blocks for DXT1).
class GImageBase
{
public:
    enum ImageFormat
    {
        Image_None = 0,
        Image_ARGB_8888 = 1,
        Image_RGB_888 = 2,
        Image_L_8 = 8,
        Image_A_8 = 9,
        Image_DXT1 = 10,
        Image_DXT3 = 11,
        Image_DXT5 = 12,
        Image_P_8 = 100,
    };

    ImageFormat Format = Image_None;
    uint32_t Width = 0, Height = 0;
    uint32_t Pitch = 0; // bytes of one row of level 0 (one row of blocks for DXT1)
    uint8_t* pData = nullptr;
    size_t DataSize = 0; // bytes at pData, all levels
    uint32_t MipMapCount = 1;

    // Bytes of one pixel (0 for a block format).
    static uint32_t GetBytesPerPixel(ImageFormat f)
    {
        switch (f)
        {
        case Image_ARGB_8888: return 4;
        case Image_RGB_888: return 3;
        case Image_L_8:
        case Image_A_8:
        case Image_P_8: return 1;
        default: return 0;
        }
    }
    // The pitch and byte size of a level of w x h pixels in format f.
    static uint32_t GetLevelPitch(ImageFormat f, uint32_t w)
    {
        if (f == Image_DXT1)
            return (w + 3) / 4 * 8;
        if (f == Image_DXT3 || f == Image_DXT5)
            return (w + 3) / 4 * 16;
        return w * GetBytesPerPixel(f);
    }
    static size_t GetLevelSize(ImageFormat f, uint32_t w, uint32_t h)
    {
        return size_t(GetLevelPitch(f, w)) * GetLevelRows(f, h);
    }

    // Rows of a level h pixels high (rows of blocks for the block formats).
    static uint32_t GetLevelRows(ImageFormat f, uint32_t h)
    {
        return (f == Image_DXT1 || f == Image_DXT3 || f == Image_DXT5) ? (h + 3) / 4 : h;
    }

    // The data of mipmap level `level`, its size and pitch; null when the
    // level is beyond the image's count or its bytes beyond DataSize.
    const uint8_t* GetMipMapLevelData(uint32_t level, uint32_t* w, uint32_t* h, uint32_t* pitch = nullptr) const
    {
        if (!pData || level >= (MipMapCount ? MipMapCount : 1))
            return nullptr;
        uint32_t lw = Width, lh = Height;
        size_t offset = 0;
        for (uint32_t i = 0; i < level; ++i)
        {
            const uint32_t p = i == 0 ? Pitch : GetLevelPitch(Format, lw);
            offset += size_t(p) * GetLevelRows(Format, lh);
            lw = lw > 1 ? lw / 2 : 1;
            lh = lh > 1 ? lh / 2 : 1;
        }
        const uint32_t p = level == 0 ? Pitch : GetLevelPitch(Format, lw);
        const size_t bytes = size_t(p) * GetLevelRows(Format, lh);
        if (offset > DataSize || bytes > DataSize - offset || p < GetLevelPitch(Format, lw))
            return nullptr;
        *w = lw;
        *h = lh;
        if (pitch)
            *pitch = p;
        return pData + offset;
    }
};

// --- Textures ------------------------------------------------------------------------------

class GRenderer;

// A texture of a renderer, made by GRenderer::CreateTexture and filled by
// one of the Init operations (again at any time).
class GTexture : public GRefCountBase
{
public:
    enum EventType
    {
        Event_DataChange = 0,
        Event_DataLost = 1,
        Event_RendererReleased = 2,
    };
    // Told when the texture's data changes or its renderer goes away.
    class ChangeHandler
    {
    public:
        virtual ~ChangeHandler() = default;
        virtual void OnChange(GRenderer* renderer, EventType event) = 0;
    };
    // A rectangle of an image copied to the point (DestX, DestY) of a level.
    struct UpdateRect
    {
        int DestX = 0, DestY = 0;
        GRect<int> Src;
    };
    // A level opened for writing: its size, the bytes of a row and the data.
    struct MapRect
    {
        int Width = 0, Height = 0, Pitch = 0;
        uint8_t* pData = nullptr;
    };

    // From an image, shown at width x height (the image's size when 0).
    virtual bool InitTexture(GImageBase* image, int width = 0, int height = 0) = 0;
    // Empty, level 0 of width x height with `mipmaps` further levels, shown at
    // targetWidth x targetHeight (width x height when 0).
    virtual bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                             int targetHeight) = 0;
    virtual bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                     int targetWidth, int targetHeight) = 0;
    // Copies `count` rectangles of `image` into level `level`.
    virtual void Update(int level, int count, const UpdateRect* rects, const GImageBase* image) = 0;
    // Opens level `level` for writing (rects[0]); Unmap closes it.
    virtual bool Map(int level, int count, MapRect* rects, int flags = 0) = 0;
    virtual bool Unmap(int level, int count, MapRect* rects, int flags = 0) = 0;

    virtual GRenderer* GetRenderer() const = 0;
    virtual bool IsDataValid() const = 0;
    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* data) = 0;
    virtual void AddChangeHandler(ChangeHandler* handler) = 0;
    virtual void RemoveChangeHandler(ChangeHandler* handler) = 0;
};

// --- The renderer --------------------------------------------------------------------------

class GRenderer : public GRefCountBase
{
public:
    enum BlendType
    {
        Blend_None = 0,
        Blend_Normal = 1,
        Blend_Layer = 2,
        Blend_Multiply = 3,
        Blend_Screen = 4,
        Blend_Lighten = 5,
        Blend_Darken = 6,
        Blend_Difference = 7,
        Blend_Add = 8,
        Blend_Subtract = 9,
        Blend_Invert = 10,
        Blend_Alpha = 11,
        Blend_Erase = 12,
        Blend_Overlay = 13,
        Blend_HardLight = 14,
    };
    enum SubmitMaskMode
    {
        Mask_Clear = 0,     // the shapes that follow are the first mask level
        Mask_Increment = 1, // the shapes nest one level deeper (intersect)
        Mask_Decrement = 2, // the shapes of the current level are taken back
    };
    // Vertex layouts (see the Vertex structs below).
    enum VertexFormat
    {
        Vertex_None = 0,
        Vertex_XY16i = 1,
        Vertex_XY32f = 2,
        Vertex_XY16iC32 = 3,
        Vertex_XY16iCF32 = 4,
    };
    enum IndexFormat
    {
        Index_None = 0,
        Index_16 = 1,
        Index_32 = 2,
    };
    enum GouraudFillType
    {
        GFill_Color = 0,
        GFill_1Texture = 1,
        GFill_1TextureColor = 2,
        GFill_2Texture = 3,
        GFill_2TextureColor = 4,
        GFill_3Texture = 5,
    };
    enum BitmapWrapMode
    {
        Wrap_Repeat = 0,
        Wrap_Clamp = 1,
    };
    enum BitmapSampleMode
    {
        Sample_Point = 0,
        Sample_Linear = 1,
    };
    enum EventType
    {
        Event_EndFrame = 0,
        Event_RendererReleased = 1,
    };

    // Vertices as the player supplies them: positions in the units of the
    // matrices (twips), colours as GColor words (alpha in the top byte).
    struct VertexXY16i
    {
        int16_t x, y;
    };
    struct VertexXY16iC32
    {
        int16_t x, y;
        uint32_t color;
    };
    // `factor`: the second colour of two-colour Gouraud fills; its alpha
    // scales the result's alpha and its blue is the second texture's weight.
    struct VertexXY16iCF32
    {
        int16_t x, y;
        uint32_t color;
        uint32_t factor;
    };

    // A texture fill: texture coordinates are the vertex position through
    // TextureMatrix, in pixels of the texture's shown size.
    struct FillTexture
    {
        GTexture* pTexture = nullptr;
        GMatrix2D TextureMatrix;
        BitmapWrapMode WrapMode = Wrap_Repeat;
        BitmapSampleMode SampleMode = Sample_Linear;
    };
    // One bitmap of a list: its rectangle (units of the matrix), its texture
    // rectangle (0..1) and its colour (used with alpha textures, the glyphs).
    struct BitmapDesc
    {
        GRectF Coords;
        GRectF TextureCoords;
        GColor Color;
    };
    struct Stats
    {
        uint32_t Triangles = 0, Lines = 0, Primitives = 0, Masks = 0;
    };
    struct RenderCaps
    {
        uint32_t CapBits = 0;
        uint32_t VertexFormats = 0; // bit per VertexFormat
        uint32_t BlendModes = 0;    // bit per BlendType
        uint32_t MaxTextureSize = 0;
    };
    // Told at the end of each frame and when the renderer releases its
    // resources.
    class EventHandler
    {
    public:
        virtual ~EventHandler() = default;
        virtual void OnEvent(GRenderer* renderer, EventType event) = 0;
    };
    // A cache of converted vertex data a player may offer; not used by every
    // renderer.
    class CacheProvider;

    // Capabilities; false (caps untouched) when the renderer cannot draw yet.
    virtual bool GetRenderCaps(RenderCaps* caps) = 0;
    // A new empty texture of this renderer (one reference for the caller).
    virtual GTexture* CreateTexture() = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // One movie's drawing: the movie rectangle x0..x1, y0..y1 (twips) maps onto
    // the viewport; a background colour with alpha is drawn over it first.
    virtual void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) = 0;
    virtual void EndDisplay() = 0;

    virtual void SetMatrix(const GMatrix2D& m) = 0;
    virtual void SetUserMatrix(const GMatrix2D& m) = 0;
    virtual void SetCxform(const Cxform& cx) = 0;
    virtual void PushBlendMode(BlendType mode) = 0;
    virtual void PopBlendMode() = 0;

    // The data stays the caller's and must live until it is replaced.
    virtual void SetVertexData(const void* vertices, int count, VertexFormat format,
                               CacheProvider* cache = nullptr) = 0;
    virtual void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache = nullptr) = 0;
    // Triangles of indices startIndex.. (3 a triangle), each index i naming
    // vertex baseVertex + i, in the fill style.
    virtual void DrawIndexedTriList(int baseVertex, int minVertex, int vertexCount, int startIndex,
                                    int triangleCount) = 0;
    // A strip of lineCount lines through vertices baseVertex.. in the line style.
    virtual void DrawLineStrip(int baseVertex, int lineCount) = 0;

    virtual void LineStyleDisable() = 0;
    virtual void LineStyleColor(GColor color) = 0;
    virtual void FillStyleDisable() = 0;
    virtual void FillStyleColor(GColor color) = 0;
    virtual void FillStyleBitmap(const FillTexture* fill) = 0;
    virtual void FillStyleGouraud(GouraudFillType type, const FillTexture* texture0 = nullptr,
                                  const FillTexture* texture1 = nullptr, const FillTexture* texture2 = nullptr) = 0;
    // Bitmaps startIndex..startIndex + count - 1 of the list, with the
    // texture, through matrix m.
    virtual void DrawBitmaps(BitmapDesc* list, int listSize, int startIndex, int count, const GTexture* texture,
                             const GMatrix2D& m, CacheProvider* cache = nullptr) = 0;

    // Mask shapes are drawn between BeginSubmitMask and EndSubmitMask; what
    // follows shows only inside the current mask level until DisableMask.
    virtual void BeginSubmitMask(SubmitMaskMode mode) = 0;
    virtual void EndSubmitMask() = 0;
    virtual void DisableMask() = 0;

    virtual void GetRenderStats(Stats* stats, bool reset = false) = 0;
    virtual void GetStats(GStatBag* bag, bool reset = true) = 0;
    virtual void ReleaseResources() = 0;
    virtual bool AddEventHandler(EventHandler* handler) = 0;
    virtual void RemoveEventHandler(EventHandler* handler) = 0;
};

namespace SWF {

// The renderer the player draws every movie with: installed by the host once
// it has made one (at its first movie load); null before, when a movie's
// Display draws nothing. The host keeps it alive while installed.
GRenderer* GetRenderer();
void SetRenderer(GRenderer* renderer);

} // namespace SWF
