// The markup tags of the rich-text layout: the sorted tag table, registering
// tags, reading a tag's argument list, and every built-in tag.
//
// Sections: the table; argument lists; numeric state tags; other state tags;
// layout tags; insert tags; texture and model tags; the built-in table.
#include "Core/x/xTextBox.h"

#include "Core/x/xCounter.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xText.h"
#include "Core/x/xTextDepot.h"
#include "Core/x/xTimer.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/EntityRef.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using tjot = xtextbox::jot;
using tsplit = xtextbox::split_tag;
using ttag = xtextbox::tag_type;

// Capacity of one half of the table's buffer. The 61 built-in tags leave room for 67 further
// names; register_tags drops what does not fit.
constexpr int kTagHalf = 128;

// Each flag latches after its first report, so a text that is parsed again and again does not
// flood the log.
bool s_tableFullReported = false, s_entriesReported = false, s_argsReported = false;

substr TagSub(const char* text)
{
    // Only a view is made: the characters are not copied, so the text must outlive the substr.
    return {text, uint32_t(std::strlen(text))};
}

bool TagIs(const substr& a, const char* b)
{
    // Uses icompare, the comparison that also orders and searches the tag table, so keywords and
    // tag names follow one matching rule.
    return icompare(a, TagSub(b)) == 0;
}

float TagFloat(uint64_t v)
{
    // The number sits in the low 32 bits of the tjot's 64-bit value, put there by TagBits. Going
    // through memcpy keeps the bit pattern without breaking the aliasing rules.
    const uint32_t bits = uint32_t(v);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint64_t TagBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The value as a number (it is followed by the tag's closing brace, which
// ends the number).
float TagNumber(const substr& value)
{
    // A substr has no terminator, so the digits are copied out before parsing. Values longer than
    // 63 characters are cut to fit the buffer.
    char buffer[64];
    const size_t n = std::min<size_t>(value.size, sizeof buffer - 1);
    std::memcpy(buffer, value.text, n);
    buffer[n] = '\0';
    return xStrParseFloat(buffer);
}

// --- Numeric state tags --------------------------------------------------------------

enum TagField
{
    // The order matters twice: the enumerators index kTagFieldRanges, and TagChannel takes
    // everything from F_SALPHA on as a shadow colour. A new field needs its row at the same
    // position in the table.
    F_WIDTH,
    F_HEIGHT,
    F_XSPACE,
    F_YSPACE,
    F_LEFT_INDENT,
    F_RIGHT_INDENT,
    F_TAB_STOP,
    F_ALPHA,
    F_RED,
    F_GREEN,
    F_BLUE,
    F_SALPHA,
    F_SRED,
    F_SGREEN,
    F_SBLUE,
};

// Limits that ParseField clamps a result to, after any relative operator has been applied.
struct TagFieldRange
{
    float lo, hi;
    bool drawing; // applied while drawing too
};

// One row per TagField, in the enum's order. The third row, for example, is F_XSPACE: from -1 to 1
// and applied while drawing, whereas F_TAB_STOP, the seventh, runs from 0 to 1 and matters to
// layout alone.
constexpr TagFieldRange kTagFieldRanges[] = {
    {0, 1, true},   {0, 1, true},   {-1, 1, true},  {-1, 1, false}, {-1, 1, false},
    {-1, 1, false}, {0, 1, false},  {0, 1, true},   {0, 1, true},   {0, 1, true},
    {0, 1, true},   {0, 1, true},   {0, 1, true},   {0, 1, true},   {0, 1, true},
};

// A colour channel of the state: the byte of one channel, read and written
// alone.
uint8_t* TagChannel(xtextbox& s, TagField f)
{
    // Relies on the four shadow channels being the last enumerators.
    xColor& c = f >= F_SALPHA ? s.font.shadowColor : s.font.color;
    switch (f)
    {
    case F_ALPHA:
    case F_SALPHA: return &c.a;
    case F_RED:
    case F_SRED: return &c.r;
    case F_GREEN:
    case F_SGREEN: return &c.g;
    // Blue of either colour ends up here, and so would a field that is no colour at all; TagGet
    // and TagSet handle those fields before they call this.
    default: return &c.b;
    }
}

float TagGet(const xtextbox& s, TagField f)
{
    switch (f)
    {
    case F_WIDTH: return s.font.width;
    case F_HEIGHT: return s.font.height;
    case F_XSPACE: return s.font.space;
    case F_YSPACE: return s.line_space;
    case F_LEFT_INDENT: return s.left_indent;
    case F_RIGHT_INDENT: return s.right_indent;
    case F_TAB_STOP: return s.tab_stop;
    // The cast only serves to share TagChannel with TagSet; the byte is read and not written.
    // Channels are exposed as 0 to 1, so a byte of 51 reads as 0.2.
    default: return *TagChannel(const_cast<xtextbox&>(s), f) / 255.0f;
    }
}

void TagSet(xtextbox& s, TagField f, float v)
{
    switch (f)
    {
    case F_WIDTH: s.font.width = v; break;
    case F_HEIGHT: s.font.height = v; break;
    case F_XSPACE: s.font.space = v; break;
    case F_YSPACE: s.line_space = v; break;
    case F_LEFT_INDENT: s.left_indent = v; break;
    case F_RIGHT_INDENT: s.right_indent = v; break;
    case F_TAB_STOP: s.tab_stop = v; break;
    // Rounds rather than truncates, so a byte read by TagGet comes back unchanged when a reset
    // writes it, and 0.5 gives 128. The value must lie in 0 to 1 to fit the byte, which the clamp
    // in ParseField ensures.
    default: *TagChannel(s, f) = uint8_t(std::lround(255.0f * v)); break;
    }
}

template <TagField F>
void SetField(const tjot& j, xtextbox& state, const xtextbox&)
{
    // The value was made absolute at parse time, so running this during layout and again during
    // drawing gives the same result both times.
    TagSet(state, F, TagFloat(j.value));
}

template <TagField F>
void ResetField(const tjot&, xtextbox& state, const xtextbox& box)
{
    // Goes back to the box's own setting, not to the value that was in force before the last set
    // tag.
    TagSet(state, F, TagGet(box, F));
}

// The three slots of a callback are drawing something, changing the state during layout, and
// changing the state during drawing. Fields not marked as drawing leave the last slot null.
template <TagField F>
constexpr xtextbox::callback kSetField = {nullptr, &SetField<F>, kTagFieldRanges[F].drawing ? &SetField<F> : nullptr};
template <TagField F>
constexpr xtextbox::callback kResetField = {nullptr, &ResetField<F>, kTagFieldRanges[F].drawing ? &ResetField<F> : nullptr};

template <TagField F>
void ParseField(tjot& j, const xtextbox& state, const xtextbox&, const tsplit& t)
{
    // A tag without an operator or a value leaves the tjot untouched; j.cb is set only once the
    // whole tag has been accepted.
    if (t.action.size == 0 || t.value.size == 0)
        return;
    // Relative operators work on the state at this point of the text. With a width of 0.5, "*1.5"
    // stores 0.75, while "+0.75" reaches 1.25 and is clamped to 1.
    float v = TagNumber(t.value);
    switch (*t.action.text)
    {
    case '=': break;
    case '+': v += TagGet(state, F); break;
    case '*': v *= TagGet(state, F); break;
    default: return;
    }
    v = std::clamp(v, kTagFieldRanges[F].lo, kTagFieldRanges[F].hi);
    j.value = TagBits(v);
    // The template argument carries the field, so the tjot needs to hold nothing but the number.
    j.cb = &kSetField<F>;
}

template <TagField F>
void ResetFieldTag(tjot& j, const xtextbox&, const xtextbox&, const tsplit&)
{
    j.cb = &kResetField<F>;
}

// --- Other state tags ----------------------------------------------------------------

void SetColour(const tjot& j, xtextbox& state, const xtextbox&)
{
    // Takes red, green and blue from the tag and keeps the alpha already in the state. ResetColour
    // differs in this: it restores the box's alpha as well.
    const xColor c = xColor::FromRGBA(uint32_t(j.value));
    state.font.color = {c.r, c.g, c.b, state.font.color.a};
}
void ResetColour(const tjot&, xtextbox& state, const xtextbox& box)
{
    state.font.color = box.font.color;
}
constexpr xtextbox::callback kSetColour = {nullptr, &SetColour, &SetColour};
constexpr xtextbox::callback kResetColour = {nullptr, &ResetColour, &ResetColour};

void ParseColour(tjot& j, const xtextbox& state, const xtextbox&, const tsplit& t)
{
    // Shorter values than six characters cannot hold the three colour bytes and are ignored.
    if (t.action.size == 0 || t.value.size < 6)
        return;
    uint32_t digits = 0;
    const uint32_t v = atox(t.value, digits);
    const xColor cur = state.font.color;
    // Eight digits are AARRGGBB; fewer give red, green and blue.
    const xColor tag = digits >= 8 ? xColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)}
                                   : xColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), cur.a};
    xColor out;
    switch (*t.action.text)
    {
    case '=': out = tag; break;
    case '+':
        out = {uint8_t(tag.r + cur.r), uint8_t(tag.g + cur.g), uint8_t(tag.b + cur.b), uint8_t(tag.a + cur.a)};
        break;
    case '*':
        // Treats 255 as one, so multiplying by it changes nothing, and 128 times 128 gives 64. The
        // products are computed as int and cannot overflow before the division.
        out = {uint8_t(tag.r * cur.r / 255), uint8_t(tag.g * cur.g / 255), uint8_t(tag.b * cur.b / 255),
               uint8_t(tag.a * cur.a / 255)};
        break;
    default: return;
    }
    // Packed with RGBA() because SetColour unpacks it with FromRGBA; the two must stay a pair.
    j.value = out.RGBA();
    j.cb = &kSetColour;
}

void ResetColourTag(tjot& j, const xtextbox&, const xtextbox&, const tsplit&)
{
    j.cb = &kResetColour;
}

void SetFont(const tjot& j, xtextbox& state, const xtextbox&)
{
    state.font.id = j.value;
}
void ResetFont(const tjot&, xtextbox& state, const xtextbox& box)
{
    state.font.id = box.font.id;
}
constexpr xtextbox::callback kSetFont = {nullptr, &SetFont, &SetFont};
constexpr xtextbox::callback kResetFont = {nullptr, &ResetFont, &ResetFont};

void ParseFont(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    // Font ids cannot be combined, so '=' is the one operator accepted here.
    if (t.action.size == 0 || *t.action.text != '=' || t.value.size == 0)
        return;
    // Room for the 20 digits of the largest 64-bit number and a terminator, which the value itself
    // lacks.
    char buffer[32];
    const size_t n = std::min<size_t>(t.value.size, sizeof buffer - 1);
    std::memcpy(buffer, t.value.text, n);
    buffer[n] = '\0';
    j.value = std::strtoull(buffer, nullptr, 10); // the whole 64-bit id
    j.cb = &kSetFont;
}

void ResetFontTag(tjot& j, const xtextbox&, const xtextbox&, const tsplit&)
{
    j.cb = &kResetFont;
}

// Flag tags: a value from a small list sets some bits of the state's flags.
struct FlagWord
{
    // Compared with the tag's value through TagIs; a word that is not in the list leaves the tjot
    // as it was.
    const char* word;
    uint32_t bits;
};

template <uint32_t Mask>
void SetBits(const tjot& j, xtextbox& state, const xtextbox&)
{
    // Replaces just the bits under Mask, so wrapping and the two justifications can share one
    // flags word without disturbing each other.
    state.flags = (state.flags & ~Mask) | (uint32_t(j.value) & Mask);
}
template <uint32_t Mask>
void ResetBits(const tjot&, xtextbox& state, const xtextbox& box)
{
    state.flags = (state.flags & ~Mask) | (box.flags & Mask);
}

// Wrapping applies while laying out; justification while drawing.
constexpr xtextbox::callback kSetWrap = {nullptr, &SetBits<XTB_WRAP_MASK>, nullptr};
constexpr xtextbox::callback kResetWrap = {nullptr, &ResetBits<XTB_WRAP_MASK>, nullptr};
constexpr xtextbox::callback kSetXJ = {nullptr, nullptr, &SetBits<XTB_JUSTIFY_X_MASK>};
constexpr xtextbox::callback kResetXJ = {nullptr, nullptr, &ResetBits<XTB_JUSTIFY_X_MASK>};
constexpr xtextbox::callback kSetYJ = {nullptr, nullptr, &SetBits<XTB_JUSTIFY_Y_MASK>};
constexpr xtextbox::callback kResetYJ = {nullptr, nullptr, &ResetBits<XTB_JUSTIFY_Y_MASK>};

// The bits in these lists must lie inside the mask of the callback they are paired with in
// kBuiltIn, since SetBits discards whatever falls outside it. A word with zero bits simply clears
// the field.
constexpr FlagWord kWrapWords[] = {{"word", 0x00}, {"char", 0x10}, {"none", 0x20}};
constexpr FlagWord kXJWords[] = {{"left", 0}, {"center", 2}, {"right", 1}};
constexpr FlagWord kYJWords[] = {{"top", 0}, {"center", 8}, {"bottom", 4}};

template <const FlagWord* Words, size_t N, const xtextbox::callback* Cb, size_t ExactSize>
void ParseFlagWord(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    // An ExactSize of zero turns the length test off. The wrap tag passes 4, the length of its
    // three words.
    if (t.action.size == 0 || *t.action.text != '=' || (ExactSize && t.value.size != ExactSize))
        return;
    for (size_t i = 0; i < N; ++i)
    {
        if (TagIs(t.value, Words[i].word))
        {
            j.value = Words[i].bits;
            j.cb = Cb;
            return;
        }
    }
}

template <const xtextbox::callback* Cb>
void ResetWith(tjot& j, const xtextbox&, const xtextbox&, const tsplit&)
{
    // Lets one parser serve the flag tags and "all": the callback to install is fixed by the table
    // entry.
    j.cb = Cb;
}

void ResetAll(const tjot&, xtextbox& state, const xtextbox& box)
{
    // Copies the whole box over the running state, which undoes what the numeric, colour, font and
    // flag tags have changed in one step.
    state = box;
}
constexpr xtextbox::callback kResetAll = {nullptr, &ResetAll, &ResetAll};

// --- Layout tags ---------------------------------------------------------------------

void ParseBrace(tjot& j, const xtextbox& state, const xtextbox&, const tsplit& t)
{
    // The tag's first character becomes the tjot's text, so the brace is drawn from the source
    // text and needs no storage of its own.
    j.s = {t.tag.text, 1};
    // Clearing both flags turns the tag into ordinary visible text that takes part in layout.
    j.flag &= uint16_t(~(xtextbox::JOT_INVISIBLE | xtextbox::JOT_ETHEREAL));
    // A callback set in the state takes precedence, so that the brace is handled like the text
    // around it; plain text handling is the fallback.
    j.cb = state.cb ? state.cb : &xtextbox::text_cb;
    j.bounds = CNGTGetBound(state.font, '{');
}

void ParseNewline(tjot& j, const xtextbox& state, const xtextbox&, const tsplit&)
{
    // JOT_INVISIBLE is left as it was, in contrast to the brace and the non-breaking space, which
    // are there to be shown.
    j.flag &= uint16_t(~xtextbox::JOT_ETHEREAL);
    j.flag |= xtextbox::JOT_LINE_BREAK;
    j.bounds = CNGTGetBound(state.font, '\n');
}

// A non-breaking space is kept a tjot of its own: its text is not beside its
// neighbours' in the text, so it does not merge with them.
void ParseNbsp(tjot& j, const xtextbox& state, const xtextbox&, const tsplit&)
{
    // Static storage is needed because the tjot keeps the pointer after this function has
    // returned.
    static const char kSpace[] = " ";
    j.s = {kSpace, 1};
    j.flag &= uint16_t(~(xtextbox::JOT_INVISIBLE | xtextbox::JOT_ETHEREAL));
    j.flag |= xtextbox::JOT_INSERT;
    j.cb = state.cb ? state.cb : &xtextbox::text_cb;
    // JOT_INSERT comes without inserted text here; clearing the context and its size keeps the
    // flag from being read together with old data.
    j.context = nullptr;
    j.context_size = 0;
    j.bounds = CNGTGetBound(state.font, ' ');
}

template <uint16_t Flag>
void ParseMark(tjot& j, const xtextbox&, const xtextbox&, const tsplit&)
{
    // Only adds the flag; bounds, text and callback stay as the caller prepared them.
    j.flag |= Flag;
}

// --- TagInsert tags ---------------------------------------------------------------------

bool IsInsertTag(const tsplit& t)
{
    // The insert tags take ':' alone, so a form such as "timer=name" has no effect.
    return t.action.size == 1 && *t.action.text == ':' && t.value.size > 0;
}

void TagInsert(tjot& j, const char* text, size_t size)
{
    // Stores a pointer to the caller's text and does not copy it, so that text must outlive the
    // tjot. TagInsertOwn is the choice for text built in a local buffer.
    j.flag |= xtextbox::JOT_INSERT;
    j.context = const_cast<char*>(text);
    // The size field has 16 bits; the cap avoids a longer text wrapping round to a small size.
    j.context_size = uint16_t(std::min<size_t>(size, 0xFFFF));
}

void ParseInsert(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    // The lookup receives the start of the value without its size, so the characters it sees run
    // on into the closing brace and the text behind it. An unknown key leaves the tjot unchanged.
    unsigned length = 0;
    if (const char* text = xTextFindString(t.value.text, &length))
        TagInsert(j, text, length);
}

void ParseInsertHash(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    // The value is read as a hexadecimal id. Zero counts as no id and is not looked up.
    uint32_t digits = 0;
    const uint32_t id = atox(t.value, digits);
    unsigned length = 0;
    const char* text = id ? xTextFindString(id, &length) : nullptr;
    if (text)
        TagInsert(j, text, length);
}

void ParseInsertVar(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    // Counts from the value to the end of the whole text, up to 256. The suffix test below
    // therefore matches only if this tag's closing brace is the text's last character and the key
    // fits the buffer with its terminator.
    const size_t rest = strnlen(t.value.text, 256);
    char key[256];
    const char* lookup = t.value.text;
    if (rest >= 5 && rest <= 255 && std::memcmp(t.value.text + rest - 5, "_XOR}", 5) == 0 &&
        IO::PadNative::IsMotionControlNeeded())
    {
        std::memcpy(key, t.value.text, rest);
        key[rest] = '\0';
        // Overwrites four characters and leaves the brace in place: "ABC_XOR}" has a rest of 8, so
        // writing starts at offset 3 and gives "ABC_WOR}". The copy is needed because the source
        // text is const.
        std::memcpy(key + rest - 5, "_WOR", 4);
        lookup = key;
    }
    unsigned length = 0;
    if (const char* text = xTextFindString(lookup, &length))
        TagInsert(j, text, length);
}

void ParseDepot(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    // Slots are numbered from 1 in the markup and from 0 in the depot, so "d:1" reads slot 0.
    // Numbers outside the range insert nothing.
    const int slot = int(TagNumber(t.value));
    if (slot < 1 || slot > xTextDepot::kSlotCount)
        return;
    const char* text = gTextDepot.GetString(slot - 1);
    // Marks text that may change after parsing, as the timer and counter tags also do; the string
    // lookups above do not set it.
    j.flag |= xtextbox::JOT_DYNAMIC;
    TagInsert(j, text, std::strlen(text));
}

xBase* TagObjectNamed(const substr& name)
{
    // Objects are found by the hash of their name. The callers use dynamic_cast on the result, so
    // a missing object and one of another type are both handled as null.
    return zSceneFindObject(xUIDMgrFindUID(xStrHash(name.text, name.size)));
}

// The text goes into the tjot's own data (copied into the layout's blocks).
void TagInsertOwn(tjot& j, const char* text)
{
    // At most 63 characters are kept. No terminator is written, so readers must go by
    // context_size.
    const size_t n = std::min<size_t>(std::strlen(text), 63);
    // Here the context must already point at the tjot's own storage. Without it nothing is copied,
    // yet the flags and size are still recorded.
    if (j.context)
        std::memcpy(j.context, text, n);
    j.flag |= xtextbox::JOT_INSERT | xtextbox::JOT_DYNAMIC;
    j.context_size = uint16_t(n);
}

void ParseTimer(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    const auto* timer = dynamic_cast<const xTimer*>(TagObjectNamed(t.value));
    if (!timer)
        return; // no timer of that name: nothing
    // Fractions of a second are cut off: 125.9 becomes 125 and shows as "2:05".
    const int s = int(timer->secondsLeft);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    TagInsertOwn(j, text);
}

void ParseCounter(tjot& j, const xtextbox&, const xtextbox&, const tsplit& t)
{
    if (!IsInsertTag(t))
        return;
    // Set before the lookup, unlike in ParseTimer: a counter that cannot be found becomes an empty
    // dynamic insert instead of leaving the tjot untouched.
    j.flag |= xtextbox::JOT_INSERT | xtextbox::JOT_DYNAMIC;
    j.context_size = 0;
    if (const auto* counter = dynamic_cast<const xCounter*>(TagObjectNamed(t.value)))
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(counter->count));
        TagInsertOwn(j, text);
    }
}

// --- Texture and model tags ----------------------------------------------------------

struct tex_args
{
    // Arguments of one texture tag. src selects the part of the texture in texture coordinates,
    // dst places the quad relative to the pen, and off gives the room taken in the line; dst and
    // off are in units chosen by scale.
    uint64_t textureID;
    float rot;
    basic_rect<float> src, dst;
    xVec2 off;
    int scale; // 0 font, 1 screen, 2 size, 3 font_width, 4 font_height, 5 screen_width, 6 screen_height
};
struct model_args
{
    void* model;
    float rot[3];
    basic_rect<float> dst;
    xVec2 off;
    int scale; // 0 the font's sizes, 1 screen
};

// These get their working values from reset_tag_defaults or from the reset tags, so one of them
// has to run before the first texture or model tag is parsed.
tex_args def_tex_args;
model_args def_model_args;

// The 48 bytes a texture tag keeps: what its drawing needs.
struct TexData
{
    // Handles are kept instead of entities, and RenderTex reads the entity through them at each
    // draw.
    World::EntityHandleBase* texture;
    World::EntityHandleBase* model;
    float cosRot, sinRot;
    basic_rect<float> src, dst;
};
// ParseTex copies the struct whole into the tjot's context, so growing it past 64 bytes has to
// stop the build.
static_assert(sizeof(TexData) <= 64);

int ScaleKeyword(const substr& s)
{
    // A word's position is the scale number that tex_args lists and ParseTex switches on, so the
    // order must not change. Unknown words fall back to 0, the font's sizes.
    static const char* const kWords[] = {"font", "screen", "size", "font_width", "font_height", "screen_width",
                                         "screen_height"};
    for (int i = 0; i < 7; ++i)
        if (TagIs(s, kWords[i]))
            return i;
    return 0;
}

void RenderTex(const tjot& j, const xtextbox& state, float x, float y)
{
    const auto* d = static_cast<const TexData*>(j.context);
    // The context is still filled when the texture or model was not found at parse time; such a
    // tag keeps its room in the line and draws nothing.
    if (!d || !d->texture || !d->model)
        return;
    auto* texture = static_cast<World::TextureResourceEntity*>(d->texture->entity);
    auto* proto = static_cast<World::ImmediatePrototypeEntity*>(d->model->entity);
    Graphics::Scene* scene = World::WorldPrivate::primaryScene;
    if (!texture || !proto || !scene)
        return;
    // The quad is placed by its centre, since the matrix below scales and turns it about its own
    // origin.
    const float cx = x + d->dst.x + d->dst.w / 2, cy = y + d->dst.y + d->dst.h / 2;
    // Converts screen fractions with y pointing down into a 1280 by 720 space with its origin in
    // the middle and y pointing up. A centre of (0.75, 0.25) lands at (320, 180).
    const Math::Matrix43 m(1280 * d->dst.w * d->cosRot, 720 * d->dst.h * d->sinRot, 0, -1280 * d->dst.w * d->sinRot,
                           720 * d->dst.h * d->cosRot, 0, 0, 0, 1, 1280 * (cx - 0.5f), 720 * (0.5f - cy),
                           state.draw_depth);
    // The texture is tinted with the current font colour and alpha, so the colour tags affect it
    // like text.
    const uint32_t rgba = state.font.color.RGBA();
    Sext::UICorners corners{};
    const float u0 = d->src.x, u1 = d->src.x + d->src.w, v0 = d->src.y, v1 = d->src.y + d->src.h;
    const auto corner = [rgba](Sext::UIVertex& c, float u, float v) {
        c.uCoordinate = u;
        c.vCoordinate = v;
        c.color = rgba;
    };
    // The upper corners take the far edge of src in v and the lower ones the near edge, because v
    // runs against the downward y of the text.
    corner(corners.upperLeft, u0, v1);
    corner(corners.lowerLeft, u0, v0);
    corner(corners.lowerRight, u1, v0);
    corner(corners.upperRight, u1, v1);
    World::ImmediateRenderUIImage image(proto, false, nullptr);
    Graphics::Renderable3D* r = image.Build(nullptr, &corners, &m, Graphics::Viewport::VISIBILITY_MASK_UI);
    if (!r)
        return;
    // The texture replaces the prototype's diffuse map on the renderable just built, so this
    // belongs after Build and before the renderable goes into the scene.
    World::OverrideDiffuseMap(*r, texture->GetTexture());
    image.AddToScene(scene, r);
}
// Fills the drawing slot alone: a texture tag leaves the text state unchanged.
constexpr xtextbox::callback kTexCb = {&RenderTex, nullptr, nullptr};

World::EntityHandleBase* TagFindHandle(uint64_t uid)
{
    // An id of zero means that no such object is known, so the entity manager is not asked.
    World::EntityManager* manager = uid ? World::GetEntityManager() : nullptr;
    return manager ? manager->FindHandle(uid) : nullptr;
}

void ParseTex(tjot& j, const xtextbox& state, const xtextbox&, const tsplit& t)
{
    // Works on a copy, so the arguments of one texture tag do not carry over to the next.
    // ParseModel behaves differently.
    tex_args a = def_tex_args;
    // The list lives in static arrays that the next read_tag call overwrites, so it must be used
    // up before anything else parses a tag.
    const xtextbox::tag_entry_list list = xtextbox::read_tag(t.tag);
    if (list.size == 0 || !TagIs(list.entries[0].name, "tex") || list.entries[0].args_size == 0)
        return;
    const substr name = list.entries[0].args[0];
    // Exactly ten characters beginning with 0x, thus eight hex digits, are taken as the id itself.
    // Anything else, a shorter hex number included, is hashed as a name.
    if (name.size == 10 && (name.text[0] == '0') && (name.text[1] == 'x' || name.text[1] == 'X'))
    {
        uint32_t digits = 0;
        a.textureID = atox(name, digits);
    }
    else
    {
        a.textureID = xUIDMgrFindUID(xStrHash(name.text, name.size));
    }
    for (unsigned long e = 1; e < list.size; ++e)
    {
        const xtextbox::tag_entry& entry = list.entries[e];
        float v[4];
        if (entry.op != '=')
            continue;
        // Reads four numbers at most, so the tests below also check args_size. "src=0,0,1,1,5"
        // gives n = 4 with five arguments and is ignored instead of being cut short.
        const unsigned long n = xtextbox::read_list(entry, v, 4);
        if (TagIs(entry.name, "rot") && n == 1 && entry.args_size == 1)
            a.rot = v[0];
        else if (TagIs(entry.name, "src") && n == 4 && entry.args_size == 4)
            a.src = {v[0], v[1], v[2], v[3]};
        else if (TagIs(entry.name, "dst") && n == 4 && entry.args_size == 4)
            a.dst = {v[0], v[1], v[2], v[3]};
        else if (TagIs(entry.name, "off") && n == 2 && entry.args_size == 2)
            a.off = {v[0], v[1]};
        else if (TagIs(entry.name, "scale") && entry.args_size == 1)
            a.scale = ScaleKeyword(entry.args[0]);
    }
    World::EntityHandleBase* texture = TagFindHandle(a.textureID);
    // Stand for the size while no texture is available, and keep the divisions below away from
    // zero.
    float W = 1, H = 1;
    if (texture && texture->entity && Util::IsType(texture->typeID, World::RTTID_TEXTURE))
    {
        if (const Graphics::Texture* tx = static_cast<World::TextureResourceEntity*>(texture->entity)->GetTexture())
        {
            W = std::max(1.0f, float(tx->width));
            H = std::max(1.0f, float(tx->height));
        }
    }
    else
    {
        // A handle without an entity, or of another type, is dropped here, because RenderTex casts
        // the entity without checking its type.
        texture = nullptr;
    }
    const float fw = state.font.width, fh = state.font.height;
    // Scale 0, the default: dst and off are multiples of the font's width and height, so the image
    // grows with the text.
    float sx = fw, sy = fh;
    switch (a.scale)
    {
    // dst and off are already fractions of the screen.
    case 1: sx = sy = 1; break;
    // The texture's own pixel size on a 1280 by 720 screen: 320 by 180 pixels give 0.25 for both
    // factors.
    case 2: sx = W / 1280, sy = H / 720; break;
    case 3: sx = fw / 1280, sy = fw * H / (720 * W); break;
    case 4: sx = fh * W / (1280 * H), sy = fh / 720; break;
    case 5: sx = 1, sy = H * 1280 / W; break;
    case 6: sx = W * 720 / H, sy = 1; break;
    default: break;
    }
    j.flag &= uint16_t(~(xtextbox::JOT_INVISIBLE | xtextbox::JOT_ETHEREAL));
    // The room comes from off and not from dst, so an image may be drawn larger than the space it
    // takes. The negative y makes the room reach upwards from the pen's line.
    j.bounds = basic_rect<float>{0, -a.off.y, a.off.x, a.off.y}.scale(sx, sy);
    TexData data{};
    const uint64_t modelID = xUIDMgrFindUID(xStrHash("ProgrammaticUIImmediateModel_reference"));
    // Each handle is taken once and kept, as the tag's drawing needs them.
    data.texture = texture;
    World::EntityHandleBase* model = TagFindHandle(modelID);
    // A handle whose entity is absent is activated; without a handle the model stays null and
    // RenderTex returns early.
    data.model = model && model->entity
                     ? model
                     : (model ? World::ActivateUid(modelID, World::RTTID_IMMEDIATEMODEL, nullptr, "the text quads")
                              : nullptr);
    // Computed once at parse time, since drawing repeats. The angle is in radians.
    data.cosRot = std::cos(a.rot);
    data.sinRot = std::sin(a.rot);
    data.src = a.src;
    data.dst = a.dst;
    data.dst.scale(sx, sy);
    if (j.context)
        std::memcpy(j.context, &data, sizeof data);
    // Recorded even when there is no context to copy into, as in TagInsertOwn.
    j.context_size = uint16_t(sizeof data);
    j.cb = &kTexCb;
}

void ResetTexDefaults()
{
    // Stands for no texture, no rotation, the whole image, a quad of one unit, and room one unit
    // wide with no height, measured in font sizes.
    def_tex_args = {0, 0, {0, 0, 1, 1}, {0, 0, 1, 1}, {1, 0}, 0};
}

void ResetTexTag(tjot&, const xtextbox&, const xtextbox&, const tsplit&)
{
    // Acts at once during parsing and leaves the tjot alone, because the defaults are read by the
    // parser and not by a callback.
    ResetTexDefaults();
}

// The model tag takes room and draws nothing: no model ever reaches it.
void ParseModel(tjot& j, const xtextbox& state, const xtextbox&, const tsplit& t)
{
    // A reference, so the arguments given here stay in force for later model tags until
    // ResetModelDefaults runs.
    model_args& a = def_model_args;
    const xtextbox::tag_entry_list list = xtextbox::read_tag(t.tag);
    if (list.size == 0 || !TagIs(list.entries[0].name, "model"))
        return;
    for (unsigned long e = 1; e < list.size; ++e)
    {
        const xtextbox::tag_entry& entry = list.entries[e];
        float v[4];
        if (entry.op != '=')
            continue;
        const unsigned long n = xtextbox::read_list(entry, v, 4);
        if (TagIs(entry.name, "rot") && n == 3 && entry.args_size == 3)
            std::copy(v, v + 3, a.rot);
        else if (TagIs(entry.name, "dst") && n == 4 && entry.args_size == 4)
            a.dst = {v[0], v[1], v[2], v[3]};
        else if (TagIs(entry.name, "off") && n == 2 && entry.args_size == 2)
            a.off = {v[0], v[1]};
        else if (TagIs(entry.name, "scale") && entry.args_size == 1)
            a.scale = TagIs(entry.args[0], "screen") ? 1 : 0;
    }
    basic_rect<float> room{0, -a.off.y, a.off.x, a.off.y};
    // With "screen" the room is already in screen fractions and is left unscaled.
    if (a.scale != 1)
        room.scale(state.font.width, state.font.height);
    j.flag &= uint16_t(~(xtextbox::JOT_INVISIBLE | xtextbox::JOT_ETHEREAL));
    // No callback is installed, so the tjot just reserves its bounds.
    j.bounds = room;
}

void ResetModelDefaults()
{
    // Differs from the texture defaults in the room: one unit high as well as one wide.
    def_model_args = {nullptr, {0, 0, 0}, {0, 0, 1, 1}, {1, 1}, 0};
}

void ResetModelTag(tjot&, const xtextbox&, const xtextbox&, const tsplit&)
{
    ResetModelDefaults();
}

// --- The built-in table --------------------------------------------------------------

#define QX_FIELD_TAG(name, F) {{name, sizeof(name) - 1}, &ParseField<F>, &ResetFieldTag<F>, nullptr}
// The size comes from sizeof without the terminator, so the name must be a string literal; a
// pointer would give a wrong length.
#define QX_TAG(name, parse, reset) {{name, sizeof(name) - 1}, parse, reset, nullptr}

// The order is free, as TheTagTable sorts a copy. Short and long names are separate entries
// sharing the same handlers, and a null handler marks a form for which the tag has no parser.
const ttag kBuiltIn[] = {
    QX_TAG("", &ParseBrace, nullptr),
    QX_FIELD_TAG("w", F_WIDTH),
    QX_FIELD_TAG("width", F_WIDTH),
    QX_FIELD_TAG("h", F_HEIGHT),
    QX_FIELD_TAG("height", F_HEIGHT),
    QX_FIELD_TAG("xs", F_XSPACE),
    QX_FIELD_TAG("xspace", F_XSPACE),
    QX_FIELD_TAG("ys", F_YSPACE),
    QX_FIELD_TAG("yspace", F_YSPACE),
    QX_FIELD_TAG("li", F_LEFT_INDENT),
    QX_FIELD_TAG("left_indent", F_LEFT_INDENT),
    QX_FIELD_TAG("ri", F_RIGHT_INDENT),
    QX_FIELD_TAG("right_indent", F_RIGHT_INDENT),
    QX_FIELD_TAG("ts", F_TAB_STOP),
    QX_FIELD_TAG("tab_stop", F_TAB_STOP),
    QX_FIELD_TAG("a", F_ALPHA),
    QX_FIELD_TAG("alpha", F_ALPHA),
    QX_FIELD_TAG("r", F_RED),
    QX_FIELD_TAG("red", F_RED),
    QX_FIELD_TAG("g", F_GREEN),
    QX_FIELD_TAG("green", F_GREEN),
    QX_FIELD_TAG("b", F_BLUE),
    QX_FIELD_TAG("blue", F_BLUE),
    QX_FIELD_TAG("sa", F_SALPHA),
    QX_FIELD_TAG("salpha", F_SALPHA),
    QX_FIELD_TAG("sr", F_SRED),
    QX_FIELD_TAG("sred", F_SRED),
    QX_FIELD_TAG("sg", F_SGREEN),
    QX_FIELD_TAG("sgreen", F_SGREEN),
    QX_FIELD_TAG("sb", F_SBLUE),
    QX_FIELD_TAG("sblue", F_SBLUE),
    QX_TAG("c", &ParseColour, &ResetColourTag),
    QX_TAG("color", &ParseColour, &ResetColourTag),
    QX_TAG("f", &ParseFont, &ResetFontTag),
    QX_TAG("font", &ParseFont, &ResetFontTag),
    QX_TAG("wrap", (&ParseFlagWord<kWrapWords, 3, &kSetWrap, 4>), &ResetWith<&kResetWrap>),
    QX_TAG("xj", (&ParseFlagWord<kXJWords, 3, &kSetXJ, 0>), &ResetWith<&kResetXJ>),
    QX_TAG("xjustify", (&ParseFlagWord<kXJWords, 3, &kSetXJ, 0>), &ResetWith<&kResetXJ>),
    QX_TAG("yj", (&ParseFlagWord<kYJWords, 3, &kSetYJ, 0>), &ResetWith<&kResetYJ>),
    QX_TAG("yjustify", (&ParseFlagWord<kYJWords, 3, &kSetYJ, 0>), &ResetWith<&kResetYJ>),
    QX_TAG("all", nullptr, &ResetWith<&kResetAll>),
    QX_TAG("n", &ParseNewline, nullptr),
    QX_TAG("newline", &ParseNewline, nullptr),
    QX_TAG("nbsp", &ParseNbsp, nullptr),
    QX_TAG("t", &ParseMark<xtextbox::JOT_TAB>, nullptr),
    QX_TAG("tab", &ParseMark<xtextbox::JOT_TAB>, nullptr),
    QX_TAG("wb", &ParseMark<xtextbox::JOT_WORD_BREAK>, nullptr),
    QX_TAG("word_break", &ParseMark<xtextbox::JOT_WORD_BREAK>, nullptr),
    QX_TAG("pb", &ParseMark<xtextbox::JOT_PAGE_BREAK>, nullptr),
    QX_TAG("page_break", &ParseMark<xtextbox::JOT_PAGE_BREAK>, nullptr),
    QX_TAG("pop", nullptr, nullptr),
    QX_TAG("i", &ParseInsert, nullptr),
    QX_TAG("insert", &ParseInsert, nullptr),
    QX_TAG("ih", &ParseInsertHash, nullptr),
    QX_TAG("ivar", &ParseInsertVar, nullptr),
    QX_TAG("d", &ParseDepot, nullptr),
    QX_TAG("depot", &ParseDepot, nullptr),
    QX_TAG("timer", &ParseTimer, nullptr),
    QX_TAG("counter", &ParseCounter, nullptr),
    QX_TAG("tex", &ParseTex, &ResetTexTag),
    QX_TAG("model", &ParseModel, &ResetModelTag),
};
// Has to be raised with each tag added, and must stay within kTagHalf, because the table is copied
// into a single half.
static_assert(std::size(kBuiltIn) == 61);

#undef QX_FIELD_TAG
#undef QX_TAG

// The table's buffer: two halves; the active table lies in one of them.
struct TagTable
{
    // Two halves let register_tags merge out of one into the other without allocating and without
    // overwriting entries it has yet to read.
    ttag buffer[2 * kTagHalf];
    int active = 0; // half
    int size = 0;

    ttag* Active() { return buffer + active * kTagHalf; }
};

bool TagLess(const ttag& a, const ttag& b)
{
    // Sorting, merging and searching must agree on this order, otherwise the binary search would
    // miss tags that are present.
    return icompare(a.name, b.name) < 0;
}

TagTable& TheTagTable()
{
    // Built on first use, so tags may be registered or looked up whatever the order in which
    // static objects are initialised.
    static TagTable table = [] {
        TagTable t;
        std::copy(std::begin(kBuiltIn), std::end(kBuiltIn), t.buffer);
        std::stable_sort(t.buffer, t.buffer + std::size(kBuiltIn), TagLess);
        t.size = int(std::size(kBuiltIn));
        return t;
    }();
    return table;
}

} // namespace

// Binary search of the active half, with hi exclusive. On a miss the index is -1 and the result
// null; an empty tag name is a valid key and finds the brace entry.
const xtextbox::tag_type* xtextbox::find_format_tag(const substr& name, int& index)
{
    TagTable& t = TheTagTable();
    const ttag* tags = t.Active();
    int lo = 0, hi = t.size;
    while (hi > lo)
    {
        const int mid = (lo + hi) / 2;
        const int c = icompare(name, tags[mid].name);
        if (c == 0)
        {
            index = mid;
            // The pointer leads into the active half. It survives one register_tags call, but the
            // second one writes over that half.
            return &tags[mid];
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = -1;
    return nullptr;
}

// Merges the given tags with the active table into the other half. The given tags must be sorted
// by icompare and free of repeated names, as the merge neither sorts them nor compares them with
// each other.
void xtextbox::register_tags(const ttag* tags, unsigned long count)
{
    TagTable& t = TheTagTable();
    const ttag* old = t.Active();
    ttag* out = t.buffer + (1 - t.active) * kTagHalf;
    int n = 0, i = 0;
    unsigned long k = 0;
    bool dropped = false;
    // Once the half is full the remaining entries are counted as dropped. The merge runs in sorted
    // order, so the names that sort last are lost, built-in ones included.
    const auto put = [&](const ttag& e) {
        if (n < kTagHalf)
            out[n++] = e;
        else
            dropped = true;
    };
    while (i < t.size || k < count)
    {
        // The range checks come first so that neither list is read past its end. Merging a, c with
        // b, c gives a, b and the new c.
        if (k >= count || (i < t.size && icompare(old[i].name, tags[k].name) < 0))
            put(old[i++]);
        else if (i >= t.size || icompare(tags[k].name, old[i].name) < 0)
            put(tags[k++]);
        else
        {
            put(tags[k++]); // the new entry replaces the old one
            // Skips the old entry of the same name, so names stay unique and an override does not
            // use up a slot.
            ++i;
        }
    }
    if (dropped && !s_tableFullReported)
        OSReport("Text: the tag table holds %d tags; the rest of the registered tags are dropped\n", kTagHalf);
    s_tableFullReported |= dropped;
    // Switched only after the merge is complete, since old still points into the previously active
    // half.
    t.active = 1 - t.active;
    t.size = n;
}

int xtextbox::format_tags_size()
{
    return TheTagTable().size;
}

const xtextbox::tag_type* xtextbox::format_tag_at(int i)
{
    TagTable& t = TheTagTable();
    // Indices follow the sorted order and match those from find_format_tag; they may shift when
    // tags are registered.
    return i >= 0 && i < t.size ? &t.Active()[i] : nullptr;
}

void xtextbox::reset_tag_defaults()
{
    // Restores what model tags have left behind in the shared defaults, so that one text does not
    // influence the next.
    ResetTexDefaults();
    ResetModelDefaults();
}

// --- Argument lists ------------------------------------------------------------------

xtextbox::tag_entry_list xtextbox::read_tag(const substr& tag)
{
    // Shared by all calls: the returned list is valid until the next call. Names and arguments are
    // views into the tag's text, which must stay alive as well.
    static tag_entry entries[16];
    static substr args[32];
    unsigned long nEntries = 0, nArgs = 0;
    const char* p = tag.text;
    const char* end = tag.text + tag.size;
    // Anything before the opening brace is skipped; without a brace the list comes back empty.
    while (p < end && *p != '{')
        ++p;
    if (p < end)
        ++p;
    const auto trimmed = [](const char* a, const char* b) {
        uint32_t size = uint32_t(b - a);
        skip_ws(a, size);
        rskip_ws(a, size);
        return substr{a, size};
    };
    while (p < end && *p != '}')
    {
        const char* nameStart = p;
        // Collects the name. "{tex:foo;scale=screen}" gives tex with ':' and foo, then scale with
        // '=' and screen.
        while (p < end && !std::strchr("=:+*;}", *p))
            ++p;
        // The arguments of an entry lie next to each other in the shared array, so the entry needs
        // only a start and a count. The operator stays 0 when none follows the name.
        tag_entry e{trimmed(nameStart, p), 0, args + nArgs, 0};
        if (p < end && std::strchr("=:+*", *p))
        {
            e.op = *p++;
            for (;;)
            {
                const char* a = p;
                // Only a comma, semicolon or closing brace ends an argument, so it may itself
                // contain '=', ':', '+' or '*'.
                while (p < end && !std::strchr(",;}", *p))
                    ++p;
                const substr arg = trimmed(a, p);
                // Empty arguments are left out and not stored as blanks: "src=0,,1" yields two,
                // which then fails the count checks of the tag parsers.
                if (arg.size > 0)
                {
                    if (nArgs < std::size(args))
                    {
                        args[nArgs++] = arg;
                        ++e.args_size;
                    }
                    else if (!s_argsReported)
                    {
                        OSReport("Text: a tag has more than 32 arguments; the rest are dropped\n");
                        s_argsReported = true;
                    }
                }
                if (p < end && *p == ',')
                {
                    ++p;
                    continue;
                }
                break;
            }
        }
        // An entry without a name is discarded, although the arguments it read still occupy their
        // slots in the array.
        if (e.name.size > 0)
        {
            if (nEntries < std::size(entries))
                entries[nEntries++] = e;
            else if (!s_entriesReported)
            {
                OSReport("Text: a tag has more than 16 entries; the rest are dropped\n");
                s_entriesReported = true;
            }
        }
        if (p < end && *p == ';')
            ++p;
    }
    return {entries, nEntries};
}

xtextbox::tag_entry* xtextbox::find_entry(const tag_entry_list& list, const substr& name)
{
    // Returns the first match when a name occurs more than once. The pointer leads into read_tag's
    // static array and shares its lifetime.
    for (unsigned long i = 0; i < list.size; ++i)
        if (icompare(list.entries[i].name, name) == 0)
            return &list.entries[i];
    return nullptr;
}

unsigned long xtextbox::read_list(const tag_entry& entry, float* out, unsigned long n)
{
    // Writes at most n numbers and leaves the rest of out untouched. The caller has to compare the
    // count with args_size to notice surplus arguments.
    unsigned long count = 0;
    for (unsigned long i = 0; i < entry.args_size && count < n; ++i)
        out[count++] = TagNumber(entry.args[i]);
    return count;
}
