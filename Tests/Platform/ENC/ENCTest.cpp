/*
 * Checks the conversion of UTF-8 to UTF-16 units, including surrogate pairs, the capacity limit
 * and the replacement of malformed bytes by 0xFFFD.
 */
#include "Platform/ENC/ENC.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ENC, Utf8BecomesUtf16WithinTheCapacity)
{
    struct Case
    {
        const char* utf8;
        int capacity;
        // The pair for U+1F3AE: less 0x10000 it is 0xF3AE, whose upper bits 0x3C give 0xD83C and
        // lower ten bits 0x3AE give 0xDFAE.
        std::vector<uint16_t> utf16;
    } const cases[] = {
        {"Game", 8, {'G', 'a', 'm', 'e'}},
        {"caf\xC3\xA9", 8, {'c', 'a', 'f', 0xE9}},
        {"\xE3\x83\x87", 8, {0x30C7}},
        {"\xF0\x9F\x8E\xAE!", 8, {0xD83C, 0xDFAE, '!'}},           // outside the basic plane: a pair
        {"ab\xF0\x9F\x8E\xAE", 3, {'a', 'b'}},                       // a pair is never split
        {"abcdef", 4, {'a', 'b', 'c', 'd'}},
        {"x\xFFy\xC3", 8, {'x', 0xFFFD, 'y', 0xFFFD}},               // malformed and cut sequences
        {"\xC0\xAF", 8, {0xFFFD, 0xFFFD}},                           // an overlong form
        {"\xED\xA0\x80", 8, {0xFFFD, 0xFFFD, 0xFFFD}},               // a surrogate
        {"", 8, {}},
    };
    for (const Case& c : cases)
    {
        // No case may have a capacity above these 8 units.
        uint16_t out[8] = {};
        const int written = ENCConvertStringUtf8ToUtf16(out, c.capacity, c.utf8);
        EXPECT_EQ(std::vector<uint16_t>(out, out + written), c.utf16) << c.utf8;
    }
}

} // namespace
