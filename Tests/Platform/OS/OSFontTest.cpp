// The ROM font on the host: characters of both encodings, their widths, and
// their cells written into a 4-bit intensity texture where they are asked for.
#include "Platform/OS/OSFont.h"

#include "Platform/SC/SC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(OSFont, CharactersOfBothEncodings)
{
    const struct
    {
        uint16_t encode;
        const char* text;
        uint32_t codePoint;
        int bytes;
    } cases[] = {
        {OS_FONT_ENCODE_ANSI, "A", 'A', 1},
        {OS_FONT_ENCODE_ANSI, "\xE9", 0xE9, 1},   // é, as Latin-1 has it
        {OS_FONT_ENCODE_ANSI, "\x80", 0x20AC, 1}, // € of Windows-1252
        {OS_FONT_ENCODE_ANSI, "\x9F", 0x178, 1},
        {OS_FONT_ENCODE_ANSI, "", 0, 0},
        {OS_FONT_ENCODE_SJIS, "\x82\xCC", 0x306E, 2}, // の
        {OS_FONT_ENCODE_SJIS, "\x83X", 0x30B9, 2},    // ス: a trail byte in the ASCII range
        {OS_FONT_ENCODE_SJIS, "\xB1", 0xFF71, 1},     // half-width katakana
        {OS_FONT_ENCODE_SJIS, "%s", '%', 1},
        {OS_FONT_ENCODE_SJIS, "\x82", '?', 1}, // a lead byte at the end does not take the terminator
    };
    for (const auto& c : cases)
    {
        uint32_t codePoint = 0xFFFFFFFF;
        const char* next = OSDecodeFontChar(c.text, c.encode, &codePoint);
        EXPECT_EQ(codePoint, c.codePoint) << "encoding " << c.encode << ", first byte " << int(uint8_t(c.text[0]));
        EXPECT_EQ(next - c.text, c.bytes) << "encoding " << c.encode << ", first byte " << int(uint8_t(c.text[0]));
    }
}

TEST(OSFont, TheEncodingFollowsTheConsoleLanguage)
{
    SCHostSetLanguage(SC_LANG_JAPANESE);
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_SJIS);
    EXPECT_EQ(OSGetFontDataSize(OS_FONT_ENCODE_SJIS), 593668u);
    SCHostSetLanguage(SC_LANG_FRENCH);
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
    EXPECT_EQ(OSGetFontDataSize(OS_FONT_ENCODE_ANSI), 65856u);
    EXPECT_EQ(OSGetFontWorkSize(OS_FONT_ENCODE_ANSI), 12320u);

    std::vector<uint8_t> data(OSGetFontDataSize(OS_FONT_ENCODE_ANSI)), work(OSGetFontWorkSize(OS_FONT_ENCODE_ANSI));
    auto* header = reinterpret_cast<OSFontHeader*>(data.data());
    ASSERT_TRUE(OSLoadFont(header, work.data())) << "the default face (fonts-dejavu-core) is installed";
    EXPECT_EQ(header->fontType, OS_FONT_ENCODE_ANSI);
    EXPECT_EQ(header->cellWidth, 24);
    EXPECT_EQ(header->cellHeight, 24);
    EXPECT_LE(header->ascent + header->descent, 24) << "every glyph fits its cell";
    EXPECT_GT(header->ascent, 12);
    SCHostSetLanguage(-1);
}

// The intensity of texel (x, y) of a 4-bit tiled texture `stride` texels wide.
int Texel(const std::vector<uint8_t>& image, int stride, int x, int y)
{
    const uint8_t byte = image[((y / 8) * (stride / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    return (x % 2) ? byte & 0xF : byte >> 4;
}

TEST(OSFont, ACharacterLightsItsCellAtItsPlaceAndAdvancesByItsWidth)
{
    SCHostSetLanguage(SC_LANG_ENGLISH);
    constexpr int kStride = 48; // two cells side by side
    std::vector<uint8_t> image(kStride * 24 / 2);
    int32_t width = 0;
    const char* text = "Hi";
    const char* next = OSGetFontTexel(text, image.data(), 24, kStride, &width);
    EXPECT_EQ(next, text + 1);
    int lit[2] = {0, 0}; // texels lit in the left and the right cell
    int top = 24, bottom = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < kStride; ++x)
            if (Texel(image, kStride, x, y) > 0)
            {
                ++lit[x / 24];
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(lit[0], 0) << "nothing left of the cell's column";
    EXPECT_GT(lit[1], 20) << "the H is drawn in its cell";
    EXPECT_GT(top, 0) << "below the cell's top";
    EXPECT_LT(bottom, 22) << "the H stands on the baseline, above the descent";

    int32_t widthH = 0, widthI = 0, widthSpace = -1;
    OSGetFontWidth("H", &widthH);
    OSGetFontWidth("i", &widthI);
    OSGetFontWidth(" ", &widthSpace);
    EXPECT_EQ(width, widthH);
    EXPECT_GT(widthH, widthI);
    EXPECT_GT(widthSpace, 0);
    EXPECT_LE(widthH, 24);

    std::vector<uint8_t> blank(kStride * 24 / 2);
    OSGetFontTexel(" ", blank.data(), 0, kStride, nullptr);
    EXPECT_EQ(blank, std::vector<uint8_t>(kStride * 24 / 2)) << "a space lights nothing";
    SCHostSetLanguage(-1);
}

} // namespace
