// The save-state buffer: areas per client tag, the bit order inside the
// big-endian words, bounds, the ordered walk and the backup.
#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Util::FourCC;

// Two table clients and, with six areas in all, four free areas.
const st_SERIAL_PERCID_SIZE kSerialTestTable[] = {
    {FourCC("BBBB"), 10}, // rounded up to 12
    {FourCC("AAAA"), 8},
    {0, 0},
};
constexpr int kSerialTestAreas = 6;

class xSerialTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        ASSERT_TRUE(xSerialStartup(kSerialTestAreas, kSerialTestTable));
    }
    void TearDown() override
    {
        xSerialShutdown();
        xMemLevelTest::TearDown();
    }

    static std::vector<uint8_t> Bytes(int offset, int count)
    {
        const uint8_t* p = xSerialBuffer() + offset;
        return {p, p + count};
    }
};

TEST_F(xSerialTest, TableClientsComeFirstThenFreeAreasGoToNewTagsInOrderOfFirstUse)
{
    EXPECT_EQ(xSerialBufferSize(), 12 + 8 + 4 * kSerialFreeAreaSize);
    struct Row
    {
        const char* tag;
        int offset;
        int size;
    };
    // New tags are opened in this order, whatever their values.
    const Row rows[] = {
        {"BBBB", 0, 12}, {"AAAA", 12, 8}, {"ZZZZ", 20, 1024}, {"CCCC", 1044, 1024}, {"MMMM", 2068, 1024},
    };
    for (const Row& row : rows)
    {
        xSerial serial;
        serial.setClient(FourCC(row.tag));
        ASSERT_NE(serial.ctxtdata, nullptr) << row.tag;
        EXPECT_EQ(serial.baseoff, row.offset) << row.tag;
        EXPECT_EQ(serial.ctxtdata->actsize, row.size) << row.tag;
        EXPECT_EQ(serial.ctxtdata->membuf, xSerialBuffer() + row.offset) << row.tag;
    }

    // Opening a tag again finds its area; the walk goes by tag value.
    xSerial again;
    again.setClient(FourCC("ZZZZ"));
    EXPECT_EQ(again.baseoff, 20);
    static std::vector<uint32_t> walked;
    walked.clear();
    xSerialTraverse([](uint32_t tag, xSerial* serial) {
        walked.push_back(tag);
        EXPECT_EQ(serial->bittally, 0);
        return 1;
    });
    EXPECT_EQ(walked, (std::vector<uint32_t>{FourCC("AAAA"), FourCC("BBBB"), FourCC("CCCC"), FourCC("MMMM"),
                                             FourCC("ZZZZ")}));

    // A callback result of 0 stops the walk.
    walked.clear();
    xSerialTraverse([](uint32_t tag, xSerial*) {
        walked.push_back(tag);
        return 0;
    });
    EXPECT_EQ(walked.size(), 1u);
}

TEST_F(xSerialTest, ATagBeyondTheAreasGetsNoneAndWritesNothing)
{
    for (const char* tag : {"T001", "T002", "T003", "T004"})
    {
        xSerial serial;
        serial.setClient(FourCC(tag));
        ASSERT_NE(serial.ctxtdata, nullptr) << tag;
    }
    for (int i = 0; i < xSerialBufferSize(); ++i)
        xSerialBuffer()[i] = 0xA5;

    xSerial extra;
    extra.setClient(FourCC("T005"));
    EXPECT_EQ(extra.ctxtdata, nullptr);
    extra.Write(0x12345678);
    EXPECT_TRUE(extra.warned);
    int value = -1;
    extra.Read(&value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(xSerialFindClient(FourCC("T005")), nullptr);
    for (int i = 0; i < xSerialBufferSize(); ++i)
        ASSERT_EQ(xSerialBuffer()[i], 0xA5) << "byte " << i;
    EXPECT_NE(report.find("no free area"), std::string::npos) << report;
}

TEST_F(xSerialTest, ValuesGoInAsBigEndianBytesFromBitZeroOfBigEndianWords)
{
    struct Case
    {
        const char* what;
        void (*write)(xSerial&);
        std::vector<uint8_t> area; // the area's first bytes afterwards
    };
    const Case cases[] = {
        {"int 0x12345678: byte 0x12 in bits 0-7 of the word 0x78563412",
         [](xSerial& s) { s.Write(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"one bit", [](xSerial& s) { s.Write_b1(1); }, {0x00, 0x00, 0x00, 0x01}},
        {"bits 1, 0, 1", [](xSerial& s) {
             s.Write_b1(1);
             s.Write_b1(2); // bit 0 only
             s.Write_b1(3);
         }, {0x00, 0x00, 0x00, 0x05}},
        {"a bit, then a byte across the word's bytes", [](xSerial& s) {
             s.Write_b1(1);
             s.Write(static_cast<char>(0xFF));
         }, {0x00, 0x00, 0x01, 0xFF}},
        {"unsigned short 0xABCD", [](xSerial& s) { s.Write(static_cast<unsigned short>(0xABCD)); },
         {0x00, 0x00, 0xCD, 0xAB}},
        {"float 1.0 (0x3F800000)", [](xSerial& s) { s.Write(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"long long 0x0102030405060708", [](xSerial& s) { s.Write(0x0102030405060708LL); },
         {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},
        {"a 33-bit run crosses into the next word", [](xSerial& s) {
             const uint32_t words[2] = {0x80000001u, 1u};
             s.Write(words, 4, -33);
         }, {0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases)
    {
        xSerialWipeMainBuffer();
        xSerial serial;
        serial.setClient(FourCC("AAAA"));
        c.write(serial);
        EXPECT_FALSE(serial.warned) << c.what;
        EXPECT_EQ(Bytes(12, static_cast<int>(c.area.size())), c.area) << c.what;
    }
}

TEST_F(xSerialTest, EveryValueReadsBackAsWritten)
{
    const unsigned long long ids[2] = {0xFEDCBA9876543210ull, 1ull};
    xSerial out;
    out.setClient(FourCC("NEW1"));
    out.Write_b1(1);
    out.Write('q');
    out.Write(static_cast<unsigned short>(0xBEEF));
    out.Write(-123456);
    out.Write(-5000000000LL);
    out.Write(2.5f);
    out.Write("xyz", 3);
    out.Write(ids, 2);
    const int written = out.bittally;
    EXPECT_EQ(written, 1 + 8 + 16 + 32 + 64 + 32 + 24 + 128);

    xSerial in;
    in.setClient(FourCC("NEW1"));
    int bit = 0;
    char c = 0;
    unsigned short s = 0;
    int i = 0;
    long long ll = 0;
    float f = 0;
    char text[3] = {};
    unsigned long long readIds[2] = {};
    in.Read_b1(&bit);
    in.Read(&c);
    in.Read(&s);
    in.Read(&i);
    in.Read(&ll);
    in.Read(&f);
    in.Read(text, 3);
    in.Read(readIds, 2);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(s, 0xBEEF);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(ll, -5000000000LL);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(std::memcmp(text, "xyz", 3), 0);
    EXPECT_EQ(readIds[0], ids[0]);
    EXPECT_EQ(readIds[1], ids[1]);
    EXPECT_EQ(in.bittally, written);
    EXPECT_FALSE(in.warned);

    // Reading one bit sets or clears only bit 0 of the value.
    xSerial again;
    again.setClient(FourCC("NEW1"));
    int flags = 0x70;
    EXPECT_EQ(again.Read_b1(&flags), 1);
    EXPECT_EQ(flags, 0x71);
}

TEST_F(xSerialTest, ElementsOfTwoAndFourBytesAreNumbersSoAFloatReadsBackAsItsFourBytes)
{
    // A float written as a number and read back as one element of four bytes,
    // the way the save parts read their floats; and arrays of 16- and 32-bit
    // elements in both directions.
    const uint16_t shorts[2] = {0x1234, 0xBEEF};
    const uint32_t words[2] = {0x01020304, 0xA0B0C0D0};
    xSerial out;
    out.setClient(FourCC("NEW2"));
    out.Write(-7.25f);
    out.Write(shorts, 2, 2);
    out.Write(words, 4, 2);
    out.Write(static_cast<unsigned short>(0x5678));

    xSerial in;
    in.setClient(FourCC("NEW2"));
    float f = 0.0f;
    uint16_t readShorts[2] = {};
    uint32_t readWords[2] = {};
    in.Read(reinterpret_cast<char*>(&f), 4, 1);
    in.Read(readShorts, 2, 2);
    in.Read(readWords, 4, 2);
    unsigned short last = 0;
    in.Read(&last);
    EXPECT_EQ(f, -7.25f);
    EXPECT_EQ(readShorts[0], shorts[0]);
    EXPECT_EQ(readShorts[1], shorts[1]);
    EXPECT_EQ(readWords[0], words[0]);
    EXPECT_EQ(readWords[1], words[1]);
    EXPECT_EQ(last, 0x5678) << "an element array read as numbers ends where it began";

    // The elements lie in the stream as numbers do, most significant byte first.
    const uint8_t* area = xSerialBuffer() + xSerialFindClient(FourCC("NEW2"))->trueoff;
    const uint8_t expectedFirstWord[4] = {0xC0, 0xE8, 0x00, 0x00}; // -7.25f is 0xC0E80000
    // Bytes go in from bit 0 of big-endian words: the first word's value holds
    // the float's first byte in its low 8 bits, stored as its last byte.
    EXPECT_EQ(area[3], expectedFirstWord[0]);
    EXPECT_EQ(area[2], expectedFirstWord[1]);
    EXPECT_EQ(area[4 + 3], 0x12) << "the first short's high byte";
    EXPECT_EQ(area[4 + 2], 0x34);
}

TEST_F(xSerialTest, WritesPastTheAreaAreDroppedAndReadsPastItGiveZero)
{
    std::vector<char> data(kSerialFreeAreaSize + 1, static_cast<char>(0xFF));
    // The next area's first byte must stay as it is.
    xSerial first;
    first.setClient(FourCC("NEW1"));
    xSerial second;
    second.setClient(FourCC("NEW2"));
    second.Write(static_cast<char>(0x5A));

    first.setClient(FourCC("NEW1"));
    first.Write(data.data(), static_cast<int>(data.size()));
    EXPECT_EQ(first.bittally, 8 * kSerialFreeAreaSize);
    EXPECT_TRUE(first.warned);
    EXPECT_EQ(xSerialBuffer()[second.baseoff + 3], 0x5A);

    // Reading the whole area gives it back; a read past the end gives 0 bits
    // and does not advance.
    first.setClient(FourCC("NEW1"));
    EXPECT_FALSE(first.warned);
    std::vector<char> back(kSerialFreeAreaSize);
    first.Read(back.data(), kSerialFreeAreaSize);
    EXPECT_FALSE(first.warned);
    EXPECT_EQ(back, std::vector<char>(kSerialFreeAreaSize, static_cast<char>(0xFF)));
    int past = -1;
    first.Read(&past);
    EXPECT_EQ(past, 0);
    EXPECT_TRUE(first.warned);
    EXPECT_EQ(first.bittally, 8 * kSerialFreeAreaSize);
}

TEST_F(xSerialTest, TheBackupHoldsAFreshStateUntilItIsLoadedBack)
{
    xSerial serial;
    serial.setClient(FourCC("AAAA"));
    serial.Write(7);
    xSerialSetBackUpBuffer();
    serial.setClient(FourCC("AAAA"));
    serial.Write(9);
    xSerialLoadBackUpBuffer();
    int value = 0;
    serial.setClient(FourCC("AAAA"));
    serial.Read(&value);
    EXPECT_EQ(value, 7);
    xSerialWipeMainBuffer();
    serial.setClient(FourCC("AAAA"));
    serial.Read(&value);
    EXPECT_EQ(value, 0);
}

TEST_F(xSerialTest, StartsAreCountedAndATableLargerThanTheAreasIsRefused)
{
    // A second start keeps the areas as they are.
    xSerial serial;
    serial.setClient(FourCC("NEW1"));
    ASSERT_TRUE(xSerialStartup(kSerialTestAreas, kSerialTestTable));
    EXPECT_NE(xSerialFindClient(FourCC("NEW1")), nullptr);
    xSerialShutdown();
    EXPECT_NE(xSerialBuffer(), nullptr);

    xSerialShutdown();
    EXPECT_EQ(xSerialBuffer(), nullptr);
    EXPECT_FALSE(xSerialStartup(1, kSerialTestTable));
    EXPECT_NE(report.find("2 clients for 1 areas"), std::string::npos) << report;
    EXPECT_EQ(xSerialBuffer(), nullptr);
    ASSERT_TRUE(xSerialStartup(kSerialTestAreas, kSerialTestTable)); // for TearDown
}

} // namespace
