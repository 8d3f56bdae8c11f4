// Texel encoders of the console's texture formats and the block walk that lays
// texels out in tiles, as Platform/GX/TexDecode reads them back.
#include "Tools/Texture/TexEncode.h"

#include "Platform/GX/TexDecode.h"
#include "Tools/Texture/CmprEncoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tools {

namespace {

// An 8-bit channel rounded to `bits` bits.
uint32_t TexNarrow(uint32_t v, int bits)
{
    // Adding 127 before dividing by 255 rounds to nearest. For 5 bits, 128 gives (128 * 31 + 127)
    // / 255 = 16, and 255 gives exactly 31.
    const uint32_t top = (1u << bits) - 1;
    return (v * top + 127) / 255;
}

// TexIntensity of a colour (Rec. 601 weights summing to 256, so grey stays exact).
uint32_t TexIntensity(const uint8_t* p)
{
    return (p[0] * 77u + p[1] * 150u + p[2] * 29u + 128) >> 8;
}

uint16_t TexToIA8(const uint8_t* p)
{
    // Alpha goes in the high byte, intensity in the low byte.
    return static_cast<uint16_t>(p[3] << 8 | TexIntensity(p));
}

uint16_t TexToRGB565(const uint8_t* p)
{
    return static_cast<uint16_t>(TexNarrow(p[0], 5) << 11 | TexNarrow(p[1], 6) << 5 | TexNarrow(p[2], 5));
}

// Pixels whose alpha rounds to the top of 3 bits take whichever form is nearer:
// an opaque 5:5:5 colour, or 4:4:4 with the full 3-bit alpha (which also decodes
// opaque); others trade colour bits for 3 bits of alpha.
uint16_t TexToRGB5A3(const uint8_t* p)
{
    // Alpha 237 and above rounds to 7 and reaches the comparison below; 236 gives 6 and returns
    // the alpha form at once.
    const uint32_t a = TexNarrow(p[3], 3);
    const uint16_t alphaForm =
        static_cast<uint16_t>(a << 12 | TexNarrow(p[0], 4) << 8 | TexNarrow(p[1], 4) << 4 | TexNarrow(p[2], 4));
    if (a != 7)
        return alphaForm;
    // Bit 15 marks the opaque form. The alpha form keeps it clear, as its 3 alpha bits end at bit
    // 14.
    const uint16_t opaqueForm =
        static_cast<uint16_t>(0x8000 | TexNarrow(p[0], 5) << 10 | TexNarrow(p[1], 5) << 5 | TexNarrow(p[2], 5));
    // Squared error of a code after decoding, over red, green and blue only.
    auto error = [p](uint16_t code) {
        uint8_t rgba[4];
        GX::DecodePaletteEntry(GX_TL_RGB5A3, code, rgba);
        int sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += (rgba[c] - p[c]) * (rgba[c] - p[c]);
        return sum;
    };
    // A tie goes to the opaque form, as for black, which both forms hold exactly.
    return error(alphaForm) < error(opaqueForm) ? alphaForm : opaqueForm;
}

void TexPutBig16(uint8_t* at, uint16_t v)
{
    // Written byte by byte, so the stored order is big-endian whatever the host's order.
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// The palette index of each pixel: an exact entry when there is one, else the
// nearest decoded colour.
class TexPaletteMapper
{
public:
    // Decodes the entries once, in palette order, so colours_[i] belongs to entries[i]. The
    // palette is kept by reference and must outlive the mapper.
    explicit TexPaletteMapper(const TexPalette& palette) : palette_(palette)
    {
        for (uint16_t entry : palette.entries)
        {
            std::array<uint8_t, 4> rgba;
            GX::DecodePaletteEntry(palette.tlutFmt, entry, rgba.data());
            colours_.push_back(rgba);
        }
    }

    // Searches the whole palette for each texel. An equal code ends the search; otherwise the
    // smallest squared RGBA distance wins, with the lower index on a tie. An empty palette would
    // give index 0, which is why EncodeTexture refuses one.
    uint32_t Index(const uint8_t* p) const
    {
        const uint16_t code = EncodePaletteEntry(palette_.tlutFmt, p);
        uint32_t best = 0;
        uint32_t bestError = UINT32_MAX;
        for (size_t i = 0; i < colours_.size(); ++i)
        {
            // Codes are compared before distances, so when QuantisePalette gave each distinct code
            // its own entry, every pixel gets exactly that entry.
            if (palette_.entries[i] == code)
                return static_cast<uint32_t>(i);
            uint32_t error = 0;
            for (int c = 0; c < 4; ++c)
            {
                const int d = int(colours_[i][c]) - int(p[c]);
                // Four channels add up to at most 4 * 255 * 255 = 260100, so the sum can't
                // overflow and the first entry always beats the starting error.
                error += static_cast<uint32_t>(d * d);
            }
            if (error < bestError)
            {
                bestError = error;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }

private:
    const TexPalette& palette_;
    std::vector<std::array<uint8_t, 4>> colours_;
};

// Writes one block of `fmt` from the texels of `tile` (block width x height, rows
// of the block's width).
void TexEncodeBlock(int fmt, const GX::TexBlockShape& shape, const uint8_t (*tile)[4], const TexPaletteMapper* mapper,
                    uint8_t* out)
{
    const int count = shape.width * shape.height;
    switch (fmt)
    {
    // Two texels share a byte, the first in the high four bits.
    case GX_TF_I4:
        for (int i = 0; i < count; i += 2)
            out[i / 2] = static_cast<uint8_t>(TexNarrow(TexIntensity(tile[i]), 4) << 4 |
                                              TexNarrow(TexIntensity(tile[i + 1]), 4));
        break;
    case GX_TF_I8:
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(TexIntensity(tile[i]));
        break;
    // Alpha takes the high four bits and intensity the low four.
    case GX_TF_IA4:
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(TexNarrow(tile[i][3], 4) << 4 | TexNarrow(TexIntensity(tile[i]), 4));
        break;
    case GX_TF_IA8:
        for (int i = 0; i < count; ++i)
            TexPutBig16(out + 2 * i, TexToIA8(tile[i]));
        break;
    case GX_TF_RGB565:
        for (int i = 0; i < count; ++i)
            TexPutBig16(out + 2 * i, TexToRGB565(tile[i]));
        break;
    case GX_TF_RGB5A3:
        for (int i = 0; i < count; ++i)
            TexPutBig16(out + 2 * i, TexToRGB5A3(tile[i]));
        break;
    // The 16 texels are split into two 32-byte halves: alpha and red pairs first, then green and
    // blue pairs. Texel 1 fills bytes 2 and 3 and bytes 34 and 35.
    case GX_TF_RGBA8:
        for (int i = 0; i < count; ++i)
        {
            out[2 * i] = tile[i][3];
            out[2 * i + 1] = tile[i][0];
            out[32 + 2 * i] = tile[i][1];
            out[32 + 2 * i + 1] = tile[i][2];
        }
        break;
    // The indices must stay below 16, or the second would spill into the first one's bits.
    // EncodeTexture ensures this by limiting the palette size.
    case GX_TF_C4:
        for (int i = 0; i < count; i += 2)
            out[i / 2] = static_cast<uint8_t>(mapper->Index(tile[i]) << 4 | mapper->Index(tile[i + 1]));
        break;
    case GX_TF_C8:
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(mapper->Index(tile[i]));
        break;
    case GX_TF_C14X2:
        for (int i = 0; i < count; ++i)
            TexPutBig16(out + 2 * i, static_cast<uint16_t>(mapper->Index(tile[i])));
        break;
    case GX_TF_CMPR:
        // Four 4x4 sub-blocks: top left, top right, bottom left, bottom right.
        for (int sub = 0; sub < 4; ++sub)
        {
            uint8_t texels[16][4];
            // Bit 0 of `sub` picks the column and bit 1 the row. Sub-block 2 starts at x 0, y 4,
            // so its texel (1, 1) comes from tile[5 * 8 + 1], which is tile[41].
            const int x0 = (sub & 1) * 4, y0 = (sub >> 1) * 4;
            for (int y = 0; y < 4; ++y)
            {
                for (int x = 0; x < 4; ++x)
                    std::memcpy(texels[y * 4 + x], tile[(y0 + y) * 8 + x0 + x], 4);
            }
            EncodeCmprBlock(texels, out + 8 * sub);
        }
        break;
    default:
        break;
    }
}

} // namespace

RgbaImage HalveImage(const RgbaImage& image)
{
    RgbaImage half;
    half.width = GX::MipLevelSide(image.width, 1);
    half.height = GX::MipLevelSide(image.height, 1);
    half.pixels.resize(static_cast<size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y)
    {
        for (int x = 0; x < half.width; ++x)
        {
            uint32_t sum[4] = {};
            uint32_t n = 0;
            // The bounds tests matter when a side is already 1: a 1 x 4 image becomes 1 x 2, each
            // pixel the mean of two. The count `n` therefore varies and is the divisor below.
            for (int sy = 2 * y; sy < 2 * y + 2 && sy < image.height; ++sy)
            {
                for (int sx = 2 * x; sx < 2 * x + 2 && sx < image.width; ++sx, ++n)
                {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.At(sx, sy)[c];
                }
            }
            uint8_t* out = half.pixels.data() + (static_cast<size_t>(y) * half.width + x) * 4;
            // Adding half of `n` rounds to nearest: 10 and 11 give (21 + 1) / 2 = 11.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return half;
}

// The quantiser and the index mapper both encode through here. They must keep using the same
// rounding, or exact matches in the mapper would be missed.
uint16_t EncodePaletteEntry(int tlutFmt, const uint8_t rgba[4])
{
    switch (tlutFmt)
    {
    case GX_TL_IA8:
        return TexToIA8(rgba);
    case GX_TL_RGB565:
        return TexToRGB565(rgba);
    case GX_TL_RGB5A3:
        return TexToRGB5A3(rgba);
    default:
        throw std::runtime_error("unknown palette format " + std::to_string(tlutFmt));
    }
}

Bytes EncodeTexture(const RgbaImage& image, int fmt, const TexPalette* palette)
{
    const GX::TexBlockShape shape = GX::TextureBlockShape(fmt);
    if (shape.bytes == 0)
        throw std::runtime_error("unknown texture format " + std::to_string(fmt));
    // The pixel count must match the size exactly, as the tile loop below reads by coordinates
    // without further checks.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
        throw std::runtime_error("an empty or malformed image");
    // Stays empty for formats without a palette; a palette passed with those is ignored.
    std::optional<TexPaletteMapper> mapper;
    if (GX::IsPaletteFormat(fmt))
    {
        if (!palette || palette->entries.empty() || !GX::IsTlutFormat(palette->tlutFmt))
            throw std::runtime_error("a palette format needs a palette");
        // Ensures that each index the mapper returns fits the format's index bits.
        if (palette->entries.size() > size_t(GX::PaletteIndexCount(fmt)))
            throw std::runtime_error("the palette has more entries than the format can index");
        mapper.emplace(*palette);
    }

    // The size must cover the same whole blocks that the loops below walk, since `block` advances
    // by shape.bytes without a check against the end.
    Bytes out(GX::TextureLevelSize(fmt, image.width, image.height));
    uint8_t* block = out.data();
    // Room for the largest block, 8 x 8 texels; smaller blocks use only the first width * height
    // entries.
    uint8_t tile[64][4];
    for (int by = 0; by < image.height; by += shape.height)
    {
        for (int bx = 0; bx < image.width; bx += shape.width, block += shape.bytes)
        {
            for (int y = 0; y < shape.height; ++y)
            {
                for (int x = 0; x < shape.width; ++x)
                {
                    // Clamping repeats the edge. With a width of 5 and blocks 8 wide, columns 5 to
                    // 7 all read column 4.
                    const int sx = std::min(bx + x, image.width - 1);
                    const int sy = std::min(by + y, image.height - 1);
                    std::memcpy(tile[y * shape.width + x], image.At(sx, sy), 4);
                }
            }
            TexEncodeBlock(fmt, shape, tile, mapper ? &*mapper : nullptr, block);
        }
    }
    return out;
}

} // namespace Tools
