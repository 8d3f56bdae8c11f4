// The game's save state: the areas its clients get in the buffer.
#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zSceneIDs.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Util::FourCC;

// Each test starts with a serializer freshly laid out from kSaveStateAreas, so free areas claimed
// in one test are free again in the next.
class zSaveStateTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        // The serializer starts after the base set-up and shuts down before the base teardown, so
        // it lives wholly inside the base fixture's lifetime.
        ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    }
    void TearDown() override
    {
        xSerialShutdown();
        xMemLevelTest::TearDown();
    }
};

TEST_F(zSaveStateTest, TheClientsLieWhereTheSizeTablePutsThem)
{
    EXPECT_EQ(xSerialBufferSize(), kSaveStateBufferSize);
    struct Row
    {
        uint32_t tag;
        int offset;
        int size;
    };
    const Row rows[] = {
        {FourCC("PLYE"), 0, 328},
        {FourCC("NSID"), 328, 124},
        {kSceneIDHub, 452, 1024},
        {FourCC("SL01"), 452 + 1024, 1024},
        {FourCC("SL08"), 452 + 1024 * 7, 1024},
        {kSceneIDBoss3, 452 + 1024 * 10, 1024},
        {FourCC("MNUS"), 11716, 2048},
        {FourCC("CNTR"), 13764, 4096},
        {FourCC("GLBL"), 17860, 4096},
        {FourCC("ACHI"), 21956, 1024},
        {FourCC("JUNK"), 22980, 1024},
        // Tags outside the table take the free areas in order of first use.
        {FourCC("SL03"), 24004, 1024},
        {FourCC("MISH"), 25028, 1024},
    };
    for (const Row& row : rows)
    {
        xSerial serial;
        serial.setClient(row.tag);
        ASSERT_NE(serial.ctxtdata, nullptr) << std::hex << row.tag;
        EXPECT_EQ(serial.baseoff, row.offset) << std::hex << row.tag;
        EXPECT_EQ(serial.ctxtdata->actsize, row.size) << std::hex << row.tag;
    }
    // The last free area ends the buffer.
    for (int k = 2; k < 62; ++k)
    {
        xSerial serial;
        // Free areas 0 and 1 went to SL03 and MISH above, so this takes 2 to 61. Adding k makes a
        // tag not seen before, and the last one starts at 24004 + 1024 * 61 = 86468.
        serial.setClient(FourCC("F000") + static_cast<uint32_t>(k));
        ASSERT_NE(serial.ctxtdata, nullptr) << k;
        EXPECT_EQ(serial.baseoff, 24004 + 1024 * k) << k;
    }
    xSerial eightyFirst;
    // The table's 18 named areas and 62 free ones make 80. With the free ones gone, a tag outside
    // the table gets a null ctxtdata, even though some named areas are still unclaimed.
    eightyFirst.setClient(FourCC("LAST"));
    EXPECT_EQ(eightyFirst.ctxtdata, nullptr);

    // An integer at an area's start.
    xSerial glbl;
    glbl.setClient(FourCC("GLBL"));
    glbl.Write(0x12345678);
    const uint8_t* at = xSerialBuffer() + 17860;
    EXPECT_EQ((std::vector<uint8_t>{at, at + 4}), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
}

} // namespace
