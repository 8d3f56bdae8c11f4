/*
 * Checks that big-endian fields and the free load and store functions put the most significant
 * byte first and read back the value written, in aligned struct members and at an offset into a
 * raw buffer.
 */
#include "Shared/Assets/BigEndian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

enum class Colour : int16_t { RED = 0x0102, BLUE = -2 };

TEST(BigEndian, FieldsHoldTheStoredBytesInOrder)
{
    struct Stored
    {
        be<uint16_t> a;
        be<int32_t> b;
        be<float> c;
        be<uint64_t> d;
        be<Colour> e;
    } s;
    // The fields start at 0, 4, 8, 16 and 24, and tail padding takes the end from 26 to 32.
    // Packed, they would fill only 20 bytes.
    static_assert(sizeof(Stored) == 32, "natural alignment pads as the stored layout does");

    s.a = 0x1234;
    s.b = -2;
    s.c = 1.0f;
    s.d = 0x0102030405060708ull;
    s.e = Colour::RED;

    const unsigned char expected[][8] = {
        {0x12, 0x34}, {0xFF, 0xFF, 0xFF, 0xFE}, {0x3F, 0x80, 0x00, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8}, {0x01, 0x02}};
    EXPECT_EQ(0, std::memcmp(s.a.bytes, expected[0], 2));
    EXPECT_EQ(0, std::memcmp(s.b.bytes, expected[1], 4));
    EXPECT_EQ(0, std::memcmp(s.c.bytes, expected[2], 4));
    EXPECT_EQ(0, std::memcmp(s.d.bytes, expected[3], 8));
    EXPECT_EQ(0, std::memcmp(s.e.bytes, expected[4], 2));

    EXPECT_EQ(s.a.get(), 0x1234);
    EXPECT_EQ(s.b.get(), -2);
    EXPECT_EQ(s.c.get(), 1.0f);
    EXPECT_EQ(s.d.get(), 0x0102030405060708ull);
    EXPECT_EQ(s.e.get(), Colour::RED);
    s.e = Colour::BLUE;
    EXPECT_EQ(s.e.get(), Colour::BLUE);
}

TEST(BigEndian, UnalignedLoadsAndStores)
{
    // Nine bytes leave room for an eight-byte double starting at offset 1.
    unsigned char buffer[9] = {};
    Endian::StoreBig<uint32_t>(buffer + 1, 0xDEADBEEF);
    EXPECT_EQ(buffer[1], 0xDE);
    EXPECT_EQ(buffer[4], 0xEF);
    EXPECT_EQ(Endian::LoadBig<uint32_t>(buffer + 1), 0xDEADBEEFu);
    Endian::StoreBig<double>(buffer + 1, -0.5);
    EXPECT_EQ(Endian::LoadBig<double>(buffer + 1), -0.5);
}

} // namespace
