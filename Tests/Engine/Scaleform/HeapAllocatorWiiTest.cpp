// The Flash heap: the fast pool serves heaps 3, 5 and 6 first, the main pool
// everything else and what the fast pool cannot; each pool counts its blocks,
// bytes and peak; exhaustion is reported with two lines and gives null.
#include "Engine/Scaleform/HeapAllocatorWii.h"

#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

namespace {

using Scaleform::HeapAllocatorWii;

TEST(HeapAllocatorWii, FastHeapsTakeTheFastPoolFirstAndFallBackToTheMainPool)
{
    HeapAllocatorWii alloc;
    alloc.Create(Memory::GlobalHeap);
    EXPECT_EQ(Scaleform::sfAllocator, &alloc);
    EXPECT_EQ(alloc.mHeap, Memory::GlobalHeapSecondary);

    const struct
    {
        unsigned heapId;
        bool fast;
    } heaps[] = {{0, false}, {1, false}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false}};
    for (const auto& h : heaps)
    {
        GMemoryHeap heap(h.heapId);
        EXPECT_EQ(Scaleform::ShouldBeInFastMem(&heap), h.fast) << "heap " << h.heapId;
        void* p = alloc.Alloc(64, 16, &heap);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(alloc.fastMemAlloc.Owns(p), h.fast) << "heap " << h.heapId;
        EXPECT_TRUE(alloc.Free(p, 64, 16, &heap));
    }
    EXPECT_FALSE(Scaleform::ShouldBeInFastMem(nullptr));

    // Heap 5 with the fast pool full: the main pool serves it and counts it in
    // slot 1; freeing it with the same heap finds it in the main pool.
    GMemoryHeap heap5(5);
    void* fill = alloc.Alloc(HeapAllocatorWii::kFastPoolSize, 1, &heap5);
    ASSERT_TRUE(alloc.fastMemAlloc.Owns(fill));
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kFast], 1);
    void* spill = alloc.Alloc(1000, 16, &heap5);
    ASSERT_NE(spill, nullptr);
    EXPECT_FALSE(alloc.fastMemAlloc.Owns(spill));
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kMain], 1);
    EXPECT_EQ(alloc.sfAllocUsageCurrent[HeapAllocatorWii::kMain], 1000);
    EXPECT_TRUE(alloc.Free(spill, 1000, 16, &heap5));
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kMain], 0);
    EXPECT_EQ(alloc.sfAllocUsageCurrent[HeapAllocatorWii::kMain], 0);
    EXPECT_EQ(alloc.sfAllocUsagePeak[HeapAllocatorWii::kMain], 1000);

    // Resizing in place counts the difference in the heap's own slot.
    EXPECT_TRUE(alloc.ReallocInPlace(fill, HeapAllocatorWii::kFastPoolSize, 4096, 1, &heap5));
    EXPECT_EQ(alloc.sfAllocUsageCurrent[HeapAllocatorWii::kFast], 4096);
    EXPECT_EQ(alloc.sfAllocUsagePeak[HeapAllocatorWii::kFast], int(HeapAllocatorWii::kFastPoolSize));
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kFast], 1);

    // A block of no pool changes nothing.
    int outside = 0;
    EXPECT_FALSE(alloc.Free(&outside, 4, 4, &heap5));
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kFast], 1);
}

TEST(HeapAllocatorWii, ExhaustionIsReportedInTwoLinesAndGivesNull)
{
    HeapAllocatorWii alloc;
    alloc.Create(Memory::GlobalHeap);
    Fixtures::ReportCapture reports;
    GMemoryHeap heap(2);
    EXPECT_EQ(alloc.Alloc(HeapAllocatorWii::kMainPoolSize + 1, 128, &heap), nullptr);
    EXPECT_EQ(reports.text, "Scaleform out of memory!!\nSize: " + std::to_string(HeapAllocatorWii::kMainPoolSize + 1) +
                                "  Align: 128\n");
    EXPECT_EQ(alloc.sfAllocCount[HeapAllocatorWii::kMain], 0);
}

TEST(HeapAllocatorWii, ItsLockIsRecursive)
{
    HeapAllocatorWii alloc;
    alloc.Create(Memory::GlobalHeap);
    alloc.heapLock.Enter();
    alloc.heapLock.Enter();
    EXPECT_EQ(alloc.heapLock.refcount, 2);
    alloc.heapLock.Exit();
    alloc.heapLock.Exit();
    EXPECT_EQ(alloc.heapLock.refcount, 0);
}

} // namespace
