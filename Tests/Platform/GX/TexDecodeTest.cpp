// The texture decoder against the tools' encoder: every format gives back the
// pixels it can hold, and the layout of blocks, texels and palettes is the
// console's.
#include "Platform/GX/TexDecode.h"
#include "Tools/Texture/PaletteQuantiser.h"
#include "Tools/Texture/TexEncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

namespace {

using Tools::RgbaImage;

// A pixel the format can hold exactly, made from random bits.
using TexPixelMaker = std::function<void(std::mt19937&, uint8_t*)>;

void TexGrey(uint8_t* p, uint8_t i, uint8_t a)
{
    p[0] = p[1] = p[2] = i;
    p[3] = a;
}

TexPixelMaker TexFromEntry(int tlutFmt)
{
    return [tlutFmt](std::mt19937& rng, uint8_t* p) { GX::DecodePaletteEntry(tlutFmt, uint16_t(rng()), p); };
}

RgbaImage MakeTexImage(int width, int height, std::mt19937& rng, const TexPixelMaker& pixel)
{
    RgbaImage image{width, height, Tools::Bytes(size_t(width) * height * 4)};
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        pixel(rng, image.pixels.data() + i);
    return image;
}

Tools::Bytes DecodeTexLevel(const Tools::Bytes& level, int width, int height, int fmt, const Tools::TexPalette* palette = nullptr)
{
    Tools::Bytes tlut;
    for (uint16_t entry : palette ? palette->entries : std::vector<uint16_t>{})
    {
        tlut.push_back(uint8_t(entry >> 8));
        tlut.push_back(uint8_t(entry));
    }
    Tools::Bytes out(size_t(width) * height * 4, 0xCD);
    EXPECT_TRUE(GX::DecodeTexture(level.data(), level.size(), width, height, fmt, tlut.data(),
                                  palette ? int(palette->entries.size()) : 0, palette ? palette->tlutFmt : 0,
                                  out.data()));
    return out;
}

// Sizes of whole blocks, of part blocks, and of single rows and columns.
const std::pair<int, int> kTexSizes[] = {{8, 8}, {16, 4}, {13, 7}, {1, 1}, {1, 9}, {33, 2}};

TEST(TexDecode, DirectFormatsGiveBackThePixelsTheyHold)
{
    const struct
    {
        const char* name;
        int fmt;
        TexPixelMaker pixel;
    } formats[] = {
        {"I4", GX_TF_I4, [](std::mt19937& rng, uint8_t* p) { const uint8_t v = uint8_t(17 * (rng() % 16)); TexGrey(p, v, v); }},
        {"I8", GX_TF_I8, [](std::mt19937& rng, uint8_t* p) { const uint8_t v = uint8_t(rng()); TexGrey(p, v, v); }},
        {"IA4", GX_TF_IA4, [](std::mt19937& rng, uint8_t* p) { TexGrey(p, uint8_t(17 * (rng() % 16)), uint8_t(17 * (rng() % 16))); }},
        {"IA8", GX_TF_IA8, TexFromEntry(GX_TL_IA8)},
        {"RGB565", GX_TF_RGB565, TexFromEntry(GX_TL_RGB565)},
        {"RGB5A3", GX_TF_RGB5A3, TexFromEntry(GX_TL_RGB5A3)},
        {"RGBA8", GX_TF_RGBA8, [](std::mt19937& rng, uint8_t* p) { const uint32_t v = rng(); std::memcpy(p, &v, 4); }},
    };
    std::mt19937 rng(7);
    for (const auto& format : formats)
    {
        for (const auto& [width, height] : kTexSizes)
        {
            const RgbaImage image = MakeTexImage(width, height, rng, format.pixel);
            const Tools::Bytes level = Tools::EncodeTexture(image, format.fmt);
            EXPECT_EQ(level.size(), GX::TextureLevelSize(format.fmt, width, height));
            EXPECT_EQ(DecodeTexLevel(level, width, height, format.fmt), image.pixels)
                << format.name << " " << width << "x" << height;
        }
    }
}

TEST(TexDecode, PaletteFormatsGiveBackImagesOfFewColours)
{
    std::mt19937 rng(11);
    for (int fmt : {GX_TF_C4, GX_TF_C8, GX_TF_C14X2})
    {
        for (int tlutFmt : {GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3})
        {
            // Twelve colours the palette format holds, scattered over the image.
            std::vector<std::array<uint8_t, 4>> colours(12);
            for (auto& colour : colours)
                GX::DecodePaletteEntry(tlutFmt, uint16_t(rng()), colour.data());
            const RgbaImage image = MakeTexImage(19, 11, rng, [&](std::mt19937& r, uint8_t* p) {
                std::memcpy(p, colours[r() % colours.size()].data(), 4);
            });
            const Tools::TexPalette palette =
                Tools::QuantisePalette({&image}, tlutFmt, GX::PaletteIndexCount(fmt));
            EXPECT_LE(palette.entries.size(), colours.size());
            const Tools::Bytes level = Tools::EncodeTexture(image, fmt, &palette);
            EXPECT_EQ(DecodeTexLevel(level, 19, 11, fmt, &palette), image.pixels) << "format " << fmt << " palette " << tlutFmt;
        }
    }
}

// The decoder's reading of single texels: channel order, bit widening, the alpha
// forms of RGB5A3, and where a texel lies in the tiles.
TEST(TexDecode, TexelsAndTilesAreLaidOutAsTheConsoleLaysThemOut)
{
    const struct
    {
        int tlutFmt;
        uint16_t entry;
        uint8_t rgba[4];
    } entries[] = {
        {GX_TL_RGB565, 0xF800, {255, 0, 0, 255}}, {GX_TL_RGB565, 0x07E0, {0, 255, 0, 255}},
        {GX_TL_RGB565, 0x0821, {8, 4, 8, 255}},   {GX_TL_IA8, 0x80FF, {255, 255, 255, 128}},
        {GX_TL_RGB5A3, 0xFC00, {255, 0, 0, 255}}, {GX_TL_RGB5A3, 0x0F00, {255, 0, 0, 0}},
        {GX_TL_RGB5A3, 0x700F, {0, 0, 255, 255}}, {GX_TL_RGB5A3, 0x3888, {136, 136, 136, 109}},
    };
    for (const auto& e : entries)
    {
        uint8_t rgba[4];
        GX::DecodePaletteEntry(e.tlutFmt, e.entry, rgba);
        EXPECT_EQ(0, std::memcmp(rgba, e.rgba, 4)) << std::hex << e.entry;
    }

    // An 8x8 I8 image is two 8x4 blocks one above the other; a 16x4 one two side
    // by side. Each block's bytes count up from its number times 32.
    for (const auto& [width, height] : {std::pair{8, 8}, std::pair{16, 4}})
    {
        Tools::Bytes level(64);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = uint8_t(i);
        const Tools::Bytes rgba = DecodeTexLevel(level, width, height, GX_TF_I8);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const int block = x / 8 + y / 4 * (width / 8);
                EXPECT_EQ(rgba[(size_t(y) * width + x) * 4], block * 32 + (y % 4) * 8 + x % 8) << x << "," << y;
            }
        }
    }

    // RGBA8: alpha and red in the block's first 32 bytes, green and blue in the next.
    Tools::Bytes rgba8(64);
    for (int i = 0; i < 16; ++i)
    {
        rgba8[2 * i] = uint8_t(0xA0 + i);
        rgba8[2 * i + 1] = uint8_t(0x10 + i);
        rgba8[32 + 2 * i] = uint8_t(0x20 + i);
        rgba8[33 + 2 * i] = uint8_t(0x30 + i);
    }
    const Tools::Bytes texels = DecodeTexLevel(rgba8, 4, 4, GX_TF_RGBA8);
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t expected[4] = {uint8_t(0x10 + i), uint8_t(0x20 + i), uint8_t(0x30 + i), uint8_t(0xA0 + i)};
        EXPECT_EQ(0, std::memcmp(&texels[size_t(i) * 4], expected, 4)) << "texel " << i;
    }
}

// Compressed images: a 4x4 block of two colours that RGB565 holds (some texels
// transparent) comes back exact; a smooth picture within the format's steps.
TEST(TexDecode, CompressedImagesStayWithinTheirBlockError)
{
    std::mt19937 rng(5);
    for (bool transparency : {false, true})
    {
        RgbaImage image{20, 12, Tools::Bytes(20 * 12 * 4)};
        for (int by = 0; by < 12; by += 4)
        {
            for (int bx = 0; bx < 20; bx += 4)
            {
                uint8_t two[2][4];
                GX::DecodePaletteEntry(GX_TL_RGB565, uint16_t(rng()), two[0]);
                GX::DecodePaletteEntry(GX_TL_RGB565, uint16_t(rng()), two[1]);
                for (int y = by; y < by + 4; ++y)
                {
                    for (int x = bx; x < bx + 4; ++x)
                    {
                        uint8_t* p = image.pixels.data() + (size_t(y) * 20 + x) * 4;
                        std::memcpy(p, two[rng() % 2], 4);
                        if (transparency && rng() % 3 == 0)
                            p[3] = 0;
                    }
                }
            }
        }
        const Tools::Bytes rgba = DecodeTexLevel(Tools::EncodeTexture(image, GX_TF_CMPR), 20, 12, GX_TF_CMPR);
        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            EXPECT_EQ(rgba[i + 3], image.pixels[i + 3]) << "texel " << i / 4;
            if (image.pixels[i + 3])
            {
                EXPECT_EQ(0, std::memcmp(&rgba[i], &image.pixels[i], 3)) << "texel " << i / 4;
            }
        }
    }

    // A diagonal blend of red, green and blue: each 4x4 block lies near a line
    // in colour space, so its texels land within a few steps of the palette.
    RgbaImage gradient{64, 64, Tools::Bytes(64 * 64 * 4)};
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* p = gradient.pixels.data() + (size_t(y) * 64 + x) * 4;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(255 - (x + y) * 2);
            p[3] = 255;
        }
    }
    const Tools::Bytes rgba = DecodeTexLevel(Tools::EncodeTexture(gradient, GX_TF_CMPR), 64, 64, GX_TF_CMPR);
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < rgba.size(); ++i)
    {
        const int error = std::abs(int(rgba[i]) - int(gradient.pixels[i]));
        worst = std::max(worst, error);
        total += error;
    }
    EXPECT_LE(worst, 12) << "largest channel error of the gradient";
    EXPECT_LE(total / double(rgba.size()), 3.0) << "mean channel error of the gradient";
}

TEST(TexDecode, CompressedBlocksBlendTheirEndColours)
{
    uint8_t colours[4][4];
    // Four colours: 5/8 and 3/8 blends of the ends.
    GX::CmprColours(0xFFFF, 0x0000, colours);
    const uint8_t four[4][4] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {159, 159, 159, 255}, {95, 95, 95, 255}};
    EXPECT_EQ(0, std::memcmp(colours, four, sizeof four));
    // Three colours and a transparent one.
    GX::CmprColours(0x0000, 0xFFFF, colours);
    const uint8_t three[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}, {127, 127, 127, 0}};
    EXPECT_EQ(0, std::memcmp(colours, three, sizeof three));
}

TEST(TexDecode, RefusesWhatItCannotDecode)
{
    Tools::Bytes level(GX::TextureLevelSize(GX_TF_CMPR, 16, 16));
    Tools::Bytes tlut(32);
    Tools::Bytes out(size_t(2048) * 2048 * 4);
    const struct
    {
        const char* what;
        size_t size;
        int width, height, fmt;
        const void* tlut;
        int entries, tlutFmt;
    } cases[] = {
        {"a level one byte short", level.size() - 1, 16, 16, GX_TF_CMPR, nullptr, 0, 0},
        {"an unknown format", level.size(), 4, 4, 7, nullptr, 0, 0},
        {"a zero width", level.size(), 0, 4, GX_TF_I8, nullptr, 0, 0},
        {"a side past 1024", level.size(), 1025, 1, GX_TF_I8, nullptr, 0, 0},
        {"a palette format without a palette", level.size(), 4, 4, GX_TF_C8, nullptr, 0, GX_TL_RGB565},
        {"an unknown palette format", level.size(), 4, 4, GX_TF_C8, tlut.data(), 16, 3},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(GX::DecodeTexture(level.data(), c.size, c.width, c.height, c.fmt, c.tlut, c.entries, c.tlutFmt,
                                       out.data()))
            << c.what;
    }
    EXPECT_EQ(GX::TextureLevelSize(7, 4, 4), 0u);
    EXPECT_EQ(GX::TextureLevelSize(GX_TF_I8, -1, 4), 0u);
}

// An index past the palette's end reads no memory past it: transparent black.
TEST(TexDecode, IndicesPastThePaletteGiveTransparentBlack)
{
    Tools::Bytes level(32);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = uint8_t(i); // indices 0..31
    const Tools::Bytes tlut(4, 0xFF); // two white entries
    Tools::Bytes out(8 * 4 * 4);
    ASSERT_TRUE(GX::DecodeTexture(level.data(), level.size(), 8, 4, GX_TF_C8, tlut.data(), 2, GX_TL_RGB565, out.data()));
    for (int i = 0; i < 32; ++i)
    {
        const uint8_t expected = i < 2 ? 0xFF : 0x00;
        EXPECT_EQ(out[size_t(i) * 4 + 3], expected) << "index " << i;
    }
}

TEST(TexDecode, MipmapChainsAddTheirLevels)
{
    // 1024 x 1024 CMPR: half a byte a texel down to 8 x 8, then one block a level.
    size_t expected = 0;
    for (int side = 1024; side >= 8; side /= 2)
        expected += size_t(side) * side / 2;
    expected += 3 * 32;
    EXPECT_EQ(GX::TextureMipChainSize(GX_TF_CMPR, 1024, 1024, 11), expected);
    EXPECT_EQ(GX::TextureMipChainSize(GX_TF_RGBA8, 4, 2, 3), 3u * 64);
    EXPECT_EQ(GX::MipLevelSide(6, 1), 3);
    EXPECT_EQ(GX::MipLevelSide(6, 5), 1);
}

} // namespace
