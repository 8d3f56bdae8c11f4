// Registration of the Font record and the glyph-data blob's check.
#include "Schema/World/FontAsset.h"

#include "Schema/RecordType.h"

namespace World {

// Registers the font record, then checks raw glyph-data blobs, proving each range lies inside the
// blob before reading it.
QX_RECORD(FontAsset, "Font", 16);

} // namespace World

namespace UI {

bool CheckGlyphBlob(const void* data, size_t size, std::string* error)
{
    // Returns false so that a failed test can return it directly; a null error just drops the
    // reason.
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!data || size < sizeof(FontAssetAssetHeader))
        return fail("the blob of " + std::to_string(size) + " bytes is shorter than a glyph-data header");
    const auto* header = static_cast<const FontAssetAssetHeader*>(data);
    // Held in 64 bits so the sums below cannot wrap, even with a 32-bit offset near its limit.
    const uint64_t mapCount = header->glyphMapCount, glyphCount = header->glyphCount;
    const uint64_t mapEnd = sizeof(FontAssetAssetHeader) + 2 * mapCount;
    if (mapEnd > size)
        return fail("the glyph map of " + std::to_string(mapCount) + " entries ends past the blob");
    const uint64_t glyphs = header->glyphArrayOffset;
    // A glyph takes 12 + 16 = 28 bytes over both arrays: 100 glyphs at offset 216 need 3016 bytes.
    if (glyphs + glyphCount * (sizeof(Glyph) + sizeof(GlyphUV)) > size)
        return fail(std::to_string(glyphCount) + " glyphs at offset " + std::to_string(glyphs) + " end past the blob");
    const auto* map = reinterpret_cast<const be<uint16_t>*>(header + 1);
    // Reads stay below mapEnd, tested above; an empty map passes.
    for (uint64_t c = 0; c < mapCount; ++c)
    {
        const uint16_t index = map[c];
        if (index != FontAssetAssetHeader::kNoGlyph && index >= glyphCount)
            return fail("code point " + std::to_string(c) + " maps to glyph " + std::to_string(index) + " of " +
                        std::to_string(glyphCount));
    }
    return true;
}

} // namespace UI
