// The older engine's font description (xfont) and its bridge to the bitmap
// fonts of Engine/UI: the font of an id (the default "DebugFont" for id 0 or
// an id that names no font), the measure of one character, the UTF-8 reader
// of the layout, and the cache of fonts found this scene (16 entries).
#pragma once

#include "Core/x/xColor.h"
#include "Core/x/xMath2.h"

#include <cstdint>

namespace UI {
class Font;
}
namespace World {
class EntityHandleBase;
}
namespace System {
class JsonWriter;
}

// How a text is drawn: the font's id (0: the default font), the size of a
// line and of a character (fractions of the screen), the colours, and the
// shadow and clip the owners carry (not applied by the layout's drawing).
struct xfont
{
    uint64_t id;
    float width;  // a character is its glyph advance in texels x width / cell height
    float height; // height of a line
    float space;  // carried and compared, not applied
    xColor color;
    xColor shadowColor;
    float shadowOffsetX, shadowOffsetY;
    basic_rect<float> clip;

    static xfont create(uint32_t id, float width, float height, float space, xColor color,
                        const basic_rect<float>& clip, xColor shadowColor, float shadowOffsetX, float shadowOffsetY);
};

// The font to draw an id with; null when not even the default is loaded.
UI::Font* CNGTGetFont(uint64_t uid);
// One character's box in the units of the text box: x, y 0, width = its
// glyph's advance x the font's width / cell height (0 without a glyph or a
// font), height = the font's height.
basic_rect<float> CNGTGetBound(const xfont& font, unsigned code);
// Decodes one UTF-8 character and moves text past it; a sequence cut by a NUL
// stops at the NUL and reads as 0.
unsigned nextCharacter(const char*& text);

class xGameFontCache
{
public:
    static constexpr int kSize = 16;

    // Empties the cache (every scene start).
    static void ResetCache();
    static World::EntityHandleBase* GetFromCache(uint64_t uid);
    // Appends an entry; a seventeenth font is not kept (reported once).
    static void AddToCache(uint64_t uid, World::EntityHandleBase* handle);

    static int Total();
    static uint64_t UidAt(int i);
};

// Lets go of the current and default fonts and empties the cache (when the
// packs that hold them go, as in tests).
void CNGTReleaseFonts();

// The bridge's state for the state dump: the cache's uids, the current font.
void xFontDumpState(System::JsonWriter& json);
