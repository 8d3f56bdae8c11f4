/*
 * Exercises the level allocator behind xMemAlloc through the shared gxMemWatermark: its chain of
 * blocks, its list of oversized allocations and its stack of open levels. The fixture opens a
 * level before each xMemTest case and closes it afterwards, so a case may leave its allocations
 * behind. The last block can already be partly used when a case starts, so the expectations are
 * measured from the state found there. Later cases follow memory out of a level into the heap, and
 * pools and arrays that draw on the level. Word fills, temp and scratch memory are checked last,
 * without a level of their own.
 */
#include "Core/x/xMemMgr.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/OS/OS.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/Address.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using Fixtures::Addr;

class xMemTest : public xMemLevelTest
{
protected:
    // Counts along next; an empty chain gives 0.
    static int ChainLength()
    {
        int n = 0;
        for (xMemBlock* b = gxMemWatermark.blockList; b; b = b->next)
            ++n;
        return n;
    }
    // Needs at least one block in the chain, since the head is dereferenced before any test.
    static xMemBlock* LastBlock()
    {
        xMemBlock* b = gxMemWatermark.blockList;
        while (b->next)
            b = b->next;
        return b;
    }
    // The heap named here does not decide the source: the cases below find these addresses inside
    // the open level's blocks or in its oversized list.
    static void* Alloc(unsigned size) { return xMemAlloc(Memory::GlobalHeap, size, 0, eMemMgrTag_Scene); }
};

TEST_F(xMemTest, ZeroBytesGiveNullAndChangeNothing)
{
    const uint32_t free = LastBlock()->free;
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(LastBlock()->free, free);
}

TEST_F(xMemTest, FourSmallAllocationsShareOne16ByteChunk)
{
    // The sizes run 1, 4, 1, 4, 1 and each takes a 4-byte slot: offsets 0, 4, 8 and 12 fill one
    // chunk, and the fifth lands at 16.
    std::vector<uintptr_t> slots;
    for (int i = 0; i < 5; ++i)
        slots.push_back(Addr(Alloc(i % 2 ? 4 : 1)));
    EXPECT_EQ(slots[0] % 16, 0u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(slots[i], slots[0] + 4 * i);
    EXPECT_EQ(slots[4], slots[0] + 16) << "the fifth opens a second chunk";
    // The second chunk still has slots left, the next at slots[4] + 4, so a small request would
    // land exactly there.
    EXPECT_NE(Addr(Alloc(5)), slots[4] + 4) << "five bytes are not small";
}

TEST_F(xMemTest, AllocationsAreZeroFilledAndRoundedTo16)
{
    auto* a = static_cast<unsigned char*>(Alloc(20));
    auto* b = static_cast<unsigned char*>(Alloc(20));
    // 20 bytes round up to 32, which is where the second allocation starts.
    EXPECT_EQ(b, a + 32);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(a[i], 0);
}

TEST_F(xMemTest, TheLargestRequestFillsABlockAndOneMoreIsOversized)
{
    const int chain = ChainLength();
    void* full = Alloc(xMemWatermark::kBlockFree);
    ASSERT_NE(full, nullptr);
    xMemBlock* last = LastBlock();
    EXPECT_EQ(last->free, 0u);
    // A block begins with 16 bytes of its own, so the largest request starts right behind them and
    // uses the rest.
    EXPECT_EQ(Addr(full), Addr(last) + 16);
    // An upper bound only: a last block that is still empty can serve the request without a new
    // one.
    EXPECT_LE(ChainLength(), chain + 1);

    const int oversized = gxMemWatermark.overSizedCount;
    void* big = Alloc(xMemWatermark::kBlockFree + 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(gxMemWatermark.overSizedCount, oversized + 1);
    // The count before the call is the index of the new entry. The chain stays as it was, since an
    // oversized request takes no block.
    EXPECT_EQ(gxMemWatermark.overSizedList[oversized], big);
    EXPECT_EQ(LastBlock(), last);
}

TEST_F(xMemTest, ARequestThatDoesNotFitTakesANewBlockAndLaterOnesFillTheFirst)
{
    xMemBlock* first = LastBlock();
    // Leaves exactly 64 bytes, which the numbers below rely on; starting with fewer fails the
    // assertion.
    if (first->free > 64)
        Alloc(first->free - 64);
    ASSERT_EQ(first->free, 64u);
    // 100 rounds up to 112, more than the 64 left, so it goes behind the header of an appended
    // block. The 48 still fit the first block: they start 64 bytes before its end and leave 16.
    void* hundred = Alloc(100);
    EXPECT_NE(first->next, nullptr);
    EXPECT_EQ(Addr(hundred), Addr(first->next) + 16);
    void* fortyEight = Alloc(48);
    EXPECT_EQ(Addr(fortyEight), Addr(first) + xMemWatermark::kBlockSize - 64);
    EXPECT_EQ(first->free, 16u);
}

TEST_F(xMemTest, PopRestoresTheLevelAsItWasAtThePush)
{
    Alloc(1000);
    xMemBlock* recorded = LastBlock();
    const uint32_t freeAtPush = recorded->free;
    const int chain = ChainLength();
    const int oversized = gxMemWatermark.overSizedCount;

    const int inner = xMemPushBase();
    // A push returns the index of the new level, so numWatermarks is one more than that while it
    // is on top, and equal to it once it is popped.
    EXPECT_EQ(inner, level + 1);
    for (int i = 0; i < 3; ++i)
        Alloc(40000); // two more blocks
    for (int i = 0; i < 70; ++i)
        Alloc(70000); // the oversized list grows past one block of entries
    EXPECT_EQ(ChainLength(), chain + 2);
    xMemPopBase(inner);
    EXPECT_EQ(gxMemWatermark.numWatermarks, inner);
    EXPECT_EQ(recorded->free, freeAtPush);
    EXPECT_EQ(recorded->next, nullptr);
    EXPECT_EQ(ChainLength(), chain);
    EXPECT_EQ(gxMemWatermark.overSizedCount, oversized);
    // The pop takes back the grown capacity as well as the count.
    EXPECT_EQ(gxMemWatermark.overSizedCapacity, xMemWatermark::kOversizedBlock);
}

TEST_F(xMemTest, NegativeLevelsCloseThatManyAndLevelZeroCountsAsOne)
{
    const int a = xMemPushBase();
    xMemPushBase();
    // Levels a and a + 1 are open, so the count is a + 2; closing one leaves a + 1, and popping a
    // by its index leaves a.
    xMemPopBase(-1);
    EXPECT_EQ(gxMemWatermark.numWatermarks, a + 1);
    xMemPopBase(a);
    EXPECT_EQ(gxMemWatermark.numWatermarks, a);

    // Popping level 0 acts as popping level 1 (only level 0 stays open).
    xMemBlock* first = gxMemWatermark.blockList;
    xMemPopBase(0);
    EXPECT_EQ(gxMemWatermark.numWatermarks, 1);
    EXPECT_EQ(gxMemWatermark.blockList, first);
    EXPECT_EQ(first->free, gxMemWatermark.watermarkList[1].blockFree) << "level 0 as level 1 found it";
    // With the count at 1, TearDown finds no level above this to pop. It also expects the count
    // SetUp found, so the case relies on level 0 alone being open before it.
    level = 1; // already closed
}

TEST_F(xMemTest, PoppingALevelThatIsNotOpenIsRefused)
{
    Alloc(30000);
    Alloc(30000);
    Alloc(30000); // a second block for this level
    const int chain = ChainLength();
    // The first index is just past the top level, the second further off; a pop carried out in
    // either case would show in the level count or in the chain.
    xMemPopBase(level + 1);
    xMemPopBase(level + 5);
    EXPECT_EQ(gxMemWatermark.numWatermarks, level + 1);
    EXPECT_EQ(ChainLength(), chain) << "no open level's block is freed";
    EXPECT_NE(report.find("not open"), std::string::npos);
}

TEST_F(xMemTest, ReallocStaticCopiesOutOfALevelAndResizesHeapBlocks)
{
    auto* a = static_cast<unsigned char*>(Alloc(64));
    for (int i = 0; i < 64; ++i)
        a[i] = static_cast<unsigned char>(i);
    // The source lies in the level, so the bytes are copied to a new heap block and the original
    // stays where it is until the pop.
    auto* b = static_cast<unsigned char*>(MEM_RTU_REALLOC_STATIC(a, 128));
    ASSERT_NE(b, a);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(b[i], i);
    EXPECT_EQ(MEM_RTU_REALLOC_STATIC(b, 100), b) << "large enough already";
    // Growing may move the block, so b is not used after this. The result lies on the heap, where
    // popping the level does not reach it, and has to be freed here.
    auto* c = static_cast<unsigned char*>(MEM_RTU_REALLOC_STATIC(b, 5000));
    EXPECT_EQ(c[63], 63);
    Memory::FreeGlobalHeap(c, Memory::GlobalHeap);

    // Near a block's end the copy stops at the block.
    xMemBlock* last = LastBlock();
    // With 16 bytes left, tail can sit at the very end of the block, where copying all 4096
    // requested bytes would read beyond it.
    if (last->free > 16)
        Alloc(last->free - 16);
    void* tail = Alloc(16);
    void* copy = MEM_RTU_REALLOC_STATIC(tail, 4096);
    ASSERT_NE(copy, nullptr);
    Memory::FreeGlobalHeap(copy, Memory::GlobalHeap);
}

TEST_F(xMemTest, PoolsKeepTheirUsedListAndGrowFromTheLevel)
{
    struct Element
    {
        int value;
        Element* link;
    };
    Element buffer[3];
    xMemPool pool;
    int initialised = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer.
    static int* s_count;
    s_count = &initialised;
    xMemPoolSetup(&pool, buffer, offsetof(Element, link), 1, [](xMemPool*, void*) { ++*s_count; }, sizeof(Element), 3,
                  2);
    EXPECT_EQ(initialised, 3);
    void* a = xMemPoolAlloc(&pool, eMemMgrTag_Scene);
    void* b = xMemPoolAlloc(&pool, eMemMgrTag_Scene);
    void* c = xMemPoolAlloc(&pool, eMemMgrTag_Scene);
    EXPECT_EQ(a, &buffer[0]);
    xMemPoolFree(&pool, b);
    std::vector<void*> used;
    // The used list runs newest first through the link member: c, b, a becomes c, a once b is
    // freed, and b is the next one handed out.
    for (void* e = pool.UsedList; e; e = static_cast<Element*>(e)->link)
        used.push_back(e);
    EXPECT_EQ(used, (std::vector<void*>{c, a}));
    EXPECT_EQ(xMemPoolAlloc(&pool, eMemMgrTag_Scene), b);
    void* grown = xMemPoolAlloc(&pool, eMemMgrTag_Scene);
    EXPECT_NE(grown, nullptr);
    // The three elements are all in use, so the pool grows by two: 3 + 2 = 5, and the callback
    // runs for the two new ones.
    EXPECT_EQ(pool.Total, 5u);
    EXPECT_EQ(initialised, 5);

    xMemPool fixed;
    // Takes over the buffer of the first pool, which is not used again.
    xMemPoolSetup(&fixed, buffer, offsetof(Element, link), 0, nullptr, sizeof(Element), 1, 0);
    EXPECT_NE(xMemPoolAlloc(&fixed, eMemMgrTag_Scene), nullptr);
    EXPECT_EQ(xMemPoolAlloc(&fixed, eMemMgrTag_Scene), nullptr) << "no growth with NumRealloc 0";
}

TEST_F(xMemTest, NewArrayOverStaticMemoryTakesConstructedElementsFromTheLevel)
{
    struct Counted
    {
        int value = 7;
        // No initialiser, so the 0 expected below comes from the zero-filled memory, while the 7
        // shows that the constructor ran.
        int zeroed;
    };
    if (LastBlock()->free < 48)
        Alloc(48); // the array then goes to the fresh block this appends
    xMemBlock* block = LastBlock();
    const uint32_t free = block->free;
    Counted* array = Memory::NewArray<Counted>(xMemStatic, eMemMgrTag_Scene, 5);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Addr(array), Addr(block) + xMemWatermark::kBlockSize - free) << "carved from the level's block";
    EXPECT_EQ(block->free, free - 48) << "40 bytes, rounded to 16";
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(array[i].value, 7);
        EXPECT_EQ(array[i].zeroed, 0);
    }

    // No elements, or a size the level's 32-bit byte count cannot hold: null, and
    // nothing is taken.
    for (unsigned long count : {0ul, 0x40000000ul, ~0ul / 2})
    {
        EXPECT_EQ(Memory::NewArray<Counted>(xMemStatic, eMemMgrTag_Scene, count), nullptr) << count;
        EXPECT_EQ(block->free, free - 48);
    }
}

TEST(xMemHelpers, WordFillCopyTempAndScratch)
{
    uint32_t words[6] = {};
    xMemorySetV32A32(words, 0xA5A5A5A5u, 18); // four whole words
    EXPECT_EQ(words[3], 0xA5A5A5A5u);
    EXPECT_EQ(words[4], 0u);
    // Moves five words down by one, lowest first, so each is read before it is overwritten:
    // words[3] receives the 0 from words[4].
    xMemoryCopyUpA32(words, words + 1, 20); // overlap with dst below src
    EXPECT_EQ(words[2], 0xA5A5A5A5u);
    EXPECT_EQ(words[3], 0u);

    auto* temp = static_cast<unsigned char*>(xMemPushTemp(100));
    EXPECT_EQ(temp[99], 0);
    xMemPopTemp(temp);
    xMemPopTemp(nullptr);

    // Scratch memory comes from the thread's stack, which must exist before the push. After the
    // pop the mark is back at the buffer's start, with no alignment padding left over.
    Memory::CreateThreadStack(1024, 0);
    void* scratch = xMemScratchPush(40, 16);
    EXPECT_NE(scratch, nullptr);
    xMemScratchPop(scratch, 40);
    EXPECT_EQ(Memory::GetThreadStackAllocator()->mark, Memory::GetThreadStackAllocator()->buffer);
    Memory::DestroyThreadStack();
}

} // namespace
