// Reports longer than the report buffer: cut after a whole line, with a mark
// that says how much was left out. Words from outside data quoted in reports:
// escaped where they are not plain text. Faults met again and again: said once
// per cause, counted, and the counts said at the end.
#include "Platform/OS/OS.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// `count` numbered lines of `width` characters each, the newline included.
std::string Lines(int count, size_t width)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(width - 1, '.');
        text += line + "\n";
    }
    return text;
}

TEST(OSReport, AReportLongerThanTheBufferIsCutAtALinesEndWithAMark)
{
    const struct
    {
        const char* what;
        std::string report;
        std::string kept; // what stays before the mark
        std::string mark;
    } cases[] = {
        {"a report that fits", Lines(23, 89), "", ""},
        {"the buffer's size less its terminator", std::string(2046, 'a') + "\n", "", ""},
        {"lines of 50", Lines(100, 50), Lines(39, 50), "[report cut: " + std::to_string(5000 - 39 * 50) + " more bytes]\n"},
        {"lines of 600", Lines(5, 600), Lines(3, 600), "[report cut: 1200 more bytes]\n"},
        {"one line longer than the buffer", std::string(5000, 'x') + "\n", std::string(1983, 'x'),
         "... [report cut: 3018 more bytes]\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::ReportCapture capture;
        OSReport("%s", c.report.c_str());
        if (c.mark.empty())
        {
            EXPECT_EQ(capture.text, c.report);
            continue;
        }
        EXPECT_EQ(capture.text, c.kept + c.mark);
        EXPECT_LT(capture.text.size(), 2048u);
    }
}

TEST(OSReport, QuotedWordsAreEscapedWhereTheyAreNotText)
{
    const struct
    {
        std::string word;
        size_t length; // SIZE_MAX: up to the first NUL
        std::string quoted;
    } cases[] = {
        {"level01", SIZE_MAX, "level01"},
        {"caf\xC3\xA9 \xE6\x97\xA5", SIZE_MAX, "caf\xC3\xA9 \xE6\x97\xA5"},
        {"a\x01" "b\tc\nd\x7F", SIZE_MAX, "a\\x01b\\x09c\\x0Ad\\x7F"},
        {"\x1B[31mred", SIZE_MAX, "\\x1B[31mred"},
        {"\xFF\xFE", SIZE_MAX, "\\xFF\\xFE"},
        {"\xC3\xA9", 1, "\\xC3"}, // a sequence cut by the field's end
        {"\xC0\xAF", SIZE_MAX, "\\xC0\\xAF"}, // overlong
        {std::string("ab\0c\0", 5), 5, "ab\\x00c\\x00"},
        {"back\\slash", SIZE_MAX, "back\\\\slash"},
        {std::string(300, 'x'), SIZE_MAX, std::string(252, 'x') + "..."},
        {std::string(200, 'x') + std::string(30, '\x01'), SIZE_MAX,
         std::string(200, 'x') + [] {
             std::string escaped;
             for (int i = 0; i < 13; ++i)
                 escaped += "\\x01";
             return escaped;
         }() + "..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(OSQuoted(c.word.data(), c.length).c_str(), c.quoted);
    }
}

TEST(OSReport, AFaultMetAgainIsSaidOncePerCauseAndCountedAtTheEnd)
{
    OSReportRepeatCounts(); // causes left by earlier tests are forgotten
    Fixtures::ReportCapture capture;
    for (int frame = 0; frame < 5; ++frame)
    {
        OSReportOncePerCause("command 0x%02x is not understood\n", 4);
        if (frame % 2 == 0)
            OSReportOncePerCause("command 0x%02x is not understood\n", 5);
    }
    OSReportOncePerCause("met once only\n");
    EXPECT_EQ(capture.text, "command 0x04 is not understood\n"
                            "command 0x05 is not understood\n"
                            "met once only\n");
    capture.text.clear();

    // Causes in the order of their text; one met only once is not counted.
    OSReportRepeatCounts();
    EXPECT_EQ(capture.text, "met 4 more times: command 0x04 is not understood\n"
                            "met 2 more times: command 0x05 is not understood\n");
    capture.text.clear();

    // The counts start afresh: a cause is said again, and nothing is left to count.
    OSReportOncePerCause("command 0x%02x is not understood\n", 4);
    OSReportOncePerCause("command 0x%02x is not understood\n", 4);
    EXPECT_EQ(capture.text, "command 0x04 is not understood\n");
    capture.text.clear();
    OSReportRepeatCounts();
    EXPECT_EQ(capture.text, "met 1 more time: command 0x04 is not understood\n");
    capture.text.clear();
    OSReportRepeatCounts();
    EXPECT_EQ(capture.text, "");
}

} // namespace
