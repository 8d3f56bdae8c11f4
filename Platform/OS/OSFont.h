// The console's built-in (ROM) font on the host: the system face found through
// fontconfig (DejaVu Sans by default) rendered with FreeType into the console
// font's 24 x 24 cells, 4-bit intensity texels, in the font encoding of the
// console: Windows-1252 ("ANSI") on every console but a Japanese one, which
// uses Shift-JIS.
//
// Strings are in the font's encoding; a Shift-JIS lead byte takes the byte after
// it (never the terminating zero) as its trail byte. Safe to call from any
// thread.
#pragma once

#include <cstdint>
#include <string>

enum OSFontEncode : uint16_t
{
    OS_FONT_ENCODE_ANSI = 0,
    OS_FONT_ENCODE_SJIS = 1,
};

// The encoding of the console's font: Shift-JIS when the console's language is
// Japanese, else ANSI.
uint16_t OSGetFontEncode();

// What the loaded font says of itself, at the start of the caller's font data
// block. Pixels; the cell holds every glyph, the baseline `ascent` below its top.
struct OSFontHeader
{
    uint16_t fontType; // OSFontEncode
    uint16_t firstChar, lastChar, invalChar;
    uint16_t ascent, descent;
    uint16_t width; // the widest advance
    uint16_t leading;
    uint16_t cellWidth, cellHeight;
};

// Bytes of the font data block and of the work area OSLoadFont reads through,
// for the encoding.
uint32_t OSGetFontDataSize(uint16_t encode);
uint32_t OSGetFontWorkSize(uint16_t encode);

// Loads the font of the console's encoding into `fontData` (OSGetFontDataSize
// bytes) through `work` (OSGetFontWorkSize bytes, free again on return). False,
// with a report, when no face can be had; the glyphs are then empty cells.
bool OSLoadFont(OSFontHeader* fontData, void* work);

// Renders the first character of `string` into `image`, a 4-bit intensity
// texture (8 x 8 texel tiles of 32 bytes) `stride` texels wide (a multiple of
// 8) and at least a cell high, with the cell's left edge at texel column `pos`;
// texels already lit stay lit. `width` (may be null) receives the character's
// advance in pixels. Returns the string after the character.
const char* OSGetFontTexel(const char* string, void* image, int32_t pos, int32_t stride, int32_t* width);
// The advance of the first character, pixels; returns the string after it.
const char* OSGetFontWidth(const char* string, int32_t* width);

// The Unicode code point of the first character of `string` in `encode`
// (0 at the end); returns the string after it.
const char* OSDecodeFontChar(const char* string, uint16_t encode, uint32_t* codePoint);

// The file of the face fontconfig matches for a family name ("DejaVu Sans");
// empty when fontconfig answers nothing.
std::string OSFindFontFile(const char* family);
