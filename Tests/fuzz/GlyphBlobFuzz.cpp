// Fuzzes glyph-data blobs: the input, in heap memory of exactly its size, is
// checked; data that passes is made live and every code point of the map is
// measured and drawn as quads. Nothing may be read outside the blob, and no
// quad may be written past the room counted for the text.
#include "Engine/UI/Font.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> blob(new uint8_t[size ? size : 1]);
    std::memcpy(blob.get(), data, size);
    if (!UI::CheckGlyphBlob(blob.get(), size, nullptr))
        return 0;
    const auto* header = reinterpret_cast<const UI::FontAssetAssetHeader*>(blob.get());
    const auto* map = reinterpret_cast<const be<uint16_t>*>(header + 1);
    const auto* glyphs = reinterpret_cast<const UI::Glyph*>(blob.get() + uint32_t(header->glyphArrayOffset));
    const auto* uvs = reinterpret_cast<const UI::GlyphUV*>(glyphs + uint16_t(header->glyphCount));
    // Every code point of the map and one past it, as UTF-8.
    std::string text;
    for (uint32_t c = 1; c <= uint32_t(header->glyphMapCount) && c < 0x800; ++c)
    {
        if (c < 0x80)
            text += char(c);
        else
            text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    }
    int visible = 0;
    for (size_t i = 0; i < text.size();)
    {
        const char* p = text.data() + i;
        uint32_t code = 0;
        UI::DecodeUtf8(p, text.data() + text.size(), code);
        i = size_t(p - text.data());
        const unsigned index = code < uint16_t(header->glyphMapCount) ? unsigned(map[code]) : 0xFFFFu;
        if (index < uint16_t(header->glyphCount) && int16_t(glyphs[index].width) > 0)
            ++visible;
    }
    UI::Font::Line line;
    line.first = text.data();
    line.last = text.data() + text.size();
    line.xScale = line.yScale = 0.001f;
    UI::Font::Batch batch;
    batch.charTotal = visible;
    batch.lines = &line;
    batch.linesSize = 1;
    std::vector<Math::Vector4> corners(size_t(4 * visible) + 1);
    UI::Font::BuildTextureFontVertices(corners.data(), &batch, float(uint16_t(header->fontHeight)), glyphs, uvs, map,
                                       header->glyphCount, header->glyphMapCount);
    return 0;
}
