// Writing glyph-data blobs and rendering fonts with FreeType.
#include "Tools/Records/GlyphFontWriter.h"

#include "Schema/World/FontAsset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <set>

namespace Tools {

// Packs glyph metrics into a font blob and makes such metrics by rendering a face with FreeType.
// WriteGlyphBlob writes a header, a map from code point to glyph index, the glyphs and then their
// texture rectangles. RenderGlyphFont decodes the wanted characters with CodePointsOf, renders
// them, looks for a texture size that holds them and copies them in; the spec it returns is in the
// form WriteGlyphBlob takes. Placement runs twice by the same rules, once to measure and once to
// draw, and the two must stay in step.
Bytes WriteGlyphBlob(const GlyphFontSpec& font, const std::string& where)
{
    if (font.glyphs.empty())
        Fail(where, "a font needs at least one glyph");
    std::set<uint32_t> codes;
    uint32_t largest = 0;
    for (const GlyphSpec& g : font.glyphs)
    {
        // The map has largest + 1 entries and its count is stored in 16 bits, so 0xFFFE, giving
        // 0xFFFF entries, is the last code point that fits.
        if (g.code >= 0xFFFF)
            Fail(where, "code point " + std::to_string(g.code) + " is past the glyph map's reach (0xFFFE)");
        if (!codes.insert(g.code).second)
            Fail(where, "code point " + std::to_string(g.code) + " is given twice");
        largest = std::max(largest, g.code);
    }
    // The map's size follows the largest code point, not the number of glyphs: a lone glyph for
    // code 65 still takes 66 entries.
    const uint32_t mapCount = largest + 1;
    ByteWriter out;
    UI::FontAssetAssetHeader header{};
    header.glyphMapCount = uint16_t(mapCount);
    header.glyphCount = uint16_t(font.glyphs.size());
    // The glyphs start on a 4-byte boundary after the map.
    const uint32_t glyphArray = (uint32_t(sizeof header) + 2 * mapCount + 3) & ~3u;
    header.glyphArrayOffset = glyphArray;
    header.fontHeight = font.fontHeight;
    header.maxGlyphAscent = font.maxAscent;
    out.Append(header);
    // Codes without a glyph keep the kNoGlyph mark, since 0 is a valid glyph index.
    std::vector<uint16_t> map(mapCount, UI::FontAssetAssetHeader::kNoGlyph);
    for (size_t i = 0; i < font.glyphs.size(); ++i)
        map[font.glyphs[i].code] = uint16_t(i);
    for (uint16_t entry : map)
    {
        be<uint16_t> stored;
        stored = entry;
        out.Append(stored);
    }
    // Must end at the glyphArrayOffset computed above. Both round up to 4 from the blob's start:
    // 150 bytes of header and map would go to 152.
    out.Align(4);
    for (const GlyphSpec& g : font.glyphs)
    {
        UI::Glyph glyph{};
        glyph.offset = g.offset;
        glyph.width = g.width;
        glyph.advance = g.advance;
        glyph.height = g.height;
        glyph.base = g.base;
        out.Append(glyph);
    }
    // A second run in the same order as the glyphs, so one index from the map serves both arrays.
    for (const GlyphSpec& g : font.glyphs)
    {
        UI::GlyphUV uv{};
        uv.u0 = g.u0;
        uv.v0 = g.v0;
        uv.u1 = g.u1;
        uv.v1 = g.v1;
        out.Append(uv);
    }
    // A member of a local is not moved implicitly on return, so std::move saves a copy of the
    // blob.
    return std::move(out.bytes);
}

// The set filters repeats while the vector keeps the order of first appearance: "ABA" gives 65,
// 66.
std::vector<uint32_t> CodePointsOf(const std::string& text, const std::string& where)
{
    std::vector<uint32_t> codes;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t b0 = uint8_t(text[i]);
        // The lead byte's high bits tell how many bytes follow. A continuation byte in lead
        // position, or 0xF8 and above, gives -1 and is refused.
        const int more = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
        // The last byte of the sequence, at i + more, must lie inside the text. For a single byte
        // the limit is raised by one, so it passes.
        if (more < 0 || i + size_t(more) >= text.size() + (more == 0 ? 1 : 0))
            Fail(where, "the code points are no UTF-8 text");
        uint32_t c = more == 0 ? b0 : more == 1 ? (b0 & 0x1Fu) : more == 2 ? (b0 & 0x0Fu) : (b0 & 0x07u);
        for (int k = 1; k <= more; ++k)
        {
            const uint8_t b = uint8_t(text[i + size_t(k)]);
            if ((b & 0xC0) != 0x80)
                Fail(where, "the code points are no UTF-8 text");
            // Each following byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 41 gives 233.
            c = c << 6 | (b & 0x3Fu);
        }
        i += size_t(more) + 1;
        if (seen.insert(c).second)
            codes.push_back(c);
    }
    return codes;
}

RenderedFont RenderGlyphFont(const std::string& fontFile, int pixelSize, const std::string& codesText,
                             const std::string& where)
{
    if (pixelSize < 4 || pixelSize > 256)
        Fail(where, "a font's size is 4 to 256 pixels");
    const std::vector<uint32_t> codes = CodePointsOf(codesText, where);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        Fail(where, "FreeType does not start");
    // Holds references, so it sees the face that is opened after it is set up. It cleans up on
    // each way out, including a throw from Fail, and frees the face before the library that owns
    // it.
    struct Release
    {
        FT_Library& l;
        FT_Face& f;
        ~Release()
        {
            if (f)
                FT_Done_Face(f);
            FT_Done_FreeType(l);
        }
    } release{library, face};
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0)
        Fail(where, "the face \"" + fontFile + "\" cannot be read");
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
        Fail(where, "the face has no size of " + std::to_string(pixelSize) + " pixels");
    // FreeType gives these metrics in 1/64 pixel, hence the shift by 6. The descender is normally
    // negative, below the baseline: -256 becomes a descent of 4.
    const int ascent = int(face->size->metrics.ascender >> 6);
    const int descent = int(-(face->size->metrics.descender >> 6));
    const int cell = ascent + descent;

    struct Rendered
    {
        uint32_t code;
        int left, width, height, top, advance;
        std::vector<uint8_t> coverage;
    };
    std::vector<Rendered> glyphs;
    for (uint32_t code : codes)
    {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 is the face's missing-glyph picture, so it is not rendered in place of a
        // character the face lacks.
        if (index == 0 && code != 0)
            continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        Rendered r{code, slot->bitmap_left, int(slot->bitmap.width), int(slot->bitmap.rows), slot->bitmap_top,
                   int(slot->advance.x >> 6), {}};
        // The slot is reused by the next FT_Load_Glyph, so the coverage is copied out now. Source
        // rows are `pitch` bytes apart, which may exceed the width; the copy has no gaps.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        glyphs.push_back(std::move(r));
    }
    if (glyphs.empty())
        Fail(where, "the face has none of the code points");

    // Rows of glyphs, one texel apart, in a square-ish power-of-two texture.
    int side = 64;
    // Lays the glyphs out without drawing. At w = 64, three glyphs 20 wide start at 1, 22 and 43;
    // the fourth wraps to a new row below the tallest glyph so far in the old one.
    const auto fits = [&](int w) {
        int x = 1, y = 1, row = 0;
        for (const Rendered& g : glyphs)
        {
            if (x + g.width + 1 > w)
            {
                x = 1;
                y += row + 1;
                row = 0;
            }
            x += g.width + 1;
            row = std::max(row, g.height);
        }
        return y + row + 1 <= w;
    };
    // The loop also ends at 4096 whether or not the glyphs fit, so the test is repeated after it.
    while (!fits(side) && side < 4096)
        side *= 2;
    if (!fits(side))
        Fail(where, "the glyphs do not fit a texture of 4096 x 4096");

    RenderedFont out;
    out.image.width = out.image.height = side;
    // Zero alpha leaves the gaps between glyphs transparent.
    out.image.pixels.assign(size_t(side) * side * 4, 0);
    out.spec.fontHeight = uint16_t(cell);
    out.spec.maxAscent = uint16_t(ascent);
    // Must place glyphs exactly as `fits` did, since the size it accepted is what keeps the pixel
    // writes inside the image.
    int x = 1, y = 1, row = 0;
    for (const Rendered& g : glyphs)
    {
        if (x + g.width + 1 > side)
        {
            x = 1;
            y += row + 1;
            row = 0;
        }
        for (int gy = 0; gy < g.height; ++gy)
        {
            for (int gx = 0; gx < g.width; ++gx)
            {
                uint8_t* p = out.image.pixels.data() + (size_t(y + gy) * side + size_t(x + gx)) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = g.coverage[size_t(gy) * g.width + gx];
            }
        }
        GlyphSpec s;
        s.code = g.code;
        s.offset = int16_t(g.left);
        s.width = int16_t(g.width);
        // What remains of the pen's step after the left offset and the box: a step of 10 with
        // offset 1 and width 7 stores 2.
        s.advance = int16_t(g.advance - g.left - g.width);
        s.height = int16_t(g.height);
        // The box's bottom above the cell's bottom: the baseline sits `descent`
        // above it and the box reaches `top` above the baseline.
        s.base = int16_t(descent + g.top - g.height);
        // v grows downwards in the image: the box's bottom edge takes v0.
        s.u0 = float(x) / side;
        s.u1 = float(x + g.width) / side;
        s.v1 = float(y) / side;
        s.v0 = float(y + g.height) / side;
        out.spec.glyphs.push_back(s);
        x += g.width + 1;
        row = std::max(row, g.height);
    }
    return out;
}

} // namespace Tools
