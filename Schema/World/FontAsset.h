// Bitmap fonts: the glyph-data blob (type FontAssetBlob) and the Font record
// (type Font) that pairs a glyph-data blob with its texture.
//
// Glyph-data blob, all offsets from the blob's start: the header; the glyph
// map (glyphMapCount u16 at 16: the glyph index of each code point, 0xFFFF
// for none); at glyphArrayOffset the glyphs' metrics (glyphCount Glyph), then
// their texture rectangles (glyphCount GlyphUV).
#pragma once

#include "Shared/Assets/Fields.h"
#include "Shared/Assets/Uid.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace UI {

// One glyph's metrics in texels.
struct Glyph
{
    be<int16_t> offset;  // room before the glyph box
    be<int16_t> width;   // glyph box width; 0 or less draws nothing
    be<int16_t> advance; // room after the glyph box
    be<int16_t> height;  // glyph box height
    be<int16_t> base;    // bottom of the box above the bottom of the font cell
    be<int16_t> pad;
};
static_assert(sizeof(Glyph) == 12);

// A glyph's texture rectangle: u0, u1 at the box's left and right, v0 at its
// bottom and v1 at its top.
struct GlyphUV
{
    be<float> u0, v0, u1, v1;
};
static_assert(sizeof(GlyphUV) == 16);

struct FontAssetAssetHeader
{
    static constexpr uint16_t kNoGlyph = 0xFFFF;

    be<uint16_t> glyphMapCount;
    be<uint16_t> glyphCount;
    be<uint32_t> glyphArrayOffset;
    be<uint16_t> fontHeight;     // cell height in texels
    be<uint16_t> maxGlyphAscent; // texels
    be<uint16_t> pad[2];
    // be<uint16_t> glyphMap[glyphMapCount] follows.
};
static_assert(sizeof(FontAssetAssetHeader) == 16);

// Whether `size` bytes are a whole glyph-data blob: the map and both glyph
// arrays lie inside it and every map entry
// is 0xFFFF or a glyph index below glyphCount. False with the reason.
bool CheckGlyphBlob(const void* data, size_t size, std::string* error);

} // namespace UI

namespace World {

// The Font record: a glyph-data blob and the texture its rectangles address.
struct FontAsset
{
    Sext::uid assetWidget;  // the glyph-data blob
    Sext::uid assetTexture; // the texture

    QX_FIELDS(assetWidget, assetTexture)
};
static_assert(sizeof(FontAsset) == 16);

} // namespace World
