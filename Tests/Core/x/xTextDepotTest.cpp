/*
 * Checks a store of 32 text slots that share one buffer of 1,024 characters, where each text lies
 * with its terminator. Replacing a text closes the gap it leaves and can move the others, so the
 * tests read the other slots again after a change. characterCount is the room in use, terminators
 * included, and a refused text leaves it as it was.
 */
#include "Core/x/xTextDepot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A fresh depot per test (gTextDepot lives for the whole run).
std::unique_ptr<xTextDepot> NewDepot()
{
    return std::make_unique<xTextDepot>();
}

TEST(xTextDepot, UnusedSlotsReadEmpty)
{
    auto depot = NewDepot();
    EXPECT_STREQ(depot->GetString(0), "");
    EXPECT_STREQ(depot->GetString(31), "");
    // A slot never set takes nothing, not even a terminator, unlike one set to an empty text.
    EXPECT_EQ(depot->characterCount, 0);
}

TEST(xTextDepot, ReplacingAStringClosesItsGap)
{
    auto depot = NewDepot();
    ASSERT_TRUE(depot->SetString(0, "abc"));
    ASSERT_TRUE(depot->SetString(1, "xy"));
    ASSERT_TRUE(depot->SetString(0, "de"));
    EXPECT_STREQ(depot->GetString(0), "de");
    EXPECT_STREQ(depot->GetString(1), "xy");
    EXPECT_EQ(depot->characterCount, 6);

    ASSERT_TRUE(depot->SetString(5, "N/A"));
    ASSERT_TRUE(depot->SetString(1, ""));
    const struct
    {
        int slot;
        const char* text;
    } expected[] = {{0, "de"}, {1, ""}, {5, "N/A"}, {2, ""}};
    for (const auto& e : expected)
        EXPECT_STREQ(depot->GetString(e.slot), e.text) << "slot " << e.slot;
    EXPECT_EQ(depot->characterCount, 3 + 1 + 4);
}

TEST(xTextDepot, TextFromAnotherSlotIsCopiedBeforeTheBufferMoves)
{
    auto depot = NewDepot();
    ASSERT_TRUE(depot->SetString(0, "first"));
    ASSERT_TRUE(depot->SetString(1, "second"));
    // The source lies in the buffer being changed: taking out "first" shifts "second", and without
    // a copy made beforehand the pointer would read moved bytes.
    ASSERT_TRUE(depot->SetString(0, depot->GetString(1)));
    EXPECT_STREQ(depot->GetString(0), "second");
    EXPECT_STREQ(depot->GetString(1), "second");
    ASSERT_TRUE(depot->SetString(1, depot->GetString(1)));
    EXPECT_STREQ(depot->GetString(1), "second");
    EXPECT_EQ(depot->characterCount, 14);
}

TEST(xTextDepot, RefusesBadSlotsAndTextBeyondTheBuffer)
{
    auto depot = NewDepot();
    for (int slot : {-1, 32, 1000})
    {
        EXPECT_FALSE(depot->SetString(slot, "x")) << slot;
        EXPECT_STREQ(depot->GetString(slot), "") << slot;
    }
    EXPECT_FALSE(depot->SetString(0, nullptr));

    // 1,023 characters and a terminator fill the buffer exactly.
    const std::string full(xTextDepot::kBufferSize - 1, 'a');
    ASSERT_TRUE(depot->SetString(3, full.c_str()));
    EXPECT_FALSE(depot->SetString(4, "")) << "no room for one more terminator";
    EXPECT_EQ(depot->GetString(3), full);
    EXPECT_EQ(depot->characterCount, xTextDepot::kBufferSize);

    // Replacing the big string with a smaller one frees its room.
    ASSERT_TRUE(depot->SetString(3, "b"));
    // "b" holds 2 of the 1,024, so 1,021 characters and a terminator fill the other 1,022.
    ASSERT_TRUE(depot->SetString(4, std::string(xTextDepot::kBufferSize - 3, 'c').c_str()));
    EXPECT_FALSE(depot->SetString(5, "d"));
    // 1,024 characters need 1,025 places; the size has to be checked before "b" is taken out.
    EXPECT_FALSE(depot->SetString(3, std::string(xTextDepot::kBufferSize, 'e').c_str()));
    EXPECT_STREQ(depot->GetString(3), "b") << "a refused text changes nothing";
    EXPECT_EQ(depot->characterCount, xTextDepot::kBufferSize);
}

} // namespace
