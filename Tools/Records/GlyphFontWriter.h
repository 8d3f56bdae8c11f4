// Writing bitmap fonts: glyph-data blobs in the layout of
// Schema/World/FontAsset.h, and the glyphs of a TrueType face rendered with
// FreeType into one texture image with the matching glyph data.
#pragma once

#include "Platform/PNG/PNG.h"
#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

// One glyph: its code point, metrics in texels and texture rectangle.
struct GlyphSpec
{
    uint32_t code = 0;
    int16_t offset = 0, width = 0, advance = 0, height = 0, base = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct GlyphFontSpec
{
    uint16_t fontHeight = 0; // cell height, texels
    uint16_t maxAscent = 0;
    std::vector<GlyphSpec> glyphs;
};

// The blob: a map up to the largest code point, the glyphs in the order
// given. Throws naming `where` for no glyphs, a code point twice, or one past
// 0xFFFE (the map is indexed by 16-bit entries).
Bytes WriteGlyphBlob(const GlyphFontSpec& font, const std::string& where);

struct RenderedFont
{
    GlyphFontSpec spec;
    Platform::RgbaImage image; // white glyphs, coverage in alpha
};

// The code points of `codes` (a text of UTF-8 characters; each once) of the
// face in `fontFile` at `pixelSize` pixels per em, packed in rows into a
// texture whose sides are powers of two. A code point the face has no glyph
// for is left out. Throws naming `where` when the face cannot be read.
RenderedFont RenderGlyphFont(const std::string& fontFile, int pixelSize, const std::string& codes,
                             const std::string& where);

// The code points of a UTF-8 text, each once, in order.
std::vector<uint32_t> CodePointsOf(const std::string& text, const std::string& where);

} // namespace Tools
