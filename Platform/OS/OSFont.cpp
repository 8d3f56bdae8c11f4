// The ROM font on the host: fontconfig finds the face, FreeType renders each
// character once into a cached 24 x 24 cell.
#include "Platform/OS/OSFont.h"

#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The console font's cell, pixels.
constexpr int kFontCell = 24;
// The face's size in pixels per em: DejaVu Sans's ascent and descent (1.164 em)
// then fit the cell.
constexpr int kFontPixelSize = 20;
constexpr const char* kFontDefaultFace = "DejaVu Sans";
// Where Debian's fonts-dejavu-core puts the face, for a fontconfig that answers nothing.
constexpr const char* kFontDefaultFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Windows-1252's characters at 0x80..0x9F; the five unassigned bytes stand for
// themselves, as Latin-1 has them.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A default-constructed glyph is blank with advance 0; Glyph hands it out when the face did not
// open or the character did not load.
struct FontGlyph
{
    int advance = 0;
    uint8_t cell[kFontCell][kFontCell] = {}; // 0..15 intensity, rows from the top
};

// One face and one glyph cache serve the whole process. OpenFace and Glyph expect the lock to be
// held already and must not take it, since std::mutex is not recursive.
struct FontState
{
    std::mutex lock;
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Whole pixels, set when the face opens; both stay 0 if it does not.
    int ascent = 0;
    int descent = 0;
    std::map<uint32_t, FontGlyph> glyphs;
};

FontState& Font()
{
    static FontState state;
    return state;
}

// The file of the default face as fontconfig matches it.
std::string FontFile()
{
    const std::string file = OSFindFontFile(kFontDefaultFace);
    return file.empty() ? kFontDefaultFile : file;
}

// Opens the face once; the lock is held.
bool OpenFace(FontState& font)
{
    if (font.tried)
        return font.face != nullptr;
    // Set before the attempt, so a failure is remembered too: later calls neither retry nor repeat
    // the report.
    font.tried = true;
    const std::string file = FontFile();
    if (FT_Init_FreeType(&font.library) != 0)
    {
        OSReport("OS: the ROM font cannot be drawn: FreeType did not start\n");
        return false;
    }
    if (FT_New_Face(font.library, file.c_str(), 0, &font.face) != 0 ||
        FT_Set_Pixel_Sizes(font.face, 0, kFontPixelSize) != 0)
    {
        OSReport("OS: the ROM font cannot be drawn: no face in %s (install fonts-dejavu-core)\n", file.c_str());
        // The face may have opened and only the size been refused. It is closed and cleared
        // because a non-null face is what later calls take as usable.
        if (font.face)
            FT_Done_Face(font.face);
        font.face = nullptr;
        return false;
    }
    // FreeType gives these in 1/64 pixel; adding 63 before the shift rounds up, so 1180 (18.4
    // pixels) becomes 19. The descender is negative below the baseline, hence the sign change.
    font.ascent = static_cast<int>((font.face->size->metrics.ascender + 63) >> 6);
    font.descent = static_cast<int>((-font.face->size->metrics.descender + 63) >> 6);
    return true;
}

// The glyph of a code point, rendered on first use; the lock is held.
const FontGlyph& Glyph(FontState& font, uint32_t codePoint)
{
    auto found = font.glyphs.find(codePoint);
    if (found != font.glyphs.end())
        return found->second;
    // The entry goes into the map before rendering, so a character that fails is cached as a blank
    // and not tried again. Map nodes do not move, so the reference survives later insertions.
    FontGlyph& glyph = font.glyphs[codePoint];
    if (!OpenFace(font) || FT_Load_Char(font.face, codePoint, FT_LOAD_RENDER) != 0)
        return glyph;
    const FT_GlyphSlot slot = font.face->glyph;
    // Rounded to the nearest pixel (815/64 becomes 13) and held to the cell's width.
    glyph.advance = std::min(kFontCell, static_cast<int>((slot->advance.x + 32) >> 6));
    const FT_Bitmap& bitmap = slot->bitmap;
    // The baseline lies ascent rows below the cell's top, and bitmap_top counts upwards from it:
    // ascent 19 and bitmap_top 15 start the bitmap at row 4.
    const int top = font.ascent - slot->bitmap_top;
    for (int y = 0; y < static_cast<int>(bitmap.rows); ++y)
    {
        // Parts of a glyph that reach outside the cell are cropped, here and for columns below.
        const int row = top + y;
        if (row < 0 || row >= kFontCell)
            continue;
        for (int x = 0; x < static_cast<int>(bitmap.width); ++x)
        {
            const int column = slot->bitmap_left + x;
            if (column < 0 || column >= kFontCell)
                continue;
            const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
            // Scales 0..255 to 0..15, rounding to nearest: 255 gives 15, 128 gives 8, and 8 or
            // less gives 0.
            glyph.cell[row][column] = static_cast<uint8_t>((coverage * 15 + 127) / 255);
        }
    }
    return glyph;
}

// A two-byte Shift-JIS character as a code point; '?' when it is not one.
uint32_t ShiftJisPair(unsigned char lead, unsigned char trail)
{
    // Naming the byte order keeps iconv from writing a byte order mark, which would fill the four
    // output bytes ahead of the character.
    iconv_t convert = iconv_open("UTF-32LE", "SHIFT_JIS");
    if (convert == reinterpret_cast<iconv_t>(-1))
        return '?';
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[4] = {};
    char* from = in;
    char* to = reinterpret_cast<char*>(out);
    size_t inLeft = 2, outLeft = 4;
    // Success also needs all four output bytes written, that is, one whole code point.
    const bool converted = iconv(convert, &from, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && outLeft == 0;
    iconv_close(convert);
    return converted ? uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24
                     : '?';
}

} // namespace

uint16_t OSGetFontEncode()
{
    return SCGetLanguage() == SC_LANG_JAPANESE ? OS_FONT_ENCODE_SJIS : OS_FONT_ENCODE_ANSI;
}

uint32_t OSGetFontDataSize(uint16_t encode)
{
    return encode == OS_FONT_ENCODE_ANSI ? 65856 : encode == OS_FONT_ENCODE_SJIS ? 593668 : 659492;
}

uint32_t OSGetFontWorkSize(uint16_t encode)
{
    // Also the number of bytes OSLoadFont clears, so the caller's work buffer must be at least
    // this large.
    return encode == OS_FONT_ENCODE_ANSI ? 12320 : 315424;
}

// Fills in the header alone; the glyphs stay in the shared cache. When the face cannot be opened
// the header is still filled, with ascent and descent 0, and the result is false.
bool OSLoadFont(OSFontHeader* fontData, void* work)
{
    FontState& font = Font();
    std::lock_guard<std::mutex> guard(font.lock);
    const uint16_t encode = OSGetFontEncode();
    std::memset(work, 0, OSGetFontWorkSize(encode));
    const bool opened = OpenFace(font);
    *fontData = OSFontHeader{};
    fontData->fontType = encode;
    fontData->firstChar = 0x20;
    fontData->lastChar = encode == OS_FONT_ENCODE_ANSI ? 0xFF : 0xFFFF;
    fontData->invalChar = '?';
    fontData->ascent = static_cast<uint16_t>(font.ascent);
    fontData->descent = static_cast<uint16_t>(font.descent);
    fontData->width = kFontCell;
    // Clamped at 0, since a negative difference would wrap to a huge value in the unsigned field.
    fontData->leading = static_cast<uint16_t>(std::max(0, kFontCell - font.ascent - font.descent));
    fontData->cellWidth = kFontCell;
    fontData->cellHeight = kFontCell;
    return opened;
}

// Returns the position after the character. At the terminator it yields code point 0 and does not
// advance, so a loop over a string must stop there.
const char* OSDecodeFontChar(const char* string, uint16_t encode, uint32_t* codePoint)
{
    const auto* s = reinterpret_cast<const unsigned char*>(string);
    if (!*s)
    {
        *codePoint = 0;
        return string;
    }
    if (encode == OS_FONT_ENCODE_SJIS)
    {
        const bool lead = (*s >= 0x81 && *s <= 0x9F) || (*s >= 0xE0 && *s <= 0xFC);
        // A lead byte right before the terminator is not a pair: stepping two bytes would pass the
        // end of the string. It becomes '?' and one byte is consumed.
        if (lead && s[1])
        {
            *codePoint = ShiftJisPair(s[0], s[1]);
            return string + 2;
        }
        if (lead)
            *codePoint = '?';
        else if (*s >= 0xA1 && *s <= 0xDF)
            *codePoint = 0xFF61 + (*s - 0xA1); // half-width katakana
        else
            *codePoint = *s;
        return string + 1;
    }
    *codePoint = *s >= 0x80 && *s < 0xA0 ? kWindows1252High[*s - 0x80] : *s;
    return string + 1;
}

// Draws one character into a tiled 4-bit image with its cell's left edge at column pos. The stride
// is in texels and must be a multiple of 8 for the tile arithmetic to hold; the image needs 24
// rows, three rows of tiles.
const char* OSGetFontTexel(const char* string, void* image, int32_t pos, int32_t stride, int32_t* width)
{
    uint32_t codePoint = 0;
    const char* next = OSDecodeFontChar(string, OSGetFontEncode(), &codePoint);
    FontState& font = Font();
    std::lock_guard<std::mutex> guard(font.lock);
    const FontGlyph& glyph = Glyph(font, codePoint);
    auto* texels = static_cast<uint8_t*>(image);
    const int tilesAcross = stride / 8;
    for (int y = 0; y < kFontCell; ++y)
    {
        for (int x = 0; x < kFontCell; ++x)
        {
            const uint8_t value = glyph.cell[y][x];
            const int column = pos + x;
            if (!value || column < 0 || column >= stride)
                continue;
            // Tiles of 8 x 8 texels, 4 bytes a row, the left texel in the high nibble.
            const int tile = (y / 8) * tilesAcross + column / 8;
            // With stride 48, column 13 of row 10 lies in tile 1 * 6 + 1 = 7, at byte 7 * 32 + 2 *
            // 4 + 2 = 234, in the low nibble as the column is odd.
            uint8_t& byte = texels[tile * 32 + (y % 8) * 4 + (column % 8) / 2];
            const int shift = (column % 2) ? 0 : 4;
            const uint8_t old = (byte >> shift) & 0xF;
            // The brighter value wins, so overlapping cells do not erase one another, and the
            // neighbouring texel's nibble is kept. Old contents show through, so the caller clears
            // the image first.
            if (value > old)
                byte = static_cast<uint8_t>((byte & ~(0xF << shift)) | (value << shift));
        }
    }
    if (width)
        *width = glyph.advance;
    return next;
}

// Uses the same decoding and cache as OSGetFontTexel, so measured and drawn widths agree;
// measuring a new character renders it.
const char* OSGetFontWidth(const char* string, int32_t* width)
{
    uint32_t codePoint = 0;
    const char* next = OSDecodeFontChar(string, OSGetFontEncode(), &codePoint);
    FontState& font = Font();
    std::lock_guard<std::mutex> guard(font.lock);
    if (width)
        *width = Glyph(font, codePoint).advance;
    return next;
}

// Fontconfig answers with its closest match, so the file may belong to another family. The result
// is empty when there is no match.
std::string OSFindFontFile(const char* family)
{
    std::string file;
    if (FcInit())
    {
        if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family)))
        {
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(nullptr, pattern, &result))
            {
                FcChar8* path = nullptr;
                // The path belongs to the match, so it is copied before the pattern is destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                    file = reinterpret_cast<const char*>(path);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        // Only the file's name is needed: the library's configuration goes.
        FcFini();
    }
    return file;
}
