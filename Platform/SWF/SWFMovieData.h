// What the SWF reader makes of a file: the header, the characters by id
// (shapes, bitmaps, sprites, fonts, edit texts), the root timeline as frames of
// display-list commands, labels, exports and the script bytes kept for the
// script machine. Coordinates are in twips (1/20 pixel) as the file gives them.
#pragma once

#include "Platform/SWF/SWFMesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SWF {

struct Rgba
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty (the file's ScaleX, RotateSkew0,
// RotateSkew1, ScaleY, TranslateX, TranslateY).
struct Matrix
{
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // This matrix applied after `inner`.
    Matrix operator*(const Matrix& inner) const;
    Matrix Inverse() const; // the identity for a singular matrix
    void Apply(float x, float y, float* outX, float* outY) const
    {
        *outX = a * x + c * y + tx;
        *outY = b * x + d * y + ty;
    }
};

// Colour transform: per channel R, G, B, A, value × mul + add (add in 0-255 units).
struct CxForm
{
    float mul[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};

    // This transform applied after `inner`.
    CxForm operator*(const CxForm& inner) const;
    Rgba Apply(Rgba c) const;
};

struct Rect
{
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct GradientStop
{
    uint8_t ratio = 0;
    Rgba color;
};

struct FillStyle
{
    enum Type : uint8_t
    {
        Solid = 0x00,
        LinearGradient = 0x10,
        RadialGradient = 0x12,
        FocalGradient = 0x13, // drawn as a radial gradient
        RepeatingBitmap = 0x40,
        ClippedBitmap = 0x41,
        RepeatingBitmapHard = 0x42,
        ClippedBitmapHard = 0x43,
    };
    uint8_t type = Solid;
    Rgba color;
    Matrix matrix; // gradient square or bitmap pixels to shape space
    std::vector<GradientStop> stops;
    uint16_t bitmapId = 0;

    bool IsGradient() const { return type == LinearGradient || type == RadialGradient || type == FocalGradient; }
    bool IsBitmap() const { return type >= RepeatingBitmap && type <= ClippedBitmapHard; }
    bool IsClipped() const { return type == ClippedBitmap || type == ClippedBitmapHard; }
};

struct LineStyle
{
    uint16_t width = 0; // twips
    Rgba color;
};

// One run of edges between style changes: the styles on its left (fill0) and
// right (fill1) and its line, as indices into the shape's style lists (-1 none).
struct ShapePath
{
    int fill0 = -1, fill1 = -1, line = -1;
    float startX = 0, startY = 0;
    struct Edge
    {
        bool curve = false;
        float cx = 0, cy = 0; // control point of a quadratic curve
        float x = 0, y = 0;   // end point
    };
    std::vector<Edge> edges;
};

struct ShapeDef
{
    Rect bounds;
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<ShapePath> paths;
    Mesh mesh; // the triangles and strokes, made once at load
};

// An image as RGBA bytes, rows from the top; alpha not premultiplied.
struct BitmapDef
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// One display-list command of a frame.
struct PlaceCommand
{
    enum Flags : uint16_t
    {
        HasCharacter = 0x01,
        HasMatrix = 0x02,
        HasCxForm = 0x04,
        HasRatio = 0x08,
        HasName = 0x10,
        HasClipDepth = 0x20,
        HasBlend = 0x40,
        Move = 0x80,
        HasClipActions = 0x100,
    };
    bool remove = false; // RemoveObject2: only depth is used
    uint16_t flags = 0;
    uint16_t depth = 0;
    uint16_t characterId = 0;
    Matrix matrix;
    CxForm cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    uint8_t blend = 0;
    std::vector<uint8_t> clipActions; // kept for the script machine
};

struct Frame
{
    std::vector<PlaceCommand> commands;
    std::vector<std::vector<uint8_t>> actions; // DoAction bytes, in order
};

struct Timeline
{
    std::vector<Frame> frames;
    std::map<std::string, int> labels; // label -> frame index
};

struct SpriteDef
{
    Timeline timeline;
};

struct FontDef
{
    std::string name;
    bool bold = false, italic = false;
    // Glyph outlines in units of 1/20 of the 1024-unit em square.
    std::vector<ShapeDef> glyphs;
    std::vector<uint16_t> codes; // UCS-2 code of each glyph
    bool hasLayout = false;
    int ascent = 0, descent = 0, leading = 0;
    std::vector<int16_t> advances;
};

// One glyph of a laid-out text: the font's glyph index and where its origin
// lies in the text's space (twips).
struct GlyphRun
{
    uint16_t glyph = 0;
    float x = 0, y = 0;
};

struct EditTextDef
{
    Rect bounds;
    uint16_t flags = 0; // the two flag bytes, first byte high
    uint16_t fontId = 0;
    uint16_t fontHeight = 0; // twips
    Rgba color;
    uint16_t maxLength = 0;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variableName;
    std::string initialText;
    std::vector<GlyphRun> runs; // laid-out initial text, made once at load
};

struct Character
{
    enum Kind : uint8_t
    {
        Shape,
        Bitmap,
        Sprite,
        Font,
        EditText,
    };
    Kind kind = Shape;
    std::unique_ptr<ShapeDef> shape;
    std::unique_ptr<BitmapDef> bitmap;
    std::unique_ptr<SpriteDef> sprite;
    std::unique_ptr<FontDef> font;
    std::unique_ptr<EditTextDef> editText;
};

struct MovieData
{
    uint8_t version = 0;
    bool compressed = false;
    Rect frameSize;
    float frameRate = 0; // frames a second
    uint16_t frameCount = 0;
    Rgba background{255, 255, 255, 255};
    std::map<uint16_t, Character> characters;
    Timeline root;
    std::map<std::string, uint16_t> exports;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> initActions; // sprite id, bytes
    std::map<uint16_t, int> skippedTags; // tag code -> count of tags not read

    const Character* Find(uint16_t id) const
    {
        const auto it = characters.find(id);
        return it == characters.end() ? nullptr : &it->second;
    }
};

} // namespace SWF
