/*
 * Tests a ring queue of fixed capacity, in which offsets count from the head and slot() maps them
 * to places in the data array. Fill appends a string and Contents reads it back from the head, so
 * expected states can be written as plain strings. Appending to a full ring drops the oldest
 * element, while removing one moves the last into the gap, so the order is not kept. Removal
 * checks its offset against the size; on a non-empty queue a pointer fetch merely wraps it.
 */
#include "Core/x/zQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The elements from the head, as a string of one character each.
template <int N>
std::string Contents(zQueue<char, N>& q)
{
    std::string s;
    for (int k = 0; k < q.size; ++k)
        s += *q.fetch_queue_ptr_offset(k);
    return s;
}

template <int N>
void Fill(zQueue<char, N>& q, const std::string& s)
{
    for (char c : s)
        q.put_queue(c);
}

TEST(zQueue, AnEmptyQueueFetchesAndRemovesNothing)
{
    zQueue<char, 16> q;
    char out = '?';
    EXPECT_EQ(q.fetch_queue_ptr_offset(0), nullptr);
    EXPECT_EQ(q.fetch_queue_copy_offset(out, 0), -1);
    EXPECT_FALSE(q.get_queue(out, 0));
    EXPECT_EQ(out, '?');
    EXPECT_EQ(q.size, 0);
}

TEST(zQueue, RemovingAnElementMovesTheLastIntoItsPlace)
{
    struct Case
    {
        const char* before;
        int k;
        char removed;
        const char* after;
    };
    for (const Case& c : {Case{"ABC", 0, 'A', "CB"}, Case{"ABC", 1, 'B', "AC"}, Case{"ABC", 2, 'C', "AB"},
                          Case{"AB", 0, 'A', "B"}, Case{"A", 0, 'A', ""}})
    {
        SCOPED_TRACE(testing::Message() << c.before << " remove " << c.k);
        zQueue<char, 4> q;
        Fill(q, "xyz");
        // Each removal takes the last element, so nothing has to be moved.
        for (int i = 0; i < 3; ++i)
        {
            char drop;
            q.get_queue(drop, q.size - 1);
        }
        // Emptying the queue set first to 0, so it is moved by hand afterwards. "ABC" then lies in
        // slots 3, 0 and 1.
        q.first = 3; // the ring wraps within the elements
        Fill(q, c.before);
        char out = 0;
        EXPECT_TRUE(q.get_queue(out, c.k));
        EXPECT_EQ(out, c.removed);
        EXPECT_EQ(Contents(q), c.after);
        if (q.size > 0)
        {
            // For "ABC" without 'A' the size is 2, and slot (3 + 2) % 4 = 1 holds the 'A' that
            // changed places with 'C'.
            EXPECT_EQ(q.data[q.slot(q.size)], c.removed) << "the removed element stays in the slot past the back";
        }
        else
        {
            EXPECT_EQ(q.first, 0) << "an emptied queue starts again at slot 0";
        }
    }
}

TEST(zQueue, RemovingAnElementThatIsNotThereChangesNothing)
{
    zQueue<char, 8> q;
    Fill(q, "A");
    char out = '?';
    // Offset 8 would wrap round to the only element and -1 to the last slot, so both must be
    // refused by the size before any wrapping.
    for (int k : {-1, 1, 5, 8})
        EXPECT_FALSE(q.get_queue(out, k)) << k;
    Fill(q, "BC");
    for (int k : {-1, 3, 7})
        EXPECT_FALSE(q.get_queue(out, k)) << k;
    EXPECT_EQ(out, '?');
    EXPECT_EQ(Contents(q), "ABC");
}

TEST(zQueue, AppendingToAFullRingOverwritesTheOldest)
{
    // 100 is not a power of two: slots wrap by the modulus.
    zQueue<int, 100> q;
    // The first 150 values are overwritten, which leaves the head at 150 % 100 = 50 with the value
    // 150.
    for (int i = 0; i < 250; ++i)
        q.put_queue(i);
    EXPECT_EQ(q.size, 100);
    EXPECT_EQ(q.first, 50);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(*q.fetch_queue_ptr_offset(k), 150 + k);
    int out = -1;
    // The copy returns the slot it read, (50 + 60) % 100 = 10, and not the offset.
    EXPECT_EQ(q.fetch_queue_copy_offset(out, 60), 10);
    EXPECT_EQ(out, 210);
}

TEST(zQueue, OffsetsPastEitherEndStayInTheRing)
{
    zQueue<char, 8> q;
    Fill(q, "ABCDEFGH");
    char drop;
    q.get_queue(drop, 7);
    q.get_queue(drop, 6); // size 6, slots 6 and 7 keep G and H
    EXPECT_EQ(*q.fetch_queue_ptr_offset(6), 'G') << "past the back, the slot's old contents";
    // The head is still at slot 0, so -1 and -9 both give slot 7. The last two values are the
    // limits of int, where adding or negating carelessly would overflow.
    for (int k : {-1, -9, -1000000, 1000000, 0x7FFFFFFF, -0x7FFFFFFF - 1})
    {
        const int s = q.slot(k);
        EXPECT_GE(s, 0) << k;
        EXPECT_LT(s, 8) << k;
        EXPECT_EQ(q.fetch_queue_ptr_offset(k), &q.data[s]) << k;
    }
    EXPECT_EQ(*q.fetch_queue_ptr_offset(-1), 'H');
}

TEST(zQueue, ClearEmptiesTheRing)
{
    zQueue<char, 4> q;
    // Six elements in four slots leave the head at slot 2, so clear() has to reset first as well
    // as the size.
    Fill(q, "ABCDEF");
    q.clear();
    EXPECT_EQ(q.size, 0);
    EXPECT_EQ(q.first, 0);
    Fill(q, "XY");
    EXPECT_EQ(Contents(q), "XY");
}

} // namespace
