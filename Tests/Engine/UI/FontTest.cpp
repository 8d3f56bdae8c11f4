// Bitmap fonts: the glyph-data check, the UTF-8 reader, and the quads a batch
// of text lines makes, on the three-glyph font the tools write.
#include "Engine/UI/Font.h"

#include "Tests/fixtures/TextWorld.h"
#include "Tools/Records/GlyphFontWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace FontTest {

using Glyphs = std::vector<uint8_t>;

// The glyph data's parts, read in place as the engine reads them.
struct View
{
    explicit View(const Glyphs& bytes) : header(reinterpret_cast<const UI::FontAssetAssetHeader*>(bytes.data()))
    {
        map = reinterpret_cast<const be<uint16_t>*>(header + 1);
        glyphs = reinterpret_cast<const UI::Glyph*>(bytes.data() + uint32_t(header->glyphArrayOffset));
        uvs = reinterpret_cast<const UI::GlyphUV*>(glyphs + uint16_t(header->glyphCount));
    }

    // Corners of one line of `text` at (x, y) with xScale = yScale = 0.01.
    int Build(const char* text, float x, float y, std::vector<Math::Vector4>& out, int charTotal) const
    {
        UI::Font::Line line;
        line.first = text;
        line.last = text + std::strlen(text);
        line.x = x;
        line.y = y;
        line.xScale = line.yScale = 0.01f;
        UI::Font::Batch batch;
        batch.charTotal = charTotal;
        batch.lines = &line;
        batch.linesSize = 1;
        out.assign(size_t(4 * charTotal), Math::Vector4(99, 99, 99, 99));
        return UI::Font::BuildTextureFontVertices(out.data(), &batch, float(uint16_t(header->fontHeight)), glyphs, uvs,
                                                  map, header->glyphCount, header->glyphMapCount);
    }

    const UI::FontAssetAssetHeader* header;
    const be<uint16_t>* map;
    const UI::Glyph* glyphs;
    const UI::GlyphUV* uvs;
};

TEST(Font, TheToolsGlyphDataPassesItsCheckAndDamagedDataIsRefused)
{
    const Glyphs good = Tools::WriteGlyphBlob(Fixtures::TextWorld::ThreeGlyphs(), "font");
    std::string error;
    ASSERT_TRUE(UI::CheckGlyphBlob(good.data(), good.size(), &error)) << error;
    const View view(good);
    const struct
    {
        const char* what;
        void (*damage)(Glyphs&);
        const char* says;
    } cases[] = {
        {"no header", [](Glyphs& b) { b.resize(10); }, "shorter than a glyph-data header"},
        {"a map past the blob", [](Glyphs& b) { b[0] = 0x7F; }, "glyph map of"},
        {"glyphs past the blob", [](Glyphs& b) { b.resize(b.size() - 1); }, "end past the blob"},
        {"a glyph array offset past the blob", [](Glyphs& b) { b[4] = 0x10; }, "end past the blob"},
        // 'A' (65) pointing at glyph 3 of 3: the quads would read past the glyphs.
        {"a map entry past the glyphs", [](Glyphs& b) { b[16 + 2 * 65 + 1] = 3; }, "code point 65 maps to glyph 3"},
    };
    for (const auto& c : cases)
    {
        Glyphs bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(UI::CheckGlyphBlob(bytes.data(), bytes.size(), &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_EQ(uint16_t(view.map['A']), 0);
    EXPECT_EQ(uint16_t(view.map['C' - 1]), 2);
    EXPECT_EQ(uint16_t(view.header->glyphMapCount), 'B' + 1) << "the map ends at the last code point";
    EXPECT_EQ(uint16_t(view.map['@']), 0xFFFF) << "'@' has no glyph";
}

TEST(Font, TheUtf8ReaderStopsAtTheEndOrANulInsteadOfReadingPastIt)
{
    const struct
    {
        std::string text;
        size_t end; // bytes readable
        bool whole;
        uint32_t code;
        size_t advance;
    } cases[] = {
        {"A", 1, true, 'A', 1},
        {"\xC3\xA9", 2, true, 0xE9, 2},
        {"\xE2\x82\xAC", 3, true, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 4, true, 0x1F600, 4},
        {"\xE2\x82\xAC", 2, false, 0, 2},          // cut by the end
        {std::string("\xE2\0\xAC", 3), 3, false, 0, 1}, // cut by a NUL
        {"\x80\x41", 2, true, 0x01, 2},            // a stray continuation byte reads as a lead of two
    };
    for (const auto& c : cases)
    {
        const char* p = c.text.data();
        uint32_t code = 0;
        EXPECT_EQ(UI::DecodeUtf8(p, c.text.data() + c.end, code), c.whole) << c.text;
        EXPECT_EQ(size_t(p - c.text.data()), c.advance) << c.text;
        if (c.whole)
        {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(Font, GlyphsMakeQuadsAndTheSpaceAndUnknownCodesMakeNone)
{
    const Glyphs bytes = Tools::WriteGlyphBlob(Fixtures::TextWorld::ThreeGlyphs(), "font");
    const View view(bytes);
    std::vector<Math::Vector4> v;

    // "A": pen 1 texel in, box 8 x 8 from 2 texels above the cell's bottom.
    ASSERT_EQ(view.Build("A", 0, 0, v, 1), 1);
    const float cellBottom = -0.1f, gb = cellBottom + 0.02f, gt = gb + 0.08f;
    const float expected[4][4] = {{0.01f, gt, 0.0f, 0.0f}, {0.01f, gb, 0.0f, 0.5f}, {0.09f, gb, 0.5f, 0.5f},
                                  {0.09f, gt, 0.5f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(v[size_t(i)].data[k], expected[i][k], 1e-6f) << "corner " << i << " value " << k;

    // A space moves the pen by its offset and advance and makes no quad; so
    // "A B" has its "B" at 20 texels + 1.
    ASSERT_EQ(view.Build("A B", 0, 0, v, 2), 2);
    EXPECT_NEAR(v[5].x(), 0.21f, 1e-6f);

    // Code points past the map ("C" and beyond) or without a glyph ("@")
    // advance nothing.
    ASSERT_EQ(view.Build("ACZ@\xE2\x82\xAC" "B", 0, 0, v, 2), 2);
    EXPECT_NEAR(v[5].x(), 0.11f, 1e-6f);

    // A text wholly off the screen square shows no quad.
    EXPECT_EQ(view.Build("AB", 1.5f, 0, v, 2), 0);
    EXPECT_EQ(view.Build("AB", -0.5f, -1.2f, v, 2), 0);

    // No room past charTotal is written.
    ASSERT_EQ(view.Build("ABAB", 0, 0, v, 1), 1);
}

} // namespace FontTest
