// The older engine's rich-text box: a font, a rectangle on the screen, flags
// for justification and wrapping, and texts that may carry markup tags in
// braces. A layout cuts the texts into jots (a run of characters, one
// character or one tag), fits them into lines inside the box and draws them;
// laid-out texts are kept in a cache of 16, so a text drawn every frame is
// laid out once. Coordinates are fractions of the screen, y downwards.
//
// Sections: the box and its jots; the layout; the tag table (xTextTags.cpp).
#pragma once

#include "Core/x/xFont.h"
#include "Core/x/xString.h"

#include <cstddef>
#include <cstdint>

namespace System {
class JsonWriter;
}

struct xtextbox
{
    struct jot;
    struct layout;
    struct split_tag;

    // What a jot does: drawn (render), and its effect on the working state
    // while laying out and while drawing.
    struct callback
    {
        void (*render)(const jot&, const xtextbox& state, float x, float y);
        void (*layout_update)(const jot&, xtextbox& state, const xtextbox& box);
        void (*render_update)(const jot&, xtextbox& state, const xtextbox& box);
    };

    using tag_fn = void (*)(jot&, const xtextbox& state, const xtextbox& box, const split_tag&);

    // A tag of the table: its name and what reading and resetting it do.
    struct tag_type
    {
        substr name;
        tag_fn parse_tag;
        tag_fn reset_tag;
        void* context;
    };

    // A tag's text in four parts; value is trimmed and not terminated.
    struct split_tag
    {
        substr tag, name, action, value;
    };

    // Jot flags.
    enum : uint16_t
    {
        JOT_INVISIBLE = 1 << 0,      // not drawn
        JOT_ETHEREAL = 1 << 1,       // takes no room, never merged
        JOT_MERGE = 1 << 2,          // joins neighbouring mergeable jots of its callback
        JOT_WORD_BREAK = 1 << 3,     // a line may end after it
        JOT_WORD_END = 1 << 4,       // a line may end after it (hyphen)
        JOT_LINE_BREAK = 1 << 5,     // the line ends after it
        JOT_STOP = 1 << 6,           // the layout ends at it
        JOT_TAB = 1 << 7,            // a tab (no layout effect)
        JOT_INSERT = 1 << 8,         // context holds context_size bytes laid out in its place
        JOT_DYNAMIC = 1 << 9,        // its text may change from frame to frame
        JOT_PAGE_BREAK = 1 << 10,    // the line and the page end after it
        JOT_STATEFUL = 1 << 11,      // carried
        JOT_JAPANESE_BREAK = 1 << 12 // a line may end before it
    };

    struct jot
    {
        substr s; // the text it covers (a tag's whole text, braces included)
        uint16_t flag;
        uint16_t context_size;
        void* context; // a tag's data
        uint64_t value; // a tag's value kept in the jot itself
        basic_rect<float> bounds; // x in its line, y top relative to the baseline (0 or less), w, h
        basic_rect<float> render_bounds;
        const callback* cb;
        const tag_type* tag;
    };

    struct jot_line
    {
        basic_rect<float> bounds; // y below the previous lines, w the sum of its jots
        float baseline;           // from the line's top
        int first, last;          // jots [first, last)
        bool page_break;
    };

    static xtextbox create(const xfont& font, const basic_rect<float>& bounds, unsigned flags, float line_space,
                           float tab_stop, float left_indent, float right_indent, float draw_depth,
                           unsigned char brightness);

    void set_text(const char** texts, const unsigned long* sizes, unsigned long count);
    void set_text(const char* text, unsigned long size);
    void set_text(const char* text);

    // A layout of this box from the cache, laid out again unless `reuse` finds
    // an unchanged one. Valid until a later temp_layout evicts it.
    layout& temp_layout(bool reuse) const;
    void render(layout& l, bool unused, int first, int last) const;

    // The default drawing of text jots.
    static void text_render(const jot& j, const xtextbox& state, float x, float y);
    static const callback text_cb;

    // Clears the 16 cached layouts (every scene start).
    static void clear_layout_cache();

    // --- Tags (xTextTags.cpp) ---
    static const tag_type* find_format_tag(const substr& name, int& index);
    // Merges a sorted table of tags into the active one; an entry of an
    // existing name replaces it. A merged table past 128 entries keeps the
    // first 128 (reported once).
    static void register_tags(const tag_type* tags, unsigned long count);
    static int format_tags_size();
    static const tag_type* format_tag_at(int i);

    // Tag argument lists: "{name:arg, arg; name=arg}".
    struct tag_entry
    {
        substr name;
        char op; // '=', ':', '+', '*' or 0
        substr* args;
        unsigned long args_size;
    };
    struct tag_entry_list
    {
        tag_entry* entries;
        unsigned long size;
    };
    static tag_entry_list read_tag(const substr& tag);
    static tag_entry* find_entry(const tag_entry_list& list, const substr& name);
    static unsigned long read_list(const tag_entry& entry, float* out, unsigned long n);

    // Resets the texture and model tags' defaults (every layout's start).
    static void reset_tag_defaults();

    // Set at start-up when the game's language is Japanese: a CJK character
    // followed by U+E000 keeps the next character on its line.
    static bool japanese_word_breaking;

    xfont font;
    uint8_t brightness;
    uint8_t pad[3];
    basic_rect<float> bounds;
    float draw_depth;
    uint32_t flags;
    float line_space;
    float tab_stop, left_indent, right_indent;
    const callback* cb;
    void* context;
    const char** texts;
    const unsigned long* text_sizes;
    unsigned long texts_size;
    substr text;
    unsigned long text_size_storage; // the size of `text` as a text size
    const char* text_storage;        // the single text's pointer
    uint32_t text_hash;
    uint16_t viewportMask;
};

// A laid-out text. Its blocks come from the shared pools.
struct xtextbox::layout
{
    static constexpr int kMaxDynamics = 64;

    void calc(const xtextbox& box, int start);
    void render(const xtextbox& box, bool unused, int first, int last);
    void RenderToString(const xtextbox& box, int first, int last, char* buffer, size_t size);
    void get_max_bounds(float& width, float& height) const;
    void clear();
    bool has_data() const;
    bool changed(const xtextbox& box);

    int jots_size() const { return _jots_size; }
    int lines_size() const { return _lines_size; }
    jot* get_jot(int i) const;
    jot_line* get_jot_line(int i) const;

    // Internal steps.
    jot* get_new_jot();
    jot_line* get_new_jot_line();
    void* add_context_data(const void* data, size_t n);
    bool fit_line(bool final);
    bool next_line();
    void trim_line(jot_line& line);
    void merge_line(jot_line& line);
    void bound_line(jot_line& line);
    void erase_jots(int first, int end);
    void clear_jots();
    void clear_jot_lines();
    void clear_context_buffers();
    void free_unused_blocks();

    xtextbox tb{}; // the working state
    int first_jot_block = -1;
    int _jots_size = 0;
    int first_line_block = -1;
    int _lines_size = 0;
    int first_context_buffer = -1;
    uint16_t dynamics[kMaxDynamics] = {};
    int dynamics_size = 0;
};


inline void xtextbox::render(layout& l, bool unused, int first, int last) const
{
    l.render(*this, unused, first, last);
}

// Flag bits of xtextbox::flags.
enum : uint32_t
{
    XTB_JUSTIFY_X_MASK = 0x03, // 0 left, 1 right, 2 centre
    XTB_JUSTIFY_RIGHT = 0x01,
    XTB_JUSTIFY_CENTER = 0x02,
    XTB_JUSTIFY_Y_MASK = 0x0C, // 0 top, 4 bottom, 8 centre
    XTB_JUSTIFY_BOTTOM = 0x04,
    XTB_JUSTIFY_MIDDLE = 0x08,
    XTB_WRAP_MASK = 0x30, // 0 words, 0x10 characters, 0x20 none
    XTB_WRAP_CHAR = 0x10,
    XTB_WRAP_NONE = 0x20,
    XTB_NO_MERGE = 0x80,
};

// Reads one jot from `text` (at most `size` bytes, ending at a NUL) with the
// working state and the box; returns where the next jot starts.
const char* xtextbox_parse_next_jot(xtextbox::jot& a, const xtextbox& state, const xtextbox& box, const char* text,
                                    size_t size);

// The laid-out text cache for the state dump: each entry's text hash and age.
void xTextLayoutDumpState(System::JsonWriter& json);

// Expands a text's markup into plain text (the tag parser's hooks).
bool xTagParserKludgeHasTags(const char* text);
void xTagParserKludgeParse(const char* text, char* buffer, unsigned long size);
