// The rich-text layout: cutting texts into jots, fitting them into lines,
// drawing them, the shared block pools and the cache of laid-out texts.
//
// Sections: pools; the box; cutting into jots; laying out; drawing; the cache.
#include "Core/x/xTextBox.h"

#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Engine/System/Time.h"
#include "Engine/UI/Font.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

// Cuts marked-up text into jots, fits the jots into lines that wrap at the box width, and draws
// them or writes them out as a plain string. temp_layout is the way in: it returns a cached layout
// that still suits the box or has calc build one through xtextbox_parse_next_jot, fit_line and
// next_line. Drawing then walks the jots in order again and hands the text state to their
// callbacks. Layouts keep their data in three shared block pools, and a shortage clears other
// cached layouts, so a layout from temp_layout should be used before another text is laid out.
bool xtextbox::japanese_word_breaking = false;

namespace {

// --- Pools ---------------------------------------------------------------------------

constexpr int kTextPoolBlocks = 64;
// With 64 blocks this makes 1024 jots for all cached layouts together; the line pool holds 64
// times 4, or 256 lines.
constexpr int kJotsPerBlock = 16;
constexpr int kLinesPerBlock = 4;
// Also the size of the scratch buffers that calc and changed offer to a tag for its data, so a
// full buffer still fits one block.
constexpr int kContextBlockSize = 64;
constexpr int kLayoutCacheSize = 16;
constexpr int kTextInsertDepth = 16;
constexpr size_t kTextWhole = 0x40000000; // the size of a text that ends at its NUL
constexpr float kLayoutDecaySeconds = 1.0f;

struct jot_block
{
    xtextbox::jot jots[kJotsPerBlock];
    int next_block;
    bool used;
};
struct jot_line_block
{
    xtextbox::jot_line jot_lines[kLinesPerBlock];
    int next_block;
    bool used;
};
// Data is packed from the front and size counts the bytes taken. Blocks do not move, so the
// pointers that jots keep into them hold until the chain is freed.
struct context_buffer_block
{
    alignas(8) uint8_t context_buffer[kContextBlockSize];
    int size;
    int next_block;
    bool used;
};

jot_block s_jotBlocks[kTextPoolBlocks];
jot_line_block s_lineBlocks[kTextPoolBlocks];
context_buffer_block s_contextBlocks[kTextPoolBlocks];

struct LayoutCacheEntry
{
    System::Time last_used;
    xtextbox::layout layout;
};
LayoutCacheEntry s_cache[kLayoutCacheSize];
// Set by calc for as long as it takes blocks. clear_oldest_layout passes over this layout, which
// would otherwise lose its own chains in the middle of being built.
xtextbox::layout* gCurrentLayout = nullptr;

// Each shortage is reported once per run.
void TextReportOnce(bool& reported, const char* what)
{
    if (!reported)
        OSReport("Text: %s\n", what);
    reported = true;
}
bool s_jotsShort = false, s_linesShort = false, s_contextShort = false, s_contextTooBig = false,
     s_insertTooDeep = false, s_dynamicsFull = false;

int clear_oldest_layout(bool only_with_data);

// The first free block (a layout with data gives its blocks back when none is).
template <class Block, size_t N>
int AllocPoolBlock(Block (&pool)[N])
{
    // The first pass only looks. If it finds nothing, cached layouts are cleared and the second
    // pass looks again; that can still fail, because the cleared layouts may have held only blocks
    // of another pool.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t i = 0; i < N; ++i)
        {
            if (!pool[i].used)
            {
                pool[i].used = true;
                pool[i].next_block = -1;
                return int(i);
            }
        }
        if (pass == 0 && clear_oldest_layout(true) < 0)
            break;
    }
    return -1;
}

template <class Block, size_t N>
void FreePoolChain(Block (&pool)[N], int& first)
{
    for (int b = first; b >= 0;)
    {
        const int next = pool[b].next_block;
        pool[b].used = false;
        pool[b].next_block = -1;
        b = next;
    }
    // first may be the link inside a kept block, as TrimPoolChain passes it, so this also ends the
    // shortened chain.
    first = -1;
}

// Block `index` of a chain, allocating (and chaining) up to it; -1 when the
// pool stays short.
template <class Block, size_t N>
int PoolChainBlock(Block (&pool)[N], int& first, int index)
{
    // link points at the place that holds the next index, be it first or a next_block, so an empty
    // chain and a short one grow by the same code. Index 2 on an empty chain takes three blocks.
    // Those taken before a failure stay in the chain.
    int* link = &first;
    for (int i = 0;; ++i)
    {
        if (*link < 0)
        {
            const int b = AllocPoolBlock(pool);
            if (b < 0)
                return -1;
            *link = b;
        }
        if (i == index)
            return *link;
        link = &pool[*link].next_block;
    }
}

// Gives back the blocks of a chain past the first `keep`.
template <class Block, size_t N>
void TrimPoolChain(Block (&pool)[N], int& first, int keep)
{
    int* link = &first;
    for (int i = 0; i < keep && *link >= 0; ++i)
        link = &pool[*link].next_block;
    FreePoolChain(pool, *link);
}

} // namespace

// --- The box -------------------------------------------------------------------------

const xtextbox::callback xtextbox::text_cb = {&xtextbox::text_render, nullptr, nullptr};

xtextbox xtextbox::create(const xfont& font, const basic_rect<float>& bounds, unsigned flags, float line_space,
                          float tab_stop, float left_indent, float right_indent, float draw_depth, unsigned char)
{
    xtextbox tb{};
    tb.font = font;
    tb.brightness = 0;
    tb.bounds = bounds;
    tb.draw_depth = draw_depth;
    tb.flags = flags;
    tb.line_space = line_space;
    tb.tab_stop = tab_stop;
    tb.left_indent = left_indent;
    tb.right_indent = right_indent;
    tb.cb = &text_cb;
    tb.viewportMask = 2; // the user-interface viewports
    return tb;
}

void xtextbox::set_text(const char** texts_, const unsigned long* sizes, unsigned long count)
{
    // Only the pointers are kept: the arrays and the characters have to outlive the box and the
    // layouts that still read them.
    texts = texts_;
    text_sizes = sizes;
    texts_size = 0;
    text_hash = 0;
    if (!texts_ || count == 0)
        return;
    texts_size = count;
    uint32_t h = 0;
    for (unsigned long i = 0; i < count; ++i)
    {
        const char* t = texts_[i] ? texts_[i] : "";
        // Multiplying by 131 before adding makes the order of the texts count: hashes 2 and 3 give
        // 2 * 131 + 3 = 265, the other way round 395. changed compares this hash instead of the
        // characters.
        h = h * 131u + (sizes ? xStrHash(t, sizes[i]) : xStrHash(t));
    }
    text_hash = h;
}

void xtextbox::set_text(const char* t, unsigned long size)
{
    if (!t || size == 0)
    {
        texts_size = 0;
        text_hash = 0;
        return;
    }
    text = {t, uint32_t(std::min<unsigned long>(size, kTextWhole))};
    text_storage = t;
    text_size_storage = size;
    set_text(&text_storage, &text_size_storage, 1);
}

void xtextbox::set_text(const char* t)
{
    set_text(t, kTextWhole);
}

// --- Cutting into jots ---------------------------------------------------------------

namespace {

bool TagWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool TagNameEnd(char c)
{
    return std::strchr(" \t\n{}=*+:;,", c) != nullptr || c == '\0';
}

// Splits the tag at `text` ("{" first); false when it is no tag.
bool SplitTagText(const char* text, size_t size, xtextbox::split_tag& out)
{
    const char* end = text + std::min(size, kTextWhole);
    // Reads as NUL at the end of a sized text, so the loops below stop there just as at a real
    // terminator.
    const auto at = [&](const char* p) { return p < end ? *p : '\0'; };
    const char* p = text + 1;
    while (p < end && TagWhite(*p))
        ++p;
    const char* name = p;
    while (!TagNameEnd(at(p)))
        ++p;
    const char* nameEnd = p;
    while (p < end && TagWhite(*p))
        ++p;
    const char c = at(p);
    // An unfinished tag, or another "{" straight after the name, makes this no tag at all; the
    // parser then treats the first "{" as an ordinary character.
    if (c == '\0' || c == '{')
        return false;
    out.name = {name, uint32_t(nameEnd - name)};
    if (c == '}')
    {
        out.action = {p, 0};
        out.value = {p, 0};
        out.tag = {text, uint32_t(p + 1 - text)};
        return true;
    }
    // The action is the single character after the name, and the value runs to the first "}",
    // which it therefore cannot contain. "{x = 2 }" gives name "x", action "=" and value "2"
    // without the blanks around it, while tag covers the whole text with its braces.
    out.action = {p, 1};
    const char* value = ++p;
    while (at(p) != '}' && at(p) != '\0')
        ++p;
    if (at(p) != '}')
        return false;
    uint32_t valueSize = uint32_t(p - value);
    skip_ws(value, valueSize);
    rskip_ws(value, valueSize);
    out.value = {value, valueSize};
    out.tag = {text, uint32_t(p + 1 - text)};
    return true;
}

const char* TextEnd(const char* text, size_t size)
{
    return size >= kTextWhole ? nullptr : text + size;
}

// The texel advance of one character in the state's font (0 without one).
float GlyphAdvanceTexels(const UI::Font* font, unsigned code)
{
    const UI::Glyph* g = font ? font->GetGlyph(font->GetGlyphIndex(code)) : nullptr;
    return g ? float(int16_t(g->offset) + int16_t(g->width) + int16_t(g->advance)) : 0.0f;
}

} // namespace

const char* xtextbox_parse_next_jot(xtextbox::jot& a, const xtextbox& state, const xtextbox& box, const char* text,
                                    size_t size)
{
    xtextbox::split_tag split;
    if (*text == '{' && SplitTagText(text, size, split))
    {
        a.s = split.tag;
        // Set before the tag's function runs, so a tag takes no room and is not drawn unless that
        // function changes the flags. An unknown name has no function to call and simply vanishes
        // from the text.
        a.flag |= xtextbox::JOT_INVISIBLE | xtextbox::JOT_ETHEREAL;
        int index = -1;
        const bool reset = icompare(split.name, {"~", 1}) == 0 || icompare(split.name, {"reset", 5}) == 0;
        const xtextbox::tag_type* tag = xtextbox::find_format_tag(reset ? split.value : split.name, index);
        a.tag = tag;
        if (tag)
        {
            const xtextbox::tag_fn fn = reset ? tag->reset_tag : tag->parse_tag;
            if (fn)
                fn(a, state, box, split);
        }
        return text + split.tag.size;
    }

    const char* end = TextEnd(text, size);
    const char* p = text;
    const unsigned code = [&] {
        uint32_t c = 0;
        return UI::DecodeUtf8(p, end, c) ? c : 0u;
    }();
    a.s = {text, uint32_t(p - text)};
    a.flag |= xtextbox::JOT_MERGE;
    a.cb = &xtextbox::text_cb;
    a.context = nullptr;
    a.context_size = 0;
    a.bounds = CNGTGetBound(state.font, code);
    // Characters from 0x100 up may start a new line without a space before them; lower ones keep
    // to the word rules below.
    if (xtextbox::japanese_word_breaking && code >= 0x100)
    {
        const bool atEnd = (end && p >= end) || *p == '\0';
        const char* q = p;
        uint32_t marker = 0;
        if (!atEnd && UI::DecodeUtf8(q, end, marker) && marker == 0xE000 && !((end && q >= end) || *q == '\0'))
        {
            // The character, the marker and the next character: one jot no
            // line break separates.
            uint32_t next = 0;
            const char* r = q;
            if (UI::DecodeUtf8(r, end, next))
            {
                const UI::Font* font = CNGTGetFont(state.font.id);
                const float cell = font ? font->GetGlyphHeight() : 0.0f;
                const float texels = GlyphAdvanceTexels(font, code) + GlyphAdvanceTexels(font, marker) + GlyphAdvanceTexels(font, next);
                a.s.size = uint32_t(r - text);
                // The three advances are scaled from texels to box units: 20, 0 and 20 texels in a
                // cell of 40, at a font width of 0.04, make 40 * 0.04 / 40 = 0.04.
                a.bounds = {0, 0, cell > 0 ? texels * state.font.width / cell : 0.0f, state.font.height};
                p = r;
            }
            else
            {
                a.flag |= xtextbox::JOT_JAPANESE_BREAK;
            }
        }
        else
        {
            a.flag |= xtextbox::JOT_JAPANESE_BREAK;
        }
    }
    switch (code)
    {
    case '\n':
        a.flag |= xtextbox::JOT_WORD_BREAK | xtextbox::JOT_LINE_BREAK | xtextbox::JOT_INVISIBLE;
        break;
    case '\t': a.flag |= xtextbox::JOT_WORD_BREAK | xtextbox::JOT_TAB | xtextbox::JOT_INVISIBLE; break;
    case ' ': a.flag |= xtextbox::JOT_WORD_BREAK | xtextbox::JOT_INVISIBLE; break;
    // JOT_WORD_END lets fit_line break after the hyphen and keep it, while a blank with
    // JOT_WORD_BREAK is trimmed away at the break.
    case '-': a.flag |= xtextbox::JOT_WORD_END; break;
    default: break;
    }
    if (state.flags & XTB_NO_MERGE)
        a.flag &= uint16_t(~xtextbox::JOT_MERGE);
    return p;
}

// --- Layout blocks -------------------------------------------------------------------

xtextbox::jot* xtextbox::layout::get_jot(int i) const
{
    // Jots are found by walking the chain: jot 37 is two links on, in place 5. The result is null
    // if the chain is too short, but _jots_size is not checked.
    int b = first_jot_block;
    for (int k = i / kJotsPerBlock; k > 0 && b >= 0; --k)
        b = s_jotBlocks[b].next_block;
    return b >= 0 ? &s_jotBlocks[b].jots[i % kJotsPerBlock] : nullptr;
}

xtextbox::jot_line* xtextbox::layout::get_jot_line(int i) const
{
    int b = first_line_block;
    for (int k = i / kLinesPerBlock; k > 0 && b >= 0; --k)
        b = s_lineBlocks[b].next_block;
    return b >= 0 ? &s_lineBlocks[b].jot_lines[i % kLinesPerBlock] : nullptr;
}

xtextbox::jot* xtextbox::layout::get_new_jot()
{
    // _jots_size is not raised here; calc does that once the jot is filled in, and until then a
    // second call returns the same place. Size 16 asks for block 1 and so makes the chain grow.
    const int b = PoolChainBlock(s_jotBlocks, first_jot_block, _jots_size / kJotsPerBlock);
    if (b < 0)
    {
        TextReportOnce(s_jotsShort, "the jot pool is used up; the rest of a text is not laid out");
        return nullptr;
    }
    return &s_jotBlocks[b].jots[_jots_size % kJotsPerBlock];
}

xtextbox::jot_line* xtextbox::layout::get_new_jot_line()
{
    const int b = PoolChainBlock(s_lineBlocks, first_line_block, _lines_size / kLinesPerBlock);
    if (b < 0)
    {
        TextReportOnce(s_linesShort, "the line pool is used up; the rest of a text is not laid out");
        return nullptr;
    }
    return &s_lineBlocks[b].jot_lines[_lines_size % kLinesPerBlock];
}

void* xtextbox::layout::add_context_data(const void* data, size_t n)
{
    if (n > size_t(kContextBlockSize))
    {
        TextReportOnce(s_contextTooBig, "a tag's data passes 64 bytes; the tag is dropped");
        return nullptr;
    }
    int* link = &first_context_buffer;
    // Takes the first block with enough room left: 30 bytes do not fit behind 40, as 70 passes 64,
    // and go on to the next block.
    while (*link >= 0 && s_contextBlocks[*link].size + n > size_t(kContextBlockSize))
        link = &s_contextBlocks[*link].next_block;
    if (*link < 0)
    {
        const int b = AllocPoolBlock(s_contextBlocks);
        if (b < 0)
        {
            TextReportOnce(s_contextShort, "the tag data pool is used up; a tag is dropped");
            return nullptr;
        }
        s_contextBlocks[b].size = 0;
        *link = b;
    }
    context_buffer_block& block = s_contextBlocks[*link];
    void* at = block.context_buffer + block.size;
    std::memcpy(at, data, n);
    block.size += int(n);
    return at;
}

void xtextbox::layout::clear_jots()
{
    FreePoolChain(s_jotBlocks, first_jot_block);
}

void xtextbox::layout::clear_jot_lines()
{
    FreePoolChain(s_lineBlocks, first_line_block);
}

void xtextbox::layout::clear_context_buffers()
{
    FreePoolChain(s_contextBlocks, first_context_buffer);
}

void xtextbox::layout::free_unused_blocks()
{
    TrimPoolChain(s_jotBlocks, first_jot_block, (_jots_size + kJotsPerBlock - 1) / kJotsPerBlock);
    TrimPoolChain(s_lineBlocks, first_line_block, (_lines_size + kLinesPerBlock - 1) / kLinesPerBlock);
}

bool xtextbox::layout::has_data() const
{
    return first_jot_block >= 0 || first_line_block >= 0 || first_context_buffer >= 0;
}

void xtextbox::layout::clear()
{
    clear_jots();
    clear_jot_lines();
    clear_context_buffers();
    _jots_size = _lines_size = dynamics_size = 0;
    const xColor white{255, 255, 255, 255}, black{0, 0, 0, 255};
    const basic_rect<float> screen{0, 0, 1, 1};
    // The box is reset as well. With the old text hash and font left in tb, changed would report a
    // match and an empty layout would be drawn.
    tb = create(xfont::create(0, 0, 0, 0, white, screen, black, 2, 2), screen, 0, 0, 0, 0, 0, 0, 0);
}

// --- Laying out ----------------------------------------------------------------------

void xtextbox::layout::erase_jots(int first, int end)
{
    if (end >= _jots_size)
    {
        _jots_size = std::min(_jots_size, first);
        return;
    }
    // Copying from the front is right because to stays below from. Erasing jots 3 and 4 of 10
    // moves 5 to 9 down to 3 to 7 and leaves 8. Callers correct line.last themselves.
    for (int from = end, to = first; from < _jots_size; ++from, ++to)
        *get_jot(to) = *get_jot(from);
    _jots_size -= end - first;
}

void xtextbox::layout::trim_line(jot_line& line)
{
    // Takes at most one blank from each end and steps over tags, which stay because their
    // callbacks must still run. Erasing shifts the later jots down as well, and next_line picks
    // them up from the lowered line.last.
    int i = line.last - 1;
    while (i >= line.first && (get_jot(i)->flag & JOT_ETHEREAL))
        --i;
    if (i >= line.first && (get_jot(i)->flag & JOT_INVISIBLE))
    {
        erase_jots(i, i + 1);
        --line.last;
    }
    i = line.first;
    while (i < line.last && (get_jot(i)->flag & JOT_ETHEREAL))
        ++i;
    if (i < line.last && (get_jot(i)->flag & JOT_INVISIBLE))
    {
        erase_jots(i, i + 1);
        --line.last;
    }
}

void xtextbox::layout::merge_line(jot_line& line)
{
    if (line.last - line.first < 2)
        return;
    int a = line.first;
    for (int q = line.first + 1; q < line.last; ++q)
    {
        jot& A = *get_jot(a);
        const jot& Q = *get_jot(q);
        // A tag between two runs stops the merge, since only neighbours are compared. The size
        // worked out below needs that, for it assumes both jots lie in the same text.
        const bool joins = !((A.flag | Q.flag) & JOT_ETHEREAL) && (A.flag & Q.flag & JOT_MERGE) && A.cb == Q.cb;
        if (joins)
        {
            A.s.size = uint32_t(Q.s.text + Q.s.size - A.s.text);
            const float l = std::min(A.bounds.x, Q.bounds.x), t = std::min(A.bounds.y, Q.bounds.y);
            const float r = std::max(A.bounds.x + A.bounds.w, Q.bounds.x + Q.bounds.w);
            const float b = std::max(A.bounds.y + A.bounds.h, Q.bounds.y + Q.bounds.h);
            A.bounds = {l, t, r - l, b - t};
            // Only flags that both jots have survive. A space joined to a word thus loses
            // JOT_INVISIBLE, and the run is drawn in one call with the space inside.
            A.flag &= Q.flag;
        }
        else
        {
            ++a;
            if (a != q)
                *get_jot(a) = Q;
        }
    }
    const int removed = line.last - 1 - a;
    if (removed > 0)
    {
        erase_jots(a + 1, line.last);
        line.last -= removed;
    }
}

void xtextbox::layout::bound_line(jot_line& line)
{
    // bounds.y is negative above the baseline, so the tallest rise sets the baseline. Jots with y
    // -8, h 10 and y -5, h 6 give baseline 8 and heights 10 and 6 + 8 - 5 = 9, so the line is 10
    // high.
    float baseline = 0;
    for (int i = line.first; i < line.last; ++i)
    {
        const jot& j = *get_jot(i);
        if (!(j.flag & JOT_ETHEREAL))
            baseline = std::max(baseline, -j.bounds.y);
    }
    float width = 0, height = 0;
    for (int i = line.first; i < line.last; ++i)
    {
        jot& j = *get_jot(i);
        if (j.flag & JOT_ETHEREAL)
            continue;
        j.bounds.x = width;
        width += j.bounds.w;
        height = std::max(height, j.bounds.h + baseline + j.bounds.y);
    }
    line.baseline = baseline;
    line.bounds.w = width;
    line.bounds.h = height;
    line.page_break = line.last > line.first && (get_jot(line.last - 1)->flag & JOT_PAGE_BREAK);
}

bool xtextbox::layout::fit_line(bool final)
{
    jot_line& line = *get_jot_line(_lines_size);
    // calc also calls this for a line that is exactly full; that one is closed without cutting
    // anything off.
    if (line.bounds.w > tb.bounds.w)
    {
        const uint32_t wrap = tb.flags & XTB_WRAP_MASK;
        if (wrap == XTB_WRAP_CHAR)
        {
            // The jot that overflowed moves to the next line, but a lone jot stays, or the line
            // would be closed empty.
            if (line.last - line.first >= 2)
                --line.last;
        }
        else if (wrap == XTB_WRAP_NONE)
        {
            merge_line(line);
            bound_line(line);
            // False ends the layout here: without wrapping, what follows the overflowing jot is
            // not laid out.
            return false;
        }
        else
        {
            // Looks back for the nearest place to break. In "ab cd" with the overflow at "d", the
            // space at 2 sets last to 3, trimming takes the space and makes it 2, and "cd" starts
            // the next line. With no such place the line keeps everything so far, the overflowing
            // jot included.
            for (int c = line.last - 1; c > line.first; --c)
            {
                if (get_jot(c)->flag & JOT_WORD_BREAK)
                {
                    line.last = c + 1;
                    break;
                }
                if ((get_jot(c - 1)->flag & JOT_WORD_END) || (get_jot(c)->flag & JOT_JAPANESE_BREAK))
                {
                    line.last = c;
                    break;
                }
            }
            trim_line(line);
        }
    }
    if (final)
        trim_line(line);
    merge_line(line);
    bound_line(line);
    return true;
}

bool xtextbox::layout::next_line()
{
    const jot_line previous = *get_jot_line(_lines_size);
    // Raised first because get_new_jot_line takes its place from the count, and lowered again on
    // failure so that calc can count the finished line itself.
    ++_lines_size;
    jot_line* line = get_new_jot_line();
    if (!line)
    {
        --_lines_size;
        return false;
    }
    *line = {};
    // The new line starts with the jots cut from the previous one, and bound_line gives it their
    // width so that calc goes on from the right sum. The spacing between lines is left to render.
    line->first = previous.last;
    line->last = _jots_size;
    line->bounds.y = previous.bounds.y + previous.bounds.h;
    bound_line(*line);
    return true;
}

void xtextbox::layout::calc(const xtextbox& box, int start)
{
    // start is the first text to read. tb must already hold the box, and a start other than 0 adds
    // to the jots and lines already there.
    if (start == 0)
    {
        clear_jots();
        clear_jot_lines();
        clear_context_buffers();
        _jots_size = _lines_size = dynamics_size = 0;
    }
    if (tb.texts_size == 0 || !tb.texts)
        return;
    reset_tag_defaults();
    // Has to come before the first block is taken, or a shortage could clear this very layout.
    gCurrentLayout = this;
    CNGTGetFont(tb.font.id);
    const float fontWidth = tb.font.width, fontHeight = tb.font.height;
    const auto finish = [&] {
        // The callbacks are given tb during the layout; the size is restored because changed
        // compares it with the box's.
        tb.font.width = fontWidth;
        tb.font.height = fontHeight;
        gCurrentLayout = nullptr;
    };
    jot_line* first = get_new_jot_line();
    if (!first)
        return finish();
    *first = {};
    first->first = first->last = _jots_size;

    struct Source
    {
        const char* text;
        size_t left;
    };
    Source stack[kTextInsertDepth];
    int depth = 0;
    unsigned long ti = unsigned(start);
    const auto textOf = [&](unsigned long i) -> Source {
        const char* t = tb.texts[i] ? tb.texts[i] : "";
        return {t, tb.text_sizes ? std::min<size_t>(tb.text_sizes[i], kTextWhole) : kTextWhole};
    };
    Source cur = ti < tb.texts_size ? textOf(ti) : Source{"", 0};
    alignas(8) uint8_t scratch[kContextBlockSize];
    bool ended = false;
    while (!ended)
    {
        const bool hasText = cur.left > 0 && *cur.text != '\0';
        if (!hasText)
        {
            if (depth > 0)
                cur = stack[--depth];
            else if (++ti < tb.texts_size)
                cur = textOf(ti);
            else
                break;
        }
        jot* a = get_new_jot();
        if (!a)
            break;
        *a = {};
        a->s = {cur.text, 0};
        if (!hasText)
        {
            // An empty jot marks where one source ends and the next begins. Being ethereal, it
            // keeps merge_line from joining characters of two different strings, whose joint
            // length it would take from the distance between their pointers.
            a->flag = JOT_ETHEREAL | JOT_INVISIBLE;
            ++_jots_size;
            continue;
        }
        a->context = scratch;
        const char* next = xtextbox_parse_next_jot(*a, tb, box, cur.text, cur.left);
        const size_t used = size_t(next - cur.text);
        cur.text = next;
        cur.left = cur.left >= kTextWhole ? kTextWhole : cur.left - std::min(cur.left, used);
        if (a->context == scratch)
        {
            // Sizes are rounded up to 4 bytes, 5 to 8 for instance, so that the next data in the
            // block starts aligned. The jot then points to the copy, because scratch is used again
            // for the next tag.
            const size_t n = (size_t(a->context_size) + 3) & ~size_t(3);
            a->context = n ? add_context_data(scratch, n) : nullptr;
            if (n && !a->context)
            {
                // The tag's data did not fit: the tag does nothing.
                a->context_size = 0;
                a->cb = nullptr;
                a->flag &= uint16_t(~(JOT_INSERT | JOT_DYNAMIC));
            }
        }
        ++_jots_size;
        if (a->cb && a->cb->layout_update)
            a->cb->layout_update(*a, tb, box);
        if (a->flag & JOT_STOP)
            break;
        // Fitting a line may move jots: what follows reads this jot's copy.
        const jot placed = *a;
        jot_line& line = *get_jot_line(_lines_size);
        if (!(a->flag & JOT_ETHEREAL))
        {
            a->bounds.x = line.bounds.w;
            line.bounds.w += a->bounds.w;
            if (line.bounds.w >= tb.bounds.w)
            {
                line.last = _jots_size;
                // When either call fails the last line is not yet counted, and the step after the
                // loop adds it.
                if (!fit_line(false) || !next_line())
                {
                    ended = true;
                    continue;
                }
            }
        }
        if (placed.flag & (JOT_LINE_BREAK | JOT_PAGE_BREAK))
        {
            jot_line& current = *get_jot_line(_lines_size);
            current.last = _jots_size;
            if (!fit_line(false) || !next_line())
            {
                ended = true;
                continue;
            }
        }
        if (placed.flag & JOT_INSERT)
        {
            if (depth >= kTextInsertDepth)
            {
                TextReportOnce(s_insertTooDeep, "inserts nest deeper than 16; the deeper one inserts nothing");
                continue;
            }
            // The rest of the current text waits on the stack while the tag's data is read as
            // text, so tags inside it work too.
            stack[depth++] = cur;
            cur = {placed.context ? static_cast<const char*>(placed.context) : "",
                   placed.context ? placed.context_size : 0u};
        }
    }
    if (!ended)
    {
        jot_line& line = *get_jot_line(_lines_size);
        // A line without jots is dropped, so a text that ends in a newline gets no empty line
        // after it.
        if (_jots_size > line.first)
        {
            line.last = _jots_size;
            fit_line(true);
            ++_lines_size;
        }
    }
    else
    {
        ++_lines_size; // the line the layout ended on
    }
    // Collected only now because trimming and merging move jots and would make earlier indexes
    // wrong.
    dynamics_size = 0;
    for (int i = 0; i < _jots_size; ++i)
    {
        if (!(get_jot(i)->flag & JOT_DYNAMIC))
            continue;
        if (dynamics_size >= kMaxDynamics)
        {
            TextReportOnce(s_dynamicsFull, "a text has more than 64 changing inserts; the later ones are not watched");
            break;
        }
        dynamics[dynamics_size++] = uint16_t(i);
    }
    free_unused_blocks();
    finish();
}

void xtextbox::layout::get_max_bounds(float& width, float& height) const
{
    width = height = 0;
    for (int i = 0; i < _lines_size; ++i)
    {
        const jot_line& line = *get_jot_line(i);
        width = std::max(width, line.bounds.w);
        height = std::max(height, line.bounds.h);
    }
}

// --- Drawing -------------------------------------------------------------------------

namespace {

// The line that holds jot `j` (the last line when none does).
int LayoutLineOf(const xtextbox::layout& l, int j)
{
    for (int i = 0; i < l.lines_size(); ++i)
        if (j < l.get_jot_line(i)->last)
            return i;
    return l.lines_size() - 1;
}

} // namespace

void xtextbox::layout::render(const xtextbox& box, bool, int first, int last)
{
    first = std::max(first, 0);
    if (last < first)
        last = _jots_size;
    last = std::min(last, _jots_size);
    if (first >= last || _lines_size <= 0)
        return;
    tb = box;
    const int startLine = LayoutLineOf(*this, first);
    // Earlier jots are not drawn, but their callbacks run so that the tags before first still act
    // on the text state.
    for (int i = 0; i < first; ++i)
    {
        const jot& j = *get_jot(i);
        if (j.cb && j.cb->render_update)
            j.cb->render_update(j, tb, box);
    }
    const float startY = get_jot_line(std::max(startLine, 0))->bounds.y;
    int li = -1;
    float x = 0, y = 0;
    for (int i = first; i < last; ++i)
    {
        const int now = LayoutLineOf(*this, i);
        if (now != li)
        {
            li = now;
            const jot_line& line = *get_jot_line(li);
            y = box.bounds.y + (line.bounds.y - startY) + line.baseline + float(li) * tb.line_space;
            x = box.bounds.x + line.bounds.x;
            const uint32_t xj = tb.flags & XTB_JUSTIFY_X_MASK, yj = tb.flags & XTB_JUSTIFY_Y_MASK;
            if (xj == XTB_JUSTIFY_RIGHT)
                x += box.bounds.w - line.bounds.w;
            else if (xj == XTB_JUSTIFY_CENTER)
                x += (box.bounds.w - line.bounds.w) / 2;
            const float n = float(_lines_size);
            // The spare height is worked out as though all lines were as high as this one: a box 1
            // high, 3 lines of 0.2 and a spacing of 0.05 leave 1 - 0.6 - 0.1 = 0.3, which bottom
            // adds whole and middle by half.
            const float d = box.bounds.h - n * line.bounds.h - (n - 1) * tb.line_space;
            if (yj == XTB_JUSTIFY_BOTTOM)
                y += d;
            else if (yj == XTB_JUSTIFY_MIDDLE)
                y += d / 2;
            if (line.page_break && line.last < last)
                last = line.last;
        }
        const jot& j = *get_jot(i);
        if (j.cb && j.cb->render_update)
            j.cb->render_update(j, tb, box);
        if (!(j.flag & (JOT_ETHEREAL | JOT_INVISIBLE)) && j.cb && j.cb->render)
            j.cb->render(j, tb, x + j.bounds.x, y);
    }
}

void xtextbox::layout::RenderToString(const xtextbox& box, int first, int last, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = '\0';
    first = std::max(first, 0);
    if (last < first)
        last = _jots_size;
    last = std::min(last, _jots_size);
    tb = box;
    for (int i = 0; i < first && i < _jots_size; ++i)
    {
        const jot& j = *get_jot(i);
        if (j.cb && j.cb->render_update)
            j.cb->render_update(j, tb, box);
    }
    size_t written = 0;
    for (int i = first; i < last && written < size - 1; ++i)
    {
        const jot& j = *get_jot(i);
        if (j.cb && j.cb->render_update)
            j.cb->render_update(j, tb, box);
        if ((j.flag & (JOT_ETHEREAL | JOT_INVISIBLE)) || !j.cb || !j.cb->render)
            continue;
        // One byte stays reserved for the NUL: a buffer of 8 takes 7 bytes of a longer run.
        const size_t n = std::min<size_t>(j.s.size, size - 1 - written);
        std::memcpy(buffer + written, j.s.text, n);
        written += n;
    }
    buffer[written] = '\0';
}

void xtextbox::text_render(const jot& j, const xtextbox& state, float x, float y)
{
    constexpr size_t kMaxRun = 1023;
    if (j.s.size >= kMaxRun)
        return;
    UI::Font* font = CNGTGetFont(state.font.id);
    const float cell = font ? font->GetGlyphHeight() : 0.0f;
    Graphics::Scene* scene = World::WorldPrivate::primaryScene;
    if (!font || cell <= 0 || !scene)
        return; // no font at all: nothing is drawn
    char text[kMaxRun + 1];
    std::memcpy(text, j.s.text, j.s.size);
    text[j.s.size] = '\0';
    UI::RenderTextArgs args;
    args.font = font;
    // The box counts 0 to 1 from the top left, the screen -1 to 1 with up positive: 0.25, 0.25
    // becomes -0.5, 0.5. The scales double for the same reason.
    args.boundRect = {2 * x - 1, 1 - 2 * y, 0, 0};
    args.clipRect = {-1, -1, 2, 2};
    args.xScale = 2 * state.font.width / cell;
    args.yScale = 2 * state.font.height / cell;
    const xColor c = state.font.color;
    args.color = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    args.brightness = state.brightness;
    args.z = state.draw_depth;
    UI::RenderText(scene, args, text, Graphics::Viewport::VisibilityMask(state.viewportMask));
}

// --- The cache -----------------------------------------------------------------------

namespace {

int clear_oldest_layout(bool only_with_data)
{
    const System::Time now = System::GetStartupTime();
    const System::Time decay(kLayoutDecaySeconds);
    int chosen = -1;
    for (int i = 0; i < kLayoutCacheSize; ++i)
    {
        xtextbox::layout& l = s_cache[i].layout;
        if (&l == gCurrentLayout || (only_with_data && !l.has_data()))
            continue;
        if ((now - s_cache[i].last_used).ticks > decay.ticks)
        {
            if (chosen < 0)
                chosen = i;
            // All stale layouts that qualify are cleared in one go, though only the first is
            // returned.
            l.clear();
        }
    }
    if (chosen >= 0)
        return chosen;
    for (int i = 0; i < kLayoutCacheSize; ++i)
    {
        const xtextbox::layout& l = s_cache[i].layout;
        if (&l == gCurrentLayout || (only_with_data && !l.has_data()))
            continue;
        if (chosen < 0 || s_cache[i].last_used < s_cache[chosen].last_used)
            chosen = i;
    }
    if (chosen >= 0)
        s_cache[chosen].layout.clear();
    return chosen;
}

uint32_t JotContextHash(const xtextbox::jot& j)
{
    return j.context ? xStrHash(static_cast<const char*>(j.context), j.context_size) : 0;
}

} // namespace

bool xtextbox::layout::changed(const xtextbox& box)
{
    const xtextbox& t = tb;
    // Colour and depth are not compared, because drawing copies the box into tb afresh. Of the
    // flags only those in the mask count.
    if (t.text_hash != box.text_hash || t.font.id != box.font.id || t.font.width != box.font.width ||
        t.font.height != box.font.height || t.font.space != box.font.space || t.bounds.x != box.bounds.x ||
        t.bounds.y != box.bounds.y || t.bounds.w != box.bounds.w || t.bounds.h != box.bounds.h ||
        ((t.flags ^ box.flags) & 0x70) != 0 || t.line_space != box.line_space)
        return true;
    for (int d = dynamics_size - 1; d >= 0; --d)
    {
        jot& j = *get_jot(dynamics[d]);
        const uint32_t before = JotContextHash(j);
        jot again{};
        alignas(8) uint8_t scratch[kContextBlockSize];
        again.context = scratch;
        // The tag is parsed again from its source text, and a different hash of its data means the
        // inserted value has changed.
        xtextbox_parse_next_jot(again, tb, box, j.s.text, j.s.size);
        if (xStrHash(static_cast<const char*>(again.context ? again.context : ""), again.context_size) != before)
            return true;
    }
    return false;
}

xtextbox::layout& xtextbox::temp_layout(bool reuse) const
{
    const System::Time now = System::GetStartupTime();
    int taken = -1;
    if (reuse)
    {
        for (int i = 0; i < kLayoutCacheSize && taken < 0; ++i)
            if (!s_cache[i].layout.changed(*this))
                taken = i;
    }
    if (taken < 0)
    {
        // An entry is always found: without the data condition at most the current layout is
        // passed over, and 15 others remain.
        taken = clear_oldest_layout(false);
        layout& l = s_cache[taken].layout;
        l.tb = *this;
        l.calc(*this, 0);
    }
    else
    {
        s_cache[taken].layout.tb = *this;
    }
    s_cache[taken].last_used = now;
    return s_cache[taken].layout;
}

void xtextbox::clear_layout_cache()
{
    for (LayoutCacheEntry& entry : s_cache)
    {
        entry.layout.clear();
        entry.last_used = System::Time();
    }
}

void xTextLayoutDumpState(System::JsonWriter& json)
{
    const System::Time now = System::GetStartupTime();
    json.Key("layouts");
    json.BeginArray();
    for (const LayoutCacheEntry& entry : s_cache)
    {
        if (!entry.layout.has_data())
            continue;
        json.BeginObject();
        json.Key("textHash");
        json.Hex(entry.layout.tb.text_hash);
        json.Key("age");
        json.Float((now - entry.last_used).Seconds());
        json.Key("jots");
        json.Int(entry.layout.jots_size());
        json.Key("lines");
        json.Int(entry.layout.lines_size());
        json.EndObject();
    }
    json.EndArray();
}

// --- The tag parser's hooks ----------------------------------------------------------

bool xTagParserKludgeHasTags(const char* text)
{
    return text && std::strchr(text, '{') != nullptr;
}

void xTagParserKludgeParse(const char* text, char* buffer, unsigned long size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = '\0';
    if (!text)
        return;
    xtextbox box = xtextbox::create(xfont::create(0, 0, 0, 0, {255, 255, 255, 255}, {0, 0, 1, 1},
                                                  {0, 0, 0, 255}, 0, 0),
                                    {0, 0, 1, 1}, XTB_WRAP_NONE, 0, 0, 0, 0, 0, 0);
    box.bounds.w = 1e30f; // one line: the text is only expanded
    box.set_text(text);
    // Calculated afresh each time, in a shared cache entry that is done with as soon as the string
    // is written.
    xtextbox::layout& l = box.temp_layout(false);
    l.RenderToString(box, 0, -1, buffer, size);
}
