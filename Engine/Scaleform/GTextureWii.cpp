// The Flash graphics back end's textures (see GTextureWii.h).
#include "Engine/Scaleform/GTextureWii.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Scaleform/GRendererWii.h"
#include "Platform/GX/TexDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// --- Handler lists ---------------------------------------------------------------------------

template <class Handler>
GHandlerList<Handler>::~GHandlerList()
{
    // The list owns only the array it allocated. The handlers belong to their callers and are not
    // deleted here.
    if (pHandlerArray)
        Memory::FreeGlobalHeap(pHandlerArray, Memory::GlobalHeap);
}

// Handlers are kept in the order they were added, and one that is added twice is stored twice. The
// capacity goes 4, 8, 16 as the array fills.
template <class Handler>
bool GHandlerList<Handler>::Add(Handler* handler)
{
    // The list is empty and in direct form, so no memory is needed; a lone handler costs no
    // allocation.
    if (!HandlerArrayFlag && !pHandler)
    {
        pHandler = handler;
        return true;
    }
    // Room is needed in two cases: the second handler arrives while the first is still held
    // directly, or the array is full.
    if (!HandlerArrayFlag || arrayCount == arrayCapacity)
    {
        const int capacity = HandlerArrayFlag ? arrayCapacity * 2 : 4;
        auto** grown = static_cast<Handler**>(
            Memory::AllocGlobalHeap(sizeof(Handler*) * capacity, Memory::GlobalHeap, eMemMgrTag_Scaleform));
        // Nothing in the list has changed yet, so a failed allocation leaves the earlier handlers
        // in place and still callable.
        if (!grown)
            return false;
        if (HandlerArrayFlag)
        {
            std::copy(pHandlerArray, pHandlerArray + arrayCount, grown);
            Memory::FreeGlobalHeap(pHandlerArray, Memory::GlobalHeap);
        }
        else
        {
            // The directly held handler becomes element 0, so it is still called before the new
            // one. The flag decides where Count and Get look, so it must change together with
            // these fields.
            grown[0] = pHandler;
            arrayCount = 1;
            pHandler = nullptr;
            HandlerArrayFlag = true;
        }
        pHandlerArray = grown;
        arrayCapacity = capacity;
    }
    pHandlerArray[arrayCount++] = handler;
    return true;
}

// Removes the first match only, so a handler added twice needs two removals. One that is not in
// the list is ignored.
template <class Handler>
void GHandlerList<Handler>::Remove(Handler* handler)
{
    if (!HandlerArrayFlag)
    {
        if (pHandler == handler)
            pHandler = nullptr;
        return;
    }
    Handler** end = pHandlerArray + arrayCount;
    Handler** found = std::find(pHandlerArray, end, handler);
    if (found == end)
        return;
    // Closes the gap by shifting the later handlers down, which keeps their calling order.
    std::copy(found + 1, end, found);
    // With A, B and C in the array, removing B leaves two and keeps the array; removing C then
    // leaves A alone, which goes back to the direct form. An array in use therefore holds at least
    // two handlers between calls.
    if (--arrayCount == 1)
    {
        pHandler = pHandlerArray[0];
        Memory::FreeGlobalHeap(pHandlerArray, Memory::GlobalHeap);
        pHandlerArray = nullptr;
        arrayCount = arrayCapacity = 0;
        HandlerArrayFlag = false;
    }
}

// The member bodies are defined in this source file, so other files can link only against the
// instantiations listed here. A new handler type needs its own line.
template class GHandlerList<GRenderer::EventHandler>;
template class GHandlerList<GTexture::ChangeHandler>;

void GRendererEventHandlerImpl::CallHandlers(GRenderer* renderer, GRenderer::EventType event)
{
    // Count and Get are read afresh on each pass, so a change between direct and array form during
    // a callback does not leave the loop with a freed array pointer.
    for (int i = 0; i < handlers.Count(); ++i)
        handlers.Get(i)->OnEvent(renderer, event);
}

void GTextureImplNode::CallHandlers(EventType event)
{
    // The texture class supplies the renderer. It is null once the texture has been removed from
    // its renderer, so handlers must expect that.
    GRenderer* renderer = HandlerRenderer();
    for (int i = 0; i < handlers.Count(); ++i)
        handlers.Get(i)->OnChange(renderer, event);
}

// --- Tiling ----------------------------------------------------------------------------------

uint32_t GetTextureSize(int bpp, int w, int h)
{
    // Sizes are rounded up to whole tiles, so even a 1 x 1 mip level takes a full tile: 32 bytes
    // for bpp 0 or 1 and 64 for bpp 4. A 10 x 5 level at bpp 1 counts as 16 x 8, which is 128
    // bytes.
    switch (bpp)
    {
    case 0: return uint32_t((w + 7) / 8) * uint32_t((h + 7) / 8) * 32;
    case 1: return uint32_t((w + 7) & ~7) * uint32_t((h + 3) & ~3);
    default: return 4u * uint32_t((w + 3) & ~3) * uint32_t((h + 3) & ~3);
    }
}

// Walks the destination tile by tile, left to right and then down, and picks the matching pixels
// out of the linear rows. The returned end is where the next mip level starts, so callers can
// chain levels.
uint8_t* LoadTextureTile(uint8_t* dest, const uint8_t* src, int w, int h, int kind, int pitch)
{
    // Tile shapes: RGBA8 4 x 4 in 64 bytes (16 alpha-red pairs, then 16
    // green-blue pairs), IA8 4 x 4 in 32 bytes, I8 8 x 4 in 32 bytes.
    const int tileW = kind == 1 ? 8 : 4, tileH = 4;
    const int tileBytes = kind == 4 ? 64 : 32;
    uint8_t* tile = dest;
    for (int ty = 0; ty < h; ty += tileH)
    {
        for (int tx = 0; tx < w; tx += tileW, tile += tileBytes)
        {
            // The bounds are clipped to the image, so a tile hanging over the right or bottom edge
            // never reads past the source. The tile pointer still advances by a whole tile.
            for (int y = ty; y < std::min(ty + tileH, h); ++y)
            {
                const uint8_t* row = src + size_t(y) * pitch;
                for (int x = tx; x < std::min(tx + tileW, w); ++x)
                {
                    // Texel number inside the tile, row by row. For kind 4, pixel (5, 2) falls in
                    // the second tile with t = 2 * 4 + 1 = 9, so alpha and red go to bytes 18 and
                    // 19, green and blue to bytes 50 and 51.
                    const int t = (y - ty) * tileW + (x - tx);
                    switch (kind)
                    {
                    case 4:
                        tile[t * 2] = row[x * 4 + 3];
                        tile[t * 2 + 1] = row[x * 4];
                        tile[32 + t * 2] = row[x * 4 + 1];
                        tile[32 + t * 2 + 1] = row[x * 4 + 2];
                        break;
                    case 2:
                        tile[t * 2] = row[x];
                        tile[t * 2 + 1] = 255;
                        break;
                    default:
                        tile[t] = row[x];
                        break;
                    }
                }
            }
        }
    }
    return tile;
}

// Regroups the row-ordered 4 x 4 blocks into 2 x 2 groups and rewrites each block's bytes, with no
// decoding and so no loss of quality.
uint8_t* LoadTextureDXT1(uint8_t* dest, const uint8_t* src, int w, int h, int pitch)
{
    // A tile is 8 x 8 texels: the 4 x 4 blocks top-left, top-right,
    // bottom-left, bottom-right. Each block's two colours are big-endian and
    // each index byte holds its four 2-bit indices from the high bits down.
    const int blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
    uint8_t* out = dest;
    for (int ty = 0; ty < blocksY; ty += 2)
    {
        for (int tx = 0; tx < blocksX; tx += 2)
        {
            for (int sub = 0; sub < 4; ++sub, out += 8)
            {
                // Bit 0 of sub selects the right column and bit 1 the lower row, giving the order
                // top-left, top-right, bottom-left, bottom-right.
                const int bx = tx + (sub & 1), by = ty + (sub >> 1);
                if (bx >= blocksX || by >= blocksY)
                {
                    // A tile always takes four blocks. A 4 x 4 image has one real block, and the
                    // other three are zeroed so that the output still fills 32 bytes.
                    std::memset(out, 0, 8);
                    continue;
                }
                const uint8_t* b = src + size_t(by) * pitch + size_t(bx) * 8;
                // The source stores each 16-bit colour low byte first, so the two bytes of each
                // are swapped.
                out[0] = b[1];
                out[1] = b[0];
                out[2] = b[3];
                out[3] = b[2];
                for (int i = 4; i < 8; ++i)
                {
                    const uint8_t v = b[i];
                    // Reverses the order of the four 2-bit indices within the byte, because the
                    // source keeps the leftmost pixel in the low bits. 0xE4, which holds 0, 1, 2,
                    // 3 from the low end, becomes 0x1B.
                    out[i] = uint8_t((v & 3) << 6 | (v >> 2 & 3) << 4 | (v >> 4 & 3) << 2 | (v >> 6 & 3));
                }
            }
        }
    }
    return out;
}

void DecodeDXT1(const uint8_t* src, int w, int h, int pitch, uint8_t* dest)
{
    for (int by = 0; by < (h + 3) / 4; ++by)
    {
        for (int bx = 0; bx < (w + 3) / 4; ++bx)
        {
            const uint8_t* b = src + size_t(by) * pitch + size_t(bx) * 8;
            uint8_t colours[4][4];
            // Builds the block's four-entry palette from its two stored colours, which are
            // assembled here from little-endian bytes. The 2-bit indices below select from it.
            GX::CmprColours(uint16_t(b[0] | b[1] << 8), uint16_t(b[2] | b[3] << 8), colours);
            // The inner bounds cut off the parts of edge blocks outside the image, so dest needs
            // exactly w * h * 4 bytes even when the sides are not multiples of 4.
            for (int y = 0; y < 4 && by * 4 + y < h; ++y)
            {
                for (int x = 0; x < 4 && bx * 4 + x < w; ++x)
                {
                    const int index = b[4 + y] >> (2 * x) & 3;
                    std::memcpy(dest + (size_t(by * 4 + y) * w + size_t(bx * 4 + x)) * 4, colours[index], 4);
                }
            }
        }
    }
}

// --- Resampling ------------------------------------------------------------------------------

namespace {

// The source taps of one destination index along an axis: enlarging samples
// linearly between the two nearest source centres; shrinking averages the
// source pixels under the destination pixel, weighted by their coverage.
struct Taps
{
    std::vector<int> first;   // per destination index, into index/weight
    // Number of consecutive entries, starting at first, that belong to this destination index.
    std::vector<int> count;
    std::vector<int> index;
    std::vector<float> weight;
};

// Works out the taps for one axis once, so that SoftwareResample can reuse them for each row or
// column. The weights of one destination index add up to 1, apart from rounding, which keeps the
// brightness unchanged.
Taps MakeTaps(int srcN, int dstN)
{
    Taps taps;
    const double scale = double(srcN) / dstN;
    for (int i = 0; i < dstN; ++i)
    {
        taps.first.push_back(int(taps.index.size()));
        if (scale <= 1.0)
        {
            // Pixel centres lie at half positions. Going from 2 to 4 pixels, index 1 maps to 1.5 *
            // 0.5 - 0.5 = 0.25, so it takes 0.75 of source 0 and 0.25 of source 1. The clamp makes
            // the outer pixels repeat the edge.
            const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(srcN - 1));
            const int i0 = int(c);
            const int i1 = std::min(i0 + 1, srcN - 1);
            const float f = float(c - i0);
            taps.index.push_back(i0);
            taps.weight.push_back(1.0f - f);
            taps.index.push_back(i1);
            taps.weight.push_back(f);
        }
        else
        {
            // The destination pixel covers the source span from lo to hi. Going from 3 to 2
            // pixels, index 0 covers 0 to 1.5: source 0 gets 1 / 1.5 = 0.67 and source 1 gets 0.5
            // / 1.5 = 0.33.
            const double lo = i * scale, hi = (i + 1) * scale;
            for (int s = int(lo); s < srcN && s < hi; ++s)
            {
                const double cover = std::min(hi, s + 1.0) - std::max(lo, double(s));
                if (cover <= 0)
                    continue;
                taps.index.push_back(s);
                taps.weight.push_back(float(cover / scale));
            }
        }
        taps.count.push_back(int(taps.index.size()) - taps.first.back());
    }
    return taps;
}

} // namespace

// Filters each axis separately, so the cost per pixel is the sum of the two tap counts and not
// their product. With equal sizes each weight pair is 1 and 0 and the pixels pass through
// unchanged, which is how RGB_888 is widened to four bytes.
void SoftwareResample(GImageBase::ImageFormat format, int w, int h, int pitch, const uint8_t* src, uint8_t* dest,
                      int dstW, int dstH)
{
    const int inBytes = format == GImageBase::Image_ARGB_8888 ? 4 : (format == GImageBase::Image_RGB_888 ? 3 : 1);
    const int channels = format == GImageBase::Image_A_8 ? 1 : 4;
    const Taps across = MakeTaps(w, dstW), down = MakeTaps(h, dstH);

    // Horizontal pass into floats (dstW x h), then the vertical one.
    std::vector<float> rows(size_t(dstW) * h * channels);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* row = src + size_t(y) * pitch;
        for (int x = 0; x < dstW; ++x)
        {
            float* out = &rows[(size_t(y) * dstW + x) * channels];
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0;
                for (int t = 0; t < across.count[x]; ++t)
                {
                    const int k = across.first[x] + t;
                    // A channel the source lacks reads as 255. For RGB_888 that is the fourth one,
                    // so alpha comes out opaque.
                    const float v = c < inBytes ? row[across.index[k] * inBytes + c] : 255.0f;
                    sum += v * across.weight[k];
                }
                out[c] = sum;
            }
        }
    }
    for (int y = 0; y < dstH; ++y)
    {
        for (int x = 0; x < dstW; ++x)
        {
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0;
                for (int t = 0; t < down.count[y]; ++t)
                {
                    const int k = down.first[y] + t;
                    sum += rows[(size_t(down.index[k]) * dstW + x) * channels + c] * down.weight[k];
                }
                // Rounded only here, after both passes, so that the error of an intermediate
                // rounding does not build up. The clamp catches small float overshoot before the
                // narrowing to a byte.
                dest[(size_t(y) * dstW + x) * channels + c] = uint8_t(std::clamp(std::lround(sum), 0l, 255l));
            }
        }
    }
}

// --- GTextureWiiImpl -------------------------------------------------------------------------

namespace {

// The smallest power of two not below n, never beyond 1024.
int TextureSide(int n)
{
    int side = 1;
    // 300 gives 512, 512 stays 512, and 1500 stops at 1024, so a larger image is shrunk.
    while (side < n && side < GX::kMaxTextureSize)
        side *= 2;
    return side;
}

int Half(int n)
{
    // Halves a side for the next mip level but stops at 1, so 8 x 2 continues as 4 x 1, 2 x 1 and
    // 1 x 1.
    return n > 1 ? n / 2 : 1;
}

uint8_t* AllocTexels(size_t bytes)
{
    // The graphics processor needs texel data to start on a 32-byte boundary. The temporary decode
    // and resample buffers come from here too.
    return static_cast<uint8_t*>(Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, 32, eMemMgrTag_Scaleform, false));
}

} // namespace

GTextureWiiImpl::GTextureWiiImpl(GRendererWiiImpl* renderer) : pRenderer(renderer)
{
}

GTextureWiiImpl::~GTextureWiiImpl()
{
    ReleaseTexture();
    Unlink();
}

GRenderer* GTextureWiiImpl::GetRenderer() const
{
    return pRenderer;
}

GRenderer* GTextureWiiImpl::HandlerRenderer() const
{
    return pRenderer;
}

void GTextureWiiImpl::ReleaseTexture()
{
    // After InitTextureFromTexObj both pointers are null, so the engine texture's texels are not
    // freed here.
    if (pTexData)
        Memory::FreeGlobalHeap(pTexData, Memory::GlobalHeap);
    if (pAlphaTexData)
        Memory::FreeGlobalHeap(pAlphaTexData, Memory::GlobalHeap);
    pTexData = pAlphaTexData = nullptr;
    // A zero Width is what IsDataValid reports as no data, and a zero TexSize makes LevelData turn
    // down every level.
    Width = Height = 0;
    TexSize = 0;
}

// Takes the texture out of the renderer's list. It can run twice, since the links are cleared at
// the end and the head is touched only if it is this texture.
void GTextureWiiImpl::Unlink()
{
    if (pPrev)
        pPrev->pNext = pNext;
    if (pNext)
        pNext->pPrev = pPrev;
    if (pRenderer && pRenderer->TexturesHead() == this)
        pRenderer->SetTexturesHead(static_cast<GTextureWiiImpl*>(pNext));
    pPrev = pNext = nullptr;
}

void GTextureWiiImpl::RemoveFromRenderer()
{
    // The player still holds the texture (the renderer's list holds no
    // reference): it loses its data and hears why. The reference taken here
    // keeps it alive while its handlers run.
    AddRef();
    ReleaseTexture();
    Unlink();
    // Cleared before the handlers run, so they receive a null renderer and see a texture without
    // data. Release comes last because it may destroy this object; the destructor then finds no
    // renderer or links left to undo.
    pRenderer = nullptr;
    CallHandlers(Event_RendererReleased);
    Release();
}

// Picks one of three routes: tile the image's own levels, tile the single level as it is, or
// resample to the texture size and build the mip levels from that.
bool GTextureWiiImpl::InitTexture(GImageBase* image, int width, int height)
{
    // The old texels go before the new image is checked, so a false return leaves the texture
    // empty. A null image is a valid way to clear it.
    ReleaseTexture();
    if (!image)
    {
        CallHandlers(Event_DataChange);
        return true;
    }

    GXTexFmt format;
    int bpp; // bytes a texel of the texture; 0 compressed
    switch (image->Format)
    {
    case GImageBase::Image_ARGB_8888:
    case GImageBase::Image_RGB_888: format = GX_TF_RGBA8, bpp = 4; break;
    case GImageBase::Image_A_8: format = GX_TF_I8, bpp = 1; break;
    case GImageBase::Image_DXT1: format = GX_TF_CMPR, bpp = 0; break;
    default: return false;
    }
    if (image->Width == 0 || image->Height == 0 || !image->pData)
        return false;
    // Limits the sides before they become ints. A side above 65536 no longer matches its clamped
    // value and is refused by the test below.
    const int imageW = int(std::min<uint32_t>(image->Width, 1u << 16));
    const int imageH = int(std::min<uint32_t>(image->Height, 1u << 16));
    // The image's rows must lie inside its data.
    if (image->Width != uint32_t(imageW) || image->Height != uint32_t(imageH) ||
        image->Pitch < GImageBase::GetLevelPitch(image->Format, uint32_t(imageW)) ||
        size_t(image->Pitch) * GImageBase::GetLevelRows(image->Format, uint32_t(imageH)) > image->DataSize)
        return false;

    // The shown size stays separate from the texel size: a 300 x 200 image is stored as 512 x 256
    // but still reports 300 x 200 unless the caller gives another size.
    Width = width ? width : imageW;
    Height = height ? height : imageH;
    IsAlpha = format == GX_TF_I8;
    IsTransparent = false;
    // The new texels have not been drawn yet, so there is no fence to wait for.
    LastUse = kNoFence;
    const int texW = TextureSide(imageW), texH = TextureSide(imageH);

    // A compressed image whose size is no power of two up to 1024 cannot keep
    // its blocks: it is decoded and resampled like a colour image.
    const uint8_t* source = image->pData;
    GImageBase::ImageFormat sourceFormat = image->Format;
    int sourcePitch = int(image->Pitch);
    uint8_t* decoded = nullptr;
    if (format == GX_TF_CMPR && (texW != imageW || texH != imageH))
    {
        decoded = AllocTexels(size_t(imageW) * imageH * 4);
        if (!decoded)
        {
            ReleaseTexture();
            return false;
        }
        DecodeDXT1(image->pData, imageW, imageH, sourcePitch, decoded);
        source = decoded;
        sourceFormat = GImageBase::Image_ARGB_8888;
        sourcePitch = imageW * 4;
        format = GX_TF_RGBA8;
        bpp = 4;
    }
    const int imageBpp = int(GImageBase::GetBytesPerPixel(sourceFormat));
    // The pixel size must match as well as the sides. RGB_888 has three bytes against the
    // texture's four, so it takes the resampling route even at equal size.
    const bool sameSize = texW == imageW && texH == imageH && imageBpp == bpp;
    // The image's own mip levels are used only if they can be tiled without resampling. Otherwise
    // they are ignored and a new chain is built from level 0.
    const bool ownLevels = format == GX_TF_CMPR || (sameSize && image->MipMapCount > 1);

    int levels = 1;
    if (image->MipMapCount > 1)
    {
        if (ownLevels)
            levels = int(std::min<uint32_t>(image->MipMapCount, 11));
        else
            for (int side = std::max(texW, texH); side > 1; side /= 2)
                ++levels;
    }
    size_t bytes = 0;
    for (int l = 0, w = texW, h = texH; l < levels; ++l, w = Half(w), h = Half(h))
        bytes += GetTextureSize(bpp, w, h);
    pTexData = AllocTexels(bytes);
    if (!pTexData)
    {
        if (decoded)
            Memory::FreeGlobalHeap(decoded, Memory::GlobalHeap);
        ReleaseTexture();
        return false;
    }
    // The tiling leaves the padding beyond the image untouched, so it is cleared first and holds
    // no stale bytes.
    std::memset(pTexData, 0, bytes);

    uint8_t* out = pTexData;
    const int kind = bpp == 4 ? 4 : 1;
    if (ownLevels)
    {
        for (int l = 0; l < levels; ++l)
        {
            uint32_t lw = 0, lh = 0, pitch = 0;
            const uint8_t* level = image->GetMipMapLevelData(uint32_t(l), &lw, &lh, &pitch);
            if (!level)
            {
                // Levels the image's data does not hold are left out.
                levels = std::max(l, 1);
                break;
            }
            out = format == GX_TF_CMPR ? LoadTextureDXT1(out, level, int(lw), int(lh), int(pitch))
                                       : LoadTextureTile(out, level, int(lw), int(lh), kind, int(pitch));
        }
    }
    else if (sameSize)
    {
        LoadTextureTile(out, source, imageW, imageH, kind, sourcePitch);
    }
    else
    {
        const int channels = bpp == 4 ? 4 : 1;
        // One linear buffer serves the whole chain: level 0 is resampled into it, then each
        // smaller level replaces the one before once that has been tiled.
        uint8_t* scratch = AllocTexels(size_t(texW) * texH * channels);
        if (scratch)
        {
            SoftwareResample(sourceFormat, imageW, imageH, sourcePitch, source, scratch, texW, texH);
            unsigned w = unsigned(texW), h = unsigned(texH);
            out = LoadTextureTile(out, scratch, texW, texH, kind, texW * channels);
            for (int l = 1; l < levels; ++l)
            {
                GRendererWiiImpl::MakeNextMiplevel(&w, &h, scratch, channels);
                out = LoadTextureTile(out, scratch, int(w), int(h), kind, int(w) * channels);
            }
            Memory::FreeGlobalHeap(scratch, Memory::GlobalHeap);
        }
        if (decoded)
            Memory::FreeGlobalHeap(decoded, Memory::GlobalHeap);
        // Tested after the decoded copy is freed, so that buffer is released on success and
        // failure alike.
        if (!scratch)
        {
            ReleaseTexture();
            return false;
        }
    }

    GXInitTexObj(&Tex, pTexData, uint16_t(texW), uint16_t(texH), format, GX_CLAMP, GX_CLAMP, levels > 1);
    // The highest level of detail is the last level present, so sampling never runs past the
    // allocated chain. The bias of -0.5 leans towards the sharper level.
    if (levels > 1)
        GXInitTexObjLOD(&Tex, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, float(levels - 1), -0.5f, false, false, GX_ANISO_1);
    // The texture cache may still hold texels from earlier contents at the same address.
    GXInvalidateTexAll();
    CallHandlers(Event_DataChange);
    return true;
}

// Here mipmaps counts the levels below level 0, while an image's MipMapCount includes it. The
// sides are used as given, with no rounding to powers of two.
bool GTextureWiiImpl::InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                  int targetWidth, int targetHeight)
{
    // The arguments and the format are checked before anything is released, so a refused call
    // keeps the old texture. A failed allocation further down does not.
    if (width <= 0 || height <= 0 || width > GX::kMaxTextureSize || height > GX::kMaxTextureSize || mipmaps < 0)
        return false;
    GXTexFmt gxFormat;
    int bpp;
    switch (format)
    {
    case GImageBase::Image_ARGB_8888:
    case GImageBase::Image_RGB_888: gxFormat = GX_TF_RGBA8, bpp = 4; break;
    case GImageBase::Image_A_8: gxFormat = GX_TF_I8, bpp = 1; break;
    default: return false;
    }
    ReleaseTexture();
    IsAlpha = gxFormat == GX_TF_I8;
    IsTransparent = false;
    Width = targetWidth ? targetWidth : width;
    Height = targetHeight ? targetHeight : height;
    // LevelData finds its way through the texels with these and TexSize, which is what makes
    // Update and Map work on this kind of texture.
    TexWidth = width;
    TexHeight = height;
    mipmaps = std::min(mipmaps, 10);
    // With mipmaps 1, an 8 x 8 A_8 texture takes 64 bytes for level 0 and 32 for level 1, whose 4
    // x 4 texels are padded to one 8 x 4 tile.
    size_t bytes = 0;
    for (int l = 0, w = width, h = height; l <= mipmaps; ++l, w = Half(w), h = Half(h))
        bytes += GetTextureSize(bpp, w, h);
    pTexData = AllocTexels(bytes);
    if (!pTexData)
    {
        ReleaseTexture();
        return false;
    }
    TexSize = int(bytes);
    LastUse = kNoFence;
    // An RGB texture is opaque white until written; the others start as the
    // memory holds (zero here, so that no stale bytes of another owner show).
    std::memset(pTexData, format == GImageBase::Image_RGB_888 ? 0xFF : 0, bytes);

    GXInitTexObj(&Tex, pTexData, uint16_t(width), uint16_t(height), gxFormat, GX_CLAMP, GX_CLAMP, mipmaps != 0);
    if (mipmaps != 0)
        GXInitTexObjLOD(&Tex, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, float(mipmaps), -0.5f, false, false, GX_ANISO_1);
    GXInvalidateTexAll();
    CallHandlers(Event_DataChange);
    return true;
}

bool GTextureWiiImpl::InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                          int targetWidth, int targetHeight)
{
    // The texels are already in memory the processor can write, so a mappable texture needs
    // nothing beyond an empty one.
    return InitTexture(width, height, format, mipmaps, targetWidth, targetHeight);
}

// Adds up the sizes of the larger levels to find the offset. In a 16 x 16 colour texture level 1
// starts at byte 1024 and level 2 at 1280.
uint8_t* GTextureWiiImpl::LevelData(int level, int* w, int* h) const
{
    const int bpp = IsAlpha ? 1 : 4;
    int lw = TexWidth, lh = TexHeight;
    size_t offset = 0;
    for (int l = 0; l < level; ++l, lw = Half(lw), lh = Half(lh))
        offset += GetTextureSize(bpp, lw, lh);
    // Refuses levels past the end of the chain. Textures made from an image or wrapped from an
    // engine texture have TexSize 0, so they always get null, and w and h are then left unset.
    if (!pTexData || TexWidth == 0 || offset + GetTextureSize(bpp, lw, lh) > size_t(TexSize))
        return nullptr;
    *w = lw;
    *h = lh;
    return pTexData + offset;
}

void GTextureWiiImpl::WaitLastUse()
{
    // Returns at once if no draw has used the texels, or if there is no renderer or render sync to
    // ask.
    if (LastUse != kNoFence && pRenderer && pRenderer->pRenderSync)
        pRenderer->pRenderSync->WaitFence(LastUse);
}

// Writes linear source pixels straight into their tiled positions, so a small rectangle does not
// force the whole level to be tiled again.
void GTextureWiiImpl::Update(int level, int count, const UpdateRect* rects, const GImageBase* image)
{
    // Draws already queued may still read these texels, so they must finish before the bytes
    // change.
    WaitLastUse();
    int lw = 0, lh = 0;
    uint8_t* data = level >= 0 ? LevelData(level, &lw, &lh) : nullptr;
    if (!data || !image || !image->pData || !rects)
        return;
    const bool rgba = image->Format == GImageBase::Image_ARGB_8888;
    const bool rgb = image->Format == GImageBase::Image_RGB_888;
    const bool alpha = image->Format == GImageBase::Image_A_8;
    // An alpha texture takes only A_8 pixels and a colour texture only ARGB_8888 or RGB_888; no
    // conversion is made between the two.
    if (IsAlpha ? !alpha : !(rgba || rgb))
        return;
    const int srcBpp = rgba ? 4 : (rgb ? 3 : 1);
    const int paddedW = IsAlpha ? (lw + 7) & ~7 : (lw + 3) & ~3;
    for (int r = 0; r < count; ++r)
    {
        const UpdateRect& u = rects[r];
        // Only what lies inside both the image and the level is copied.
        const int left = std::max(u.Src.Left, 0), top = std::max(u.Src.Top, 0);
        const int right = std::min<int>(u.Src.Right, int(image->Width));
        const int bottom = std::min<int>(u.Src.Bottom, int(image->Height));
        for (int sy = top; sy < bottom; ++sy)
        {
            // Measured from the unclipped top, so clipping does not shift the picture. With
            // Src.Top -2 and DestY 10, the first copied row, 0, lands on row 12.
            const int y = u.DestY + sy - u.Src.Top;
            // Rows outside the level, or whose pixels would run past the image's data, are skipped
            // one by one while the others are still copied.
            if (y < 0 || y >= lh || size_t(sy) * image->Pitch + size_t(right) * srcBpp > image->DataSize)
                continue;
            const uint8_t* row = image->pData + size_t(sy) * image->Pitch;
            for (int sx = left; sx < right; ++sx)
            {
                const int x = u.DestX + sx - u.Src.Left;
                if (x < 0 || x >= lw)
                    continue;
                const uint8_t* p = row + size_t(sx) * srcBpp;
                if (IsAlpha)
                {
                    // Position in the 8 x 4 tiles. With paddedW 16, texel (10, 5) is 2 + 8 + 32 +
                    // 64 = 106: the row of tiles above takes 64 bytes, the tile to the left 32,
                    // and the place within the tile is 10.
                    data[(x & 7) + (y & 3) * 8 + (x & ~7) * 4 + (y & ~3) * paddedW] = p[0];
                    continue;
                }
                // Address of the texel's alpha-red pair; its green-blue pair lies 32 bytes further
                // on. With paddedW 8, texel (5, 6) is (32 + 16) * 4 + 16 + 2 = 210.
                uint8_t* t = data + ((y & ~3) * paddedW + (x & ~3) * 4) * 4 + (y & 3) * 8 + (x & 3) * 2;
                // RGB pixels leave the stored alpha alone, so a texture created as RGB_888 keeps
                // the 0xFF it was filled with.
                if (rgba)
                    t[0] = p[3];
                t[1] = p[0];
                t[32] = p[1];
                t[33] = p[2];
            }
        }
    }
    GXInvalidateTexAll();
    CallHandlers(Event_DataChange);
}

// Waits for pending draws, then exposes the whole level through the first rectangle; further
// entries are not filled in. pData points directly at the texture's memory, not at a copy.
bool GTextureWiiImpl::Map(int level, int count, MapRect* rects, int)
{
    WaitLastUse();
    int lw = 0, lh = 0;
    uint8_t* data = level >= 0 ? LevelData(level, &lw, &lh) : nullptr;
    if (!data || count < 1 || !rects)
        return false;
    rects[0].Width = lw;
    rects[0].Height = lh;
    rects[0].Pitch = (IsAlpha ? 1 : 4) * lw;
    rects[0].pData = data;
    return true;
}

bool GTextureWiiImpl::Unmap(int, int, MapRect*, int)
{
    // Drops cached texels so that later draws fetch what was written while mapped. Unlike Update,
    // this does not call the change handlers.
    GXInvalidateTexAll();
    return true;
}

bool GTextureWiiImpl::InitTextureFromTexObj(const GXTexObj* tex, int width, int height, bool isAlpha,
                                            const GXTexObj* alphaTex)
{
    // Released before the null check, so passing no texture object leaves this texture empty.
    ReleaseTexture();
    if (!tex)
        return false;
    // Copies the descriptor, not the texels. pTexData stays null, so this object never frees them
    // and Update and Map find no level to write, but the engine texture must outlive its use here.
    Tex = *tex;
    Width = width;
    Height = height;
    IsAlpha = isAlpha;
    IsTransparent = alphaTex != nullptr;
    if (alphaTex)
        AlphaTex = *alphaTex;
    LastUse = kNoFence;
    CallHandlers(Event_DataChange);
    return true;
}

void GTextureWiiImpl::SetWrapMode(GXTexWrapMode mode)
{
    // Applies to both axes. The InitTexture calls set clamping again, so another mode has to be
    // set after them. The alpha texture gets the same mode so that both are sampled at matching
    // places.
    GXInitTexObjWrapMode(&Tex, mode, mode);
    if (IsTransparent)
        GXInitTexObjWrapMode(&AlphaTex, mode, mode);
}
