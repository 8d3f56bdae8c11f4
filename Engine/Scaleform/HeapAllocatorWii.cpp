// The Flash player's system allocator over its two pools.
#include "Engine/Scaleform/HeapAllocatorWii.h"

#include "Platform/OS/OS.h"

#include <algorithm>

namespace Scaleform {

// Requests are routed by heap: the favoured heaps try the fast pool and fall back to the main one,
// and the rest go straight to the main pool. Create gives both pools their memory, so it comes
// before the first allocation. Alloc, Free and ReallocInPlace adjust the per-pool counters by the
// sizes their callers pass, so a block must be freed with its current size or the usage drifts.
HeapAllocatorWii* sfAllocator = nullptr;

bool ShouldBeInFastMem(const GMemoryHeap* heap)
{
    if (!heap)
        return false;
    const unsigned id = heap->GetId();
    return id == 3 || id == 5 || id == 6;
}

HeapAllocatorWii::HeapAllocatorWii()
{
    sfAllocator = this;
}

HeapAllocatorWii::~HeapAllocatorWii()
{
    // Each block goes back to the heap Create took it from; the two heaps must stay paired this
    // way.
    Memory::FreeGlobalHeap(mainBlock, Memory::GlobalHeapSecondary);
    Memory::FreeGlobalHeap(fastBlock, Memory::GlobalHeapMain);
    if (sfAllocator == this)
        sfAllocator = nullptr;
}

void HeapAllocatorWii::Create(Memory::GlobalHeapEnum)
{
    mHeap = Memory::GlobalHeapSecondary;
    memTracker = &Memory::GetGlobalHeapTracker(Memory::GlobalHeapSecondary);
    // The null tests on both blocks keep a repeated call from carving a pool twice.
    if (!mainBlock)
    {
        mainBlock = Memory::AllocGlobalHeap(kMainPoolSize, Memory::GlobalHeapSecondary, kPoolAlign,
                                            eMemMgrTag_Scaleform, false);
        AddMemSegment(mainBlock, kMainPoolSize);
    }
    if (!fastBlock)
    {
        fastBlock =
            Memory::AllocGlobalHeap(kFastPoolSize, Memory::GlobalHeapMain, kPoolAlign, eMemMgrTag_Scaleform, false);
        fastMemAlloc.AddMemSegment(fastBlock, kFastPoolSize);
    }
    heapLock.Init();
}

void HeapAllocatorWii::Count(int slot, int64_t bytes)
{
    // A negative change, from shrinking a block, lowers the current usage and leaves the peak: 100
    // to 60 bytes passes -40.
    sfAllocUsageCurrent[slot] += int(bytes);
    sfAllocUsagePeak[slot] = std::max(sfAllocUsagePeak[slot], sfAllocUsageCurrent[slot]);
}

void* HeapAllocatorWii::Alloc(uint64_t size, uint64_t align, GMemoryHeap* heap)
{
    if (ShouldBeInFastMem(heap))
    {
        if (void* p = fastMemAlloc.Alloc(size, align, heap))
        {
            ++sfAllocCount[kFast];
            Count(kFast, int64_t(size));
            return p;
        }
    }
    // Also reached when the fast pool could not serve a favoured heap; the block then counts as
    // main.
    if (void* p = GSysAllocStatic::Alloc(size, align, heap))
    {
        ++sfAllocCount[kMain];
        Count(kMain, int64_t(size));
        return p;
    }
    OSReport("Scaleform out of memory!!\n");
    OSReport("Size: %d  Align: %d\n", int(size), int(align));
    return nullptr;
}

bool HeapAllocatorWii::Free(void* p, uint64_t size, uint64_t align, GMemoryHeap* heap)
{
    // A favoured heap's block may lie in either pool because of the fallback in Alloc, so a
    // refusal by the fast pool passes it on to the main pool.
    if (ShouldBeInFastMem(heap) && fastMemAlloc.Free(p, size, align, heap))
    {
        --sfAllocCount[kFast];
        sfAllocUsageCurrent[kFast] -= int(size);
        return true;
    }
    if (GSysAllocStatic::Free(p, size, align, heap))
    {
        --sfAllocCount[kMain];
        sfAllocUsageCurrent[kMain] -= int(size);
        return true;
    }
    return false;
}

bool HeapAllocatorWii::ReallocInPlace(void* p, uint64_t oldSize, uint64_t newSize, uint64_t align, GMemoryHeap* heap)
{
    const bool fast = ShouldBeInFastMem(heap);
    const bool done = fast ? fastMemAlloc.ReallocInPlace(p, oldSize, newSize, align, heap)
                           : GSysAllocStatic::ReallocInPlace(p, oldSize, newSize, align, heap);
    // Only the size difference is counted; the number of live allocations stays as it was.
    if (done)
        Count(fast ? kFast : kMain, int64_t(newSize) - int64_t(oldSize));
    return done;
}

} // namespace Scaleform
