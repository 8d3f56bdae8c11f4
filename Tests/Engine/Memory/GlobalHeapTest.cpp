#include "Engine/Memory/GlobalHeap.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace Memory;

// Small arenas of their own, so that the tests can fill them.
class GlobalHeapTest : public ::testing::Test
{
protected:
    static constexpr size_t kArena = 1u << 20;

    void SetUp() override { ASSERT_TRUE(heaps.IsValid()); }

    int PoolBlockOf(const void* p) const { return heaps.globalHeapBlockAllocatorMain.GetMemorySize(p); }
    FixedAllocator& Pool(int i) { return *heaps.globalHeapBlockAllocatorMain.falloc[i]; }

    GlobalHeaps heaps{kArena, kArena};
};

// Captures the report channel while alive.
class ReportCapture
{
public:
    ReportCapture() { OSSetReportSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &text); }
    ~ReportCapture() { OSSetReportSink(nullptr, nullptr); }
    std::string text;
};

TEST_F(GlobalHeapTest, SmallRequestsComeFromTheSmallestFittingPool)
{
    struct Case
    {
        size_t size;
        GlobalHeapEnum heap;
        int block; // 0: not a pool block
    } const cases[] = {
        {1, GlobalHeap, 4},           {4, GlobalHeapMain, 4},        {5, GlobalHeap, 16},
        {16, GlobalHeapSecondary, 16}, {17, GlobalHeap, 32},          {32, GlobalHeap, 32},
        {33, GlobalHeap, 48},          {40, GlobalHeapSecondary, 48}, {48, GlobalHeapMain, 48},
        {49, GlobalHeap, 0},           {49, GlobalHeapSecondary, 0},  {1000, GlobalHeap, 0},
    };
    for (const Case& c : cases)
    {
        void* p = heaps.Alloc(c.size, c.heap, 16, eMemMgrTag_System, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PoolBlockOf(p), c.block) << c.size << " bytes";
        EXPECT_GE(heaps.GetMemorySize(p), c.size);
        heaps.Free(p, c.heap);
    }
    EXPECT_EQ(heaps.Alloc(0, GlobalHeap, 16, eMemMgrTag_System, false), nullptr);
}

TEST_F(GlobalHeapTest, APoolBlockReturnsToItsPoolThroughEitherHeap)
{
    for (GlobalHeapEnum freeWith : {GlobalHeapSecondary, GlobalHeap, GlobalHeapMain})
    {
        const int before = Pool(3).GetFreeCount();
        void* p = heaps.Alloc(40, GlobalHeapSecondary, 16, eMemMgrTag_Texture, false);
        EXPECT_EQ(Pool(3).GetFreeCount(), before - 1);
        heaps.Free(p, freeWith);
        EXPECT_EQ(Pool(3).GetFreeCount(), before);
    }
}

TEST_F(GlobalHeapTest, ADryPoolOverflowsIntoTheNextLargerOne)
{
    std::vector<void*> taken;
    for (int i = 0; i < Pool(1).numBlocks; ++i)
        taken.push_back(heaps.Alloc(16, GlobalHeap, 16, eMemMgrTag_System, false));
    ASSERT_EQ(Pool(1).GetFreeCount(), 0);
    void* p = heaps.Alloc(5, GlobalHeap, 16, eMemMgrTag_System, false);
    EXPECT_EQ(PoolBlockOf(p), 32);
    taken.push_back(p);

    // Every pool dry: a small request goes to the heaps, never a larger pool.
    for (int pool = 0; pool < PoolManager::kPoolCount; ++pool)
        while (void* q = Pool(pool).Alloc(Pool(pool).blockSize, eMemMgrTag_System))
            taken.push_back(q);
    void* fromHeap = heaps.Alloc(3, GlobalHeap, 16, eMemMgrTag_System, false);
    ASSERT_NE(fromHeap, nullptr);
    EXPECT_EQ(PoolBlockOf(fromHeap), 0);
    EXPECT_NE(heaps.physical.ArenaOf(fromHeap), nullptr);
    heaps.Free(fromHeap, GlobalHeap);
    for (void* q : taken)
        heaps.Free(q, GlobalHeap);
    EXPECT_EQ(Pool(1).GetFreeCount(), Pool(1).numBlocks);
}

TEST_F(GlobalHeapTest, TagsChooseTheArena)
{
    const eMemMgrTag mem1Tags[] = {eMemMgrTag_EntityMisc, eMemMgrTag_Havok,       eMemMgrTag_Shadow,
                                   eMemMgrTag_Graphics,   eMemMgrTag_xOGEntModel, eMemMgrTag_zMainOGMod,
                                   eMemMgrTag_ShadowAndHDRShared};
    for (int t = 0; t < eMemMgrTag_NumTags; ++t)
    {
        const eMemMgrTag tag = static_cast<eMemMgrTag>(t);
        const bool expectMem1 = std::find(std::begin(mem1Tags), std::end(mem1Tags), tag) != std::end(mem1Tags);
        void* p = heaps.Alloc(4096, GlobalHeap, 16, tag, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heaps.physical.ArenaOf(p), expectMem1 ? &heaps.physical.mem1 : &heaps.physical.mem2)
            << "tag " << t;
        heaps.Free(p, GlobalHeap);
    }
    // An explicit heap ignores the tag.
    void* p = heaps.Alloc(4096, GlobalHeapSecondary, 16, eMemMgrTag_Graphics, false);
    EXPECT_EQ(heaps.physical.ArenaOf(p), &heaps.physical.mem2);
    heaps.Free(p, GlobalHeapSecondary);
}

TEST_F(GlobalHeapTest, EachHeapFallsBackToTheOtherArenaThenReportsAndReturnsNull)
{
    struct Case
    {
        eMemMgrTag tag;
        PhysicalMemoryPool own;
        const char* arenaName;
    } const cases[] = {
        {eMemMgrTag_Graphics, PHYS_MEM_MAIN, "MEM1"},
        {eMemMgrTag_Texture, PHYS_MEM_SECONDARY, "MEM2"},
    };
    for (const Case& c : cases)
    {
        GlobalHeaps h(kArena, kArena);
        ArenaHeap& own = h.physical.Arena(c.own);
        ArenaHeap& other = h.physical.Arena(c.own == PHYS_MEM_MAIN ? PHYS_MEM_SECONDARY : PHYS_MEM_MAIN);

        void* fill = h.Alloc(own.GetAllocatableSize(), GlobalHeap, 16, c.tag, false);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(h.physical.ArenaOf(fill), &own);
        void* fallback = h.Alloc(4096, GlobalHeap, 16, c.tag, false);
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(h.physical.ArenaOf(fallback), &other) << c.arenaName << " full: the other arena serves";

        const int free1 = static_cast<int>(h.physical.GetFreeMax(PHYS_MEM_MAIN));
        const int free2 = static_cast<int>(h.physical.GetFreeMax(PHYS_MEM_SECONDARY));
        const int largest1 = static_cast<int>(h.physical.GetFreeMin(PHYS_MEM_MAIN));
        const int largest2 = static_cast<int>(h.physical.GetFreeMin(PHYS_MEM_SECONDARY));
        ReportCapture report;
        EXPECT_EQ(h.Alloc(2 * kArena, GlobalHeap, 64, c.tag, false), nullptr);
        char expected[512];
        snprintf(expected, sizeof expected,
                 "Out of %s memory - Size requested: %d   Align: %d\n"
                 "Physical Memory Free:\n\tMEM1: %d bytes\n\tMEM2: %d bytes\n"
                 "Largest Contiguous Block Free:\n\tMEM1: %d bytes\n\tMEM2: %d bytes\n",
                 c.arenaName, static_cast<int>(2 * kArena), 64, free1, free2, largest1, largest2);
        EXPECT_EQ(report.text, expected);
        h.Free(fallback, GlobalHeap);
        h.Free(fill, GlobalHeap);
    }
}

TEST_F(GlobalHeapTest, FromTopTakesTheArenasHighEnd)
{
    void* low = heaps.Alloc(1000, GlobalHeapSecondary, 16, eMemMgrTag_System, false);
    void* high = heaps.Alloc(1000, GlobalHeapSecondary, 16, eMemMgrTag_System, true);
    EXPECT_LT(reinterpret_cast<uintptr_t>(low), heaps.physical.mem2.Begin() + 4096);
    EXPECT_GT(reinterpret_cast<uintptr_t>(high), heaps.physical.mem2.End() - 4096);
    heaps.Free(high, GlobalHeapSecondary);
    heaps.Free(low, GlobalHeapMain); // either heap frees into the arena that holds it
    EXPECT_EQ(heaps.physical.mem2.GetTotalFreeSize(), heaps.physical.mem2.GetAllocatableSize());
}

TEST_F(GlobalHeapTest, ReallocStaysInAPoolBlockAndMovesBeyondIt)
{
    auto* p = static_cast<unsigned char*>(heaps.Alloc(32, GlobalHeap, 16, eMemMgrTag_System, false));
    ASSERT_EQ(PoolBlockOf(p), 32);
    for (int i = 0; i < 32; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(heaps.Realloc(p, 30, GlobalHeap, eMemMgrTag_System, false), p);
    EXPECT_EQ(heaps.Realloc(p, 64, GlobalHeap, eMemMgrTag_System, true), nullptr) << "no move allowed";

    const int poolFree = Pool(2).GetFreeCount();
    auto* q = static_cast<unsigned char*>(heaps.Realloc(p, 64, GlobalHeap, eMemMgrTag_System, false));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(PoolBlockOf(q), 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7));
    EXPECT_EQ(Pool(2).GetFreeCount(), poolFree + 1) << "the pool block went back";
    heaps.Free(q, GlobalHeap);

    EXPECT_EQ(heaps.Realloc(nullptr, 100, GlobalHeap, eMemMgrTag_System, true), nullptr);
    void* fresh = heaps.Realloc(nullptr, 100, GlobalHeap, eMemMgrTag_System, false);
    EXPECT_NE(fresh, nullptr);
    heaps.Free(fresh, GlobalHeap);
}

TEST_F(GlobalHeapTest, ReallocOfAHeapBlockGrowsInPlaceWhenItCanAndKeepsTheBlockWhenNothingFits)
{
    void* a = heaps.Alloc(256, GlobalHeapSecondary, 16, eMemMgrTag_System, false);
    EXPECT_EQ(heaps.Realloc(a, 2048, GlobalHeapSecondary, eMemMgrTag_System, true), a);
    std::memset(a, 0x5A, 2048);
    ReportCapture quiet;
    EXPECT_EQ(heaps.Realloc(a, 4 * kArena, GlobalHeapSecondary, eMemMgrTag_System, false), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(a)[2047], 0x5A) << "a failed move leaves the block alone";
    heaps.Free(a, GlobalHeapSecondary);
}

TEST_F(GlobalHeapTest, FreeingNullOrForeignMemoryIsHarmless)
{
    heaps.Free(nullptr, GlobalHeap);
    int local = 0;
    ReportCapture report;
    heaps.Free(&local, GlobalHeap);
    EXPECT_NE(report.text.find("no live block"), std::string::npos);
}

// A pool owns exactly its buffer: its first and last blocks, not the byte before
// it nor the one past it (where the arena keeps the pool's record). A block the
// pools do not own goes to the heaps, which refuse what they did not hand out.
TEST_F(GlobalHeapTest, APoolOwnsItsBufferFromItsFirstToItsLastBlock)
{
    for (int i = 0; i < PoolManager::kPoolCount; ++i)
    {
        SCOPED_TRACE(i);
        const FixedAllocator& pool = Pool(i);
        EXPECT_EQ(PoolBlockOf(pool.bufferStart), pool.blockSize);
        EXPECT_EQ(PoolBlockOf(pool.bufferEnd - pool.blockSize), pool.blockSize);
        EXPECT_EQ(PoolBlockOf(pool.bufferEnd - 1), pool.blockSize);
        EXPECT_EQ(PoolBlockOf(pool.bufferStart - 1), 0);
        EXPECT_EQ(PoolBlockOf(pool.bufferEnd), 0);

        const int free = Pool(i).GetFreeCount();
        ReportCapture report;
        heaps.Free(pool.bufferEnd, GlobalHeap);
        EXPECT_NE(report.text.find("no live block"), std::string::npos);
        EXPECT_EQ(Pool(i).GetFreeCount(), free);
    }
}

// What the heaps report: each arena's free total and largest free block, and
// each pool's free blocks.
struct HeapReport
{
    long arenaFree[2];
    long arenaLargest[2];
    int poolFree[PoolManager::kPoolCount];

    static HeapReport Of(GlobalHeaps& h)
    {
        HeapReport r{};
        for (PhysicalMemoryPool pool : {PHYS_MEM_MAIN, PHYS_MEM_SECONDARY})
        {
            r.arenaFree[pool] = h.physical.GetFreeMax(pool);
            r.arenaLargest[pool] = h.physical.GetFreeMin(pool);
        }
        for (int i = 0; i < PoolManager::kPoolCount; ++i)
            r.poolFree[i] = h.globalHeapBlockAllocatorMain.falloc[i]->GetFreeCount();
        return r;
    }
    bool operator==(const HeapReport&) const = default;
};

void PrintTo(const HeapReport& r, std::ostream* os)
{
    *os << "free " << r.arenaFree[0] << "/" << r.arenaFree[1] << ", largest " << r.arenaLargest[0] << "/"
        << r.arenaLargest[1] << ", pools";
    for (int n : r.poolFree)
        *os << " " << n;
}

// The same rounds of requests and frees through heaps whose arenas keep
// small-block lists and through heaps whose arenas do not, as objects made in
// one frame die in another: each round takes a burst of blocks (pool sizes,
// listed sizes and larger ones, through every heap and several tags), which
// come from the same arena with the same size in both, then frees them in a
// shuffled order. After each round both report the same free bytes, largest
// blocks and pool counts: the blocks the lists hold count as free.
TEST_F(GlobalHeapTest, SmallBlockListsChangeNoReportOfTheHeaps)
{
    GlobalHeaps plain(kArena, kArena);
    ASSERT_TRUE(plain.IsValid());
    plain.physical.mem1.UseSmallBlockLists(false);
    plain.physical.mem2.UseSmallBlockLists(false);
    GlobalHeaps* both[2] = {&plain, &heaps};
    ASSERT_EQ(HeapReport::Of(heaps), HeapReport::Of(plain));

    const GlobalHeapEnum heapsToUse[] = {GlobalHeap, GlobalHeapMain, GlobalHeapSecondary};
    const eMemMgrTag tags[] = {eMemMgrTag_Graphics, eMemMgrTag_Texture, eMemMgrTag_Havok, eMemMgrTag_Utils};
    std::mt19937 rng(31);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<void*> live[2];
        size_t used[2][2] = {}; // payload bytes per configuration and arena
        const int burst = 20 + static_cast<int>(rng() % 180);
        for (int i = 0; i < burst; ++i)
        {
            const size_t size = 1 + rng() % (rng() % 8 ? 1100 : 6000);
            const GlobalHeapEnum heap = heapsToUse[rng() % 3];
            const eMemMgrTag tag = tags[rng() % 4];
            for (int k = 0; k < 2; ++k)
            {
                void* p = both[k]->Alloc(size, heap, 16, tag, false);
                ASSERT_NE(p, nullptr);
                live[k].push_back(p);
                used[k][both[k]->physical.ArenaOf(p) == &both[k]->physical.mem2] += both[k]->GetMemorySize(p);
            }
            ASSERT_EQ(heaps.GetMemorySize(live[1].back()), plain.GetMemorySize(live[0].back())) << size << " bytes";
        }
        EXPECT_EQ(used[1][0], used[0][0]) << "MEM1";
        EXPECT_EQ(used[1][1], used[0][1]) << "MEM2";
        std::vector<size_t> order(live[0].size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i : order)
        {
            const GlobalHeapEnum heap = heapsToUse[rng() % 3];
            for (int k = 0; k < 2; ++k)
                both[k]->Free(live[k][i], heap);
        }
        ASSERT_EQ(HeapReport::Of(heaps), HeapReport::Of(plain));
    }
}

// The heaps' short paths keep the arena's checks: a second free of a block
// that waits in a list, a pointer inside a block and one that is not on a
// block boundary are refused and reported, and change nothing.
TEST_F(GlobalHeapTest, TheShortPathsRefuseWhatIsNoLiveBlock)
{
    auto* kept = static_cast<unsigned char*>(heaps.Alloc(256, GlobalHeapSecondary, 16, eMemMgrTag_System, false));
    auto* freed = static_cast<unsigned char*>(heaps.Alloc(256, GlobalHeapSecondary, 16, eMemMgrTag_System, false));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    heaps.Free(freed, GlobalHeapSecondary);
    const HeapReport before = HeapReport::Of(heaps);
    const struct
    {
        const char* what;
        void* p;
    } cases[] = {
        {"a listed block freed again", freed},
        {"inside a live block", kept + 64},
        {"off a block boundary", kept + 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (GlobalHeapEnum heap : {GlobalHeap, GlobalHeapMain, GlobalHeapSecondary})
        {
            ReportCapture report;
            heaps.Free(c.p, heap);
            EXPECT_NE(report.text.find("no live block"), std::string::npos);
        }
        EXPECT_EQ(HeapReport::Of(heaps), before);
    }
    EXPECT_EQ(heaps.Alloc(256, GlobalHeapSecondary, 16, eMemMgrTag_System, false), freed)
        << "the listed block serves its size once";
    heaps.Free(freed, GlobalHeapSecondary);
    heaps.Free(kept, GlobalHeapSecondary);
}

// Blocks that wait in the lists of the thread that used the heaps alone serve
// another thread once it joins: its first request ends the favour, and a
// request for the whole arena, which only fits when the listed blocks merge,
// succeeds there. A block that the first thread took and the other frees goes
// back exactly.
TEST_F(GlobalHeapTest, ListedBlocksServeAnotherThreadAndARequestThatNeedsThem)
{
    const HeapReport start = HeapReport::Of(heaps);
    const size_t whole = static_cast<size_t>(heaps.physical.GetFreeMin(PHYS_MEM_SECONDARY));
    std::vector<void*> blocks;
    for (size_t size = 64; size <= 1024; size += 16)
        for (int i = 0; i < 4; ++i)
            blocks.push_back(heaps.Alloc(size, GlobalHeapSecondary, 16, eMemMgrTag_System, false));
    void* handedOver = heaps.Alloc(300, GlobalHeapSecondary, 16, eMemMgrTag_System, false);
    for (void* p : blocks)
        heaps.Free(p, GlobalHeapSecondary);
    ASSERT_TRUE(heaps.physical.mem2.IsBiased());

    void* all = nullptr;
    std::thread([&] {
        heaps.Free(handedOver, GlobalHeap);
        all = heaps.Alloc(whole, GlobalHeapSecondary, 16, eMemMgrTag_System, false);
    }).join();
    EXPECT_FALSE(heaps.physical.mem2.IsBiased()) << "the other thread ended the favour";
    EXPECT_NE(all, nullptr) << "the listed blocks merged for the request that needs them";
    heaps.Free(all, GlobalHeapSecondary);
    EXPECT_EQ(HeapReport::Of(heaps), start);
}

// Threads sharing the pools and the heaps: a thread alone enters every lock
// without lock traffic; when others join, the locks end their favour and
// lock. No block is handed out twice, blocks freed by another thread than the
// one that took them go back where they belong, and afterwards every pool and
// arena counts exactly the free memory it had before.
TEST_F(GlobalHeapTest, ThreadsSharingTheHeapsKeepBlocksIntactAndTheAccountingExact)
{
    // Measured by the first thread, so that the locks of the second arena, the
    // heaps and the pools have seen no other thread before it.
    int poolFree[PoolManager::kPoolCount];
    long arenaFree[2];
    long arenaLargest[2];
    const auto measure = [&] {
        for (int i = 0; i < PoolManager::kPoolCount; ++i)
            poolFree[i] = Pool(i).GetFreeCount();
        arenaFree[0] = heaps.physical.GetFreeMax(PHYS_MEM_MAIN);
        arenaFree[1] = heaps.physical.GetFreeMax(PHYS_MEM_SECONDARY);
        arenaLargest[0] = heaps.physical.GetFreeMin(PHYS_MEM_MAIN);
        arenaLargest[1] = heaps.physical.GetFreeMin(PHYS_MEM_SECONDARY);
    };

    constexpr int kThreads = 4;
    constexpr int kOps = 40000;
    struct Live
    {
        unsigned char* p;
        unsigned size;
        unsigned char fill;
    };
    std::vector<Live> left[kThreads]; // blocks each thread leaves for the main thread to free
    std::atomic<int> started{0};
    std::atomic<bool> intact{true};
    std::atomic<bool> favouredAlone{false};
    const auto work = [&](int n) {
        std::mt19937 rng(77 + n);
        if (n == 0)
            measure();
        std::vector<Live> live;
        const GlobalHeapEnum heapsToUse[] = {GlobalHeap, GlobalHeapMain, GlobalHeapSecondary};
        for (int op = 0; op < kOps; ++op)
        {
            if (n == 0 && op == kOps / 4)
            {
                // Alone so far: the locks it used favour it.
                favouredAlone = Pool(3).memMutex.IsBiased() && heaps.globalMallocAllocatorSecondary.memMutex.IsBiased() &&
                                heaps.physical.mem2.IsBiased();
                started = 1;
            }
            if (live.size() < 200 && (live.empty() || rng() % 2 == 0))
            {
                const unsigned size = 1 + rng() % 300;
                auto* p = static_cast<unsigned char*>(
                    heaps.Alloc(size, heapsToUse[rng() % 3], 16, eMemMgrTag_Utils, false));
                if (!p)
                    continue; // a full arena at a peak of the four threads
                const auto fill = static_cast<unsigned char>(op + n);
                std::memset(p, fill, size);
                live.push_back({p, size, fill});
            }
            else
            {
                const size_t i = rng() % live.size();
                const Live l = live[i];
                if (l.p[0] != l.fill || l.p[l.size - 1] != l.fill)
                    intact = false;
                heaps.Free(l.p, heapsToUse[rng() % 3]);
                live[i] = live.back();
                live.pop_back();
                if (rng() % 4 == 0)
                {
                    // The same size again at once: the block just freed, unless
                    // another thread's request came first.
                    auto* p = static_cast<unsigned char*>(heaps.Alloc(l.size, GlobalHeap, 16, eMemMgrTag_Utils, false));
                    if (p)
                    {
                        std::memset(p, l.fill, l.size);
                        live.push_back({p, l.size, l.fill});
                    }
                }
            }
        }
        left[n] = std::move(live);
    };
    std::thread threads[kThreads];
    threads[0] = std::thread(work, 0);
    for (int i = 0; i < 2000 && !started.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int n = 1; n < kThreads; ++n)
        threads[n] = std::thread(work, n);
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(intact.load()) << "a block changed under its owner";
    EXPECT_TRUE(favouredAlone.load()) << "a lock did not favour the thread that used it alone";
    EXPECT_FALSE(Pool(3).memMutex.IsBiased()) << "shared by several threads";
    EXPECT_FALSE(heaps.globalMallocAllocatorSecondary.memMutex.IsBiased());
    EXPECT_FALSE(heaps.physical.mem2.IsBiased());

    for (const std::vector<Live>& blocks : left)
        for (const Live& l : blocks)
        {
            EXPECT_EQ(l.p[l.size - 1], l.fill);
            heaps.Free(l.p, GlobalHeap);
        }
    for (int i = 0; i < PoolManager::kPoolCount; ++i)
        EXPECT_EQ(Pool(i).GetFreeCount(), poolFree[i]) << "pool " << i;
    EXPECT_EQ(heaps.physical.GetFreeMax(PHYS_MEM_MAIN), arenaFree[0]);
    EXPECT_EQ(heaps.physical.GetFreeMax(PHYS_MEM_SECONDARY), arenaFree[1]);
    EXPECT_EQ(heaps.physical.GetFreeMin(PHYS_MEM_MAIN), arenaLargest[0]);
    EXPECT_EQ(heaps.physical.GetFreeMin(PHYS_MEM_SECONDARY), arenaLargest[1]);
}

// A million random small allocations and frees through the program's heaps, with
// every block's contents checked before it goes back. Under the sanitizer a write
// past a block or into a freed one stops the test.
TEST(GlobalHeapStress, MillionSmallAllocationsStayIntact)
{
    std::mt19937 rng(12345);
    struct Live
    {
        unsigned char* p;
        unsigned size;
        unsigned char fill;
        GlobalHeapEnum heap;
    };
    std::vector<Live> live;
    live.reserve(4096);
    const GlobalHeapEnum heapsToUse[] = {GlobalHeap, GlobalHeapMain, GlobalHeapSecondary};
    for (int op = 0; op < 1000000; ++op)
    {
        if (live.size() < 4096 && (live.empty() || rng() % 2 == 0))
        {
            const unsigned size = 1 + rng() % 96;
            const GlobalHeapEnum heap = heapsToUse[rng() % 3];
            auto* p = static_cast<unsigned char*>(AllocGlobalHeap(size, heap, 16, eMemMgrTag_Utils, false));
            ASSERT_NE(p, nullptr);
            const unsigned char fill = static_cast<unsigned char>(op);
            std::memset(p, fill, size);
            live.push_back({p, size, fill, heap});
        }
        else
        {
            const size_t i = rng() % live.size();
            const Live l = live[i];
            for (unsigned k = 0; k < l.size; k += 7)
                ASSERT_EQ(l.p[k], l.fill) << "block corrupted";
            ASSERT_EQ(l.p[l.size - 1], l.fill);
            FreeGlobalHeap(l.p, l.heap);
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Live& l : live)
        FreeGlobalHeap(l.p, l.heap);
}

} // namespace
