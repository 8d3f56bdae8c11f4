/*
 * Runs the pooled containers through filling, emptying and reuse, and checks their inner fields
 * along with their results. The list, array, allocator and queue are first given storage that the
 * test owns, which must outlive them; the list, array and allocator answer null once it is used
 * up. The stack variants take their storage from the thread stack and give it back when they end.
 * The block array instead grows on the heap, one block at a time.
 */
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Util/BlockAllocatorArray.h"
#include "Engine/Util/CircularQueue.h"
#include "Engine/Util/PoolAllocator.h"
#include "Engine/Util/PoolArray.h"
#include "Engine/Util/PoolList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

struct Job
{
    int id = -1;
};

std::vector<int> IdsOf(Util::PoolList<Job>& list)
{
    std::vector<int> ids;
    for (Job& j : list)
        ids.push_back(j.id);
    return ids;
}

// Walks the free chain itself, so a node lost between the list and the chain shows: Size() and
// this count must add up to the pool.
int FreeCount(const Util::PoolListBase& list)
{
    int n = 0;
    for (Util::NodeHeader* h = list.freeList; h; h = h->next)
        ++n;
    return n;
}

// Four pushes set the peak to 4; two pops and one push leave 2, 3, 4 in the list and one node
// free. The peak does not fall with the size.
TEST(PoolList, PeakSizeAndClearReturnEveryNode)
{
    Util::PoolList<Job>::Node nodes[4];
    Util::PoolList<Job> list;
    list.SetPool(nodes, 4);
    for (int i = 0; i < 4; ++i)
        list.PushBack()->id = i;
    list.PopFront();
    list.PopFront();
    list.PushBack()->id = 4;
    EXPECT_EQ(list.Size(), 3);
    EXPECT_EQ(list.peakSize, 4);
    EXPECT_EQ(IdsOf(list), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(FreeCount(list), 1);

    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(FreeCount(list), 4);
    EXPECT_EQ(IdsOf(list), std::vector<int>{});
}

TEST(PoolList, FullPoolGivesNullAndInsertEraseKeepOrder)
{
    Util::PoolList<Job>::Node nodes[3];
    Util::PoolList<Job> list;
    list.SetPool(nodes, 3);
    list.PushBack()->id = 1;
    list.PushBack()->id = 3;
    auto it = list.Begin();
    ++it;
    // The new element goes in front of the iterator, which stands on 3, so 2 lands between 1 and
    // 3.
    list.Insert(it)->id = 2;
    EXPECT_EQ(IdsOf(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.PushBack(), nullptr) << "the pool is used up";
    EXPECT_EQ(list.Insert(list.Begin()), nullptr);
    EXPECT_EQ(list.Size(), 3);

    // Erase returns the element after the erased one, which lets a loop erase while it walks.
    auto next = list.Erase(list.Begin());
    EXPECT_EQ(next->id, 2);
    list.Erase(list.Back());
    EXPECT_EQ(IdsOf(list), (std::vector<int>{2}));
    EXPECT_EQ(list.Front(), list.Back());
    EXPECT_NE(list.PushBack(), nullptr) << "erased nodes are free again";
}

struct Counted
{
    Counted() { ++live; }
    ~Counted() { --live; }
    static inline int live = 0;
};

TEST(PoolList, ElementsAreConstructedAndDestroyed)
{
    {
        // The nodes are declared before the list and so are destroyed after it; the list's
        // destructor still needs them for the two elements left at the end.
        Util::PoolList<Counted>::Node nodes[5];
        Util::PoolList<Counted> list;
        list.SetPool(nodes, 5);
        for (int i = 0; i < 5; ++i)
            list.PushBack();
        list.PopFront();
        // Five pushes less one pop: the bare nodes must not construct elements of their own, or
        // the count would be higher.
        EXPECT_EQ(Counted::live, 4);
        list.Clear();
        EXPECT_EQ(Counted::live, 0);
        list.PushBack();
        list.PushBack();
    }
    EXPECT_EQ(Counted::live, 0) << "the list's end destroys what it holds";
}

TEST(PoolArray, AppendsUpToItsCapacity)
{
    int storage[3];
    Util::PoolArray<int> array(storage, 3);
    for (int v : {7, 8, 9})
        EXPECT_NE(array.PushBack(v), nullptr);
    EXPECT_EQ(array.PushBack(10), nullptr);
    EXPECT_EQ(array.End(), storage + 3);
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{7, 8, 9}));
    array.Clear();
    EXPECT_EQ(array.End(), storage);
}

class ThreadStackContainers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Memory::CreateThreadStack(4096, 0);
        ASSERT_NE(Memory::GetThreadStackAllocator(), nullptr);
    }
    void TearDown() override { Memory::DestroyThreadStack(); }

    // The stack's current mark; equal values before and after a scope mean that everything taken
    // in between was released.
    static uint8_t* Top() { return Memory::GetThreadStackAllocator()->mark; }
};

TEST_F(ThreadStackContainers, StackArraysReleaseTheirStorage)
{
    uint8_t* const before = Top();
    {
        Util::StackPoolArray<int> outer(10, eMemMgrTag_Utils);
        EXPECT_EQ(outer.Capacity(), 10);
        {
            // Taken after outer and released before it, since a stack gives storage back in
            // reverse order. Outer is filled only afterwards, so its storage must survive the
            // inner release.
            Util::StackPoolAllocator<double> inner(4, eMemMgrTag_Utils);
            double* blocks[5];
            for (double*& b : blocks)
                b = inner.New(1.5);
            EXPECT_EQ(blocks[4], nullptr) << "four blocks only";
            EXPECT_EQ(inner.Size(), 4);
        }
        for (int i = 0; i < 10; ++i)
            outer.PushBack(i);
        EXPECT_EQ(outer[9], 9);
    }
    EXPECT_EQ(Top(), before);

    // More than the stack holds: no storage, nothing appended.
    Util::StackPoolArray<int> huge(100000, eMemMgrTag_Utils);
    // 100000 ints need 400000 bytes and the stack has 4096. The failed request shows as a capacity
    // of 0, so PushBack returns null instead of writing.
    EXPECT_EQ(huge.Capacity(), 0);
    EXPECT_EQ(huge.PushBack(1), nullptr);
}

TEST(PoolAllocator, FreeChainByIndexAndForeignPointersRefused)
{
    struct Small
    {
        uint8_t b; // one byte: the block still holds the 4-byte chain index
    };
    using Pool = Util::PoolAllocator<Small>;
    static_assert(Pool::kBlockSize == 4);
    alignas(8) uint8_t storage[4 * 5];
    Pool pool;
    pool.SetPool(storage, 5);
    std::set<Small*> taken;
    for (int i = 0; i < 5; ++i)
        taken.insert(pool.New());
    EXPECT_EQ(taken.size(), 5u);
    EXPECT_TRUE(pool.Full());
    EXPECT_EQ(pool.New(), nullptr);

    // Blocks are 4 bytes, so offset 8 is the start of the third. Offset 2 is refused below because
    // it is no block start, and 20 because it equals 5 * 4, the end of the pool.
    Small* middle = reinterpret_cast<Small*>(storage + 8);
    pool.Delete(middle);
    EXPECT_EQ(pool.New(), middle) << "the freed block is first in the chain";
    EXPECT_FALSE(pool.Free(storage + 2)) << "inside a block";
    EXPECT_FALSE(pool.Free(storage + 20)) << "past the pool";
    int elsewhere;
    EXPECT_FALSE(pool.Free(&elsewhere));
    // The refused pointers must not have lowered the count.
    EXPECT_EQ(pool.Size(), 5);

    pool.Reset();
    EXPECT_EQ(pool.Size(), 0);
    EXPECT_EQ(pool.Alloc(), storage) << "the chain starts at the first block";
}

// With 8 slots an index wraps by & 7. Three pops leave start at 3, PushFront steps back to slot 2,
// and after its pop the values 8 and 9 go to slots 0 and 1, as 8 & 7 = 0.
TEST(CircularQueue, WrapsThroughItsMask)
{
    int slots[8] = {};
    Util::CircularQueue<int> queue;
    queue.SetPool(slots, 8);
    for (int i = 0; i < 8; ++i)
        queue.PushBack(i);
    for (int i = 0; i < 3; ++i)
        queue.PopFront();
    EXPECT_EQ(queue.start, 3u);
    queue.PushFront(100);
    EXPECT_EQ(queue.start, 2u);
    EXPECT_EQ(slots[2], 100);
    queue.PopFront();
    queue.PushBack(8);
    queue.PushBack(9);
    EXPECT_EQ(slots[0], 8) << "the back wrapped to slot 0";
    EXPECT_EQ(queue.Back(), 9);
    EXPECT_EQ(queue.Front(), 3);
    std::vector<int> walked;
    for (int v : queue)
        walked.push_back(v);
    EXPECT_EQ(walked, (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
}

TEST(BlockAllocatorArray, ElementsLieInBlocksAndIteratorsCrossThem)
{
    Util::BlockAllocatorArray<uint64_t> array(Memory::GlobalHeap, eMemMgrTag_Utils);
    array.blockSize = 256;
    ASSERT_EQ(array.PushBlock(), 0);
    for (uint64_t i = 0; i < 300; ++i)
        ASSERT_TRUE(array.PushBack(i * 3));
    // One block was pushed by hand; PushBack added the second when the 256 places of the first
    // were full. Index 300 is one past the last element and lies at 300 - 256 = 44 there, so only
    // its address is used.
    EXPECT_EQ(array.blockCount, 2);
    EXPECT_EQ(array.blockPool->idx, 0);
    EXPECT_EQ(array.backBlock->idx, 1);
    EXPECT_EQ(&array[300], &array.backBlock->pool[44]) << "element 300: second block, index 44";
    EXPECT_EQ(array.End().it, &array.backBlock->pool[44]);
    EXPECT_EQ(array.End().block, array.backBlock);

    uint64_t expected = 0;
    int count = 0;
    for (auto it = array.Begin(); it != array.End(); ++it, ++count, expected += 3)
        ASSERT_EQ(*it, expected) << "at " << count;
    EXPECT_EQ(count, 300);

    // The end of the first block's storage belongs to it; addresses outside
    // every block give End().
    auto atSeam = array.CreateIterator(array.blockPool->pool + 256);
    EXPECT_EQ(atSeam.block, array.blockPool);
    uint64_t elsewhere = 0;
    EXPECT_EQ(array.CreateIterator(&elsewhere), array.End());

    array.DeleteBlocks();
    array.size = 0;
    EXPECT_EQ(array.blockPool, nullptr);
    EXPECT_EQ(array.Begin(), array.End());
}

// The table of blocks grows as blocks are added; every index lands where the
// walk along the block list puts it, and the table goes with the blocks.
TEST(BlockAllocatorArray, IndexingMatchesTheBlockListAcrossManyBlocks)
{
    Util::BlockAllocatorArray<int> array(Memory::GlobalHeap, eMemMgrTag_Utils);
    array.blockSize = 3;
    // The second round fills the array again after its blocks were deleted. Its values are one
    // higher, so leftovers of the first round would show.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(array.PushBlock(), 0);
        constexpr int kCount = 1000; // 334 blocks: the table grows several times
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(array.PushBack(i + round));
        ASSERT_EQ(array.blockCount, (kCount + 2) / 3);
        int i = 0;
        // Walks the linked blocks as a reference for operator[]: both must give the same address,
        // not just the same value.
        for (auto* b = array.blockPool; b; b = b->next)
        {
            for (int k = 0; k < array.blockSize && i < kCount; ++k, ++i)
            {
                ASSERT_EQ(&array[i], &b->pool[k]) << "element " << i;
                ASSERT_EQ(array[i], i + round);
            }
        }
        EXPECT_EQ(i, kCount);
        EXPECT_EQ(array.End().it, array.backBlock->pool + 1) << "1000 = 333 * 3 + 1";
        array.DeleteBlocks();
        array.size = 0;
        EXPECT_EQ(array.blockTable, nullptr);
    }
}

// The elements end exactly at a block's edge and an empty block follows. End() must name the very
// place that ++ reaches after element 3, or the loop would miss it and run on.
TEST(BlockAllocatorArray, FullLastBlockEndsWhereIncrementArrives)
{
    Util::BlockAllocatorArray<int> array(Memory::GlobalHeap, eMemMgrTag_Utils);
    array.blockSize = 4;
    array.PushBlock();
    for (int i = 0; i < 4; ++i)
        array.PushBack(i);
    array.PushBlock(); // an empty block in advance
    int count = 0;
    for (auto it = array.Begin(); it != array.End(); ++it)
        ++count;
    EXPECT_EQ(count, 4);
}

} // namespace
