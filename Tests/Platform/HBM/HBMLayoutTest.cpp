// The home-button menu's layout files: what the tools write reads back, and a
// file that is not a whole, valid layout is refused with its line; the d-pad
// moves the focus by where the buttons stand.
#include "Platform/HBM/HBMLayout.h"
#include "Tools/HBM/HomeMenuLayoutWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Parses a text that must be refused and returns the message. If the parser accepts it, the
// expectation fails and prints the text, and the caller's comparison still runs. The length is
// passed on its own, so a zero byte inside the text reaches the parser.
std::string LayoutError(const std::string& text)
{
    HBM::Layout layout;
    std::string error;
    EXPECT_FALSE(HBM::ParseLayout(text.data(), text.size(), &layout, &error)) << text;
    return error;
}

TEST(HBMLayout, WhatTheToolsWriteReadsBack)
{
    HBM::Layout layout = HBM::DefaultLayout();
    layout.title = Tools::HomeMenuText("Menü HOME", false);
    // These numbers sit on the edge of what is accepted: the refusal test below shows that x 305,
    // y -229 and a size of 0 are turned down.
    layout.buttons[HBM::LAYOUT_RESET] = {"Neu starten", 304, -228, 608, 1};
    const std::string file = Tools::WriteHomeMenuLayout(layout);
    HBM::Layout read;
    std::string error;
    // The comparisons below mean nothing if the parse failed, so this one ends the test and prints
    // the message and the file.
    ASSERT_TRUE(HBM::ParseLayout(file.data(), file.size(), &read, &error)) << error << "\n" << file;
    // The two UTF-8 bytes of the umlaut become the single Windows-1252 byte FC.
    EXPECT_EQ(read.title, "Men\xFC HOME") << "in the console font's encoding";
    for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
    {
        EXPECT_EQ(read.buttons[b].label, layout.buttons[b].label) << b;
        EXPECT_EQ(read.buttons[b].x, layout.buttons[b].x) << b;
        EXPECT_EQ(read.buttons[b].y, layout.buttons[b].y) << b;
        EXPECT_EQ(read.buttons[b].w, layout.buttons[b].w) << b;
        EXPECT_EQ(read.buttons[b].h, layout.buttons[b].h) << b;
    }
    // Comments, blank lines, CR LF line ends and any order of lines.
    const std::string handWritten = "# a layout\r\nqxhbm 1\r\n\r\nbutton reset \"R\" 1 2 3 4\r\nbutton menu \"M\" 0 0 "
                                    "9 9\r\ntitle \"T\"\r\nbutton close \"C\" -1 -2 30 40";
    // The last line has no line end and must still count. The result goes into the same object as
    // before, so the old title and buttons have to be replaced.
    ASSERT_TRUE(HBM::ParseLayout(handWritten.data(), handWritten.size(), &read, &error)) << error;
    EXPECT_EQ(read.title, "T");
    EXPECT_EQ(read.buttons[HBM::LAYOUT_CLOSE].label, "C");
    EXPECT_EQ(read.buttons[HBM::LAYOUT_CLOSE].h, 40);

    EXPECT_THROW(Tools::HomeMenuText("\xE6\x97\xA5", false), std::runtime_error) << "no kanji in Windows-1252";
    // The three UTF-8 bytes of one hiragana letter become two bytes; the flag chooses the
    // encoding.
    EXPECT_EQ(Tools::HomeMenuText("\xE3\x81\xAE", true), "\x82\xCC") << "Shift-JIS for Japanese";
    // The writer refuses a width of 0 itself, in line with the parser's lower limit of 1, so it
    // does not produce a file that cannot be read back.
    layout.buttons[HBM::LAYOUT_MENU].w = 0;
    EXPECT_THROW(Tools::WriteHomeMenuLayout(layout), std::runtime_error);
}

TEST(HBMLayout, AFileThatIsNotAWholeValidLayoutIsRefusedWithItsLine)
{
    const std::string buttons = "button close \"C\" 0 0 10 10\nbutton menu \"M\" 0 0 10 10\n"
                                "button reset \"R\" 0 0 10 10\n";
    const struct
    {
        // A std::string, because the case with a zero byte gives its length explicitly; a plain C
        // string would end at that byte.
        std::string text;
        // Only the start of the message. A fault in one line begins with that line's number, while
        // an empty file or a missing title or button has no line to name.
        const char* error;
    } cases[] = {
        {"", "the file is empty"},
        {"qxhbm 2\n", "line 1: the file does not start with \"qxhbm 1\""},
        {"title \"T\"\n", "line 1: the file does not start"},
        {"qxhbm 1\n" + buttons, "no title"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 0 10 10\n", "no menu button"},
        {"qxhbm 1\ntitle \"T\"\ntitle \"U\"\n", "line 3: a second title"},
        {"qxhbm 1\ntitle T\n", "line 2: a text must be in double quotes"},
        {"qxhbm 1\ntitle \"T\n", "line 2: a text without its closing quote"},
        {"qxhbm 1\ntitle \"" + std::string(41, 'x') + "\"\n", "line 2: a text longer than 40 bytes"},
        {"qxhbm 1\ntitle \"a\tb\"\n", "line 2: a control character in a text"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 305 0 10 10\n", "line 3: \"305\" is not a whole number from -304"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 -229 10 10\n", "line 3: \"-229\" is not"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 0 0 10\n", "line 3: \"0\" is not a whole number from 1"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 0 10 1e3\n", "line 3: \"1e3\" is not"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 0 10 99999999999999999999\n", "line 3: \"9999"},
        {"qxhbm 1\ntitle \"T\"\nbutton close \"C\" 0 0 10\n", "line 3: a button is NAME"},
        {"qxhbm 1\ntitle \"T\"\nbutton exit \"C\" 0 0 10 10\n", "line 3: a button is close, menu or reset"},
        {"qxhbm 1\ntitle \"T\"\n" + buttons + "button menu \"M\" 0 0 10 10\n", "line 6: a second menu button"},
        {"qxhbm 1\nsize 3\n", "line 2: \"size\" is not a title or a button"},
        {"qxhbm 1\ntitle \"T\" a b c d e f g h\n", "line 2: too many words"},
        {std::string("qxhbm 1\ntitle \"T\0\"\n", 20), "line 2: a zero byte"},
    };
    for (const auto& c : cases)
    {
        const std::string error = LayoutError(c.text);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got \"" << error << "\" for:\n" << c.text;
    }
}

TEST(HBMLayout, TheFocusMovesToTheButtonThatLiesThatWay)
{
    using namespace HBM;
    // The default layout: close below, the console's menu on the left and
    // reset on the right, both above close.
    const Layout standard = DefaultLayout();
    // The same three in a row from left to right: menu, close, reset.
    Layout row = standard;
    // The buttons stand 200 apart and are 120 wide, so they do not overlap, and they share y 0, so
    // none lies above or below another.
    row.buttons[LAYOUT_MENU] = {"Console Menu", -200, 0, 120, 60};
    row.buttons[LAYOUT_CLOSE] = {"Close", 0, 0, 120, 60};
    row.buttons[LAYOUT_RESET] = {"Reset", 200, 0, 120, 60};
    const struct
    {
        // A reference, so the rows share the two layouts above, which outlive the table.
        const Layout& layout;
        // A dy of 1 means up and -1 means down, since y grows upwards. When no button lies that
        // way the answer is the starting button, so to equals from.
        int from, dx, dy, to;
        const char* what;
    } cases[] = {
        {standard, LAYOUT_RESET, 1, 0, LAYOUT_RESET, "nothing right of reset: the focus stays"},
        {standard, LAYOUT_RESET, -1, 0, LAYOUT_MENU, "left of reset, level with it"},
        {standard, LAYOUT_RESET, 0, -1, LAYOUT_CLOSE, "below reset"},
        {standard, LAYOUT_RESET, 0, 1, LAYOUT_RESET, "nothing above reset"},
        {standard, LAYOUT_MENU, 1, 0, LAYOUT_RESET, "straight right before close at a slant"},
        {standard, LAYOUT_MENU, -1, 0, LAYOUT_MENU, "nothing left of the menu"},
        {standard, LAYOUT_MENU, 0, -1, LAYOUT_CLOSE, "below the menu"},
        {standard, LAYOUT_CLOSE, 1, 0, LAYOUT_RESET, "right of close"},
        {standard, LAYOUT_CLOSE, -1, 0, LAYOUT_MENU, "left of close"},
        {standard, LAYOUT_CLOSE, 0, -1, LAYOUT_CLOSE, "nothing below close"},
        {row, LAYOUT_MENU, 1, 0, LAYOUT_CLOSE, "the nearer of two that way"},
        {row, LAYOUT_CLOSE, 1, 0, LAYOUT_RESET, "on along the row"},
        {row, LAYOUT_CLOSE, 0, 1, LAYOUT_CLOSE, "nothing above a row"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusToward(c.layout, c.from, c.dx, c.dy), c.to) << c.what;
    // Up from close: one of the two above it.
    const int up = FocusToward(standard, LAYOUT_CLOSE, 0, 1);
    EXPECT_TRUE(up == LAYOUT_MENU || up == LAYOUT_RESET) << up;
}

} // namespace
