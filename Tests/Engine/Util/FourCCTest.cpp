/*
 * Checks that four characters pack into one big-endian number, with a missing fourth character
 * read as zero.
 */
#include "Engine/Util/FourCC.h"

#include <gtest/gtest.h>

namespace {

static_assert(Util::FourCC("MNUS") == 0x4D4E5553);

TEST(FourCC, FirstCharacterInTheTopByte)
{
    const struct
    {
        const char* text;
        uint32_t tag;
    } rows[] = {{"MNUS", 0x4D4E5553}, {"PFST", 0x50465354}, {"PLYR", 0x504C5952}, {"PSL", 0x50534C00}, {"\xFF\x01\x80z", 0xFF01807A}};
    for (const auto& row : rows)
        EXPECT_EQ(Util::FourCC(row.text), row.tag) << row.text;
    // Adding 8 changes only the lowest byte: '1' becomes '9'.
    EXPECT_EQ(Util::FourCC('S', 'L', '0', '1') + 8, Util::FourCC("SL09"));
}

} // namespace
