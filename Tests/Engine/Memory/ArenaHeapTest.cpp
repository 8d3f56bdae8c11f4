#include "Engine/Memory/ArenaHeap.h"
#include "Tests/fixtures/Address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using Fixtures::Addr;

using Memory::ArenaHeap;

class ArenaHeapTest : public ::testing::Test
{
protected:
    static constexpr size_t kSize = 64 * 1024;

    void SetUp() override { ASSERT_TRUE(heap.Create(storage.data(), storage.size())); }

    alignas(64) std::vector<unsigned char> storage = std::vector<unsigned char>(kSize);
    ArenaHeap heap;
};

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

// A request right after a free: the block just freed is what a first-fit search
// over the merged free blocks gives, whole or split, or it is passed over for a
// lower free block or because it is too small. Four blocks of 100 bytes (112 of
// payload) lie at the arena's low end, the free rest above them.
TEST_F(ArenaHeapTest, ARequestRightAfterAFreeIsPlacedAsTheFirstFit)
{
    constexpr int kAbove = -1; // above the four blocks
    const struct
    {
        const char* what;
        std::vector<int> freed; // in this order, the last one just before the request
        size_t request;
        int expectAt; // the block whose place the request gets
        size_t expectSize;
    } cases[] = {
        {"the same size takes the block just freed", {2}, 100, 2, 112},
        {"a smaller size splits it", {2}, 40, 2, 48},
        {"a tail too small to stand alone stays with it", {2}, 90, 2, 112},
        {"a free block below comes first", {0, 2}, 100, 0, 112},
        {"a free block below comes first, freed last", {2, 0}, 100, 0, 112},
        {"a larger size passes it by", {2}, 200, kAbove, 208},
        {"under the free rest, the same size takes it", {3}, 100, 3, 112},
        {"under the free rest, the tail joins the rest", {3}, 90, 3, 96},
        {"between free neighbours, the merged block is split", {1, 3, 2}, 100, 1, 112},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ArenaHeap fresh;
        ASSERT_TRUE(fresh.Create(storage.data(), storage.size()));
        const size_t freeAtStart = fresh.GetTotalFreeSize();
        void* blocks[4];
        for (void*& b : blocks)
            b = fresh.Alloc(100, 16);
        for (int i : c.freed)
            ASSERT_TRUE(fresh.Free(blocks[i]));
        void* p = fresh.Alloc(c.request, 16);
        ASSERT_NE(p, nullptr);
        if (c.expectAt == kAbove)
            EXPECT_GT(Addr(p), Addr(blocks[3]));
        else
            EXPECT_EQ(p, blocks[c.expectAt]);
        EXPECT_EQ(fresh.GetSize(p), c.expectSize);

        // Everything back: the free space is one block again.
        ASSERT_TRUE(fresh.Free(p));
        for (int i = 0; i < 4; ++i)
        {
            const bool freed = std::find(c.freed.begin(), c.freed.end(), i) != c.freed.end();
            if (!freed && blocks[i] != p)
            {
                ASSERT_TRUE(fresh.Free(blocks[i]));
            }
        }
        EXPECT_EQ(fresh.GetTotalFreeSize(), freeAtStart);
        EXPECT_EQ(fresh.GetAllocatableSize(), freeAtStart);
    }
}

// The block freed last is no live block and still counts as free: a second free
// of it is refused, and the neighbour below grows into it.
TEST_F(ArenaHeapTest, TheBlockJustFreedIsFreeForEveryOtherCall)
{
    void* a = heap.Alloc(100, 16);
    void* b = heap.Alloc(100, 16);
    void* c = heap.Alloc(100, 16);
    const size_t freeBefore = heap.GetTotalFreeSize();
    ASSERT_TRUE(heap.Free(b));
    EXPECT_EQ(heap.GetSize(b), 0u);
    EXPECT_FALSE(heap.Free(b));
    EXPECT_EQ(heap.GetTotalFreeSize(), freeBefore + 112);
    ASSERT_TRUE(heap.Free(c));
    EXPECT_TRUE(heap.Resize(a, 300)) << "b and c, just freed, are room to grow into";
    EXPECT_GE(heap.GetSize(a), 300u);
}

// Random requests from both ends, frees in any order and requests right after a
// free: every request with alignment 16 from the low end takes the lowest free
// stretch that holds it, at that stretch's start, and the free total is what the
// live blocks leave.
TEST_F(ArenaHeapTest, PlacementIsFirstFitAndTheFreeTotalExact)
{
    std::mt19937 rng(31);
    std::map<uintptr_t, uintptr_t> live; // block start (header included) to block end
    std::vector<std::pair<void*, size_t>> blocks;
    const auto wholeBytes = [](size_t size) { return ArenaHeap::kHeader + (size + 15) / 16 * 16; };
    const auto request = [&](size_t size, int align) {
        void* p = heap.Alloc(size, align);
        if (!p)
            return;
        const uintptr_t start = Addr(p) - ArenaHeap::kHeader;
        if (align == 16)
        {
            uintptr_t at = heap.Begin();
            for (const auto& [s, e] : live)
            {
                if (s > start)
                    break;
                ASSERT_LT(s - at, wholeBytes(size)) << "a lower free stretch holds " << size << " bytes";
                at = e;
            }
            ASSERT_EQ(at, start) << "not at the start of its free stretch";
        }
        live[start] = Addr(p) + heap.GetSize(p);
        blocks.emplace_back(p, size);
    };
    const auto release = [&](size_t i) {
        const auto [p, size] = blocks[i];
        EXPECT_TRUE(heap.Free(p));
        live.erase(Addr(p) - ArenaHeap::kHeader);
        blocks[i] = blocks.back();
        blocks.pop_back();
        return size;
    };
    const auto freeTotal = [&] {
        size_t total = 0;
        uintptr_t at = heap.Begin();
        for (const auto& [s, e] : live)
        {
            if (s > at)
                total += s - at - ArenaHeap::kHeader;
            at = e;
        }
        return total + (heap.End() > at ? heap.End() - at - ArenaHeap::kHeader : 0);
    };

    for (int step = 0; step < 20000; ++step)
    {
        const unsigned roll = rng() % 8;
        if (blocks.empty() || (roll < 3 && blocks.size() < 150))
        {
            request(1 + rng() % 500, rng() % 4 ? 16 : -16 * (1 << (rng() % 3)));
        }
        else
        {
            const size_t size = release(rng() % blocks.size());
            if (roll == 7)
                request(size, 16); // the same size again at once
            else if (roll == 6)
                request(1 + rng() % (size + 64), 16); // a nearby size at once
        }
        if (HasFatalFailure())
            return;
        if (step % 101 == 0)
        {
            ASSERT_EQ(heap.GetTotalFreeSize(), freeTotal()) << "step " << step;
        }
    }
    while (!blocks.empty())
        release(blocks.size() - 1);
    EXPECT_EQ(heap.GetAllocatableSize(), heap.End() - heap.Begin() - ArenaHeap::kHeader);
}

// The small-block lists hold freed blocks of 64 to 1,024 payload bytes apart
// from the free list. What the heap reports, and whether a request fits, is the
// same as without them: each case frees blocks of the given sizes in the given
// order on two heaps, one with lists, and compares the free total and the
// largest free block.
TEST_F(ArenaHeapTest, SmallBlockListsChangeNoReport)
{
    const struct
    {
        const char* what;
        std::vector<size_t> sizes;
        std::vector<int> freed;
    } cases[] = {
        {"listed sizes, every other block", {64, 256, 1000, 256, 64, 512}, {1, 3, 5}},
        {"listed sizes, neighbours", {100, 100, 100, 100}, {2, 1, 0}},
        {"every size, all freed", {48, 49, 64, 1024, 1025, 4000, 200}, {6, 0, 3, 1, 5, 2, 4}},
        {"too small and too large only", {16, 2000, 16, 3000}, {0, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        size_t freeTotal[2], largest[2];
        for (bool lists : {false, true})
        {
            ArenaHeap fresh;
            ASSERT_TRUE(fresh.Create(storage.data(), storage.size()));
            fresh.UseSmallBlockLists(lists);
            std::vector<void*> blocks;
            for (size_t size : c.sizes)
                blocks.push_back(fresh.Alloc(size, 16));
            for (int i : c.freed)
                ASSERT_TRUE(fresh.Free(blocks[size_t(i)]));
            freeTotal[lists] = fresh.GetTotalFreeSize();
            largest[lists] = fresh.GetAllocatableSize();
        }
        EXPECT_EQ(freeTotal[true], freeTotal[false]);
        EXPECT_EQ(largest[true], largest[false]);
    }
}

TEST_F(ArenaHeapTest, ListedBlocksServeTheirSizeAndNeverMakeARequestFail)
{
    heap.UseSmallBlockLists(true);
    const size_t whole = heap.GetAllocatableSize();

    // A block freed into its list comes back for a request of its size, and is
    // no live block meanwhile.
    void* a = heap.Alloc(200, 16);
    void* b = heap.Alloc(200, 16);
    ASSERT_TRUE(heap.Free(a));
    EXPECT_FALSE(heap.Free(a)) << "a second free of a listed block";
    EXPECT_EQ(heap.GetSize(a), 0u);
    EXPECT_EQ(heap.Alloc(193, 16), a) << "the same payload size (208 bytes)";
    EXPECT_EQ(heap.GetSize(a), 208u);

    // A block grows into a listed neighbour.
    void* c = heap.Alloc(300, 16);
    ASSERT_TRUE(heap.Free(c));
    EXPECT_TRUE(heap.Resize(b, 500));

    // Filled with listed sizes and emptied again: the whole arena is one
    // request's worth once more.
    ASSERT_TRUE(heap.Free(a));
    ASSERT_TRUE(heap.Free(b));
    std::vector<void*> blocks;
    while (void* p = heap.Alloc(256, 16))
        blocks.push_back(p);
    for (void* p : blocks)
        ASSERT_TRUE(heap.Free(p));
    void* all = heap.Alloc(whole, 16);
    EXPECT_NE(all, nullptr) << "the listed blocks merge before a request fails";
    ASSERT_TRUE(heap.Free(all));
    EXPECT_EQ(heap.GetAllocatableSize(), whole);
}

// Random requests and frees with the lists on: the free total always is what
// the live blocks leave.
TEST_F(ArenaHeapTest, WithListsTheFreeTotalStaysExact)
{
    heap.UseSmallBlockLists(true);
    std::mt19937 rng(7);
    std::map<uintptr_t, uintptr_t> live; // block start (header included) to block end
    for (int step = 0; step < 20000; ++step)
    {
        if (live.empty() || (rng() % 2 && live.size() < 150))
        {
            const size_t size = 1 + rng() % 1200;
            if (void* p = heap.Alloc(size, rng() % 8 ? 16 : -16))
                live[Addr(p) - ArenaHeap::kHeader] = Addr(p) + heap.GetSize(p);
        }
        else
        {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            ASSERT_TRUE(heap.Free(reinterpret_cast<void*>(it->first + ArenaHeap::kHeader)));
            live.erase(it);
        }
        if (step % 97 == 0)
        {
            size_t expected = 0;
            uintptr_t at = heap.Begin();
            for (const auto& [s, e] : live)
            {
                if (s > at)
                    expected += s - at - ArenaHeap::kHeader;
                at = e;
            }
            expected += heap.End() > at ? heap.End() - at - ArenaHeap::kHeader : 0;
            ASSERT_EQ(heap.GetTotalFreeSize(), expected) << "step " << step;
        }
    }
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

// So is a block that waits in a small-block list.
TEST(ArenaHeapDeathTest, UseAfterFreeOfAListedBlockIsCaught)
{
    alignas(16) static unsigned char storage[8192];
    ArenaHeap heap;
    ASSERT_TRUE(heap.Create(storage, sizeof storage));
    heap.UseSmallBlockLists(true);
    auto* p = static_cast<volatile unsigned char*>(heap.Alloc(256, 16));
    heap.Free(const_cast<unsigned char*>(p));
    EXPECT_DEATH(p[100] = 1, "use-after-poison");
}

} // namespace
#endif
