/*
 * Checks how ini text becomes a table of sections and one flat list of key and value pairs, and
 * how the getters read that list. A test hands a literal to the ParsedIni fixture, makes sure a
 * file came back, then compares the pairs, the section ranges or single lookups with the text.
 * Only the test without text calls xIniParse and xIniFree itself. Lookups ignore case and fall
 * back to the caller's default, and a start index lets them resume behind an earlier match.
 */
#include "Core/x/xIni.h"
#include "Tests/fixtures/ParsedIni.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fixtures::ParsedIni;

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(xIniParse, SectionsCommentsEmptyValuesAndLinesWithoutKeys)
{
    // Two pairs survive: "# note" is cut off with the space before it, "=5" has no key and "C" has
    // no '='.
    ParsedIni ini("[Main]\nA = 1 # note\nB=\n=5\nC");
    ASSERT_NE(ini.get(), nullptr);
    ASSERT_EQ(ini->NumSections, 1);
    EXPECT_STREQ(ini->Sections[0].sec, "Main");
    EXPECT_EQ(ini->Sections[0].first, 0);
    EXPECT_EQ(ini->Sections[0].count, 2);
    EXPECT_EQ(ini.Values(), (Pairs{{"A", "1"}, {"B", ""}}));
    EXPECT_EQ(xIniGetInt(ini.get(), "a", 7), 1);
    EXPECT_STREQ(xIniGetString(ini.get(), "b", "default"), "") << "an empty value is a value";
    EXPECT_EQ(xIniGetInt(ini.get(), "C", 7), 7) << "a line without '=' is ignored";
}

TEST(xIniParse, SingleLineWithoutBreakIsParsedFromTheCopy)
{
    ParsedIni ini("X=2");
    ASSERT_NE(ini.get(), nullptr);
    EXPECT_EQ(ini.Values(), (Pairs{{"X", "2"}}));
    EXPECT_EQ(ini->NumSections, 0);
}

TEST(xIniParse, EveryLineEndingAndBlankLines)
{
    // "\r\n", lone "\r" and lone "\n" in one file: one value per line, none lost.
    ParsedIni ini("a=1\r\nb=2\rc=3\rd=4\n\n\r\ne=5\r\nf=6\r\n");
    ASSERT_NE(ini.get(), nullptr);
    EXPECT_EQ(ini.Values(), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}));
}

TEST(xIniParse, OnlyLoneReturnsBetweenValues)
{
    ParsedIni ini("k1=1\rk2=2\rk3=3\rk4=4\nk5=5");
    ASSERT_NE(ini.get(), nullptr);
    // A parser that split at '\n' alone would see two lines here, "k1=1" up to "k4=4" as one and
    // "k5=5" as the other.
    EXPECT_EQ(ini->NumValues, 5);
    EXPECT_EQ(xIniGetInt(ini.get(), "K5", 0), 5);
}

TEST(xIniParse, SectionsShareOneFlatListOfValues)
{
    ParsedIni ini("top=0\n[ One ]\nx = 1\n[]\n[Two\n# x = 9\n  [Two]  \nx=2\ny =\t3\t\n");
    ASSERT_NE(ini.get(), nullptr);
    ASSERT_EQ(ini->NumSections, 2) << "an empty name and a missing ']' make no section";
    const xIniSection* one = xIniGetSection(ini.get(), "one");
    const xIniSection* two = xIniGetSection(ini.get(), "TWO");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The flat list is top, x=1, x=2, y=3. One therefore starts at 1 with one value and Two at 2
    // with two; the commented "x = 9" takes no place.
    EXPECT_EQ((std::vector<int>{one->first, one->count, two->first, two->count}), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(xIniGetSection(ini.get(), "Three"), nullptr);
    EXPECT_EQ(xIniGetInt(ini.get(), "x", 0), 1) << "the first occurrence, whatever its section";
    EXPECT_STREQ(xIniGetString(ini.get(), "y", ""), "3");
}

TEST(xIniParse, EmptyTextAndTextWithoutValues)
{
    for (const char* text : {"", "\n\n", "# only a comment", "[S]"})
    {
        ParsedIni ini(text);
        ASSERT_NE(ini.get(), nullptr) << text;
        EXPECT_EQ(ini->NumValues, 0) << text;
        EXPECT_EQ(xIniGetInt(ini.get(), "x", 3), 3);
    }
}

TEST(xIniParse, NoTextAtAll)
{
    xIniFile* ini = xIniParse(nullptr, 0);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->NumValues, 0);
    EXPECT_EQ(ini->NumSections, 0);
    xIniFree(ini);
}

TEST(xIniGet, RepeatedKeysWalkInFileOrder)
{
    ParsedIni ini("LevelProgression = sl01\nOther=1\nlevelprogression=sl02\nLEVELPROGRESSION = sl03");
    std::vector<std::string> levels;
    int index = 0;
    // The getter moves index on past each match and sets it to -1 when none is left. The condition
    // is tested before push_back, which must not see the null default of that last call.
    for (const char* v = xIniGetString(ini.get(), "LevelProgression", nullptr, index); index != -1;
         v = xIniGetString(ini.get(), "LevelProgression", nullptr, index))
        levels.push_back(v);
    EXPECT_EQ(levels, (std::vector<std::string>{"sl01", "sl02", "sl03"}));
    EXPECT_STREQ(xIniGetString(ini.get(), "LevelProgression", "none", index), "none");
    EXPECT_EQ(index, -1);
}

TEST(xIniGet, NumbersAndDefaults)
{
    ParsedIni ini("i = -42\nf = 2.5\nbad = abc\n");
    EXPECT_EQ(xIniGetInt(ini.get(), "i", 0), -42);
    EXPECT_FLOAT_EQ(xIniGetFloat(ini.get(), "f", 0.0f), 2.5f);
    EXPECT_EQ(xIniGetInt(ini.get(), "bad", 9), 0) << "an unparsable number reads as atoi gives";
    EXPECT_FLOAT_EQ(xIniGetFloat(ini.get(), "missing", 1.25f), 1.25f);
    EXPECT_EQ(xIniGetIndex(ini.get(), "f"), 1);
    // The only "i" sits at index 0, so a search that starts at 1 misses it.
    EXPECT_EQ(xIniGetIndex(ini.get(), "i", 1), -1);
    EXPECT_EQ(xIniGetIndex(nullptr, "i"), -1);
    EXPECT_EQ(xIniGetInt(nullptr, "i", 4), 4);
}

TEST(TrimWhitespace, SpacesAndTabsOnly)
{
    char text[] = " \t a b \t\r ";
    char* trimmed = TrimWhitespace(text);
    // Trimming from the end drops the last space and stops at '\r', which also keeps the tab in
    // front of it.
    EXPECT_STREQ(trimmed, "a b \t\r") << "a carriage return is not trimmed";
}

} // namespace
