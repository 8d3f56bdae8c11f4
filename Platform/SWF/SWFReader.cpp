// The SWF reader. Every tag body is read through a stream that ends where the
// tag ends, so no count, length or offset in it can reach past its tag, and the
// tag's own length is checked against the end of the file. A fault in any tag
// refuses the whole movie with a message naming the tag and its offset.
#include "Platform/SWF/SWFReader.h"

#include "Platform/SWF/SWFStream.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace SWF {

namespace {

// Deflate never shrinks data by more than this factor; a body or bitmap that
// claims more than its compressed bytes could hold is refused before inflating.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Gives the name that Fail puts at the front of its message. A code outside the list yields the
// plain word "tag", so an unknown tag still has a printable name, and nothing in the reading
// depends on the result.
const char* TagName(uint16_t code)
{
    switch (code)
    {
    case Tag_End: return "End";
    case Tag_ShowFrame: return "ShowFrame";
    case Tag_DefineShape: return "DefineShape";
    case Tag_SetBackgroundColor: return "SetBackgroundColor";
    case Tag_DoAction: return "DoAction";
    case Tag_DefineBitsLossless: return "DefineBitsLossless";
    case Tag_DefineShape2: return "DefineShape2";
    case Tag_PlaceObject2: return "PlaceObject2";
    case Tag_RemoveObject2: return "RemoveObject2";
    case Tag_DefineShape3: return "DefineShape3";
    case Tag_DefineBitsLossless2: return "DefineBitsLossless2";
    case Tag_DefineEditText: return "DefineEditText";
    case Tag_DefineSprite: return "DefineSprite";
    case Tag_FrameLabel: return "FrameLabel";
    case Tag_ExportAssets: return "ExportAssets";
    case Tag_DoInitAction: return "DoInitAction";
    case Tag_PlaceObject3: return "PlaceObject3";
    case Tag_DefineFontAlignZones: return "DefineFontAlignZones";
    case Tag_DefineFont3: return "DefineFont3";
    case Tag_DefineShape4: return "DefineShape4";
    }
    return "tag";
}

// Reads a 5-bit width, then four signed numbers of that width. The file's order is xMin, xMax,
// yMin, yMax, not corner by corner. The final Align drops the unused bits, because whatever
// follows starts on a whole byte.
Rect ReadRect(Stream& s)
{
    Rect r;
    const unsigned bits = s.UB(5);
    r.xMin = s.SB(bits);
    r.xMax = s.SB(bits);
    r.yMin = s.SB(bits);
    r.yMax = s.SB(bits);
    s.Align();
    return r;
}

// Scale and skew are optional, each behind its own flag bit and with its own bit width. An absent
// pair keeps the identity values that Matrix starts with (a and d 1, b and c 0), while the
// translation is always present. Note the pairing: a is read with d, then b with c.
Matrix ReadMatrix(Stream& s)
{
    Matrix m;
    if (s.UB(1))
    {
        const unsigned bits = s.UB(5);
        m.a = s.FB(bits);
        m.d = s.FB(bits);
    }
    if (s.UB(1))
    {
        const unsigned bits = s.UB(5);
        m.b = s.FB(bits);
        m.c = s.FB(bits);
    }
    const unsigned bits = s.UB(5);
    m.tx = float(s.SB(bits));
    m.ty = float(s.SB(bits));
    s.Align();
    return m;
}

CxForm ReadCxFormWithAlpha(Stream& s)
{
    CxForm cx;
    // The add flag comes before the multiply flag, yet the multiply values come before the add
    // values below. Swapping either pair would exchange the two halves of the transform.
    const bool hasAdd = s.UB(1), hasMul = s.UB(1);
    const unsigned bits = s.UB(4);
    // Multipliers are stored in 256ths, so a raw 128 becomes 0.5 and 256 leaves the channel
    // unchanged. Terms that are absent keep the neutral 1 and 0 of CxForm.
    if (hasMul)
        for (float& m : cx.mul)
            m = float(s.SB(bits)) / 256.0f;
    if (hasAdd)
        for (float& a : cx.add)
            a = float(s.SB(bits));
    s.Align();
    return cx;
}

// Leaves alpha at the 255 that Rgba starts with, so colours stored without alpha come out opaque.
Rgba ReadRgb(Stream& s)
{
    Rgba c;
    c.r = s.U8();
    c.g = s.U8();
    c.b = s.U8();
    return c;
}

Rgba ReadRgba(Stream& s)
{
    Rgba c = ReadRgb(s);
    c.a = s.U8();
    return c;
}

// Inflates exactly `expected` bytes from `in`; false when the data is damaged,
// gives fewer bytes, or could not give that many.
bool Inflate(const uint8_t* in, size_t inSize, size_t expected, std::vector<uint8_t>& out)
{
    // Refuses an impossible size before the output is allocated, so a tiny tag cannot demand a
    // huge buffer. With 100 bytes of input the limit is (100 + 64) × 1032 = 169248 bytes.
    if (expected > (uint64_t(inSize) + 64) * kMaxDeflateRatio)
        return false;
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min<size_t>(inSize, UINT32_MAX));
    z.next_out = out.data();
    z.avail_out = uInt(expected);
    int result = Z_OK;
    // Runs until the output is full or zlib reports anything but Z_OK, which covers the end of the
    // stream, damaged data and input that has run out. Success is judged by the output alone:
    // compressed data beyond the expected size is ignored.
    while (z.avail_out > 0 && result == Z_OK)
        result = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    return z.avail_out == 0;
}

// Fills one MovieData from its tags. The first fault stays in `error`, and every reading method
// returns false on a fault so that it travels up to ReadMovie. The tag name and offset are shared
// state that ReadTagList sets before each tag and Fail prints. The movie is held by reference and
// must outlive the reader.
class Reader
{
public:
    explicit Reader(MovieData& movie) : movie(movie) {}

    bool ReadTags(Stream& file, size_t fileOffset) { return ReadTagList(file, fileOffset, movie.root, false); }
    const std::string& Error() const { return error; }

private:
    // Returns false in every case, so a caller can write "return Fail(...)". Only the first
    // message is kept, since a later one would merely be a consequence of it. A message too long
    // for the buffer is cut by snprintf.
    bool Fail(const char* what)
    {
        if (error.empty())
        {
            char text[256];
            std::snprintf(text, sizeof text, "%s at offset %zu: %s", tagName, tagOffset, what);
            error = text;
        }
        return false;
    }
    // The tag's body was read; false (with the fault) when it was too short.
    bool Done(const Stream& s) { return s.Ok() || Fail("the tag ends inside its data"); }

    bool ReadTagList(Stream& s, size_t start, Timeline& timeline, bool inSprite);
    bool ReadTimelineTag(uint16_t code, Stream& body, Timeline& timeline, Frame& frame, bool inSprite);
    bool AddCharacter(uint16_t id, Character character);
    bool ReadShape(uint16_t code, Stream& s);
    bool ReadShapeRecords(Stream& s, ShapeDef& shape, int version, bool withStyles);
    bool ReadFillStyles(Stream& s, ShapeDef& shape, int version);
    bool ReadLineStyles(Stream& s, ShapeDef& shape, int version);
    bool ReadFillStyle(Stream& s, FillStyle& fill, int version);
    bool ReadBitmap(uint16_t code, Stream& s);
    bool ReadSprite(Stream& s);
    bool ReadPlace(uint16_t code, Stream& s, Frame& frame);
    bool ReadFont3(Stream& s);
    bool ReadEditText(Stream& s);
    void LayoutEditText(EditTextDef& text) const;

    MovieData& movie;
    std::string error;
    const char* tagName = "header";
    size_t tagOffset = 0;
    size_t currentBodyStart = 0; // file offset of the body of the tag being read
};

// Shapes, bitmaps, sprites, fonts and texts share one id space, so a font cannot reuse the id of a
// shape. A repeated id refuses the movie instead of replacing the character, which also keeps
// earlier characters as they were when something was made from them.
bool Reader::AddCharacter(uint16_t id, Character character)
{
    if (movie.characters.count(id))
        return Fail("a character of this id is already defined");
    movie.characters.emplace(id, std::move(character));
    return true;
}

// Reads tags from `s` up to an End tag into `timeline` (the root's or a
// sprite's). `start` is the file offset of the stream's first byte, for the
// messages.
bool Reader::ReadTagList(Stream& s, size_t start, Timeline& timeline, bool inSprite)
{
    // Collects the commands and actions seen since the last ShowFrame; ReadTimelineTag moves it
    // into the timeline when the frame is complete.
    Frame frame;
    while (true)
    {
        tagOffset = start + s.Position();
        tagName = "tag header";
        // The upper 10 bits are the tag code and the lower 6 the length. 0x0243 is code 9 with 3
        // bytes of body. A length field of 0x3F is a marker that the real length follows in 32
        // bits.
        const uint16_t header = s.U16();
        uint32_t length = header & 0x3F;
        if (length == 0x3F)
            length = s.U32();
        if (!s.Ok())
            return Fail(inSprite ? "the sprite ends without its End tag" : "the file ends without its End tag");
        const uint16_t code = header >> 6;
        tagName = TagName(code);
        if (length > s.Remaining())
            return Fail(inSprite ? "the tag's length reaches past the end of its sprite"
                                 : "the tag's length reaches past the end of the file");
        const size_t bodyStart = start + s.Position();
        // The handler gets a stream of exactly this tag's bytes, while the outer stream moves on
        // to the next tag. A handler may therefore leave bytes unread without disturbing the tags
        // after it.
        Stream body = s.Sub(length);
        if (code == Tag_End)
            break;
        // ReadSprite calls back into this method for its inner tags, which overwrite
        // currentBodyStart. Saving and restoring it keeps the outer tag's value right once the
        // inner list has been read.
        const size_t savedStart = currentBodyStart;
        currentBodyStart = bodyStart;
        const bool read = ReadTimelineTag(code, body, timeline, frame, inSprite);
        currentBodyStart = savedStart;
        if (!read)
            return false;
    }
    // Commands after the last ShowFrame still make a frame.
    if (!frame.commands.empty() || !frame.actions.empty())
        timeline.frames.push_back(std::move(frame));
    return true;
}

// A tag of a timeline (the root's or a sprite's); definitions only at the root.
bool Reader::ReadTimelineTag(uint16_t code, Stream& body, Timeline& timeline, Frame& frame, bool inSprite)
{
    switch (code)
    {
    case Tag_ShowFrame:
        timeline.frames.push_back(std::move(frame));
        // A moved-from frame has no guaranteed contents, so it is replaced by a fresh one before
        // the next frame's commands arrive.
        frame = Frame();
        return true;
    case Tag_PlaceObject2:
    case Tag_PlaceObject3:
        return ReadPlace(code, body, frame);
    case Tag_RemoveObject2:
    {
        PlaceCommand remove;
        remove.remove = true;
        remove.depth = body.U16();
        frame.commands.push_back(std::move(remove));
        return Done(body);
    }
    case Tag_FrameLabel:
    {
        const std::string label = body.String();
        if (!Done(body))
            return false;
        // The number of frames finished so far is the index of the frame being built: after two
        // ShowFrame tags the label points to frame 2, counted from 0. When a label repeats within
        // a timeline, emplace keeps the first one.
        timeline.labels.emplace(label, int(timeline.frames.size()));
        return true;
    }
    case Tag_DoAction:
    {
        const uint8_t* bytes = body.Bytes(body.Remaining());
        frame.actions.emplace_back(bytes, bytes + body.Position());
        return true;
    }
    default:
        break;
    }
    // Inside a sprite the definition tags are not read but fall through to the skipped count.
    // DefineSprite is one of them, so a sprite's tag list never starts another and the recursion
    // goes no deeper than one level.
    if (!inSprite)
    {
        switch (code)
        {
        case Tag_DefineShape:
        case Tag_DefineShape2:
        case Tag_DefineShape3:
        case Tag_DefineShape4:
            return ReadShape(code, body);
        case Tag_DefineBitsLossless:
        case Tag_DefineBitsLossless2:
            return ReadBitmap(code, body);
        case Tag_DefineSprite:
            return ReadSprite(body);
        case Tag_DefineFont3:
            return ReadFont3(body);
        case Tag_DefineEditText:
            return ReadEditText(body);
        case Tag_SetBackgroundColor:
            movie.background = ReadRgb(body);
            return Done(body);
        case Tag_ExportAssets:
        {
            const uint16_t count = body.U16();
            for (unsigned i = 0; i < count && body.Ok(); ++i)
            {
                const uint16_t id = body.U16();
                const std::string name = body.String();
                // A name exported twice ends with the later id, unlike frame labels, where the
                // first one stays.
                movie.exports[name] = id;
            }
            return Done(body);
        }
        case Tag_DoInitAction:
        {
            const uint16_t sprite = body.U16();
            // The length is taken before Bytes moves the stream on, because afterwards Remaining
            // no longer gives it. The pointer is used only once Done has accepted the read.
            const size_t n = body.Remaining();
            const uint8_t* bytes = body.Bytes(n);
            if (!Done(body))
                return false;
            movie.initActions.emplace_back(sprite, std::vector<uint8_t>(bytes, bytes + n));
            return true;
        }
        case Tag_DefineFontAlignZones:
            return true; // hinting of the glyph cache: not used
        default:
            break;
        }
    }
    // A tag that is not handled is no fault; it is only counted by code. Definition tags found
    // inside a sprite are counted here too.
    ++movie.skippedTags[code];
    return true;
}

// Reads a placement whose fields are present only when their flag bit is set. Nothing in the data
// marks a field, so the order of the reads is fixed by the format: one field missed or moved would
// shift all that follow.
bool Reader::ReadPlace(uint16_t code, Stream& s, Frame& frame)
{
    PlaceCommand place;
    const uint8_t flags = s.U8();
    const uint8_t flags2 = code == Tag_PlaceObject3 ? s.U8() : 0;
    place.depth = s.U16();
    if (flags2 & 0x08 || (flags2 & 0x10 && flags & 0x02))
        s.String(); // class name: no classes without a script machine for them
    // The file's bits are translated one by one because PlaceCommand::Flags numbers them
    // differently: Move is 0x01 in the file but 0x80 in the command. Copying the byte across would
    // mix up the fields.
    if (flags & 0x01)
        place.flags |= PlaceCommand::Move;
    if (flags & 0x02)
    {
        place.flags |= PlaceCommand::HasCharacter;
        place.characterId = s.U16();
    }
    if (flags & 0x04)
    {
        place.flags |= PlaceCommand::HasMatrix;
        place.matrix = ReadMatrix(s);
    }
    if (flags & 0x08)
    {
        place.flags |= PlaceCommand::HasCxForm;
        place.cxform = ReadCxFormWithAlpha(s);
    }
    if (flags & 0x10)
    {
        place.flags |= PlaceCommand::HasRatio;
        place.ratio = s.U16();
    }
    if (flags & 0x20)
    {
        place.flags |= PlaceCommand::HasName;
        place.name = s.String();
    }
    if (flags & 0x40)
    {
        place.flags |= PlaceCommand::HasClipDepth;
        place.clipDepth = s.U16();
    }
    if (flags2 & 0x01)
    {
        // Filters are not drawn; each is skipped by its size.
        const uint8_t count = s.U8();
        for (unsigned i = 0; i < count && s.Ok(); ++i)
        {
            const uint8_t id = s.U8();
            // Sizes by filter id. The entries for 4, 5 and 7 are never used, since those filters
            // get their size from counts in their own data. The check for ids above 7 has to come
            // before the lookup, and an unknown filter is refused because its length, and so the
            // start of the next field, cannot be known.
            static const uint8_t fixed[] = {23, 9, 15, 27, 0, 0, 80, 0};
            if (id > 7)
                return Fail("a filter of unknown kind");
            if (id == 4 || id == 7)
            {
                const uint8_t colours = s.U8();
                // Each colour takes 4 bytes of RGBA and 1 of ratio, followed by 19 fixed bytes.
                // Two colours make 2 × 5 + 19 = 29 bytes to skip.
                s.Skip(size_t(colours) * 5 + 19);
            }
            else if (id == 5)
            {
                const uint8_t columns = s.U8(), rows = s.U8();
                // Two 4-byte numbers, a matrix of 4-byte numbers, a 4-byte colour and a flag byte.
                // A 3 by 3 matrix gives 8 + 36 + 4 + 1 = 49 bytes.
                s.Skip(8 + size_t(columns) * rows * 4 + 4 + 1);
            }
            else
                s.Skip(fixed[id]);
        }
    }
    if (flags2 & 0x02)
    {
        place.flags |= PlaceCommand::HasBlend;
        place.blend = s.U8();
    }
    if (flags2 & 0x04)
        s.U8(); // cache as bitmap: drawn as vectors
    if (flags & 0x80)
    {
        place.flags |= PlaceCommand::HasClipActions;
        // The clip actions take everything left in the tag, so they must be read last.
        const size_t n = s.Remaining();
        const uint8_t* bytes = s.Bytes(n);
        if (bytes)
            place.clipActions.assign(bytes, bytes + n);
    }
    // The command joins the frame only after the whole tag has been read, so a frame never holds a
    // half-filled placement.
    if (!Done(s))
        return false;
    frame.commands.push_back(std::move(place));
    return true;
}

// Reads one fill, used for the fill list and for version 4 lines that are stroked with a fill.
// Colours carry alpha only from shape version 3 on; earlier versions store three bytes and come
// out opaque.
bool Reader::ReadFillStyle(Stream& s, FillStyle& fill, int version)
{
    fill.type = s.U8();
    switch (fill.type)
    {
    case FillStyle::Solid:
        fill.color = version >= 3 ? ReadRgba(s) : ReadRgb(s);
        break;
    case FillStyle::LinearGradient:
    case FillStyle::RadialGradient:
    case FillStyle::FocalGradient:
    {
        fill.matrix = ReadMatrix(s);
        s.UB(4); // spread and interpolation modes: pad spread, RGB interpolation
        const unsigned count = s.UB(4);
        for (unsigned i = 0; i < count; ++i)
        {
            GradientStop stop;
            stop.ratio = s.U8();
            stop.color = version >= 3 ? ReadRgba(s) : ReadRgb(s);
            fill.stops.push_back(stop);
        }
        if (fill.type == FillStyle::FocalGradient)
            s.U16(); // focal point: drawn centred
        // Callers may rely on a gradient having at least one stop; ReadLineStyles takes the first
        // without looking. The test of the stream lets a truncated tag be reported by Done as too
        // short instead of as a gradient without colours.
        if (count == 0 && s.Ok())
            return Fail("a gradient without colours");
        break;
    }
    case FillStyle::RepeatingBitmap:
    case FillStyle::ClippedBitmap:
    case FillStyle::RepeatingBitmapHard:
    case FillStyle::ClippedBitmapHard:
        fill.bitmapId = s.U16();
        fill.matrix = ReadMatrix(s);
        break;
    default:
        // The amount of data behind an unknown type is not known, so the styles after it could not
        // be found; the movie is refused.
        return Fail("a fill style of unknown kind");
    }
    return Done(s);
}

bool Reader::ReadFillStyles(Stream& s, ShapeDef& shape, int version)
{
    // From version 2 on, a count byte of 255 announces a 16-bit count. In version 1 the same byte
    // simply means 255 styles.
    unsigned count = s.U8();
    if (count == 0xFF && version >= 2)
        count = s.U16();
    for (unsigned i = 0; i < count && s.Ok(); ++i)
    {
        FillStyle fill;
        if (!ReadFillStyle(s, fill, version))
            return false;
        // Styles are added to those already in the shape, since a new-styles record calls this
        // again in the middle of the shape. Paths read earlier hold indices into the list, so
        // nothing may be removed or reordered.
        shape.fills.push_back(std::move(fill));
    }
    return Done(s);
}

bool Reader::ReadLineStyles(Stream& s, ShapeDef& shape, int version)
{
    unsigned count = s.U8();
    if (count == 0xFF && version >= 2)
        count = s.U16();
    for (unsigned i = 0; i < count && s.Ok(); ++i)
    {
        LineStyle line;
        line.width = s.U16();
        if (version >= 4)
        {
            // Caps, join, fill flag and scaling bits; then NoClose and the end cap.
            const uint8_t flags = s.U8();
            s.U8();
            // Bits 4 and 5 hold the join, and only join 2 carries a miter limit. Flags of 0x28
            // give 0x28 >> 4 & 3 = 2, so the limit is read, and bit 0x08 is set as well, so a fill
            // style follows.
            if ((flags >> 4 & 3) == 2)
                s.U16(); // miter limit: joints are drawn square
            if (flags & 0x08)
            {
                // A stroke filled with a style is drawn in its colour (the first
                // colour of a gradient, white for a bitmap).
                FillStyle fill;
                if (!ReadFillStyle(s, fill, version))
                    return false;
                line.color = fill.IsGradient() ? fill.stops.front().color
                           : fill.IsBitmap()   ? Rgba{255, 255, 255, 255}
                                               : fill.color;
                shape.lines.push_back(line);
                // The fill style stands in place of the plain colour, so the colour read below
                // must be skipped for this line.
                continue;
            }
        }
        line.color = version >= 3 ? ReadRgba(s) : ReadRgb(s);
        shape.lines.push_back(line);
    }
    return Done(s);
}

// Turns the bit-packed records into paths: a run of edges that share the same styles. A pen
// position is carried through all records, as edges are stored as steps from the last point.
// Glyphs use the same records without style lists; for them withStyles is false, which allows fill
// index 1 and no lines.
bool Reader::ReadShapeRecords(Stream& s, ShapeDef& shape, int version, bool withStyles)
{
    size_t fillBase = 0, lineBase = 0;
    unsigned fillBits = s.UB(4), lineBits = s.UB(4);
    float x = 0, y = 0;
    ShapePath path;
    // Closes the current run and starts the next at the pen. The styles stay in `path`, because a
    // style record changes only those it flags. Runs without edges are dropped.
    auto flush = [&] {
        if (!path.edges.empty())
            shape.paths.push_back(path);
        path.edges.clear();
        path.startX = x;
        path.startY = y;
    };
    // A style index of a record: 1-based into the styles added since the last
    // new-styles record, 0 for none.
    auto styleIndex = [&](uint32_t index, size_t base, size_t count, int* out) {
        if (index == 0)
        {
            *out = -1;
            return true;
        }
        // With 3 fills present and 2 added by a new-styles record, the base is 3 and the count 5:
        // index 2 becomes 4, the last fill, while index 3 gives 6 and is refused. Thus a stored
        // style index is either -1 or inside its list.
        if (base + index > count)
            return Fail("a shape record names a style the shape does not have");
        *out = int(base + index - 1);
        return true;
    };
    while (true)
    {
        // Tested at each record so that a shape without its end record stops with a fault once its
        // bytes run out.
        if (!s.Ok())
            return Done(s);
        if (s.UB(1) == 0)
        {
            const unsigned flags = s.UB(5);
            if (flags == 0)
                break; // end of shape
            // Must come before the pen or any style changes, so that the edges gathered so far
            // keep the styles they were drawn with.
            flush();
            if (flags & 0x01)
            {
                const unsigned bits = s.UB(5);
                // A move is measured from the shape's origin, not from the pen, which is why it
                // assigns where the edges add.
                x = float(s.SB(bits));
                y = float(s.SB(bits));
                path.startX = x;
                path.startY = y;
            }
            // The indices come before a new-styles record's arrays but name
            // the styles of those arrays.
            const uint32_t fill0 = flags & 0x02 ? s.UB(fillBits) : 0;
            const uint32_t fill1 = flags & 0x04 ? s.UB(fillBits) : 0;
            const uint32_t line = flags & 0x08 ? s.UB(lineBits) : 0;
            if (flags & 0x10)
            {
                if (!withStyles || version < 2)
                    return Fail("new styles inside a shape that cannot have them");
                fillBase = shape.fills.size();
                lineBase = shape.lines.size();
                // The style arrays start on a whole byte, whereas the records around them are
                // packed in bits.
                s.Align();
                if (!ReadFillStyles(s, shape, version) || !ReadLineStyles(s, shape, version))
                    return false;
                // The new arrays bring their own index widths for the records that follow. The
                // indices of this record were read above with the old widths, before these values
                // replace them.
                fillBits = s.UB(4);
                lineBits = s.UB(4);
                // Styles chosen from the earlier arrays do not carry over. What this record does
                // not set itself stays at none.
                path.fill0 = path.fill1 = path.line = -1;
            }
            // A glyph has no style list of its own, so its one fill counts as the whole list.
            const size_t fillCount = withStyles ? shape.fills.size() : 1;
            if (flags & 0x02 && !styleIndex(fill0, fillBase, fillCount, &path.fill0))
                return false;
            if (flags & 0x04 && !styleIndex(fill1, fillBase, fillCount, &path.fill1))
                return false;
            if (flags & 0x08 && !styleIndex(line, lineBase, withStyles ? shape.lines.size() : 0, &path.line))
                return false;
            continue;
        }
        ShapePath::Edge edge;
        const bool straight = s.UB(1);
        // The width is stored less 2, so coordinates of an edge take between 2 and 17 bits.
        const unsigned bits = s.UB(4) + 2;
        if (straight)
        {
            float dx = 0, dy = 0;
            // A set bit means both steps are stored. Otherwise a second bit tells which one is:
            // set for a vertical edge, clear for a horizontal one, and the other step stays 0.
            if (s.UB(1))
            {
                dx = float(s.SB(bits));
                dy = float(s.SB(bits));
            }
            else if (s.UB(1))
                dy = float(s.SB(bits));
            else
                dx = float(s.SB(bits));
            x += dx;
            y += dy;
        }
        else
        {
            // The control point is a step from the pen, and the end point a step from the control
            // point. From (100, 100), steps of (50, 0) and (0, 50) give the control point (150,
            // 100) and the end (150, 150).
            edge.curve = true;
            edge.cx = x + float(s.SB(bits));
            edge.cy = y + float(s.SB(bits));
            x = edge.cx + float(s.SB(bits));
            y = edge.cy + float(s.SB(bits));
        }
        edge.x = x;
        edge.y = y;
        path.edges.push_back(edge);
    }
    // The end record leaves the loop without closing the run, so the last path is added here.
    flush();
    s.Align();
    return Done(s);
}

bool Reader::ReadShape(uint16_t code, Stream& s)
{
    // The tag code settles the version, which decides on wide style counts and new-styles records
    // (2 and up), alpha in colours (3 and up) and the longer line styles (4).
    const int version = code == Tag_DefineShape ? 1 : code == Tag_DefineShape2 ? 2 : code == Tag_DefineShape3 ? 3 : 4;
    const uint16_t id = s.U16();
    auto shape = std::make_unique<ShapeDef>();
    shape->bounds = ReadRect(s);
    if (version == 4)
    {
        ReadRect(s); // edge bounds
        s.U8();      // winding rule and stroke scaling flags: even-odd, scaling strokes
    }
    if (!ReadFillStyles(s, *shape, version) || !ReadLineStyles(s, *shape, version))
        return false;
    if (!ReadShapeRecords(s, *shape, version, true))
        return false;
    // Needs the complete fills, lines and paths, so it runs after all records are read and before
    // the shape is moved into the movie.
    TessellateShape(*shape);
    Character c;
    c.kind = Character::Shape;
    c.shape = std::move(shape);
    return AddCharacter(id, std::move(c));
}

// Unpacks a zlib-compressed image into straight RGBA. Format 3 holds indices into a colour table,
// format 4 holds 15-bit colours and exists only without alpha, and format 5 holds 4 bytes a pixel.
bool Reader::ReadBitmap(uint16_t code, Stream& s)
{
    const bool alpha = code == Tag_DefineBitsLossless2;
    const uint16_t id = s.U16();
    const uint8_t format = s.U8();
    const uint16_t width = s.U16(), height = s.U16();
    unsigned tableSize = 0;
    if (format == 3)
        tableSize = unsigned(s.U8()) + 1;
    if (!Done(s))
        return false;
    if (format != 3 && format != 5 && !(format == 4 && !alpha))
        return Fail("a bitmap of unknown format");
    const size_t tableBytes = size_t(tableSize) * (alpha ? 4 : 3);
    // Rows are padded to a multiple of 4 bytes: 5 indexed pixels take 8 bytes, and 3 pixels of
    // format 4 take 8 instead of 6. Format 5 needs no padding.
    const size_t rowBytes = format == 3 ? (size_t(width) + 3) / 4 * 4
                          : format == 4 ? (size_t(width) * 2 + 3) / 4 * 4
                                        : size_t(width) * 4;
    const size_t expected = tableBytes + rowBytes * height;
    std::vector<uint8_t> pixels;
    const size_t n = s.Remaining();
    const uint8_t* packed = s.Bytes(n);
    if (!Inflate(packed, n, expected, pixels))
        return Fail("the bitmap's data does not inflate to its size");

    auto bitmap = std::make_unique<BitmapDef>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->rgba.resize(size_t(width) * height * 4);
    uint8_t* out = bitmap->rgba.data();
    for (size_t row = 0; row < height; ++row)
    {
        // The colour table comes first in the inflated data, and rowBytes includes the padding, so
        // each row is located anew instead of running on from the last pixel.
        const uint8_t* in = pixels.data() + tableBytes + row * rowBytes;
        for (size_t col = 0; col < width; ++col, out += 4)
        {
            uint8_t r, g, b, a = 255;
            if (format == 3)
            {
                const unsigned index = in[col];
                if (index >= tableSize)
                {
                    r = g = b = a = 0; // an index beyond the table: transparent
                }
                else
                {
                    const uint8_t* entry = pixels.data() + index * (alpha ? 4 : 3);
                    r = entry[0];
                    g = entry[1];
                    b = entry[2];
                    a = alpha ? entry[3] : 255;
                }
                // Zero alpha is left alone, which avoids dividing by zero.
                if (alpha && a)
                {
                    // The table's colours are premultiplied.
                    r = uint8_t(std::min(255, r * 255 / a));
                    g = uint8_t(std::min(255, g * 255 / a));
                    b = uint8_t(std::min(255, b * 255 / a));
                }
            }
            else if (format == 4)
            {
                // The two bytes are high byte first, with 5 bits a channel and the top bit unused.
                // A channel value of 16 becomes 16 × 255 / 31 = 131, and 31 becomes 255.
                const unsigned v = unsigned(in[col * 2]) << 8 | in[col * 2 + 1];
                r = uint8_t(((v >> 10) & 31) * 255 / 31);
                g = uint8_t(((v >> 5) & 31) * 255 / 31);
                b = uint8_t((v & 31) * 255 / 31);
            }
            else
            {
                // Here alpha comes first, then red, green and blue; without alpha the first byte
                // is ignored.
                const uint8_t* p = in + col * 4;
                a = alpha ? p[0] : 255;
                r = p[1];
                g = p[2];
                b = p[3];
                if (alpha && a)
                {
                    // Undoes the premultiplication: red 64 at alpha 128 becomes 127. A colour
                    // larger than its alpha would pass 255, as 200 at alpha 100 gives 510, so it
                    // is capped before the cast to a byte.
                    r = uint8_t(std::min(255, r * 255 / a));
                    g = uint8_t(std::min(255, g * 255 / a));
                    b = uint8_t(std::min(255, b * 255 / a));
                }
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
        }
    }
    Character c;
    c.kind = Character::Bitmap;
    c.bitmap = std::move(bitmap);
    return AddCharacter(id, std::move(c));
}

// Reads a sprite's own timeline from the tags nested in its body. The sprite is added to the movie
// only after its whole tag list has been read.
bool Reader::ReadSprite(Stream& s)
{
    const uint16_t id = s.U16();
    s.U16(); // frame count: the ShowFrame tags say it
    if (!Done(s))
        return false;
    auto sprite = std::make_unique<SpriteDef>();
    const char* outerName = tagName;
    const size_t outerOffset = tagOffset;
    // The id and frame count have been read, so the nested tags start 4 bytes into the body. For a
    // body at offset 100 the inner offsets count from 104, and messages still give positions in
    // the whole movie.
    if (!ReadTagList(s, currentBodyStart + s.Position(), sprite->timeline, true))
        return false;
    // The inner tags have overwritten the name and offset. They are put back so that a repeated id
    // is reported against the sprite and not against its last inner tag.
    tagName = outerName;
    tagOffset = outerOffset;
    Character c;
    c.kind = Character::Sprite;
    c.sprite = std::move(sprite);
    return AddCharacter(id, std::move(c));
}

// Reads the glyph outlines, the character code of each glyph and, when flagged, the line metrics
// and advances. Glyphs, codes and advances run in parallel: the same index names the same glyph in
// all three.
bool Reader::ReadFont3(Stream& s)
{
    const uint16_t id = s.U16();
    const uint8_t flags = s.U8();
    s.U8(); // language
    const uint8_t nameLength = s.U8();
    const uint8_t* name = s.Bytes(nameLength);
    const uint16_t glyphCount = s.U16();
    if (!Done(s))
        return false;
    auto font = std::make_unique<FontDef>();
    font->name.assign(reinterpret_cast<const char*>(name), nameLength);
    font->bold = flags & 0x01;
    font->italic = flags & 0x02;
    font->hasLayout = flags & 0x80;
    const bool wideOffsets = flags & 0x08;
    const bool wideCodes = flags & 0x04;

    if (glyphCount > 0)
    {
        // Glyph offsets and the code table's offset count from the start of
        // the offset table; each glyph ends where the next begins.
        const Stream table = s;
        const size_t tableSize = s.Remaining();
        std::vector<uint32_t> offsets(size_t(glyphCount) + 1);
        for (uint32_t& offset : offsets)
            offset = wideOffsets ? s.U32() : s.U16();
        if (!Done(s))
            return false;
        // An offset may not point into the offset table itself. Two glyphs with 16-bit offsets
        // have three entries, so the smallest valid offset is 6. The check that offsets never
        // decrease keeps the length of each glyph, computed below as a difference, from wrapping
        // around.
        const size_t tableEnd = offsets.size() * (wideOffsets ? 4u : 2u);
        for (size_t i = 0; i < offsets.size(); ++i)
            if (offsets[i] > tableSize || offsets[i] < tableEnd || (i > 0 && offsets[i] < offsets[i - 1]))
                return Fail("a glyph offset lies outside the font's glyph table");
        for (unsigned g = 0; g < glyphCount; ++g)
        {
            Stream at = table;
            at.Skip(offsets[g]);
            Stream glyphBytes = at.Sub(offsets[g + 1] - offsets[g]);
            ShapeDef glyph;
            // One default fill for the outlines to name, matching the single fill ReadShapeRecords
            // allows when a shape has no styles.
            glyph.fills.resize(1);
            if (!ReadShapeRecords(glyphBytes, glyph, 3, false))
                return false;
            TessellateShape(glyph);
            // The glyph's right side, for fonts without an advance table.
            for (const ShapePath& path : glyph.paths)
                for (const ShapePath::Edge& edge : path.edges)
                    glyph.bounds.xMax = std::max(glyph.bounds.xMax, int32_t(std::clamp(edge.x, -1e9f, 1e9f)));
            font->glyphs.push_back(std::move(glyph));
        }
        // The extra entry at the end of the offsets is where the code table starts, so it also
        // marks the end of the last glyph.
        Stream codes = table;
        codes.Skip(offsets[glyphCount]);
        for (unsigned g = 0; g < glyphCount; ++g)
            font->codes.push_back(wideCodes ? codes.U16() : codes.U8());
        if (font->hasLayout)
        {
            font->ascent = codes.U16();
            font->descent = codes.U16();
            font->leading = codes.S16();
            for (unsigned g = 0; g < glyphCount; ++g)
                font->advances.push_back(codes.S16());
            // Glyph bounds and kerning follow: not used by the layout here.
        }
        if (!Done(codes))
            return false;
    }
    Character c;
    c.kind = Character::Font;
    c.font = std::move(font);
    return AddCharacter(id, std::move(c));
}

// As with a placement, the flags tell which fields exist and the reads must keep the file's order.
// The font bit covers two fields, the id and the height, with the optional class name between
// them.
bool Reader::ReadEditText(Stream& s)
{
    const uint16_t id = s.U16();
    auto text = std::make_unique<EditTextDef>();
    text->bounds = ReadRect(s);
    const uint8_t flags1 = s.U8(), flags2 = s.U8();
    text->flags = uint16_t(flags1 << 8 | flags2);
    if (flags1 & 0x01)
        text->fontId = s.U16();
    if (flags2 & 0x80)
        s.String(); // font class: fonts are found by id
    if (flags1 & 0x01)
        text->fontHeight = s.U16();
    if (flags1 & 0x04)
        text->color = ReadRgba(s);
    if (flags1 & 0x02)
        text->maxLength = s.U16();
    if (flags2 & 0x20)
    {
        text->align = s.U8();
        text->leftMargin = s.U16();
        text->rightMargin = s.U16();
        text->indent = s.U16();
        text->leading = s.S16();
    }
    text->variableName = s.String();
    if (flags1 & 0x80)
        text->initialText = s.String();
    if (!Done(s))
        return false;
    // The font is looked up now, among the characters read so far. A text whose font is defined
    // later in the file gets no glyphs.
    LayoutEditText(*text);
    Character c;
    c.kind = Character::EditText;
    c.editText = std::move(text);
    return AddCharacter(id, std::move(c));
}

// Places the glyphs of the initial text: lines split at line breaks, each
// aligned within the margins, the first baseline an ascent below the top
// (2 pixels of gutter, as the text field keeps). Characters the font has no
// glyph for take no room. A text naming no loaded font lays out nothing.
void Reader::LayoutEditText(EditTextDef& text) const
{
    const Character* fontChar = movie.Find(text.fontId);
    if (!fontChar || fontChar->kind != Character::Font)
        return;
    const FontDef& font = *fontChar->font;
    // At a height of 240 twips the scale is 240 / 20480, so an advance of 10240 units, half an em,
    // moves the pen 120 twips.
    const float scale = float(text.fontHeight) / 20480.0f; // glyph units are 1/20 of a 1024 em
    const float gutter = 40.0f;
    const float ascent = font.hasLayout ? float(font.ascent) * scale : float(text.fontHeight) * 0.8f;
    const float lineHeight = font.hasLayout ? float(font.ascent + font.descent) * scale + float(text.leading)
                                            : float(text.fontHeight) + float(text.leading);
    const float left = float(text.bounds.xMin) + gutter + float(text.leftMargin);
    const float right = float(text.bounds.xMax) - gutter - float(text.rightMargin);
    float y = float(text.bounds.yMin) + gutter + ascent;

    const std::string& s = text.initialText;
    size_t i = 0;
    // Each pass lays out one line. Lines break only at break characters; a line wider than the
    // field is not wrapped.
    while (i <= s.size())
    {
        const size_t lineStart = text.runs.size();
        float x = 0;
        while (i < s.size() && s[i] != '\n' && s[i] != '\r')
        {
            // UTF-8, one to four bytes, continuation bytes not checked.
            const uint8_t lead = uint8_t(s[i]);
            const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            // The lead byte keeps 5, 4 or 3 bits for one, two or three extra bytes. For C3 A9 the
            // lead gives 3, and 3 << 6 | 0x29 makes 0xE9.
            uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
            for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k)
                code = code << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
            // May step past the end when the last character is cut short, which is why the loops
            // compare with the size before reading again.
            i += size_t(extra) + 1;
            for (size_t g = 0; g < font.codes.size(); ++g)
            {
                if (font.codes[g] != code)
                    continue;
                // Positions count from 0 for now, because right and centred lines can be placed
                // only once their width is known. The first glyph with the code is taken.
                text.runs.push_back({uint16_t(g), x, y});
                const float advance = font.hasLayout && g < font.advances.size()
                                          ? float(font.advances[g])
                                          : float(font.glyphs[g].bounds.xMax);
                x += advance * scale;
                break;
            }
        }
        // Align the line: 0 left, 1 right, 2 centre.
        float shift = left + (lineStart == text.runs.size() ? 0 : float(text.indent));
        if (text.align == 1)
            shift = right - x;
        else if (text.align == 2)
            shift = (left + right - x) / 2;
        for (size_t r = lineStart; r < text.runs.size(); ++r)
            text.runs[r].x += shift;
        y += lineHeight;
        if (i >= s.size())
            break;
        // A carriage return followed by a line feed is one break; either of them alone is one as
        // well.
        i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    }
}

} // namespace

// Checks the 8-byte header, inflates the body if needed, reads the movie's general fields and then
// hands the tags to Reader. The caller gets either a completely read movie or null; on a fault the
// partly filled one is freed. The error text is optional, as a null pointer is tested before
// writing.
std::unique_ptr<MovieData> ReadMovie(const uint8_t* data, size_t size, std::string* error)
{
    auto fail = [error](const std::string& what) -> std::unique_ptr<MovieData> {
        if (error)
            *error = what;
        return nullptr;
    };
    if (!data || size < 8)
        return fail("header: the file is shorter than a SWF header");
    const bool compressed = data[0] == 'C';
    if ((data[0] != 'F' && data[0] != 'C') || data[1] != 'W' || data[2] != 'S')
        return fail("header: not a SWF file (\"FWS\" or \"CWS\")");
    auto movie = std::make_unique<MovieData>();
    movie->version = data[3];
    movie->compressed = compressed;
    // Stored low byte first, and it counts the whole uncompressed movie with these 8 header bytes.
    // A value below 8 has to be refused before the subtraction below, which would otherwise wrap
    // to a huge size.
    const uint32_t fileLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                                uint32_t(data[7]) << 24;
    if (fileLength < 8)
        return fail("header: the file length is shorter than the header");

    // Declared out here because the stream reads straight from this buffer until the last tag is
    // done.
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + 8;
    size_t bodySize = fileLength - 8;
    if (compressed)
    {
        // The body is inflated only up to the length the header gives.
        if (!Inflate(data + 8, size - 8, bodySize, inflated))
            return fail("header: the compressed body does not inflate to the file length");
        body = inflated.data();
    }
    else if (bodySize > size - 8)
        return fail("header: the file is shorter than its header's file length");

    // Ends at the length the header gives, so extra bytes after it in an uncompressed file are
    // ignored.
    Stream s(body, bodySize);
    movie->frameSize = ReadRect(s);
    movie->frameRate = s.Fixed8();
    movie->frameCount = s.U16();
    if (!s.Ok())
        return fail("header: the file ends inside its header");
    if (movie->frameRate < 0)
        movie->frameRate = 0;

    Reader reader(*movie);
    // The stream starts after the 8 header bytes, so 8 is added to get offsets in the movie. For a
    // compressed movie they refer to the inflated contents.
    if (!reader.ReadTags(s, 8))
        return fail(reader.Error());
    return movie;
}

} // namespace SWF
