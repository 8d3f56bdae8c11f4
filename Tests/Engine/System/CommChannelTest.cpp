/*
 * Exercises a ring buffer that carries variable-sized entries from a writer to a reader over a
 * 1,024-byte pool. The writer calls Acquire for a payload pointer, fills it and calls Commit; the
 * reader calls Receive and, once done with the payload, Acknowledge, which frees the space. The
 * tests check entry layout through raw header fields, wrapping at the end of the pool, refusal of
 * impossible sizes, and blocking on both sides. Some also set or read the channel's own traffic
 * and waitSendSize, so they depend on its internals as well as its calls.
 */
#include "Engine/System/CommChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using System::CommChannel;
using namespace std::chrono_literals;

class CommChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel.Init(0);
        channel.SetPool(pool, sizeof pool);
    }

    int Offset(const void* payload) const { return static_cast<int>(static_cast<const char*>(payload) - pool); }
    // Reads the 4-byte header field at index of the entry starting at offset: 0 is the header
    // size, 1 the payload size, 2 the total size. The copy avoids reading a char array through an
    // int pointer.
    int FieldAt(int offset, int index) const
    {
        int v;
        std::memcpy(&v, pool + offset + 4 * index, 4);
        return v;
    }

    // Aligned to the largest alignment tested, so an offset that is a multiple of 32 is also an
    // aligned address.
    alignas(32) char pool[1024];
    CommChannel channel;
};

TEST_F(CommChannelTest, EntriesTakeAHeaderAndRoundToFour)
{
    // The header is 12 bytes rounded up to the alignment, and the total is rounded up to four:
    // size 5 at alignment 4 gives 12 + 5 = 17, so 20; size 1 at 32 gives 32 + 1 = 33, so 36.
    // Alignments 0 and -1 act like 4.
    struct Case
    {
        int size, align;
        int headerSize, totalSize;
    } const cases[] = {
        {272, 4, 12, 284}, {272, -1, 12, 284}, {272, 0, 12, 284}, {5, 4, 12, 20}, {8, 16, 16, 24}, {1, 32, 32, 36},
    };
    for (const Case& c : cases)
    {
        // Starts the ring afresh, so each entry's header lies at offset 0 where FieldAt looks.
        SetUp();
        void* p = channel.Acquire(c.size, c.align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Offset(p), c.headerSize) << c.size << "/" << c.align;
        EXPECT_EQ(FieldAt(0, 0), c.headerSize);
        EXPECT_EQ(FieldAt(0, 1), c.size);
        EXPECT_EQ(FieldAt(0, 2), c.totalSize);
        channel.Commit();
        EXPECT_EQ(channel.traffic.length, c.totalSize);
        int size = 0;
        EXPECT_EQ(channel.Receive(&size, false), p);
        EXPECT_EQ(size, c.size);
        channel.Acknowledge();
        EXPECT_EQ(channel.traffic.length, 0);
        EXPECT_EQ(channel.traffic.offset, c.totalSize);
    }
}

TEST_F(CommChannelTest, TheFourthLargeCommandWaitsForTwoAcknowledgements)
{
    for (int i = 0; i < 3; ++i)
    {
        void* p = channel.Acquire(272, 4);
        ASSERT_EQ(Offset(p), i * 284 + 12);
        channel.Commit();
    }
    // Stays -1 until the writer's Acquire returns.
    std::atomic<int> placed{-1};
    std::thread writer([&] {
        void* p = channel.Acquire(272, 4);
        placed = Offset(p);
        channel.Commit();
    });
    // Wait until the writer blocks for room (under load it may start late).
    for (int tries = 0; tries < 1000; ++tries)
    {
        // waitSendSize is shared with the writer thread, so it is read under the channel's lock.
        channel.cs.Enter();
        const bool waiting = channel.waitSendSize > 0;
        channel.cs.Exit();
        if (waiting)
            break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(placed.load(), -1) << "172 bytes at the end and none at the start";
    EXPECT_EQ(FieldAt(852, 1), -1) << "the tail became a filler";
    EXPECT_EQ(FieldAt(852, 2), 172);

    int size = 0;
    ASSERT_NE(channel.Receive(&size, false), nullptr);
    channel.Acknowledge();
    // Gives a writer that was wrongly let through time to show itself.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(placed.load(), -1) << "284 free bytes at the start are fewer than the 288 it needs";
    ASSERT_NE(channel.Receive(&size, false), nullptr);
    channel.Acknowledge();
    writer.join();
    EXPECT_EQ(placed.load(), 12) << "the fourth entry starts the ring again";

    // The reader gets the third entry, skips the filler, then the fourth.
    void* third = channel.Receive(&size, false);
    EXPECT_EQ(Offset(third), 2 * 284 + 12);
    channel.Acknowledge();
    void* fourth = channel.Receive(&size, false);
    EXPECT_EQ(Offset(fourth), 12);
    EXPECT_EQ(size, 272);
    channel.Acknowledge();
    EXPECT_EQ(channel.Receive(&size, false), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(CommChannelTest, AShortTailIsFilledAndSkipped)
{
    // 1,016 bytes used leaves an 8-byte tail.
    channel.traffic = {1016, 0};
    void* p = channel.Acquire(20, 4);
    EXPECT_EQ(Offset(p), 12);
    for (int i = 1016; i < 1024; ++i)
        EXPECT_EQ(static_cast<unsigned char>(pool[i]), 0x33);
    channel.Commit();
    int size = 0;
    EXPECT_EQ(channel.Receive(&size, false), p) << "the reader moves past the tail to offset 0";
    EXPECT_EQ(channel.traffic.offset, 0);
}

TEST_F(CommChannelTest, AnEntryLargerThanTheRingIsRefused)
{
    // 1010 + 12 rounds up to 1024, exactly the pool's size, and is still refused rather than
    // waited for.
    EXPECT_EQ(channel.Acquire(1010, 4), nullptr);
    EXPECT_EQ(channel.Acquire(-5, 4), nullptr);
}

TEST_F(CommChannelTest, AWaitingReaderIsWokenByCommit)
{
    std::atomic<int> got{0};
    std::thread reader([&] {
        int size = 0;
        void* p = channel.Receive(&size, true);
        got = p ? *static_cast<int*>(p) : -1;
    });
    // Lets the reader block first; the value arrives even if it starts late.
    std::this_thread::sleep_for(20ms);
    *static_cast<int*>(channel.Acquire(4, 4)) = 77;
    channel.Commit();
    reader.join();
    EXPECT_EQ(got.load(), 77);
}

// A writer and a reader pass 10,000 entries of random sizes and alignments; each
// arrives in order and intact.
TEST_F(CommChannelTest, TenThousandEntriesPassInOrderBetweenTwoThreads)
{
    constexpr int kCount = 10000;
    std::thread writer([&] {
        std::mt19937 rng(99);
        for (int i = 0; i < kCount; ++i)
        {
            // At least 4 bytes, so the index always fits; the sizes run from 4 to 303.
            const int size = 4 + static_cast<int>(rng() % 300);
            const int align = 4 << (rng() % 3);
            auto* p = static_cast<unsigned char*>(channel.Acquire(size, align));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(align), 0u);
            std::memcpy(p, &i, 4);
            for (int k = 4; k < size; ++k)
                p[k] = static_cast<unsigned char>(i + k);
            channel.Commit();
        }
    });
    std::mt19937 rng(99);
    for (int i = 0; i < kCount; ++i)
    {
        const int expectedSize = 4 + static_cast<int>(rng() % 300);
        // Discards the draw the writer used for the alignment, so the next draw is a size again.
        rng();
        int size = 0;
        auto* p = static_cast<unsigned char*>(channel.Receive(&size, true));
        if (!p)
        {
            --i; // a wake without an entry
            continue;
        }
        int index;
        std::memcpy(&index, p, 4);
        ASSERT_EQ(index, i);
        ASSERT_EQ(size, expectedSize);
        for (int k = 4; k < size; ++k)
            ASSERT_EQ(p[k], static_cast<unsigned char>(i + k));
        channel.Acknowledge();
    }
    writer.join();
    EXPECT_EQ(channel.traffic.length, 0);
}

} // namespace
