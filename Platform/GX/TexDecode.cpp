// Decoding of the console's tiled texture formats into RGBA8 rows. Each block of
// a format is decoded into a small tile of texels, which is then copied to its
// place in the image, clipped at the right and bottom edges (images whose sides
// are not whole blocks still store whole blocks).
#include "Platform/GX/TexDecode.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "texels are packed as little-endian RGBA words");

namespace {

// One RGBA8 texel as the word whose bytes in memory are R, G, B, A.
constexpr uint32_t TexRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// Widening of 3-, 4-, 5- and 6-bit channels to 8 bits by repeating their bits, so
// that the largest value gives 255.
constexpr uint32_t TexWiden3(uint32_t v)
{
    return v << 5 | v << 2 | v >> 1;
}
constexpr uint32_t TexWiden4(uint32_t v)
{
    return v << 4 | v;
}
constexpr uint32_t TexWiden5(uint32_t v)
{
    return v << 3 | v >> 2;
}
constexpr uint32_t TexWiden6(uint32_t v)
{
    return v << 2 | v >> 4;
}

uint16_t TexBig16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The 16-bit colour formats, shared by the textures and by palette entries.
// IA8: alpha in the high byte, intensity in the low byte.
uint32_t TexFromIA8(uint16_t v)
{
    const uint32_t i = v & 0xFF;
    return TexRgba(i, i, i, v >> 8);
}
uint32_t TexFromRGB565(uint16_t v)
{
    return TexRgba(TexWiden5(v >> 11), TexWiden6(v >> 5 & 0x3F), TexWiden5(v & 0x1F), 255);
}
// RGB5A3: top bit set, an opaque 5:5:5 colour; clear, 3 bits of alpha and 4:4:4.
uint32_t TexFromRGB5A3(uint16_t v)
{
    if (v & 0x8000)
        return TexRgba(TexWiden5(v >> 10 & 0x1F), TexWiden5(v >> 5 & 0x1F), TexWiden5(v & 0x1F), 255);
    return TexRgba(TexWiden4(v >> 8 & 0xF), TexWiden4(v >> 4 & 0xF), TexWiden4(v & 0xF), TexWiden3(v >> 12 & 0x7));
}

uint32_t TexFromTlutEntry(int tlutFmt, uint16_t v)
{
    switch (tlutFmt)
    {
    case GX_TL_IA8:
        return TexFromIA8(v);
    case GX_TL_RGB565:
        return TexFromRGB565(v);
    default:
        return TexFromRGB5A3(v);
    }
}

// A palette as the decoder reads it.
struct TexPalette
{
    const uint8_t* entries;
    int count;
    int format;

    uint32_t Lookup(uint32_t index) const
    {
        if (index >= static_cast<uint32_t>(count))
            return 0;
        return TexFromTlutEntry(format, TexBig16(entries + 2 * index));
    }
};

// The texel of the 4-bit value at position i of a block (high nibble first).
uint32_t TexNibble(const uint8_t* block, int i)
{
    const uint8_t byte = block[i >> 1];
    return (i & 1) ? byte & 0xF : byte >> 4;
}

// The four colours of a compressed sub-block with end colours v0 and v1.
void TexCmprColours(uint16_t v0, uint16_t v1, uint32_t colours[4])
{
    const uint32_t r0 = TexWiden5(v0 >> 11), g0 = TexWiden6(v0 >> 5 & 0x3F), b0 = TexWiden5(v0 & 0x1F);
    const uint32_t r1 = TexWiden5(v1 >> 11), g1 = TexWiden6(v1 >> 5 & 0x3F), b1 = TexWiden5(v1 & 0x1F);
    colours[0] = TexRgba(r0, g0, b0, 255);
    colours[1] = TexRgba(r1, g1, b1, 255);
    if (v0 > v1)
    {
        // Four opaque colours; the texture unit blends the end colours at 3/8
        // and 5/8 rather than at thirds.
        colours[2] = TexRgba((5 * r0 + 3 * r1) >> 3, (5 * g0 + 3 * g1) >> 3, (5 * b0 + 3 * b1) >> 3, 255);
        colours[3] = TexRgba((3 * r0 + 5 * r1) >> 3, (3 * g0 + 5 * g1) >> 3, (3 * b0 + 5 * b1) >> 3, 255);
    }
    else
    {
        // Three colours and transparency. The transparent texel keeps the middle
        // colour so that filtering next to it does not darken the edge.
        const uint32_t mid = TexRgba((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 0);
        colours[2] = mid | 0xFF000000u;
        colours[3] = mid;
    }
}

// One 4x4 compressed sub-block (two RGB565 end colours and 2-bit indices, one
// byte a row, first texel in the top bits) into a 4x4 area of an 8-wide tile.
void TexDecodeCmprSub(const uint8_t* sub, uint32_t* tile)
{
    uint32_t colours[4];
    TexCmprColours(TexBig16(sub), TexBig16(sub + 2), colours);
    for (int y = 0; y < 4; ++y)
    {
        const uint8_t bits = sub[4 + y];
        for (int x = 0; x < 4; ++x)
            tile[y * 8 + x] = colours[bits >> (6 - 2 * x) & 3];
    }
}

// Decodes one block of `fmt` into `tile` (shape.width x shape.height texels, rows
// of shape.width).
void TexDecodeBlock(int fmt, const uint8_t* block, const GX::TexBlockShape& shape, const TexPalette& palette,
                    uint32_t* tile)
{
    const int count = shape.width * shape.height;
    switch (fmt)
    {
    case GX_TF_I4:
        for (int i = 0; i < count; ++i)
        {
            const uint32_t v = TexWiden4(TexNibble(block, i));
            tile[i] = TexRgba(v, v, v, v);
        }
        break;
    case GX_TF_I8:
        for (int i = 0; i < count; ++i)
            tile[i] = TexRgba(block[i], block[i], block[i], block[i]);
        break;
    case GX_TF_IA4:
        // Alpha in the high nibble, intensity in the low one.
        for (int i = 0; i < count; ++i)
        {
            const uint32_t v = TexWiden4(block[i] & 0xF);
            tile[i] = TexRgba(v, v, v, TexWiden4(block[i] >> 4));
        }
        break;
    case GX_TF_IA8:
        for (int i = 0; i < count; ++i)
            tile[i] = TexFromIA8(TexBig16(block + 2 * i));
        break;
    case GX_TF_RGB565:
        for (int i = 0; i < count; ++i)
            tile[i] = TexFromRGB565(TexBig16(block + 2 * i));
        break;
    case GX_TF_RGB5A3:
        for (int i = 0; i < count; ++i)
            tile[i] = TexFromRGB5A3(TexBig16(block + 2 * i));
        break;
    case GX_TF_RGBA8:
        // Alpha-red pairs in the first 32 bytes, green-blue pairs in the next 32.
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* ar = block + 2 * i;
            const uint8_t* gb = block + 32 + 2 * i;
            tile[i] = TexRgba(ar[1], gb[0], gb[1], ar[0]);
        }
        break;
    case GX_TF_C4:
        for (int i = 0; i < count; ++i)
            tile[i] = palette.Lookup(TexNibble(block, i));
        break;
    case GX_TF_C8:
        for (int i = 0; i < count; ++i)
            tile[i] = palette.Lookup(block[i]);
        break;
    case GX_TF_C14X2:
        for (int i = 0; i < count; ++i)
            tile[i] = palette.Lookup(TexBig16(block + 2 * i) & 0x3FFF);
        break;
    case GX_TF_CMPR:
        // Four sub-blocks: top left, top right, bottom left, bottom right.
        TexDecodeCmprSub(block, tile);
        TexDecodeCmprSub(block + 8, tile + 4);
        TexDecodeCmprSub(block + 16, tile + 32);
        TexDecodeCmprSub(block + 24, tile + 36);
        break;
    default:
        break;
    }
}

} // namespace

namespace GX {

size_t TextureLevelSize(int fmt, int width, int height)
{
    const TexBlockShape shape = TextureBlockShape(fmt);
    if (shape.bytes == 0 || width <= 0 || height <= 0)
        return 0;
    const size_t across = (static_cast<size_t>(width) + shape.width - 1) / shape.width;
    const size_t down = (static_cast<size_t>(height) + shape.height - 1) / shape.height;
    return across * down * static_cast<size_t>(shape.bytes);
}

size_t TextureMipChainSize(int fmt, int width, int height, int levels)
{
    size_t total = 0;
    for (int level = 0; level < levels; ++level)
        total += TextureLevelSize(fmt, MipLevelSide(width, level), MipLevelSide(height, level));
    return total;
}

void DecodePaletteEntry(int tlutFmt, uint16_t entry, uint8_t rgba[4])
{
    const uint32_t texel = TexFromTlutEntry(tlutFmt, entry);
    std::memcpy(rgba, &texel, 4);
}

void CmprColours(uint16_t v0, uint16_t v1, uint8_t colours[4][4])
{
    uint32_t texels[4];
    TexCmprColours(v0, v1, texels);
    std::memcpy(colours, texels, sizeof texels);
}

bool DecodeTexture(const void* src, size_t srcSize, int width, int height, int fmt, const void* tlut, int tlutEntries,
                   int tlutFmt, uint8_t* dst)
{
    const TexBlockShape shape = TextureBlockShape(fmt);
    if (shape.bytes == 0 || width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return false;
    if (!src || srcSize < TextureLevelSize(fmt, width, height))
        return false;
    TexPalette palette{static_cast<const uint8_t*>(tlut), tlutEntries, tlutFmt};
    if (IsPaletteFormat(fmt) && (!tlut || tlutEntries <= 0 || !IsTlutFormat(tlutFmt)))
        return false;

    const uint8_t* block = static_cast<const uint8_t*>(src);
    uint32_t tile[64];
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int by = 0; by < height; by += shape.height)
    {
        const int rows = height - by < shape.height ? height - by : shape.height;
        for (int bx = 0; bx < width; bx += shape.width, block += shape.bytes)
        {
            TexDecodeBlock(fmt, block, shape, palette, tile);
            const int columns = width - bx < shape.width ? width - bx : shape.width;
            uint8_t* out = dst + static_cast<size_t>(by) * rowBytes + static_cast<size_t>(bx) * 4;
            for (int y = 0; y < rows; ++y, out += rowBytes)
                std::memcpy(out, tile + y * shape.width, static_cast<size_t>(columns) * 4);
        }
    }
    return true;
}

} // namespace GX
