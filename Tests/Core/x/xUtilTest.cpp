/*
 * Checks the text form of four-character tags and the weighted yes/no draw. The tag texts live in
 * static buffers picked by mode, so a returned pointer holds its text until the same buffer is
 * used again.
 */
#include "Core/x/xRand.h"
#include "Core/x/xUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kBoot = 0x424F4F54; // 'BOOT'

// In 0x41000142 the middle bytes 0x00 and 0x01 are unprintable and each becomes a question mark,
// between 'A' (0x41) and 'B' (0x42).
TEST(xUtil, TagText)
{
    struct Case
    {
        uint32_t tag;
        int mode;
        const char* text;
    } const cases[] = {
        {kBoot, 0, "BOOT"}, {kBoot, 3, "BOOT"},      {kBoot, 4, "TOOB"},
        {kBoot, 5, "TOOB"}, {kBoot, 6, "BOOT/TOOB"}, {0x41000142, 1, "A??B"},
        {kBoot, 9, "BOOT"}, {kBoot, -3, "BOOT"}, // outside the seven buffers: buffer 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(xUtil_idtag2string(c.tag, c.mode)), c.text) << "mode " << c.mode;
}

TEST(xUtil, EachModeHasItsOwnBuffer)
{
    const char* one = xUtil_idtag2string(kBoot, 1);
    const char* two = xUtil_idtag2string(0x4D4E5553, 2); // 'MNUS'
    EXPECT_EQ(std::string(one), "BOOT");
    EXPECT_EQ(std::string(two), "MNUS");
    EXPECT_EQ(xUtil_idtag2string(0x42554C4B, 1), one); // the same buffer, overwritten
    EXPECT_EQ(std::string(one), "BULK");
    EXPECT_EQ(xUtil_idtag2string(kBoot, 8), xUtil_idtag2string(kBoot, 0));
}

TEST(xUtil, YesNo)
{
    init_genrand(5);
    const uint32_t first = xrand_GenRandInt32();
    init_genrand(5);
    EXPECT_FALSE(xUtil_yesno(0.0f)); // the certain answers draw nothing
    EXPECT_TRUE(xUtil_yesno(1.0f));
    EXPECT_EQ(xrand_GenRandInt32(), first);

    int yes = 0;
    for (int i = 0; i < 10000; ++i)
        yes += xUtil_yesno(0.25f);
    // The standard deviation is about 43, so 200 allows more than four of them.
    EXPECT_NEAR(yes, 2500, 200);
}

} // namespace
