// The rich-text layout: cutting into jots and merging, wrapping by words, by
// characters and not at all, drawing positions, the layout cache, and the
// markup tags (one table of cases: a text and the state or the text it makes).
#include "Core/x/xTextBox.h"

#include "Core/x/xCounter.h"
#include "Core/x/xTextDepot.h"
#include "Core/x/xTimer.h"
#include "Tests/fixtures/TextWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace xTextBoxTest {

using Fixtures::TextWorld;

// Four different values, so a case that changes one channel shows which: r=0.5 must give {128, 20,
// 30, 40}.
const xColor kBoxColour{10, 20, 30, 40};

// A box at (0, 0) of width w and height 1; characters `size` wide and 0.1 high.
xtextbox Box(float w, uint32_t flags = 0, float lineSpace = 0, float size = 0.1f)
{
    const xfont font = xfont::create(0, size, 0.1f, 0, kBoxColour, {0, 0, 1, 1}, {0, 0, 0, 255}, 2, 2);
    return xtextbox::create(font, {0, 0, w, 1}, flags, lineSpace, 0, 0, 0, 0, 0);
}

// The visible text of each line.
std::vector<std::string> Lines(xtextbox& box, const char* text)
{
    box.set_text(text);
    xtextbox::layout& l = box.temp_layout(false);
    std::vector<std::string> lines;
    for (int i = 0; i < l.lines_size(); ++i)
    {
        const xtextbox::jot_line& line = *l.get_jot_line(i);
        char buffer[256];
        l.RenderToString(box, line.first, line.last, buffer, sizeof buffer);
        lines.push_back(buffer);
    }
    return lines;
}

TEST(xTextBox, LinesWrapByWordsByCharactersOrNotAtAll)
{
    TextWorld world;
    // The widths decide the cut. With 0.125 per character, "AA BB" in 0.45 passes the width at its
    // fourth character and goes back to the space. "AAA" in 0.2 has no space to go back to: the
    // second character reaches 0.25 and stays, so "AA" is wider than the box. "AAAB" in 0.375 ends
    // at the third, as reaching the width already closes the line. By characters in 0.3, the third
    // would reach 0.375 and moves down instead; without wrapping it stays and the rest is dropped.
    const struct
    {
        const char* what;
        float width;
        uint32_t flags;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        // Characters are 0.125 wide (exact in binary, so widths add up exactly).
        {"one line", 1, 0, "AB BA", {"AB BA"}},
        {"words wrap at the space, which goes", 0.45f, 0, "AA BB", {"AA", "BB"}},
        {"a word longer than the box stays whole on its own line", 0.3f, 0, "A AAA", {"A", "AAA"}},
        {"without a break the line keeps what it holds", 0.2f, 0, "AAA", {"AA", "A"}},
        {"a line exactly as wide is kept", 0.375f, 0, "AAAB", {"AAA", "B"}},
        {"characters wrap one at a time", 0.3f, XTB_WRAP_CHAR, "AAAB", {"AA", "AB"}},
        {"no wrapping cuts after the first overflow", 0.3f, XTB_WRAP_NONE, "AAABBB A", {"AAA"}},
        // The newline merges into its run: the run is visible and holds it.
        {"a newline ends a line", 1, 0, "AB\nBA", {"AB\n", "BA"}},
        {"only tags: nothing shows", 1, 0, "{c=00FF00}{w=0.1}", {""}},
        {"a broken tag is text", 1, 0, "A{cB", {"A{cB"}},
    };
    for (const auto& c : cases)
    {
        xtextbox box = Box(c.width, c.flags, 0, 0.125f);
        EXPECT_EQ(Lines(box, c.text), c.lines) << c.what;
    }

    // Merging: "A B" is one jot of three characters.
    xtextbox box = Box(1);
    box.set_text("A B");
    xtextbox::layout& l = box.temp_layout(false);
    ASSERT_EQ(l.jots_size(), 1);
    EXPECT_EQ(l.get_jot(0)->s.size, 3u);
    // Three characters of 0.1 each, the space included. The tolerance is needed because 0.1 has no
    // exact binary form, unlike the 0.125 used above.
    EXPECT_NEAR(l.get_jot(0)->bounds.w, 0.3f, 1e-6f);
    // No merging keeps every character a jot.
    xtextbox single = Box(1, XTB_NO_MERGE);
    single.set_text("A B");
    EXPECT_EQ(single.temp_layout(false).jots_size(), 3);
}

// A tag that draws nothing but records where it is drawn.
std::vector<std::pair<float, float>> g_probes;
// The callback is a plain function pointer and can capture nothing, so the positions go to the
// global g_probes. They pile up across draws, so a test clears them before each render it
// measures.
void ProbeRender(const xtextbox::jot&, const xtextbox&, float x, float y)
{
    g_probes.emplace_back(x, y);
}
// ParseProbe stores the address of this table in the jot, so it has to outlive the layouts that
// use it and can't be local to a test.
const xtextbox::callback kProbe = {&ProbeRender, nullptr, nullptr};
// Turns the tag's jot into something that is laid out and drawn: clears the two flags that would
// keep it out, hooks up the callback and gives it bounds. The width of 0 leaves x where it was,
// while the font's height gives the line its 0.1.
void ParseProbe(xtextbox::jot& j, const xtextbox& state, const xtextbox&, const xtextbox::split_tag&)
{
    j.flag &= uint16_t(~(xtextbox::JOT_ETHEREAL | xtextbox::JOT_INVISIBLE));
    j.cb = &kProbe;
    j.bounds = {0, 0, 0, state.font.height};
}

TEST(xTextBox, DrawingFromALaterLinePlacesItFirstPlusItsLineSpaces)
{
    TextWorld world;
    const xtextbox::tag_type probe[] = {{{"probe", 5}, &ParseProbe, nullptr, nullptr}};
    xtextbox::register_tags(probe, 1);
    xtextbox box = Box(1, 0, 0.05f);
    box.bounds.x = 0.2f;
    box.bounds.y = 0.3f;
    box.set_text("{probe}{n}{probe}{n}{probe}");
    xtextbox::layout& l = box.temp_layout(false);
    ASSERT_EQ(l.lines_size(), 3);
    g_probes.clear();
    // An end of -1 stands for the last jot, so this draws the whole text.
    l.render(box, true, 0, -1);
    ASSERT_EQ(g_probes.size(), 3u);
    // Each line adds its height of 0.1 and one line space of 0.05: the probes stand at 0.3, 0.45
    // and 0.6.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g_probes[size_t(i)].second, 0.3f + 0.1f * float(i) + 0.05f * float(i), 1e-6f) << i;
    EXPECT_NEAR(g_probes[0].first, 0.2f, 1e-6f);

    // From the third line's jot: placed as the first line, plus 2 x line_space.
    const int third = l.get_jot_line(2)->first;
    g_probes.clear();
    l.render(box, true, third, -1);
    ASSERT_EQ(g_probes.size(), 1u);
    // Gives 0.4, not the 0.6 of the full drawing: the heights of the two skipped lines fall away,
    // their line spaces remain.
    EXPECT_NEAR(g_probes[0].second, 0.3f + 2 * 0.05f, 1e-6f);

    // Right and centre justification move the line by the room left.
    const std::pair<uint32_t, float> justified[] = {{XTB_JUSTIFY_RIGHT, 0.2f + 1.0f}, {XTB_JUSTIFY_CENTER, 0.2f + 0.5f}};
    // The probe is 0 wide in a box 1 wide, so the room left is the whole 1: right puts it at 1.2,
    // centre at 0.7.
    for (const auto& [flags, x] : justified)
    {
        xtextbox right = Box(1, flags);
        right.bounds.x = 0.2f;
        right.set_text("{probe}");
        g_probes.clear();
        right.temp_layout(false).render(right, true, 0, -1);
        ASSERT_EQ(g_probes.size(), 1u);
        EXPECT_NEAR(g_probes[0].first, x, 1e-6f) << flags;
    }
}

TEST(xTextBox, TextsThatDifferOnlyInCaseShareOneCachedLayout)
{
    TextWorld world;
    xtextbox first = Box(1);
    first.set_text("Hello World");
    xtextbox second = Box(1);
    second.set_text("HELLO world");
    // With true the layout comes from the shared cache, so equal addresses mean that one layout
    // serves both boxes.
    xtextbox::layout& a = first.temp_layout(true);
    xtextbox::layout& b = second.temp_layout(true);
    EXPECT_EQ(&a, &b);
    xtextbox other = Box(0.5f);
    other.set_text("Hello World");
    EXPECT_NE(&other.temp_layout(true), &a) << "other bounds: another layout";
    xtextbox third = Box(1);
    third.set_text("Hello Worle");
    EXPECT_NE(&third.temp_layout(true), &a);
}

TEST(xTextBox, TheJapaneseRuleKeepsACharacterWithAFollowingMarkerAndItsNextCharacter)
{
    TextWorld world;
    xtextbox::japanese_word_breaking = true;
    // Two CJK characters, a U+E000 marker and a third: the second, the marker
    // and the third are one jot; the first may break before it.
    const char* text = "\xE6\x97\xA5\xE6\x9C\xAC\xEE\x80\x80\xE8\xAA\x9E";
    // Merging could join neighbouring jots too; with it off, a jot of several characters has to
    // come from the rule.
    xtextbox box = Box(1, XTB_NO_MERGE);
    box.set_text(text);
    xtextbox::layout& l = box.temp_layout(false);
    // Switched off before the first ASSERT: a failing one leaves the test at once, and the rule
    // would stay on for the tests that follow.
    xtextbox::japanese_word_breaking = false;
    ASSERT_EQ(l.jots_size(), 2);
    // Sizes count bytes, and each of these characters takes three in UTF-8: 3 for the first jot, 3
    // x 3 = 9 for the second.
    EXPECT_EQ(l.get_jot(0)->s.size, 3u);
    EXPECT_TRUE(l.get_jot(0)->flag & xtextbox::JOT_JAPANESE_BREAK);
    EXPECT_EQ(l.get_jot(1)->s.size, 9u) << "character, marker and character together";
    EXPECT_FALSE(l.get_jot(1)->flag & xtextbox::JOT_JAPANESE_BREAK);
}

// --- Tags ----------------------------------------------------------------------------

struct TagCase
{
    const char* text;
    // What the drawing state or the text shows after the text is laid out and
    // drawn (to a string).
    std::function<bool(const xtextbox& laidOut, const xtextbox& drawn, const std::string& shown)> holds;
    const char* what;
};

TEST(xTextBox, TagsChangeTheStateOrInsertText)
{
    // Keys and texts for the insert tags. NESTED holds a tag itself, so inserting it has to parse
    // the inserted text too.
    TextWorld world(TextWorld::Texts{{"GREETING", "Hi"}, {"NESTED", "<{i:GREETING}>"}});
    // The timer and counter tags look objects up by these names. A name may be given before its
    // object is added, as here, or after, as for tally.
    world.Name(0x500, "clock");
    auto* timer = world.Add<xTimer>(0x500, "Timer", {{"Value", 125.7}});
    auto* counter = world.Add<xCounter>(0x600, "Counter", {{"Value", -3}});
    world.Name(0x600, "tally");
    ASSERT_TRUE(timer && counter);
    // Shows as 2:05: two minutes leave 5.7 seconds, and the fraction is dropped, not rounded.
    timer->secondsLeft = 125.7f;
    // Slots count from 0 but the d tag counts from 1, so d:1 reads this text and d:33 asks for
    // slot 32, one past the last.
    gTextDepot.SetString(0, "depot one");

    const auto colour = [](const xtextbox& s, xColor c) { return s.font.color == c; };
    // Worked values: half of 255 is 127.5 and becomes 128; half of the alpha 40 is 20; 4294967297
    // is 2^32 + 1 and would shrink to 1 in 32 bits. Three colour digits, the action % and the word
    // nonee are not understood and leave the state as it was. The wrap cases look at the state
    // after layout; the colour, font and justify cases look at the state after drawing.
    const TagCase cases[] = {
        {"{c=00FF00}", [&](auto&, auto& d, auto&) { return colour(d, {0, 255, 0, 40}); }, "RGB set, alpha kept"},
        {"{C=00ff00}", [&](auto&, auto& d, auto&) { return colour(d, {0, 255, 0, 40}); }, "capitals alike"},
        {"{c=0x00FF00}", [&](auto&, auto& d, auto&) { return colour(d, {0, 255, 0, 40}); }, "0x and six digits"},
        {"{c=80FF0000}", [&](auto&, auto& d, auto&) { return colour(d, {255, 0, 0, 40}); }, "alpha digits ignored"},
        {"{c+000001}", [&](auto&, auto& d, auto&) { return colour(d, {10, 20, 31, 40}); }, "adds per channel"},
        {"{c=00F}", [&](auto&, auto& d, auto&) { return colour(d, kBoxColour); }, "too short: nothing"},
        {"{c=00FF00}{reset=c}", [&](auto&, auto& d, auto&) { return colour(d, kBoxColour); }, "reset colour"},
        {"{r=0.5}", [&](auto&, auto& d, auto&) { return colour(d, {128, 20, 30, 40}); }, "red alone"},
        {"{a*0.5}", [&](auto&, auto& d, auto&) { return colour(d, {10, 20, 30, 20}); }, "alpha read alone"},
        {"{w*0.5}", [](auto&, auto& d, auto&) { return d.font.width == 0.05f; }, "halves the width"},
        {"{w=2}", [](auto&, auto& d, auto&) { return d.font.width == 1.0f; }, "clamped to 1"},
        {"{h+0.1}", [](auto&, auto& d, auto&) { return std::abs(d.font.height - 0.2f) < 1e-6f; }, "adds"},
        {"{w%2}", [](auto&, auto& d, auto&) { return d.font.width == 0.1f; }, "an unknown action"},
        {"{wrap=none}", [](auto& l, auto&, auto&) { return (l.flags & XTB_WRAP_MASK) == XTB_WRAP_NONE; }, "wrap"},
        {"{wrap=nonee}", [](auto& l, auto&, auto&) { return (l.flags & XTB_WRAP_MASK) == 0; }, "five letters"},
        {"{xj=right}", [](auto&, auto& d, auto&) { return (d.flags & XTB_JUSTIFY_X_MASK) == 1; }, "right"},
        {"{yj=bottom}", [](auto&, auto& d, auto&) { return (d.flags & XTB_JUSTIFY_Y_MASK) == 4; }, "bottom"},
        {"{yj=center}", [](auto&, auto& d, auto&) { return (d.flags & XTB_JUSTIFY_Y_MASK) == 8; }, "centre"},
        {"{f=4294967297}", [](auto&, auto& d, auto&) { return d.font.id == 0x100000001ull; }, "a 64-bit font id"},
        {"{w=0.5}{c=00FF00}{yj=bottom}{~=all}",
         [&](auto&, auto& d, auto&) { return d.font.width == 0.1f && colour(d, kBoxColour) && d.flags == 0; },
         "reset all"},
        {"A{i:GREETING}B", [](auto&, auto&, auto& s) { return s == "AHiB"; }, "insert"},
        {"A{i:MISSING}B", [](auto&, auto&, auto& s) { return s == "AB"; }, "a missing key inserts nothing"},
        {"{i:NESTED}", [](auto&, auto&, auto& s) { return s == "<Hi>"; }, "inserts nest"},
        {"{ih:0x0000211C}", [](auto&, auto&, auto& s) { return s.empty(); }, "a hash not in the table"},
        {"{d:1}", [](auto&, auto&, auto& s) { return s == "depot one"; }, "the depot"},
        {"{d:33}", [](auto&, auto&, auto& s) { return s.empty(); }, "no such slot"},
        {"{timer:clock}", [](auto&, auto&, auto& s) { return s == "2:05"; }, "a timer"},
        {"{timer:tally}", [](auto&, auto&, auto& s) { return s.empty(); }, "not a timer: nothing"},
        {"{counter:tally}", [](auto&, auto&, auto& s) { return s == "-3"; }, "a counter"},
        {"A{}B", [](auto&, auto&, auto& s) { return s == "A{B"; }, "a literal brace"},
        {"A{nbsp}B", [](auto&, auto&, auto& s) { return s == "A B"; }, "a non-breaking space"},
        {"A{nosuchtag}B", [](auto&, auto&, auto& s) { return s == "AB"; }, "an unknown tag"},
    };
    for (const TagCase& c : cases)
    {
        xtextbox box = Box(10);
        box.set_text(c.text);
        xtextbox::layout& l = box.temp_layout(false);
        // A copy, taken before drawing: l.tb is the running state that tags change, and
        // RenderToString below changes it again.
        const xtextbox laidOut = l.tb;
        char shown[256];
        l.RenderToString(box, 0, -1, shown, sizeof shown);
        EXPECT_TRUE(c.holds(laidOut, l.tb, shown)) << c.what << ": " << c.text << " shows \"" << shown << "\"";
    }

    // A missing key takes no room.
    xtextbox box = Box(10);
    box.set_text("A{i:MISSING}B");
    float w = 0, h = 0;
    box.temp_layout(false).get_max_bounds(w, h);
    EXPECT_NEAR(w, 0.2f, 1e-6f);

    // The hash form of a key that is there.
    char hex[32];
    // The padding to eight digits keeps the form fixed for a hash with leading zeros. The hash
    // must match the one the table is searched by, or the lookup finds nothing.
    std::snprintf(hex, sizeof hex, "{ih:0x%08X}", Util::StringHashBB("GREETING"));
    box.set_text(hex);
    char shown[64];
    box.temp_layout(false).RenderToString(box, 0, -1, shown, sizeof shown);
    EXPECT_STREQ(shown, "Hi");
}

TEST(xTextBox, RegisteringATagOfAnExistingNameReplacesItAndKeepsTheTableSorted)
{
    TextWorld world;
    const int before = xtextbox::format_tags_size();
    int at = -1;
    // Copied by value: the pointer leads to the table's entry, which is about to be replaced, and
    // the copy is needed to put it back at the end.
    const xtextbox::tag_type colour = *xtextbox::find_format_tag({"c", 1}, at);
    const xtextbox::tag_type tags[] = {{{"aaa", 3}, nullptr, nullptr, nullptr},
                                       {{"C", 1}, &ParseProbe, nullptr, nullptr},
                                       {{"zzz", 3}, nullptr, nullptr, nullptr}};
    xtextbox::register_tags(tags, 3);
    EXPECT_GE(xtextbox::format_tags_size(), before + 2);
    int index = -1;
    const xtextbox::tag_type* c = xtextbox::find_format_tag({"c", 1}, index);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parse_tag, &ParseProbe) << "the new entry replaced the old";
    // Strictly below zero for each pair of neighbours: this proves the order and also that no name
    // is there twice in another case.
    for (int i = 1; i < xtextbox::format_tags_size(); ++i)
        EXPECT_LT(icompare(xtextbox::format_tag_at(i - 1)->name, xtextbox::format_tag_at(i)->name), 0) << i;
    xtextbox::register_tags(&colour, 1); // the colour tag back for the other tests
    EXPECT_EQ(xtextbox::find_format_tag({"c", 1}, at)->parse_tag, colour.parse_tag);
}

TEST(xTextBox, ADynamicInsertLaysOutAgainWhenItsTextChanges)
{
    TextWorld world;
    auto* timer = world.Add<xTimer>(0x500, "Timer", {{"Value", 10}});
    world.Name(0x500, "clock");
    timer->secondsLeft = 65;
    xtextbox box = Box(10);
    box.set_text("T{timer:clock}");
    char shown[64];
    xtextbox::layout* l = &box.temp_layout(true);
    l->RenderToString(box, 0, -1, shown, sizeof shown);
    EXPECT_STREQ(shown, "T1:05");
    EXPECT_EQ(&box.temp_layout(true), l) << "unchanged: served from the cache";
    // The box's own text stays the same, but the inserted time goes from 1:05 to 1:04, so the
    // cached layout no longer fits.
    timer->secondsLeft = 64.5f;
    box.temp_layout(true).RenderToString(box, 0, -1, shown, sizeof shown);
    EXPECT_STREQ(shown, "T1:04");
}

} // namespace xTextBoxTest
