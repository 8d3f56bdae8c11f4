// Font outlines through FreeType: the face at 1024 pixels an em, so that one
// 26.6 unit of an outline is 1/64 of an em unit.
#include "Tools/SWF/FontOutlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>

namespace Tools {

// Helpers of this file only (named: the unity build joins the tools' files).
namespace SwfFontOutline {

// Turns the characters of a UTF-8 string into glyph outlines and metrics for a font movie, with
// FreeType reading the font. FontOutlines loads the characters one by one and has
// FT_Outline_Decompose walk each outline, which calls the four callbacks below with this sink as
// their user pointer. MoveTo opens a path and the others extend the last one, so a contour must
// begin with MoveTo. The sink also keeps the current point, which FreeType does not pass to the
// callbacks but CubicTo needs as its start.
struct OutlineSink
{
    std::vector<SwfPath> paths;
    float x = 0, y = 0;
};

float Em(FT_Pos v)
{
    // Keeps the fraction: 96 gives 1.5.
    return float(v) / 64.0f;
}

int MoveTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    SwfPath path;
    path.fill1 = 1;
    path.x = sink->x = Em(to->x);
    // FreeType's y axis points up and the movie's points down, so each callback negates y.
    path.y = sink->y = -Em(to->y);
    sink->paths.push_back(path);
    // Zero tells FreeType to go on; another value would stop the walk.
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->x = Em(to->x);
    sink->y = -Em(to->y);
    sink->paths.back().LineTo(sink->x, sink->y);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->x = Em(to->x);
    sink->y = -Em(to->y);
    sink->paths.back().CurveTo(Em(control->x), -Em(control->y), sink->x, sink->y);
    return 0;
}

// A cubic curve as two quadratic ones, split at its middle; each takes the
// control point where its end tangents meet, approximated by
// (3 (c1 + c2) - p0 - p3) / 4.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    const float p0x = sink->x, p0y = sink->y;
    const float c1x = Em(c1->x), c1y = -Em(c1->y), c2x = Em(c2->x), c2y = -Em(c2->y);
    const float p3x = Em(to->x), p3y = -Em(to->y);
    // De Casteljau at t = 0.5.
    const float abx = (p0x + c1x) / 2, aby = (p0y + c1y) / 2, bcx = (c1x + c2x) / 2, bcy = (c1y + c2y) / 2;
    const float cdx = (c2x + p3x) / 2, cdy = (c2y + p3y) / 2;
    const float abcx = (abx + bcx) / 2, abcy = (aby + bcy) / 2, bcdx = (bcx + cdx) / 2, bcdy = (bcy + cdy) / 2;
    const float mx = (abcx + bcdx) / 2, my = (abcy + bcdy) / 2;
    SwfPath& path = sink->paths.back();
    // The halves are p0, ab, abc, m and m, bcd, cd, p3. For p0 (0,0), c1 (0,8), c2 (8,8), p3 (8,0)
    // the middle is (4,6), and the control points come out at (0.5,6) and (7.5,6).
    path.CurveTo((3 * (abx + abcx) - p0x - mx) / 4, (3 * (aby + abcy) - p0y - my) / 4, mx, my);
    path.CurveTo((3 * (bcdx + cdx) - mx - p3x) / 4, (3 * (bcdy + cdy) - my - p3y) / 4, p3x, p3y);
    sink->x = p3x;
    sink->y = p3y;
    return 0;
}

} // namespace SwfFontOutline


SwfFont FontOutlines(const std::string& file, const std::string& name, const std::string& chars,
                     const std::string& where)
{
    using namespace SwfFontOutline;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        Fail(where, "FreeType could not start");
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryGuard(library, FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
        Fail(where, "cannot read the font " + file);
    // Declared after the library's guard, so the face is released first, while its library still
    // exists.
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceGuard(face, FT_Done_Face);
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: 1024 pixels an em. The zero
    // width means the same as the height.
    if (FT_Set_Char_Size(face, 0, 1024 * 64, 72, 72) != 0)
        Fail(where, "the font " + file + " cannot be scaled");

    SwfFont font;
    font.name = name;
    font.ascent = Em(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline; here it becomes a positive
    // depth. With ascender 900, descender -200 and height 1200, the leading is 1200 - 900 - 200 =
    // 100.
    font.descent = -Em(face->size->metrics.descender);
    font.leading = Em(face->size->metrics.height) - font.ascent - font.descent;

    // Zeroed, so shift and delta leave the coordinates unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    for (size_t i = 0; i < chars.size();)
    {
        const uint8_t lead = uint8_t(chars[i]);
        // The lead byte tells how many continuation bytes follow, and the mask below strips its
        // length bits. For C3 A9, extra is 1, C3 & 1F is 3, and 3 << 6 | 29 is E9.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        // The size check keeps a sequence cut off by the end of the string from reading past it.
        for (int k = 1; k <= extra && i + size_t(k) < chars.size(); ++k)
            code = code << 6 | (uint8_t(chars[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        // Glyph codes are stored in 16 bits, so a larger one would be cut to another character's
        // code.
        if (code > 0xFFFF)
            Fail(where, "a character beyond the font movie's 16-bit codes");
        bool known = false;
        for (const SwfGlyph& glyph : font.glyphs)
            known |= glyph.code == code;
        // Repeated characters, and those the font lacks or has no outline for, are skipped without
        // an error, so the result can hold fewer glyphs than `chars` has characters. Hinting is
        // off to keep the shapes as designed.
        if (known || FT_Get_Char_Index(face, code) == 0 || FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        OutlineSink sink;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
        SwfGlyph glyph;
        glyph.code = uint16_t(code);
        glyph.outline = std::move(sink.paths);
        // Set even when the outline is empty, so a space still moves the pen.
        glyph.advance = Em(face->glyph->advance.x);
        font.glyphs.push_back(std::move(glyph));
    }
    return font;
}

} // namespace Tools
