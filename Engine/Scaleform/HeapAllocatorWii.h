// The Flash player's system allocator: every byte the player uses comes from
// two pools carved once from the engine's global heaps, a large main pool in
// the secondary heap and a smaller fast pool in the main heap that serves the
// player's most used heaps first. Each pool counts its live allocations, its
// bytes in use and their peak. The allocator's lock is the movie
// coordinator's lock.
#pragma once

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/MemTags.h"
#include "Engine/System/CriticalSection.h"
#include "Platform/SWF/SysAllocStatic.h"

namespace Scaleform {

// Whether a heap of the player is served from the fast pool first: the
// player's heaps 3, 5 and 6. False for no heap.
bool ShouldBeInFastMem(const GMemoryHeap* heap);

class HeapAllocatorWii : public GSysAllocStatic
{
public:
    // Pool sizes in bytes, and their alignment.
    static constexpr unsigned long kMainPoolSize = 0x540000;
    static constexpr unsigned long kFastPoolSize = 0x100000;
    static constexpr unsigned long kPoolAlign = 128;
    // Counter slots.
    enum
    {
        kFast = 0,
        kMain = 1,
    };

    HeapAllocatorWii();
    // Gives the pools back (the program's allocator lives to the end of the run).
    ~HeapAllocatorWii() override;
    // Takes the two pools from the global heaps and readies the lock; the
    // argument is not used (the main pool always comes from the secondary heap).
    void Create(Memory::GlobalHeapEnum heap);

    void* Alloc(uint64_t size, uint64_t align, GMemoryHeap* heap) override;
    bool Free(void* p, uint64_t size, uint64_t align, GMemoryHeap* heap) override;
    bool ReallocInPlace(void* p, uint64_t oldSize, uint64_t newSize, uint64_t align, GMemoryHeap* heap) override;

    int sfAllocCount[2] = {};        // live allocations per pool
    int sfAllocUsageCurrent[2] = {}; // bytes in use per pool
    int sfAllocUsagePeak[2] = {};    // highest bytes in use per pool
    Memory::MemTracker* memTracker = nullptr;
    GSysAllocStatic fastMemAlloc; // the fast pool; the base is the main pool
    bool mSpam = false;
    Memory::GlobalHeapEnum mHeap = Memory::GlobalHeap;
    System::CriticalSection heapLock; // recursive; the coordinator's lock

private:
    void Count(int slot, int64_t bytes);

    void* mainBlock = nullptr;
    void* fastBlock = nullptr;
};

// The allocator, from its construction on.
extern HeapAllocatorWii* sfAllocator;

} // namespace Scaleform
