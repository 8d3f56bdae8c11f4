// The SWF writer: bit fields, records and tags of the subset the player reads.
#include "Tools/SWF/SwfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace Tools {

// Helpers of this file only (named: the unity build joins the tools' files).
namespace SwfBits {

// Packs shapes, bitmaps, fonts, texts and timelines into the tags of an SWF file. The SwfBits
// helpers append numbers and bit-packed records to a byte buffer; a method builds a tag's body
// with them and hands it to SwfTimeline::Tag, which adds the header. SwfWriter's Define methods
// take a new id and append to the root timeline, so the order of calls is the order in the file: a
// definition has to come before the tag that uses its id. Finish puts the file header before the
// root's tags and compresses the result.
int32_t Twips(float pixels)
{
    // Twentieths of a pixel, rounded to the nearest: 1.27 pixels are 25.4 and so 25 twips.
    const double t = std::round(double(pixels) * 20.0);
    // Below 2^30 either way a value fits 31 signed bits, the most that the 5-bit width fields of
    // rectangles and matrices can state; differences of two such values still fit an int32_t.
    // Written as a negated test so that NaN fails too.
    if (!(t > -1073741824.0 && t < 1073741824.0))
        Fail("SWF", "a position or size beyond what the file can hold");
    return int32_t(t);
}

// Bits for a signed value in two's complement.
unsigned SignedBits(int32_t v)
{
    // n bits hold -2^(n-1) to 2^(n-1) - 1, so 0 and -1 need 1 bit, 1 needs 2, 127 needs 8 and 128
    // needs 9. The 64-bit shift keeps the bounds from overflowing near 32 bits.
    unsigned bits = 1;
    while (bits < 32 && (v < -(int64_t(1) << (bits - 1)) || v >= (int64_t(1) << (bits - 1))))
        ++bits;
    return bits;
}

// 0 needs no bits, 1 needs one, 3 needs two and 4 needs three.
unsigned UnsignedBits(uint32_t v)
{
    unsigned bits = 0;
    while (bits < 32 && (uint64_t(v) >> bits) != 0)
        ++bits;
    return bits;
}

// Appends fields of any width up to 32 bits, highest bit first, to a byte buffer. Bytes go out as
// they fill; the last, partly filled one goes out in Flush. Nothing else may append to the buffer
// until then, or the bytes would be out of order.
class BitWriter
{
public:
    explicit BitWriter(Bytes& out) : out(out) {}
    // Leaving the scope ends the record on a byte boundary, which the helpers rely on when plain
    // bytes follow a bit record.
    ~BitWriter() { Flush(); }

    void UB(uint32_t v, unsigned n)
    {
        for (unsigned i = n; i-- > 0;)
        {
            // The new bit enters at the low end, so after eight of them the first one written is
            // the highest.
            acc = uint8_t(acc << 1 | ((v >> i) & 1));
            if (++count == 8)
            {
                out.push_back(acc);
                acc = 0;
                count = 0;
            }
        }
    }
    // The cast keeps the two's complement pattern and UB writes its low n bits: -2 in 3 bits is
    // 110. The width must come from SignedBits or be larger, or the sign is lost.
    void SB(int32_t v, unsigned n) { UB(uint32_t(v), n); }
    void Flush()
    {
        if (count)
        {
            // Moves the pending bits to the top and leaves zeros below: 101 becomes 10100000. With
            // nothing pending no byte is added.
            out.push_back(uint8_t(acc << (8 - count)));
            acc = 0;
            count = 0;
        }
    }

private:
    Bytes& out;
    uint8_t acc = 0;
    unsigned count = 0;
};

void U8(Bytes& out, unsigned v)
{
    out.push_back(uint8_t(v));
}
// Low byte first, unlike the bit fields: 0x1234 is written as 34 12.
void U16(Bytes& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Text ends at a zero byte in the file, so one inside the text would cut it short and make the
// reader take the rest for other fields.
void String(Bytes& out, const std::string& s)
{
    if (s.find('\0') != std::string::npos)
        Fail("SWF", "a text holding a NUL");
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}
void Rgba(Bytes& out, SwfColor c)
{
    for (uint8_t v : {c.r, c.g, c.b, c.a})
        out.push_back(v);
}

// The four values share one width, that of the longest. A stage of 640 by 480 has 12800 as its
// largest value, which needs 15 bits: 5 + 4 * 15 = 65 bits, padded to 9 bytes. Both x values come
// before the y values.
void WriteRect(Bytes& out, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    unsigned bits = 1;
    for (int32_t v : {xMin, xMax, yMin, yMax})
        bits = std::max(bits, SignedBits(v));
    BitWriter w(out);
    w.UB(bits, 5);
    for (int32_t v : {xMin, xMax, yMin, yMax})
        w.SB(v, bits);
}

// 16.16 fixed point: 1 becomes 65536 and 0.5 becomes 32768.
int32_t Fixed16(float v)
{
    const double f = std::round(double(v) * 65536.0);
    if (!(f > -2147483648.0 && f < 2147483647.0))
        Fail("SWF", "a matrix factor beyond what the file can hold");
    return int32_t(f);
}

// Writes the parts of a matrix that differ from the identity. A reader takes a missing scale as 1
// and a missing rotation as 0, so the tests for leaving them out must compare with just those
// values.
void WriteMatrix(Bytes& out, const SwfMatrix& m)
{
    BitWriter w(out);
    const bool scale = m.a != 1 || m.d != 1;
    w.UB(scale, 1);
    if (scale)
    {
        const int32_t a = Fixed16(m.a), d = Fixed16(m.d);
        const unsigned bits = std::max(SignedBits(a), SignedBits(d));
        w.UB(bits, 5);
        w.SB(a, bits);
        w.SB(d, bits);
    }
    const bool rotate = m.b != 0 || m.c != 0;
    w.UB(rotate, 1);
    if (rotate)
    {
        const int32_t b = Fixed16(m.b), c = Fixed16(m.c);
        const unsigned bits = std::max(SignedBits(b), SignedBits(c));
        w.UB(bits, 5);
        w.SB(b, bits);
        w.SB(c, bits);
    }
    const int32_t tx = Twips(m.tx), ty = Twips(m.ty);
    // A width of 0 makes SB write nothing. The identity is then 1 + 1 + 5 zero bits, a single zero
    // byte.
    const unsigned bits = (tx == 0 && ty == 0) ? 0 : std::max(SignedBits(tx), SignedBits(ty));
    w.UB(bits, 5);
    w.SB(tx, bits);
    w.SB(ty, bits);
}

// Multipliers are stored in 256ths and the added terms as whole numbers; a group that changes
// nothing is left out.
void WriteCxForm(Bytes& out, const SwfCxForm& cx)
{
    int32_t mul[4], add[4];
    bool hasMul = false, hasAdd = false;
    unsigned bits = 1;
    for (int i = 0; i < 4; ++i)
    {
        // 1 becomes 256 and an alpha of 0.5 becomes 128.
        mul[i] = int32_t(std::lround(cx.mul[i] * 256.0f));
        add[i] = int32_t(std::lround(cx.add[i]));
        if (mul[i] < -32768 || mul[i] > 32767 || add[i] < -32768 || add[i] > 32767)
            Fail("SWF", "a colour transform beyond what the file can hold");
        // Compared after the rounding, so 0.999, which rounds to 256, counts as no change.
        hasMul |= mul[i] != 256;
        hasAdd |= add[i] != 0;
    }
    for (int i = 0; i < 4; ++i)
    {
        // A group that is left out must not widen the other. For multipliers 256, 256, 256 and 128
        // the width is 10, as 256 does not fit 9 signed bits.
        if (hasMul)
            bits = std::max(bits, SignedBits(mul[i]));
        if (hasAdd)
            bits = std::max(bits, SignedBits(add[i]));
    }
    BitWriter w(out);
    // The flag for the added terms comes first, yet the multipliers' values are written first.
    w.UB(hasAdd, 1);
    w.UB(hasMul, 1);
    w.UB(bits, 4);
    if (hasMul)
        for (int32_t v : mul)
            w.SB(v, bits);
    if (hasAdd)
        for (int32_t v : add)
            w.SB(v, bits);
}

void WriteFillStyle(Bytes& out, const SwfFill& fill)
{
    switch (fill.kind)
    {
    case SwfFill::Solid:
        U8(out, 0x00);
        Rgba(out, fill.color);
        return;
    case SwfFill::Linear:
    case SwfFill::Radial:
    {
        if (fill.stops.empty() || fill.stops.size() > 15)
            Fail("SWF", "a gradient needs 1 to 15 colours");
        U8(out, fill.kind == SwfFill::Linear ? 0x10 : 0x12);
        // The gradient square is 32768 twips wide: the matrix's factors map
        // it as they are, its translation is in pixels.
        WriteMatrix(out, fill.matrix);
        // The count takes the low four bits of this byte, hence the limit of 15. The upper four
        // stay zero, which means that the end colours continue outside the gradient and that
        // colours blend in the plain way.
        U8(out, unsigned(fill.stops.size()));
        for (const auto& [ratio, color] : fill.stops)
        {
            U8(out, ratio);
            Rgba(out, color);
        }
        return;
    }
    case SwfFill::Bitmap:
    {
        // 0x40 repeats the picture and 0x41 clips it at its edges; adding 2 turns the smoothing
        // off.
        U8(out, (fill.clipped ? 0x41 : 0x40) | (fill.smoothed ? 0 : 0x02));
        U16(out, fill.bitmapId);
        // Bitmap pixels are 20 units of the shape: a factor of 20 per pixel.
        SwfMatrix m = fill.matrix;
        // The translation is left alone, because WriteMatrix turns it from pixels to twips itself.
        m.a *= 20;
        m.b *= 20;
        m.c *= 20;
        m.d *= 20;
        WriteMatrix(out, m);
        return;
    }
    }
}

// 0xFF marks the long form, so 254 takes one byte and 255 is the first to take three: FF FF 00.
void WriteStyleCount(Bytes& out, size_t count)
{
    if (count > 0xFFFF)
        Fail("SWF", "more than 65535 styles in a shape");
    if (count >= 0xFF)
    {
        U8(out, 0xFF);
        U16(out, unsigned(count));
    }
    else
        U8(out, unsigned(count));
}

// The shape records of `paths`: a style change and move at each path's start,
// then its edges; deltas between positions rounded to twips.
void WriteShapeRecords(Bytes& out, const std::vector<SwfPath>& paths, size_t fillCount, size_t lineCount)
{
    // Style numbers run from 0 to the count, so the width has to hold the count itself: 3 fills
    // need 2 bits, 4 need 3. With no styles the width is 0 and the numbers below take no room.
    const unsigned fillBits = UnsignedBits(uint32_t(fillCount)), lineBits = UnsignedBits(uint32_t(lineCount));
    BitWriter w(out);
    w.UB(fillBits, 4);
    w.UB(lineBits, 4);
    for (const SwfPath& path : paths)
    {
        // A larger number would lose its high bits in the field and quietly name another style.
        if (path.fill0 > fillCount || path.fill1 > fillCount || path.line > lineCount)
            Fail("SWF", "a path names a style the shape does not have");
        // Absolute positions are rounded and then subtracted, so rounding errors do not add up.
        // Points at 0.03, 0.06 and 0.09 pixels become 1, 1 and 2 twips; rounding the three steps
        // of 0.6 twips one by one would end at 3.
        int32_t x = Twips(path.x), y = Twips(path.y);
        w.UB(0, 1);
        w.UB(0x0F, 5); // line, fill1, fill0, move
        // The move is absolute, measured from the shape's origin and not from the end of the path
        // before it.
        const unsigned moveBits = std::max(SignedBits(x), SignedBits(y));
        w.UB(moveBits, 5);
        w.SB(x, moveBits);
        w.SB(y, moveBits);
        // The left side's fill goes before the right side's, then the line. The three are written
        // for each path, so no style carries over from the one before.
        w.UB(path.fill0, fillBits);
        w.UB(path.fill1, fillBits);
        w.UB(path.line, lineBits);
        for (const SwfPath::Segment& s : path.segments)
        {
            const int32_t ex = Twips(s.x), ey = Twips(s.y);
            if (s.curve)
            {
                const int32_t cx = Twips(s.cx), cy = Twips(s.cy);
                // The control point is relative to the pen and the end point to the control point.
                // From (0, 0) by (10, 0) to (10, 10) in pixels the four are 200, 0, 0 and 200
                // twips.
                const int32_t d[4] = {cx - x, cy - y, ex - cx, ey - cy};
                unsigned bits = 2;
                for (int32_t v : d)
                    bits = std::max(bits, SignedBits(v));
                // The width is stored less 2 in four bits, so it runs from 2 to 17. Seventeen
                // signed bits reach 65535 twips, about 3276 pixels along an axis.
                if (bits > 17)
                    Fail("SWF", "an edge longer than the file can hold");
                w.UB(1, 1);
                w.UB(0, 1);
                w.UB(bits - 2, 4);
                for (int32_t v : d)
                    w.SB(v, bits);
            }
            else
            {
                const int32_t dx = ex - x, dy = ey - y;
                const unsigned bits = std::max({2u, SignedBits(dx), SignedBits(dy)});
                if (bits > 17)
                    Fail("SWF", "an edge longer than the file can hold");
                w.UB(1, 1);
                w.UB(1, 1);
                w.UB(bits - 2, 4);
                // With this bit set both deltas follow, even when one is zero, so straight lines
                // along an axis need no form of their own.
                w.UB(1, 1); // general line
                w.SB(dx, bits);
                w.SB(dy, bits);
            }
            x = ex;
            y = ey;
        }
    }
    w.UB(0, 6); // end of shape
}

// The box around the paths' points, widened by `pad` on each side. A quadratic curve stays inside
// the triangle of its start, control and end points, so taking in the control point covers the
// curve, if at times loosely.
void Bounds(const std::vector<SwfPath>& paths, float pad, float* xMin, float* xMax, float* yMin, float* yMax)
{
    *xMin = *yMin = 1e30f;
    *xMax = *yMax = -1e30f;
    auto add = [&](float x, float y) {
        *xMin = std::min(*xMin, x - pad);
        *xMax = std::max(*xMax, x + pad);
        *yMin = std::min(*yMin, y - pad);
        *yMax = std::max(*yMax, y + pad);
    };
    for (const SwfPath& path : paths)
    {
        add(path.x, path.y);
        for (const SwfPath::Segment& s : path.segments)
        {
            if (s.curve)
                add(s.cx, s.cy);
            add(s.x, s.y);
        }
    }
    // With no paths the start values are untouched and crossed; the box becomes empty at the
    // origin, since 1e30 would fail in Twips.
    if (*xMin > *xMax)
        *xMin = *xMax = *yMin = *yMax = 0;
}

} // namespace SwfBits


// The corners run clockwise on the screen, as y points down, so the inside lies to the right of
// the edges and the fill goes into fill1.
SwfPath SwfShape::Rectangle(float x, float y, float w, float h, unsigned fill, unsigned line)
{
    using namespace SwfBits;
    SwfPath path;
    path.fill1 = fill;
    path.line = line;
    path.x = x;
    path.y = y;
    path.LineTo(x + w, y);
    path.LineTo(x + w, y + h);
    path.LineTo(x, y + h);
    path.LineTo(x, y);
    return path;
}

// --- Timelines ------------------------------------------------------------------------------------

void SwfTimeline::Tag(uint16_t code, const Bytes& body)
{
    using namespace SwfBits;
    // The header packs the code above a six-bit length. SetBackground's code 9 with 3 bytes gives
    // 9 * 64 + 3 = 579, written 43 02. A length field of 63 says that a 32-bit length follows, so
    // 62 is the longest short body. The two bitmap tags take the long form at any size.
    if (body.size() < 0x3F && code != 20 && code != 36)
        U16(tags, unsigned(code << 6 | body.size()));
    else
    {
        U16(tags, unsigned(code << 6 | 0x3F));
        U32(tags, uint32_t(body.size()));
    }
    tags.insert(tags.end(), body.begin(), body.end());
}

// Writes the flags, then the fields they announce in the format's fixed order. A reader finds a
// field by the flags alone, so the tests below must match those above.
void SwfTimeline::Place(const SwfPlacement& p)
{
    using namespace SwfBits;
    Bytes body;
    // A blend mode needs the newer tag, 70, with its second flag byte; other placements use tag
    // 26.
    const bool three = p.blend != 0;
    uint8_t flags = 0;
    if (p.move)
        flags |= 0x01;
    // Id 0 stands for no character, and in a move that keeps the one already there.
    if (p.character)
        flags |= 0x02;
    if (p.hasMatrix)
        flags |= 0x04;
    if (p.hasCxForm)
        flags |= 0x08;
    if (p.hasRatio)
        flags |= 0x10;
    if (!p.name.empty())
        flags |= 0x20;
    if (p.clipDepth)
        flags |= 0x40;
    U8(body, flags);
    if (three)
        U8(body, 0x02); // a blend mode follows
    U16(body, p.depth);
    if (p.character)
        U16(body, p.character);
    if (p.hasMatrix)
        WriteMatrix(body, p.matrix);
    if (p.hasCxForm)
        WriteCxForm(body, p.cxform);
    if (p.hasRatio)
        U16(body, p.ratio);
    if (!p.name.empty())
        String(body, p.name);
    if (p.clipDepth)
        U16(body, p.clipDepth);
    if (three)
        U8(body, p.blend);
    Tag(three ? 70 : 26, body);
}

// A depth holds one character at a time, so the depth alone says what to remove.
void SwfTimeline::Remove(uint16_t depth)
{
    using namespace SwfBits;
    Bytes body;
    U16(body, depth);
    Tag(28, body);
}

void SwfTimeline::Label(const std::string& label)
{
    using namespace SwfBits;
    Bytes body;
    String(body, label);
    Tag(43, body);
}

void SwfTimeline::Action(const Bytes& bytes)
{
    using namespace SwfBits;
    Tag(12, bytes);
}

// Ends a frame: the tags added since the last call show together. The count goes into the header
// of the movie or of the sprite.
void SwfTimeline::ShowFrame()
{
    using namespace SwfBits;
    Tag(1, {});
    ++frames;
}

// --- The movie ------------------------------------------------------------------------------------

SwfWriter::SwfWriter(int width, int height, float frameRate) : width(width), height(height), frameRate(frameRate)
{
    using namespace SwfBits;
    if (width <= 0 || height <= 0 || width > 8191 || height > 8191)
        Fail("SWF", "a stage size must be 1 to 8191 pixels");
    // The rate is stored in 16 bits as 256ths, which leaves 8 bits for the whole part. The negated
    // test also refuses NaN.
    if (!(frameRate >= 0 && frameRate < 256))
        Fail("SWF", "a frame rate must be 0 to 255");
}

// Shapes, bitmaps, sprites, fonts and texts draw from this one counter, so an id is unique across
// the kinds.
uint16_t SwfWriter::NextId()
{
    using namespace SwfBits;
    if (nextId == 0xFFFF)
        Fail("SWF", "more than 65534 characters");
    return nextId++;
}

// This tag has no room for alpha, which is dropped.
void SwfWriter::SetBackground(SwfColor color)
{
    using namespace SwfBits;
    Bytes body = {color.r, color.g, color.b};
    root.Tag(9, body);
}

uint16_t SwfWriter::DefineShape(const SwfShape& shape)
{
    using namespace SwfBits;
    const uint16_t id = NextId();
    Bytes body;
    U16(body, id);
    float pad = 0;
    // A line is drawn half to each side of its path, so half the widest line is added around the
    // bounds.
    for (const SwfLine& line : shape.lines)
        pad = std::max(pad, line.width / 2);
    float xMin, xMax, yMin, yMax;
    Bounds(shape.paths, pad, &xMin, &xMax, &yMin, &yMax);
    WriteRect(body, Twips(xMin), Twips(xMax), Twips(yMin), Twips(yMax));
    // The style lists go before the records, and their order gives the numbers that the paths use.
    WriteStyleCount(body, shape.fills.size());
    for (const SwfFill& fill : shape.fills)
        WriteFillStyle(body, fill);
    WriteStyleCount(body, shape.lines.size());
    for (const SwfLine& line : shape.lines)
    {
        const int32_t w = Twips(line.width);
        if (w < 0 || w > 0xFFFF)
            Fail("SWF", "a line width must be 0 to 3276 pixels");
        U16(body, unsigned(w));
        Rgba(body, line.color);
    }
    WriteShapeRecords(body, shape.paths, shape.fills.size(), shape.lines.size());
    root.Tag(32, body); // DefineShape3: colours with alpha
    return id;
}

uint16_t SwfWriter::DefineBitmap(int w, int h, const std::vector<uint8_t>& rgba)
{
    using namespace SwfBits;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || rgba.size() != size_t(w) * size_t(h) * 4)
        Fail("SWF", "a bitmap's size does not match its pixels");
    const uint16_t id = NextId();
    // DefineBitsLossless2, 32-bit pixels: alpha then premultiplied red, green, blue.
    Bytes pixels;
    pixels.reserve(rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        const unsigned a = rgba[i + 3];
        pixels.push_back(uint8_t(a));
        // Adding 127 before the division rounds to the nearest: a value of 200 at alpha 128 gives
        // 25727 / 255, which is 100.
        for (int c = 0; c < 3; ++c)
            pixels.push_back(uint8_t((rgba[i + size_t(c)] * a + 127) / 255));
    }
    // The largest size zlib may need. compress2 replaces it with the size used, and the buffer is
    // then cut to that.
    uLongf packedSize = compressBound(uLong(pixels.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, pixels.data(), uLong(pixels.size()), 9) != Z_OK)
        Fail("SWF", "the bitmap could not be compressed");
    packed.resize(packedSize);
    Bytes body;
    U16(body, id);
    U8(body, 5);
    U16(body, unsigned(w));
    U16(body, unsigned(h));
    body.insert(body.end(), packed.begin(), packed.end());
    root.Tag(36, body);
    return id;
}

// The timeline's bytes are copied with an End tag of their own, so changes made to it later do not
// reach the sprite.
uint16_t SwfWriter::DefineSprite(const SwfTimeline& timeline)
{
    using namespace SwfBits;
    const uint16_t id = NextId();
    Bytes body;
    U16(body, id);
    U16(body, unsigned(timeline.Frames()));
    body.insert(body.end(), timeline.Data().begin(), timeline.Data().end());
    U16(body, 0); // End
    root.Tag(39, body);
    return id;
}

uint16_t SwfWriter::DefineFont(const SwfFont& font)
{
    using namespace SwfBits;
    if (font.name.size() > 255)
        Fail("SWF", "a font name longer than 255 bytes");
    const uint16_t id = NextId();
    Bytes body;
    U16(body, id);
    // The fixed flags say that layout data is present and that offsets have 32 bits and character
    // codes 16, which the tables below follow.
    U8(body, 0x80 | 0x08 | 0x04 | (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0));
    U8(body, 1); // language: Latin
    U8(body, unsigned(font.name.size()));
    body.insert(body.end(), font.name.begin(), font.name.end());
    U16(body, unsigned(font.glyphs.size()));
    // Glyph outlines are written in units of 1/20 of the 1024 em: a path's
    // em units scaled by 20 are its "twips", as Twips() scales pixels.
    std::vector<Bytes> shapes;
    for (const SwfGlyph& glyph : font.glyphs)
    {
        Bytes shape;
        // Glyphs have one fill, number 1, and no lines; an outline that names any other style is
        // refused.
        WriteShapeRecords(shape, glyph.outline, 1, 0);
        shapes.push_back(std::move(shape));
    }
    // Offsets count from the start of this table, whose entries are one per glyph and one for the
    // code table. With two glyphs the table takes 12 bytes, so the first outline is at 12.
    const size_t tableSize = (font.glyphs.size() + 1) * 4;
    size_t offset = tableSize;
    for (const Bytes& shape : shapes)
    {
        U32(body, uint32_t(offset));
        offset += shape.size();
    }
    U32(body, uint32_t(offset)); // the code table
    for (const Bytes& shape : shapes)
        body.insert(body.end(), shape.begin(), shape.end());
    // Codes, advances and bounds follow the order of the outlines, since a glyph is known by its
    // index in all of them.
    for (const SwfGlyph& glyph : font.glyphs)
        U16(body, glyph.code);
    // The same factor of 20 as for the outlines: an advance of 512 em units is written as 10240.
    // Values past the 16-bit range are clamped to its ends.
    auto units = [](float em) { return int32_t(std::lround(em * 20.0f)); };
    U16(body, unsigned(std::clamp(units(font.ascent), 0, 0xFFFF)));
    U16(body, unsigned(std::clamp(units(font.descent), 0, 0xFFFF)));
    U16(body, unsigned(uint16_t(int16_t(std::clamp(units(font.leading), -32768, 32767)))));
    for (const SwfGlyph& glyph : font.glyphs)
        U16(body, unsigned(uint16_t(int16_t(std::clamp(units(glyph.advance), -32768, 32767)))));
    for (size_t i = 0; i < font.glyphs.size(); ++i)
        WriteRect(body, 0, 0, 0, 0);
    U16(body, 0); // no kerning
    root.Tag(75, body);
    return id;
}

uint16_t SwfWriter::DefineEditText(const SwfEditText& text)
{
    using namespace SwfBits;
    const uint16_t id = NextId();
    Bytes body;
    U16(body, id);
    WriteRect(body, Twips(text.x), Twips(text.x + text.width), Twips(text.y), Twips(text.y + text.height));
    uint8_t flags1 = 0x04; // a text colour
    if (!text.text.empty())
        flags1 |= 0x80;
    // A line break in the text makes the field a multiline one.
    if (text.text.find('\n') != std::string::npos)
        flags1 |= 0x20;
    if (text.readOnly)
        flags1 |= 0x08;
    if (text.font)
        flags1 |= 0x01;
    U8(body, flags1);
    U8(body, 0x20 | 0x10 | (text.font ? 0x01 : 0)); // layout, not selectable, outlines
    if (text.font)
    {
        // The size is present just when a font is, as the flag covers both.
        U16(body, text.font);
        const int32_t size = Twips(text.size);
        if (size <= 0 || size > 0xFFFF)
            Fail("SWF", "a text size must be above 0 and below 3277 pixels");
        U16(body, unsigned(size));
    }
    Rgba(body, text.color);
    // The layout block: the alignment, then zeros for the left and right margins, the indent and
    // the leading.
    U8(body, text.align);
    U16(body, 0);
    U16(body, 0);
    U16(body, 0);
    U16(body, 0);
    // Written even when empty, as no flag tells a reader to skip it, unlike the text after it.
    String(body, text.variable);
    if (!text.text.empty())
        String(body, text.text);
    root.Tag(37, body);
    return id;
}

// One name per tag; the leading 1 is the number of entries.
void SwfWriter::Export(uint16_t id, const std::string& name)
{
    using namespace SwfBits;
    Bytes body;
    U16(body, 1);
    U16(body, id);
    String(body, name);
    root.Tag(56, body);
}

void SwfWriter::InitAction(uint16_t sprite, const Bytes& bytes)
{
    using namespace SwfBits;
    Bytes body;
    U16(body, sprite);
    body.insert(body.end(), bytes.begin(), bytes.end());
    root.Tag(59, body);
}

// Leaves the writer as it is, so it can be called again, also after more tags.
Bytes SwfWriter::Finish(bool compress) const
{
    using namespace SwfBits;
    Bytes body;
    WriteRect(body, 0, width * 20, 0, height * 20);
    // 8.8 fixed point: 30 frames a second become 7680, written 00 1E.
    U16(body, unsigned(std::lround(frameRate * 256.0f)));
    U16(body, unsigned(std::min(root.Frames(), 0xFFFF)));
    body.insert(body.end(), root.Data().begin(), root.Data().end());
    U16(body, 0); // End

    Bytes file = {uint8_t(compress ? 'C' : 'F'), 'W', 'S', 8};
    // The length of the whole file before compression, with the 8 bytes of signature, version and
    // length. These stay uncompressed, so that a reader can tell "CWS" from "FWS" and knows how
    // much room to make.
    U32(file, uint32_t(body.size() + 8));
    if (!compress)
    {
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }
    uLongf packedSize = compressBound(uLong(body.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), 9) != Z_OK)
        Fail("SWF", "the movie could not be compressed");
    file.insert(file.end(), packed.begin(), packed.begin() + long(packedSize));
    return file;
}

} // namespace Tools
