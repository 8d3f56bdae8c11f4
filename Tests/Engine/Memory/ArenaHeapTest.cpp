#include "Engine/Memory/ArenaHeap.h"
#include "Tests/fixtures/Address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Memory::ArenaHeap;

class ArenaHeapTest : public ::testing::Test
{
protected:
    static constexpr size_t kSize = 64 * 1024;

    void SetUp() override { ASSERT_TRUE(heap.Create(storage.data(), storage.size())); }

    alignas(64) std::vector<unsigned char> storage = std::vector<unsigned char>(kSize);
    ArenaHeap heap;
};

using Fixtures::Addr;

TEST_F(ArenaHeapTest, PositiveAlignmentTakesTheLowEndNegativeTheHighEnd)
{
    const size_t freeAtStart = heap.GetTotalFreeSize();
    void* low = heap.Alloc(100, 16);
    void* high = heap.Alloc(100, -16);
    ASSERT_TRUE(low && high);
    EXPECT_LT(Addr(low), heap.Begin() + 64);
    EXPECT_GE(Addr(high) + 100, heap.End() - 16);
    EXPECT_LE(Addr(high) + heap.GetSize(high), heap.End());
    EXPECT_TRUE(heap.Free(low));
    EXPECT_TRUE(heap.Free(high));
    EXPECT_EQ(heap.GetTotalFreeSize(), freeAtStart);
    EXPECT_EQ(heap.GetAllocatableSize(), freeAtStart);
}

TEST_F(ArenaHeapTest, AlignmentsFromBothEnds)
{
    const size_t freeAtStart = heap.GetTotalFreeSize();
    std::vector<void*> blocks;
    for (int align : {1, 4, 16, 32, 64, 256, 4096})
    {
        for (int sign : {1, -1})
        {
            void* p = heap.Alloc(77, sign * align);
            ASSERT_NE(p, nullptr) << "align " << sign * align;
            EXPECT_EQ(Addr(p) % static_cast<uintptr_t>(std::max(align, 16)), 0u) << "align " << sign * align;
            EXPECT_GE(heap.GetSize(p), 77u);
            std::memset(p, 0xAB, heap.GetSize(p));
            blocks.push_back(p);
        }
    }
    void* rest = heap.Alloc(heap.GetAllocatableSize(), 16);
    ASSERT_NE(rest, nullptr) << "the largest free block is allocatable";
    blocks.push_back(rest);
    for (void* p : blocks)
        ASSERT_TRUE(heap.Free(p));
    EXPECT_EQ(heap.GetAllocatableSize(), freeAtStart) << "the gaps left by alignment merge back";
}

TEST_F(ArenaHeapTest, FreeMergesNeighboursInAnyOrder)
{
    const size_t freeAtStart = heap.GetTotalFreeSize();
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
    for (const auto& order : orders)
    {
        void* blocks[4];
        for (void*& b : blocks)
            b = heap.Alloc(1000, 16);
        for (int i : order)
            ASSERT_TRUE(heap.Free(blocks[i]));
        EXPECT_EQ(heap.GetTotalFreeSize(), freeAtStart);
        EXPECT_EQ(heap.GetAllocatableSize(), freeAtStart) << "free space is one block again";
    }
}

TEST_F(ArenaHeapTest, StrayAndDoubleFreesAreRefused)
{
    void* a = heap.Alloc(200, 16);
    void* b = heap.Alloc(200, 16);
    EXPECT_FALSE(heap.Free(static_cast<char*>(a) + 16)); // inside a block
    EXPECT_FALSE(heap.Free(storage.data() - 64));         // outside the arena
    EXPECT_TRUE(heap.Free(b));
    EXPECT_FALSE(heap.Free(b));
    EXPECT_TRUE(heap.Free(a));
    EXPECT_FALSE(heap.Free(a));
    EXPECT_EQ(heap.GetAllocatableSize(), heap.GetTotalFreeSize());
}

TEST_F(ArenaHeapTest, ResizeGrowsIntoAFreeNeighbourAndShrinksInPlace)
{
    void* a = heap.Alloc(100, 16);
    void* b = heap.Alloc(100, 16);
    heap.Free(b);
    EXPECT_TRUE(heap.Resize(a, 1000));
    EXPECT_GE(heap.GetSize(a), 1000u);
    void* c = heap.Alloc(100, 16);
    EXPECT_GT(Addr(c), Addr(a) + 1000);
    EXPECT_FALSE(heap.Resize(a, 5000)) << "c blocks the way";
    EXPECT_TRUE(heap.Resize(a, 32));
    EXPECT_LT(heap.GetSize(a), 100u);
    void* d = heap.Alloc(500, 16);
    EXPECT_GT(Addr(d), Addr(a)) << "the released tail serves the next request";
    EXPECT_LT(Addr(d), Addr(c));
}

TEST_F(ArenaHeapTest, TooLargeOrBadAlignmentGivesNull)
{
    EXPECT_EQ(heap.Alloc(kSize, 16), nullptr);
    EXPECT_EQ(heap.Alloc(SIZE_MAX, 16), nullptr);
    EXPECT_EQ(heap.Alloc(16, 48), nullptr) << "not a power of two";
}

TEST_F(ArenaHeapTest, RandomAllocationsKeepTheirContents)
{
    std::mt19937 rng(7);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        if (live.empty() || (rng() % 3 != 0 && live.size() < 200))
        {
            const size_t size = 1 + rng() % 600;
            const int align = (rng() % 2 ? 1 : -1) * (16 << (rng() % 4));
            auto* p = static_cast<unsigned char*>(heap.Alloc(size, align));
            if (!p)
                continue;
            const unsigned char fill = static_cast<unsigned char>(rng());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            const size_t i = rng() % live.size();
            for (size_t k = 0; k < live[i].size; ++k)
                ASSERT_EQ(live[i].p[k], live[i].fill) << "block overwritten";
            ASSERT_TRUE(heap.Free(live[i].p));
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Live& l : live)
        ASSERT_TRUE(heap.Free(l.p));
    EXPECT_EQ(heap.GetAllocatableSize(), heap.GetTotalFreeSize());
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Freed memory inside the arena is unaddressable: a late write is caught.
TEST(ArenaHeapDeathTest, UseAfterFreeInsideTheArenaIsCaught)
{
    alignas(16) static unsigned char storage[8192];
    ArenaHeap heap;
    ASSERT_TRUE(heap.Create(storage, sizeof storage));
    auto* p = static_cast<volatile unsigned char*>(heap.Alloc(256, 16));
    heap.Free(const_cast<unsigned char*>(p));
    EXPECT_DEATH(p[100] = 1, "use-after-poison");
}

} // namespace
#endif
