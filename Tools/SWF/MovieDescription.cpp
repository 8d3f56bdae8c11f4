// Movie descriptions to SWF files (the format is in MovieDescription.h).
#include "Tools/SWF/MovieDescription.h"

#include "Platform/OS/OSFont.h"
#include "Platform/PNG/PNG.h"
#include "Tools/SWF/FontOutlines.h"
#include "Tools/SWF/SwfWriter.h"

#include <cmath>
#include <map>
#include <sstream>

namespace Tools {

// Helpers of this file only (named: the unity build joins the tools' files).
namespace SwfDescription {

using Json = nlohmann::ordered_json;

// Turns a JSON movie description into calls on an SwfWriter and returns the finished file's bytes.
// Write takes fonts, characters, exports and then frames, in that order, because the writer
// appends tags as it is called and a tag names ids defined before it. Small readers such as
// Number, Pair and Colour check and convert single values; Fill, Shape and Placement build the
// writer's structs from them. A Context carries the ids given out so far, by name, and a path text
// grown by At tells Fail where a fault lies.
std::string At(const std::string& where, const std::string& key)
{
    return where + "." + key;
}

// List positions count from 0: At("m.frames", 2) gives "m.frames[2]", and a key added to that
// gives "m.frames[2].place".
std::string At(const std::string& where, size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

// The checks here and below lean on Fail not returning: the code after a check uses the value as
// if it had passed.
float Number(const Json& v, const std::string& where)
{
    if (!v.is_number())
        Fail(where, "expected a number");
    const double d = v.get<double>();
    // Tested as a double, before the narrowing to float. At the limit of 1e6 pixels a position is
    // 20,000,000 twips, well within what Twips accepts, and a stage size still converts to int
    // without overflow.
    if (!std::isfinite(d) || std::fabs(d) > 1e6)
        Fail(where, "a number out of range");
    return float(d);
}

std::string Text(const Json& v, const std::string& where)
{
    if (!v.is_string())
        Fail(where, "expected a text");
    return v.get<std::string>();
}

// Takes exactly two elements and reads them through Number, so a fault names the element, as in
// "stage[1]".
void Pair(const Json& v, const std::string& where, float* x, float* y)
{
    if (!v.is_array() || v.size() != 2)
        Fail(where, "expected [x, y]");
    *x = Number(v[0], At(where, 0));
    *y = Number(v[1], At(where, 1));
}

SwfColor Colour(const Json& v, const std::string& where)
{
    const std::string s = Text(v, where);
    // The digits are checked up front because stoul would skip leading blanks, take a sign and
    // stop quietly at the first character that is not a digit.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        Fail(where, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    // Two hex digits from position `at`: "#ff8000" gives 255, 128 and 0 from positions 1, 3 and 5.
    // Without a fourth pair the colour is opaque.
    auto byte = [&](size_t at) { return uint8_t(std::stoul(s.substr(at, 2), nullptr, 16)); };
    SwfColor c;
    c.r = byte(1);
    c.g = byte(3);
    c.b = byte(5);
    c.a = s.size() == 9 ? byte(7) : 255;
    return c;
}

// Refuses misspelt keys, which the contains() tests of the callers would otherwise pass over in
// silence. It also proves that the value is an object, so it comes before those tests.
void CheckKeys(const Json& json, const std::string& where, std::initializer_list<const char*> keys)
{
    if (!json.is_object())
        Fail(where, "expected an object");
    for (const auto& item : json.items())
    {
        bool known = false;
        for (const char* key : keys)
            known |= item.key() == key;
        if (!known)
            Fail(At(where, item.key()), "not a key of this object");
    }
}

// What the builders share while one movie is written. The writer belongs to Write, which outlives
// the context. The maps go from the names in the description to the ids the writer gave out.
struct Context
{
    std::filesystem::path sourceDir;
    SwfWriter* writer;
    // A name enters after its character is written, so a sprite that tries to place itself is
    // refused like an unknown name.
    std::map<std::string, uint16_t> characters;
    // Keyed by the font's key in the description, which a text's "font" names, not by the name the
    // font is exported under.
    std::map<std::string, uint16_t> fonts;
    // Keyed by the path as the description spells it.
    std::map<std::string, uint16_t> images;
};

// Reads gradient colours in rising order of ratio. The limit of 15 is the one WriteFillStyle
// enforces again; checking here lets the message name the place in the description.
std::vector<std::pair<uint8_t, SwfColor>> Stops(const Json& v, const std::string& where)
{
    if (!v.is_array() || v.empty() || v.size() > 15)
        Fail(where, "expected 1 to 15 [ratio, colour] pairs");
    std::vector<std::pair<uint8_t, SwfColor>> stops;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const std::string at = At(where, i);
        if (!v[i].is_array() || v[i].size() != 2)
            Fail(at, "expected [ratio, colour]");
        const float ratio = Number(v[i][0], At(at, 0));
        // Equal ratios pass, which gives a hard edge between two colours. The comparison is with
        // the stored ratio, already cut to a whole number.
        if (ratio < 0 || ratio > 255 || (!stops.empty() && ratio < stops.back().first))
            Fail(At(at, 0), "ratios run from 0 to 255, in order");
        // The fraction is dropped: 127.5 is stored as 127.
        stops.emplace_back(uint8_t(ratio), Colour(v[i][1], At(at, 1)));
    }
    return stops;
}

// Gives the bitmap id of a picture, writing its tag on first use. Fills call this while their
// shape is still being built, so the bitmap's tag stands in the file before the shape that refers
// to it.
uint16_t Image(Context& context, const std::string& file, const std::string& where)
{
    const auto found = context.images.find(file);
    // A picture used by several fills is read and written once.
    if (found != context.images.end())
        return found->second;
    if (file.empty() || std::filesystem::path(file).is_absolute() || file.find("..") != std::string::npos)
        Fail(where, "an image is named by a path inside the description's folder");
    Platform::RgbaImage image;
    std::string error;
    if (!Platform::ReadPng((context.sourceDir / file).string().c_str(), &image, &error))
        Fail(where, error);
    const uint16_t id = context.writer->DefineBitmap(image.width, image.height, image.pixels);
    // Remembered after the reading and writing succeeded, so the map holds no id without a bitmap
    // behind it.
    context.images[file] = id;
    return id;
}

// Picks the kind of fill by the first key found, in the order color, linear, radial, image. The
// matrix it sets places the gradient square or the picture in the shape's pixels; WriteFillStyle
// later turns it into the file's units.
SwfFill Fill(Context& context, const Json& v, const std::string& where)
{
    CheckKeys(v, where, {"color", "linear", "radial", "from", "to", "centre", "radius", "image", "at", "scale",
                         "clipped"});
    SwfFill fill;
    if (v.contains("color"))
    {
        fill.color = Colour(v["color"], At(where, "color"));
        return fill;
    }
    if (v.contains("linear"))
    {
        fill.kind = SwfFill::Linear;
        fill.stops = Stops(v["linear"], At(where, "linear"));
        float x0 = 0, y0 = 0, x1 = 100, y1 = 0;
        if (!v.contains("from") || !v.contains("to"))
            Fail(where, "a linear gradient needs \"from\" and \"to\"");
        Pair(v["from"], At(where, "from"), &x0, &y0);
        Pair(v["to"], At(where, "to"), &x1, &y1);
        // The gradient square's -16384..16384 twips (ratio 0 to 255) along from..to.
        const float dx = x1 - x0, dy = y1 - y0;
        // The square is 32768 twips wide and a pixel is 20 twips. From [0, 0] to [100, 0], a is
        // 100 * 20 / 32768, about 0.061, so the square's edge at 16384 lands 1000 twips or 50
        // pixels from the middle.
        const float k = 20.0f / 32768.0f;
        fill.matrix.a = dx * k;
        fill.matrix.b = dy * k;
        // The second axis is the first turned by a quarter, with the same length, so the colour
        // bands stand at right angles to the line from..to.
        fill.matrix.c = -dy * k;
        fill.matrix.d = dx * k;
        // The square is centred on its own origin, so the translation is the midpoint: with 0 and
        // 100 it is 50, and the edges fall at 50 - 50 = 0 and 50 + 50 = 100.
        fill.matrix.tx = (x0 + x1) / 2;
        fill.matrix.ty = (y0 + y1) / 2;
        return fill;
    }
    if (v.contains("radial"))
    {
        fill.kind = SwfFill::Radial;
        fill.stops = Stops(v["radial"], At(where, "radial"));
        float cx = 0, cy = 0;
        if (!v.contains("centre") || !v.contains("radius"))
            Fail(where, "a radial gradient needs \"centre\" and \"radius\"");
        Pair(v["centre"], At(where, "centre"), &cx, &cy);
        const float radius = Number(v["radius"], At(where, "radius"));
        // Half the square, 16384 twips, has to cover the radius: a radius of 50 gives a factor of
        // about 0.061, and 16384 times that is 1000 twips, which is 50 pixels.
        fill.matrix.a = fill.matrix.d = radius * 2 * 20.0f / 32768.0f;
        fill.matrix.tx = cx;
        fill.matrix.ty = cy;
        return fill;
    }
    if (v.contains("image"))
    {
        fill.kind = SwfFill::Bitmap;
        fill.bitmapId = Image(context, Text(v["image"], At(where, "image")), At(where, "image"));
        if (v.contains("at"))
            Pair(v["at"], At(where, "at"), &fill.matrix.tx, &fill.matrix.ty);
        // One number for both axes, in stage pixels per picture pixel: 2 draws the picture at
        // twice its size. WriteFillStyle multiplies in the file's own factor of 20.
        if (v.contains("scale"))
            fill.matrix.a = fill.matrix.d = Number(v["scale"], At(where, "scale"));
        if (v.contains("clipped"))
        {
            if (!v["clipped"].is_boolean())
                Fail(At(where, "clipped"), "expected true or false");
            fill.clipped = v["clipped"].get<bool>();
        }
        return fill;
    }
    Fail(where, "a fill is a \"color\", a \"linear\" or \"radial\" gradient or an \"image\"");
}

// A missing width or colour keeps the default of SwfLine.
SwfLine Line(const Json& v, const std::string& where)
{
    CheckKeys(v, where, {"width", "color"});
    SwfLine line;
    if (v.contains("width"))
        line.width = Number(v["width"], At(where, "width"));
    if (v.contains("color"))
        line.color = Colour(v["color"], At(where, "color"));
    return line;
}

// "M x y L x y Q cx cy x y Z": absolute moves, lines, quadratic curves and closes.
void PathData(const std::string& d, SwfPath style, std::vector<SwfPath>& out, const std::string& where)
{
    // Commands and numbers are read as tokens split at white space, so a command letter has to
    // stand apart from the number after it: "M 0 0", not "M0 0".
    std::istringstream in(d);
    std::string op;
    // Reads the next coordinate of the current command; a text that ends early or holds a letter
    // in its place is a fault.
    auto number = [&] {
        float v;
        if (!(in >> v) || !std::isfinite(v))
            Fail(where, "a path's command lacks a number");
        return v;
    };
    // Set by the first "M" and never cleared. After a "Z" the pen is back at the start of the
    // path, and further commands go on from there.
    bool open = false;
    while (in >> op)
    {
        if (op == "M")
        {
            // Each "M" begins a path of its own with the same styles, so one "d" can yield several
            // contours, such as a ring's outer and inner edge.
            SwfPath path = style;
            path.segments.clear();
            path.x = number();
            path.y = number();
            out.push_back(path);
            open = true;
        }
        else if (!open)
            Fail(where, "a path starts with \"M\"");
        else if (op == "L")
        {
            // Read into named values first: the arguments of a call may be evaluated in any order,
            // which could swap the coordinates taken from the stream.
            const float x = number(), y = number();
            out.back().LineTo(x, y);
        }
        else if (op == "Q")
        {
            // The control point comes before the end point, as in the text of the path.
            const float cx = number(), cy = number(), x = number(), y = number();
            out.back().CurveTo(cx, cy, x, y);
        }
        else if (op == "Z")
            out.back().LineTo(out.back().x, out.back().y);
        else
            Fail(where, "a path's commands are M, L, Q and Z");
    }
}

// Style numbers count from 1, so number n means element n - 1 of the list, and 0 draws nothing.
// With two fills, 0, 1 and 2 pass while 3 and 1.5 fail.
unsigned StyleIndex(const Json& v, const std::string& where, size_t count)
{
    const float f = Number(v, where);
    if (f < 0 || f > float(count) || f != std::floor(f))
        Fail(where, "a style number from 1 to the count of styles, or 0 for none");
    return unsigned(f);
}

// Builds a shape in one of two forms: a "rect" with at most one fill and one line, or lists of
// styles with paths that refer to them by number.
SwfShape Shape(Context& context, const Json& v, const std::string& where)
{
    CheckKeys(v, where, {"rect", "fill", "line", "fills", "lines", "paths"});
    SwfShape shape;
    if (v.contains("rect"))
    {
        const Json& r = v["rect"];
        if (!r.is_array() || r.size() != 4)
            Fail(At(where, "rect"), "expected [x, y, width, height]");
        float box[4];
        for (size_t i = 0; i < 4; ++i)
            box[i] = Number(r[i], At(At(where, "rect"), i));
        if (v.contains("fill"))
            shape.fills.push_back(Fill(context, v["fill"], At(where, "fill")));
        if (v.contains("line"))
            shape.lines.push_back(Line(v["line"], At(where, "line")));
        // The single fill and line, where given, are style 1 of their lists; a missing one becomes
        // 0, so that the path names no style the shape lacks.
        shape.paths.push_back(SwfShape::Rectangle(box[0], box[1], box[2], box[3], shape.fills.empty() ? 0 : 1,
                                                  shape.lines.empty() ? 0 : 1));
        return shape;
    }
    // Both style lists are read before the paths, since StyleIndex checks the paths' numbers
    // against the lengths of these lists.
    if (v.contains("fills"))
    {
        if (!v["fills"].is_array())
            Fail(At(where, "fills"), "expected a list of fills");
        for (size_t i = 0; i < v["fills"].size(); ++i)
            shape.fills.push_back(Fill(context, v["fills"][i], At(At(where, "fills"), i)));
    }
    if (v.contains("lines"))
    {
        if (!v["lines"].is_array())
            Fail(At(where, "lines"), "expected a list of lines");
        for (size_t i = 0; i < v["lines"].size(); ++i)
            shape.lines.push_back(Line(v["lines"][i], At(At(where, "lines"), i)));
    }
    if (!v.contains("paths") || !v["paths"].is_array())
        Fail(where, "a shape needs a \"rect\" or its \"paths\"");
    for (size_t i = 0; i < v["paths"].size(); ++i)
    {
        const std::string at = At(At(where, "paths"), i);
        const Json& p = v["paths"][i];
        CheckKeys(p, at, {"fill", "fill0", "line", "d"});
        // The styles are the same for the whole "d"; PathData copies them into each path it
        // starts.
        SwfPath style;
        // "fill" is the side to the right of the drawing direction and "fill0" the side to the
        // left. An edge shared by two areas can so be drawn once, with a fill on either side.
        if (p.contains("fill"))
            style.fill1 = StyleIndex(p["fill"], At(at, "fill"), shape.fills.size());
        if (p.contains("fill0"))
            style.fill0 = StyleIndex(p["fill0"], At(at, "fill0"), shape.fills.size());
        if (p.contains("line"))
            style.line = StyleIndex(p["line"], At(at, "line"), shape.lines.size());
        PathData(Text(p["d"], At(at, "d")), style, shape.paths, At(at, "d"));
    }
    return shape;
}

// Blend modes are numbered by their place in the list, from 1: "normal" is 1 and "add" is 8. The
// order of the names is therefore part of the file format.
uint8_t Blend(const Json& v, const std::string& where)
{
    static const char* const names[] = {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                        "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};
    const std::string name = Text(v, where);
    // The result is never 0, which SwfTimeline::Place takes to mean that no blend mode is given.
    // Naming "normal" in a move thus writes a mode, where leaving "blend" out writes none.
    for (size_t i = 0; i < 14; ++i)
        if (name == names[i])
            return uint8_t(i + 1);
    Fail(where, "not a blend mode (normal, layer, multiply, ..., add, subtract, ...)");
}

// Serves both "place" and "move". A new placement needs a character and gets a matrix in any case;
// a move writes just the properties it names, and what it leaves out stays as it was on that
// depth.
SwfPlacement Placement(Context& context, const Json& v, const std::string& where, bool move)
{
    CheckKeys(v, where, {"depth", "character", "at", "scale", "rotate", "name", "clipDepth", "blend", "alpha",
                         "color"});
    SwfPlacement p;
    p.move = move;
    if (!v.contains("depth"))
        Fail(where, "a placement needs its \"depth\"");
    const float depth = Number(v["depth"], At(where, "depth"));
    // The check for a whole number makes the conversion to 16 bits exact.
    if (depth < 1 || depth > 16000 || depth != std::floor(depth))
        Fail(At(where, "depth"), "a depth from 1 to 16000");
    p.depth = uint16_t(depth);
    if (v.contains("character"))
    {
        const std::string name = Text(v["character"], At(where, "character"));
        // Finds characters written so far: for a sprite those before it in the list, for the
        // movie's own frames the whole list.
        const auto found = context.characters.find(name);
        if (found == context.characters.end())
            Fail(At(where, "character"), "no character \"" + name + "\" is described before this frame");
        p.character = found->second;
    }
    else if (!move)
        Fail(where, "a placement needs its \"character\"");
    // These hold for what is left out when a matrix is written: a move with just "rotate" sets the
    // scale to 1, whatever it was before.
    float sx = 1, sy = 1, angle = 0;
    if (v.contains("scale"))
    {
        if (v["scale"].is_array())
            Pair(v["scale"], At(where, "scale"), &sx, &sy);
        else
            sx = sy = Number(v["scale"], At(where, "scale"));
    }
    // Degrees to radians: 90 becomes about 1.5708. As y points down, a positive angle turns
    // clockwise on the screen.
    if (v.contains("rotate"))
        angle = Number(v["rotate"], At(where, "rotate")) * 3.14159265358979f / 180.0f;
    if (v.contains("at") || v.contains("scale") || v.contains("rotate") || !move)
    {
        p.hasMatrix = true;
        if (v.contains("at"))
            Pair(v["at"], At(where, "at"), &p.matrix.tx, &p.matrix.ty);
        // The scale is applied first, then the turn. With scale [2, 1] and 90 degrees the four
        // factors are about 0, 2, -1 and 0: the x axis, doubled, points down and the y axis points
        // left.
        p.matrix.a = sx * std::cos(angle);
        p.matrix.b = sx * std::sin(angle);
        p.matrix.c = -sy * std::sin(angle);
        p.matrix.d = sy * std::cos(angle);
    }
    if (v.contains("name"))
        p.name = Text(v["name"], At(where, "name"));
    if (v.contains("clipDepth"))
    {
        const float clip = Number(v["clipDepth"], At(where, "clipDepth"));
        // A clip depth makes the placement a mask for the depths above its own up to and including
        // this one. At depth 5 with clipDepth 8 it masks depths 6 to 8, so a value of 5 or less
        // would mask nothing.
        if (clip <= depth || clip > 16000 || clip != std::floor(clip))
            Fail(At(where, "clipDepth"), "a clip depth above the placement's depth, at most 16000");
        p.clipDepth = uint16_t(clip);
    }
    if (v.contains("blend"))
        p.blend = Blend(v["blend"], At(where, "blend"));
    if (v.contains("alpha"))
    {
        // Opacity alone: the fourth multiplier is alpha, and the three for red, green and blue
        // keep their defaults.
        p.hasCxForm = true;
        p.cxform.mul[3] = Number(v["alpha"], At(where, "alpha"));
    }
    // Read after "alpha" and setting the four multipliers together, so where both are given, the
    // fourth number here wins.
    if (v.contains("color"))
    {
        const Json& c = v["color"];
        if (!c.is_array() || c.size() != 4)
            Fail(At(where, "color"), "expected four multipliers [r, g, b, a]");
        p.hasCxForm = true;
        for (size_t i = 0; i < 4; ++i)
            p.cxform.mul[i] = Number(c[i], At(At(where, "color"), i));
    }
    return p;
}

// Fills a timeline frame by frame, for the movie's root as well as for a sprite. What a frame
// changes is written before its ShowFrame, which closes it.
void Frames(Context& context, const Json& v, const std::string& where, SwfTimeline& timeline)
{
    if (!v.is_array())
        Fail(where, "expected a list of frames");
    for (size_t i = 0; i < v.size(); ++i)
    {
        const std::string at = At(where, i);
        const Json& frame = v[i];
        CheckKeys(frame, at, {"label", "place", "move", "remove"});
        if (frame.contains("label"))
            timeline.Label(Text(frame["label"], At(at, "label")));
        // Removals go before placements, so that a frame can free a depth and put something new on
        // it.
        if (frame.contains("remove"))
        {
            if (!frame["remove"].is_array())
                Fail(At(at, "remove"), "expected a list of depths");
            for (size_t k = 0; k < frame["remove"].size(); ++k)
                timeline.Remove(uint16_t(Number(frame["remove"][k], At(At(at, "remove"), k))));
        }
        // "place" goes before "move", so a move can act on what the same frame has placed. The key
        // also tells Placement which of the two it reads.
        for (const char* key : {"place", "move"})
        {
            if (!frame.contains(key))
                continue;
            if (!frame[key].is_array())
                Fail(At(at, key), "expected a list of placements");
            for (size_t k = 0; k < frame[key].size(); ++k)
                timeline.Place(Placement(context, frame[key][k], At(At(at, key), k), std::string(key) == "move"));
        }
        timeline.ShowFrame();
    }
}

// Writes one font and exports it at once under its "name". A "file" is taken before a "family"
// when both are given.
uint16_t Font(Context& context, const Json& v, const std::string& where)
{
    CheckKeys(v, where, {"family", "file", "name", "chars"});
    std::string file;
    if (v.contains("file"))
        file = (context.sourceDir / Text(v["file"], At(where, "file"))).string();
    else if (v.contains("family"))
    {
        const std::string family = Text(v["family"], At(where, "family"));
        file = OSFindFontFile(family.c_str());
        if (file.empty())
            Fail(At(where, "family"), "fontconfig finds no face for \"" + family + "\"");
    }
    else
        Fail(where, "a font needs its \"family\" or its \"file\"");
    // Without "chars" the font gets the printable ASCII characters, from space (32) to tilde
    // (126), 95 in number.
    std::string chars;
    if (v.contains("chars"))
        chars = Text(v["chars"], At(where, "chars"));
    else
        for (char c = ' '; c <= '~'; ++c)
            chars += c;
    if (!v.contains("name"))
        Fail(where, "a font needs its \"name\"");
    const std::string name = Text(v["name"], At(where, "name"));
    const uint16_t id = context.writer->DefineFont(FontOutlines(file, name, chars, where));
    context.writer->Export(id, name);
    return id;
}

// Builds a text field. The rectangle is required; the other keys may be left out and then keep the
// defaults of SwfEditText.
uint16_t EditText(Context& context, const Json& v, const std::string& where)
{
    CheckKeys(v, where, {"font", "size", "color", "rect", "text", "align", "variable"});
    SwfEditText text;
    if (v.contains("font"))
    {
        const std::string name = Text(v["font"], At(where, "font"));
        // Without a "font" the field keeps its default id; DefineEditText writes the font and the
        // size together, or neither when the id is 0.
        const auto found = context.fonts.find(name);
        if (found == context.fonts.end())
            Fail(At(where, "font"), "no font \"" + name + "\" is described");
        text.font = found->second;
    }
    if (v.contains("size"))
        text.size = Number(v["size"], At(where, "size"));
    if (v.contains("color"))
        text.color = Colour(v["color"], At(where, "color"));
    if (!v.contains("rect") || !v["rect"].is_array() || v["rect"].size() != 4)
        Fail(At(where, "rect"), "a text needs its \"rect\": [x, y, width, height]");
    text.x = Number(v["rect"][0], At(where, "rect"));
    text.y = Number(v["rect"][1], At(where, "rect"));
    text.width = Number(v["rect"][2], At(where, "rect"));
    text.height = Number(v["rect"][3], At(where, "rect"));
    if (v.contains("text"))
        text.text = Text(v["text"], At(where, "text"));
    if (v.contains("variable"))
        text.variable = Text(v["variable"], At(where, "variable"));
    if (v.contains("align"))
    {
        const std::string align = Text(v["align"], At(where, "align"));
        // The numbers are the file format's alignment codes, where right comes before centre.
        if (align == "left")
            text.align = 0;
        else if (align == "right")
            text.align = 1;
        else if (align == "centre")
            text.align = 2;
        else
            Fail(At(where, "align"), "\"left\", \"right\" or \"centre\"");
    }
    return context.writer->DefineEditText(text);
}

// Declared ahead, as the public function below calls it before its definition.
Bytes Write(const Json& description, const std::filesystem::path& sourceDir, const std::string& where);

} // namespace SwfDescription

Bytes WriteMovieDescription(const nlohmann::ordered_json& description, const std::filesystem::path& sourceDir,
                            const std::string& where)
{
    return SwfDescription::Write(description, sourceDir, where);
}

namespace SwfDescription {

Bytes Write(const Json& description, const std::filesystem::path& sourceDir, const std::string& where)
{
    CheckKeys(description, where, {"stage", "frameRate", "background", "compress", "fonts", "characters", "frames",
                                   "exports"});
    float width = 640, height = 480, rate = 30;
    if (description.contains("stage"))
        Pair(description["stage"], At(where, "stage"), &width, &height);
    if (description.contains("frameRate"))
        rate = Number(description["frameRate"], At(where, "frameRate"));
    // Fractions of the stage size are cut off, so 640.5 becomes 640; the writer's constructor then
    // checks the range.
    SwfWriter writer(int(width), int(height), rate);
    Context context{sourceDir, &writer, {}, {}, {}};
    if (description.contains("background"))
        writer.SetBackground(Colour(description["background"], At(where, "background")));
    if (description.contains("fonts"))
    {
        if (!description["fonts"].is_object())
            Fail(At(where, "fonts"), "expected an object of fonts by name");
        // Fonts come first because a text among the characters looks up its font's id here.
        for (const auto& item : description["fonts"].items())
            context.fonts[item.key()] = Font(context, item.value(), At(At(where, "fonts"), item.key()));
    }
    if (description.contains("characters"))
    {
        const Json& characters = description["characters"];
        if (!characters.is_array())
            Fail(At(where, "characters"), "expected a list of characters");
        // In order, so that a sprite can place the characters before it.
        for (size_t i = 0; i < characters.size(); ++i)
        {
            const std::string at = At(At(where, "characters"), i);
            const Json& c = characters[i];
            CheckKeys(c, at, {"name", "shape", "sprite", "text"});
            if (!c.contains("name"))
                Fail(at, "a character needs its \"name\"");
            const std::string name = Text(c["name"], At(at, "name"));
            // A second use of a name would silently redirect later placements and exports to the
            // newer character.
            if (context.characters.count(name))
                Fail(At(at, "name"), "a second character named \"" + name + "\"");
            uint16_t id = 0;
            if (c.contains("shape"))
                id = writer.DefineShape(Shape(context, c["shape"], At(at, "shape")));
            else if (c.contains("sprite"))
            {
                CheckKeys(c["sprite"], At(at, "sprite"), {"frames"});
                // The sprite's frames gather in a timeline of their own. DefineSprite then copies
                // them into one tag of the root, after the characters they place.
                SwfTimeline timeline;
                Frames(context, c["sprite"].value("frames", Json::array()), At(At(at, "sprite"), "frames"), timeline);
                id = writer.DefineSprite(timeline);
            }
            else if (c.contains("text"))
                id = EditText(context, c["text"], At(at, "text"));
            else
                Fail(at, "a character is a \"shape\", a \"sprite\" or a \"text\"");
            // Entered last, when the id is known and the tag is written.
            context.characters[name] = id;
        }
    }
    if (description.contains("exports"))
    {
        if (!description["exports"].is_object())
            Fail(At(where, "exports"), "expected an object of character names and export names");
        // The key is the character's name in this description, the value the name other movies or
        // scripts find it by. Fonts are not looked up here, since Font has exported them already.
        for (const auto& item : description["exports"].items())
        {
            const auto found = context.characters.find(item.key());
            if (found == context.characters.end())
                Fail(At(At(where, "exports"), item.key()), "no such character");
            writer.Export(found->second, Text(item.value(), At(At(where, "exports"), item.key())));
        }
    }
    // The root's frames go last: definitions and frames share the root's stream of tags, and a
    // frame can show just what stands before it.
    if (description.contains("frames"))
        Frames(context, description["frames"], At(where, "frames"), writer.Root());
    else
        writer.Root().ShowFrame(); // a movie of definitions still shows one frame
    bool compress = true;
    if (description.contains("compress"))
    {
        if (!description["compress"].is_boolean())
            Fail(At(where, "compress"), "expected true or false");
        compress = description["compress"].get<bool>();
    }
    return writer.Finish(compress);
}

} // namespace SwfDescription

} // namespace Tools
