// Writing SWF movies in the subset the player reads (Platform/SWF/README.md):
// shapes from outlines, bitmaps, sprites, frames with labels and placements,
// edit texts, fonts, exports and script bytes. Positions are in pixels and
// written in twips (20 a pixel). Tests make their movie fixtures with it;
// qxpack runs it on movie descriptions (MovieDescription.h).
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

struct SwfColor
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// x' = a x + c y + tx, y' = b x + d y + ty; tx, ty in pixels.
struct SwfMatrix
{
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Per channel R, G, B, A: value × mul + add (add in 0..255).
struct SwfCxForm
{
    float mul[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};
};

struct SwfFill
{
    enum Kind
    {
        Solid,
        Linear,
        Radial,
        Bitmap,
    };
    Kind kind = Solid;
    SwfColor color;
    std::vector<std::pair<uint8_t, SwfColor>> stops; // ratio, colour (gradients)
    SwfMatrix matrix;       // gradient square (-819.2..819.2 pixels) or bitmap pixels to the shape
    uint16_t bitmapId = 0;
    bool clipped = false;   // a bitmap that does not repeat
    bool smoothed = true;
};

struct SwfLine
{
    float width = 1; // pixels
    SwfColor color;
};

// One outline: a start point and its segments (absolute pixel positions); the
// fill styles on its left and right and its line, 1-based, 0 for none.
struct SwfPath
{
    unsigned fill0 = 0, fill1 = 0, line = 0;
    float x = 0, y = 0;
    struct Segment
    {
        bool curve = false;
        float cx = 0, cy = 0; // control point of a quadratic curve
        float x = 0, y = 0;
    };
    std::vector<Segment> segments;

    void LineTo(float px, float py) { segments.push_back({false, 0, 0, px, py}); }
    void CurveTo(float qx, float qy, float px, float py) { segments.push_back({true, qx, qy, px, py}); }
};

struct SwfShape
{
    std::vector<SwfFill> fills;
    std::vector<SwfLine> lines;
    std::vector<SwfPath> paths;

    // A closed rectangle filled with style `fill` (1-based).
    static SwfPath Rectangle(float x, float y, float w, float h, unsigned fill, unsigned line = 0);
};

struct SwfPlacement
{
    SwfPlacement() = default;
    SwfPlacement(uint16_t depth, uint16_t character) : depth(depth), character(character) {}

    uint16_t depth = 1;
    uint16_t character = 0; // 0: keep the character at the depth (a move)
    bool move = false;      // change what is at the depth instead of placing anew
    bool hasMatrix = false;
    SwfMatrix matrix;
    bool hasCxForm = false;
    SwfCxForm cxform;
    bool hasRatio = false;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    uint8_t blend = 0; // 0: none written; else the blend mode (2 layer ... 14)
};

// A glyph: its outline in units of a 1024 em (y down, baseline at 0), its
// character and its advance.
struct SwfGlyph
{
    uint16_t code = 0;
    std::vector<SwfPath> outline; // fills: fill1 = 1 for the glyph's inside
    float advance = 0;
};

struct SwfFont
{
    std::string name;
    bool bold = false, italic = false;
    float ascent = 0, descent = 0, leading = 0; // em units
    std::vector<SwfGlyph> glyphs;
};

struct SwfEditText
{
    float x = 0, y = 0, width = 0, height = 0; // the field's bounds, pixels
    uint16_t font = 0;                          // 0: no font
    float size = 12;                            // pixels
    SwfColor color;
    uint8_t align = 0; // 0 left, 1 right, 2 centre
    std::string variable;
    std::string text;
    bool readOnly = true;
};

// Tags of one timeline: the root's or a sprite's.
class SwfTimeline
{
public:
    void Place(const SwfPlacement& placement);
    void Remove(uint16_t depth);
    void Label(const std::string& label);
    void Action(const Bytes& bytes);
    void ShowFrame();
    int Frames() const { return frames; }

    // A tag with its body, as the file has it (short or long header).
    void Tag(uint16_t code, const Bytes& body);
    const Bytes& Data() const { return tags; }

private:
    Bytes tags;
    int frames = 0;
};

class SwfWriter
{
public:
    // A movie of width × height pixels at `frameRate` frames a second.
    SwfWriter(int width, int height, float frameRate);

    void SetBackground(SwfColor color);
    // Definitions return the new character's id.
    uint16_t DefineShape(const SwfShape& shape);
    uint16_t DefineBitmap(int width, int height, const std::vector<uint8_t>& rgba);
    uint16_t DefineSprite(const SwfTimeline& timeline);
    uint16_t DefineFont(const SwfFont& font);
    uint16_t DefineEditText(const SwfEditText& text);
    void Export(uint16_t id, const std::string& name);
    void InitAction(uint16_t sprite, const Bytes& bytes);

    SwfTimeline& Root() { return root; }
    // The file: "CWS" (the body deflated) or "FWS".
    Bytes Finish(bool compress) const;

private:
    uint16_t NextId();

    int width, height;
    float frameRate;
    SwfTimeline root;
    uint16_t nextId = 1;
};

} // namespace Tools
