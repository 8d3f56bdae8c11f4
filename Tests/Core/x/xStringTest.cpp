/*
 * Checks the string helpers: three tokenizers, comparison and case conversion, searches in sized
 * slices, and hex and float parsing. The tokenizers differ in where they keep their place: xStrTok
 * cuts the text itself and resumes through a caller's pointer, xStrTokBuffer copies tokens out and
 * resumes from its buffer, and xStrTokCount only reads. The slice functions take a pointer with a
 * size, so many cases put a tempting character just past the size to show that it is not read as
 * part of the slice.
 */
#include "Core/x/xString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text is taken by value because xStrTok writes into it. The first call passes the text and
// the later ones null, with save carrying the position; each token is copied into a std::string
// before the text goes away.
std::vector<std::string> TokensOf(std::string text, const char* delims)
{
    std::vector<std::string> tokens;
    char* save = nullptr;
    for (char* t = xStrTok(text.data(), delims, &save); t; t = xStrTok(nullptr, delims, &save))
        tokens.push_back(t);
    return tokens;
}

TEST(xStrTok, SplitsAtAnyDelimiterAndSkipsEmptyTokens)
{
    EXPECT_EQ(TokensOf("  ab  c ", " "), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(TokensOf("a=1\n\r\nb=2\rc", "\n\r"), (std::vector<std::string>{"a=1", "b=2", "c"}));
    EXPECT_EQ(TokensOf("", " "), std::vector<std::string>{});
    EXPECT_EQ(TokensOf("   ", " "), std::vector<std::string>{});
    EXPECT_EQ(TokensOf("abc", ""), std::vector<std::string>{"abc"}) << "only the terminator delimits";
}

TEST(xStrTok, HighBytesAreDelimitersToo)
{
    // The literals are split because a hex escape takes in every hex digit that follows: "\xFFb"
    // would be read as one escape. 0xFF is negative where char is signed, so it also tests how
    // delimiters are looked up.
    EXPECT_EQ(TokensOf("a\xFF" "b\xFF\xFF" "c", "\xFF"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(xStrTokCount, CountsWithoutModifying)
{
    const char* text = "  ab  c ";
    int longest = -1;
    EXPECT_EQ(xStrTokCount(text, " ", &longest), 2);
    EXPECT_EQ(longest, 2);
    EXPECT_STREQ(text, "  ab  c ");
    EXPECT_EQ(xStrTokCount("one,two three", " ,"), 3);
    // longest still holds 2 from the first call, so the 0 shows that it is written even when there
    // are no tokens.
    EXPECT_EQ(xStrTokCount("", " ", &longest), 0);
    EXPECT_EQ(longest, 0);
}

TEST(xStrTokBuffer, CopiesTokensAndResumesFromTheBuffer)
{
    const std::string text = " idle, walk\trun \r\n";
    const std::string before = text;
    char buffer[64];
    std::vector<std::string> tokens;
    // The same buffer must be passed to each call and left alone in between, since a null text
    // resumes from what the buffer holds.
    for (char* t = xStrTokBuffer(text.c_str(), " ,\t\n\r", buffer, sizeof buffer); t;
         t = xStrTokBuffer(nullptr, " ,\t\n\r", buffer, sizeof buffer))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"idle", "walk", "run"}));
    EXPECT_EQ(text, before) << "the source is never written";
}

TEST(xStrTokBuffer, LongTokenIsCutToTheBufferAndTheNextOneFollows)
{
    // The overhead covers everything except the token's characters, so four of them fit:
    // "abcdefgh" comes back as "abcd", and "efgh" is dropped rather than returned as the next
    // token.
    char buffer[xStrTokBufferOverhead + 4];
    char* t = xStrTokBuffer("abcdefgh ij", " ", buffer, sizeof buffer);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "abcd");
    t = xStrTokBuffer(nullptr, " ", buffer, sizeof buffer);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "ij");
    EXPECT_EQ(xStrTokBuffer(nullptr, " ", buffer, sizeof buffer), nullptr);
    EXPECT_EQ(xStrTokBuffer("x", " ", buffer, xStrTokBufferOverhead - 1), nullptr) << "no room at all";
}

TEST(xStricmp, OrdersWithoutLetterCase)
{
    const struct
    {
        const char* a;
        const char* b;
        int result;
    } rows[] = {
        {"Main", "mAIN", 0}, {"", "", 0},   {"abc", "abd", -1}, {"ABD", "abc", 1},
        {"ab", "abc", -1},   {"abc", "AB", 1}, {"_", "a", 1} /* letters compare as upper case: '_' (0x5F) after 'A' */,
    };
    for (const auto& row : rows)
        EXPECT_EQ(xStricmp(row.a, row.b), row.result) << row.a << " vs " << row.b;
}

TEST(xStrupr, ChangesOnlyAsciiLetters)
{
    // 0xE9 and 0xC9 are the two cases of one letter in Latin-1; both must come through unchanged.
    char upper[] = "aZ_1\xE9z";
    char lower[] = "Az_1\xC9Z";
    EXPECT_STREQ(xStrupr(upper), "AZ_1\xE9Z");
    EXPECT_STREQ(xStrlwr(lower), "az_1\xC9z");
}

TEST(imemcmp, FoldsBytesWithBit40ToLowerCase)
{
    EXPECT_EQ(imemcmp("HeLLo", "hEllO", 5), 0);
    EXPECT_EQ(imemcmp("abc", "abd", 2), 0);
    // The result is the difference of the first unequal folded bytes, here -1, not just a sign.
    EXPECT_EQ(imemcmp("abc", "abd", 3), 'c' - 'd');
    // '@' (0x40) folds to '`' (0x60), so it equals '`'.
    EXPECT_EQ(imemcmp("@", "`", 1), 0);
    // 0xE9 is 233 unsigned and so above 'a' (97); as a signed char it would be -23 and sort below.
    EXPECT_GT(imemcmp("\xE9", "a", 1), 0) << "bytes compare unsigned";
}

TEST(icompare, ShorterSliceSortsFirstOnEqualPrefix)
{
    // The x in "ABx" lies outside the size of 2, so the slice compares as "AB".
    const substr ab{"ABx", 2}, abc{"abc", 3}, abd{"abd", 3};
    EXPECT_EQ(icompare(ab, abc), -1);
    EXPECT_EQ(icompare(abc, ab), 1);
    EXPECT_EQ(icompare(abc, substr{"ABC", 3}), 0);
    EXPECT_LT(icompare(abc, abd), 0);
}

TEST(SubstrWhitespace, SkipsTabLineFeedAndSpaceOnly)
{
    const char* text = " \t\n x ";
    // Four of the six characters are skipped, which leaves "x "; rskip_ws then returns the size
    // without the trailing space, 1.
    uint32_t size = 6;
    EXPECT_EQ(skip_ws(text, size), text);
    EXPECT_EQ(*text, 'x');
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(rskip_ws(text, size), 1u);

    const char* blanks = "   ";
    uint32_t blankSize = 3;
    skip_ws(blanks, blankSize);
    EXPECT_EQ(blankSize, 0u);

    const char* cr = "\r a";
    uint32_t crSize = 3;
    skip_ws(cr, crSize);
    EXPECT_EQ(crSize, 3u) << "carriage return is not white space";

    const char* bounded = "    x";
    uint32_t boundedSize = 2;
    skip_ws(bounded, boundedSize);
    EXPECT_EQ(boundedSize, 0u);
    EXPECT_EQ(*bounded, ' ') << "stops after size characters";
}

TEST(find_char, WithinTheSliceStoppingAtATerminator)
{
    const char text[] = "ab\0cd";
    const substr s{text, 5};
    EXPECT_EQ(find_char(s, 'b'), text + 1);
    EXPECT_EQ(find_char(s, 'c'), nullptr) << "the terminator ends the scan";
    EXPECT_EQ(find_char(substr{text, 1}, 'b'), nullptr) << "outside the slice";
    EXPECT_EQ(find_char(substr{nullptr, 3}, 'a'), nullptr);
}

TEST(find_char, AnyCharacterOfASet)
{
    const char text[] = "key = value # note";
    const substr s{text, sizeof text - 1};
    EXPECT_EQ(find_char(s, substr{"=#", 2}), text + 4);
    EXPECT_EQ(find_char(s, substr{"#=", 1}), text + 12) << "only the set's size characters count";
    // A set longer than 11 characters ends at its size even without a terminator.
    const char longSet[] = "0123456789ABCDEFv";
    // Sixteen characters stop just before the v, and none of them occurs in the text; with 17 the
    // v of "value" is found.
    EXPECT_EQ(find_char(s, substr{longSet, 16}), nullptr);
    EXPECT_EQ(find_char(s, substr{longSet, 17}), text + 6);
    EXPECT_EQ(find_char(s, substr{nullptr, 2}), nullptr);
    EXPECT_EQ(find_char(substr{nullptr, 2}, substr{"=", 1}), nullptr);
}

TEST(atox, ReadsUpToEightHexDigits)
{
    // The digit count leaves out the 0x prefix, and the prefix uses up the slice's size: "0x1234"
    // cut to 4 is "0x12", giving 0x12 from two digits.
    const struct
    {
        const char* text;
        uint32_t size;
        uint32_t value;
        uint32_t digits;
    } rows[] = {
        {"0x1A", 4, 26, 2},       {"123456789", 9, 0x12345678, 8}, {"0XfF", 4, 255, 2},
        {"ffz", 3, 255, 2},       {"1234", 2, 0x12, 2},            {"0x1234", 4, 0x12, 2},
        {"g", 1, 0, 0},           {"0x", 2, 0, 0},
    };
    for (const auto& row : rows)
    {
        uint32_t digits = 99;
        EXPECT_EQ(atox(substr{row.text, row.size}, digits), row.value) << row.text;
        EXPECT_EQ(digits, row.digits) << row.text;
    }
    uint32_t untouched = 99;
    EXPECT_EQ(atox(substr{nullptr, 4}, untouched), 0u);
    EXPECT_EQ(untouched, 99u);
}

TEST(xStrParseFloatList, SeparatorsSignsAndRuns)
{
    // There is no exponent form, so "1e-5" reads as 1 and then -5. A sign may stand apart from its
    // number, as in "- 2". An x or a lone point ends the list, keeping the values read before it.
    const struct
    {
        const char* text;
        int max;
        std::vector<float> values;
    } rows[] = {
        {"(1.5, - 2)", 4, {1.5f, -2.0f}},
        {"1e-5", 4, {1.0f, -5.0f}},
        {"[1;2:3]{4}+5", 8, {1, 2, 3, 4, 5}},
        {"1.5f 2", 4, {1.5f, 2.0f}},
        {"1 2 3", 2, {1, 2}},
        {"1 x 2", 4, {1}},
        {"1 . 2", 4, {1}},
        {"", 4, {}},
        {"-", 4, {}},
    };
    for (const auto& row : rows)
    {
        float out[8] = {};
        const int n = xStrParseFloatList(out, row.text, row.max);
        EXPECT_EQ(std::vector<float>(out, out + n), row.values) << row.text;
    }
    EXPECT_FLOAT_EQ(xStrParseFloat("2.25xyz"), 2.25f);
}

} // namespace
