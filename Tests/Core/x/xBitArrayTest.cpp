/*
 * Pins down the bit layout, bounds and storage ownership of the bit arrays. bit_array_base is laid
 * over a local byte buffer, so raw bytes can be compared with what get and set report, while
 * bit_array_alloc obtains its own storage through resize.
 */
#include "Core/x/xBitArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(bit_array, BitNIsBitNMod8OfByteNDiv8LeastSignificantFirst)
{
    uint8_t storage[3] = {};
    bit_array_base bits(storage, 20);
    struct Case
    {
        uint32_t n;
        int byte;
        uint8_t mask;
    };
    // For n = 13 the byte is 13 / 8 = 1 and the bit 13 % 8 = 5, hence the mask 0x20.
    for (const Case& c : {Case{0, 0, 0x01}, Case{7, 0, 0x80}, Case{8, 1, 0x01}, Case{13, 1, 0x20}, Case{19, 2, 0x08}})
    {
        SCOPED_TRACE(c.n);
        bits.set(c.n, true);
        EXPECT_EQ(storage[c.byte], c.mask);
        for (uint32_t n = 0; n < 20; ++n)
            EXPECT_EQ(bits.get(n), n == c.n) << n;
        bits.set(c.n, false);
        EXPECT_EQ(storage[c.byte], 0);
    }
}

TEST(bit_array, SettingABitLeavesItsNeighboursAlone)
{
    uint8_t storage[2] = {0xFF, 0x00};
    bit_array_base bits(storage, 16);
    // Every write is repeated, so a set that toggled would fail: 0xFF without bit 3 stays 0xF7.
    bits.set(3, false);
    bits.set(3, false);
    bits.set(12, true);
    bits.set(12, true);
    EXPECT_EQ(storage[0], 0xF7);
    EXPECT_EQ(storage[1], 0x10);
}

TEST(bit_array, BitsPastTheCountReadClearAndAreNotWritten)
{
    uint8_t storage[3] = {0xFF, 0xFF, 0xA5}; // the last byte is not the array's
    bit_array_base bits(storage, 16);
    // Bits 16 and 23 are set in 0xA5, so an unchecked get would return true and an unchecked set
    // would clear them.
    for (uint32_t n : {16u, 17u, 23u, 1000000u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(bits.get(n)) << n;
        bits.set(n, false);
    }
    EXPECT_EQ(storage[2], 0xA5);
    bit_array_base none;
    EXPECT_FALSE(none.get(0));
    none.set(0, true); // no storage at all
}

TEST(bit_array, AllocOwnsClearedStorageAndReplacesIt)
{
    bit_array_alloc bits;
    EXPECT_EQ(bits.bytes, nullptr);
    EXPECT_EQ(bits.count, 0u);
    EXPECT_EQ(bits.alloc_bytes, nullptr);

    for (uint32_t count : {1u, 8u, 9u, 100u})
    {
        SCOPED_TRACE(count);
        ASSERT_TRUE(bits.resize(count, eMemMgrTag_AI)); // the old block is freed (else a leak shows)
        EXPECT_EQ(bits.bytes, bits.alloc_bytes);
        EXPECT_EQ(bits.count, count);
        for (uint32_t n = 0; n < count; ++n)
            ASSERT_FALSE(bits.get(n));
        // For 9 bits this is bit 0 of a second byte, so a size rounded down would be too small.
        bits.set(count - 1, true); // the last bit lies in the last byte
        EXPECT_TRUE(bits.get(count - 1));
    }
    ASSERT_TRUE(bits.resize(0, eMemMgrTag_AI));
    EXPECT_EQ(bits.bytes, nullptr);
    EXPECT_EQ(bits.count, 0u);
}

} // namespace
