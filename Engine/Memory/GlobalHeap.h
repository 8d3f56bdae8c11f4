// The program's dynamic memory: two physical arenas (the console's MEM1 and
// MEM2), the small-block pools that serve every request of 48 bytes or less, and
// the two global heaps that route the rest by heap and tag.
//
// Engine code allocates through AllocGlobalHeap and the typed helpers
// (Engine/Memory/Allocators.h). The host's own operator new, delete and malloc
// stay the C++ runtime's: the runtime, the test framework, SDL and the sanitizers
// allocate through them.
#pragma once

#include "Engine/Memory/ArenaHeap.h"
#include "Engine/Memory/FixedAllocator.h"
#include "Engine/Memory/MemTags.h"
#include "Engine/System/CriticalSection.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Memory {

enum PhysicalMemoryPool : int
{
    PHYS_MEM_MAIN = 0,      // MEM1
    PHYS_MEM_SECONDARY = 1, // MEM2
    PHYS_MEM_HEAP_DEF = 1,
};

// Host sizes of the arenas. The console had 24 MiB and 64 MiB; on a 64-bit host
// every live object with pointers is larger, so the arenas are sized well above
// that. Host memory is reserved, not committed: untouched pages cost nothing. The
// arenas start on a huge-page boundary and ask for huge pages where the host has
// them, so a first touch commits 2 MiB at once.
constexpr size_t kDefaultMEM1Size = 256u << 20;
constexpr size_t kDefaultMEM2Size = 1024u << 20;

// Two arenas, each with its own first-fit heap, backed by host memory.
class PhysicalMemory
{
public:
    PhysicalMemory(size_t mem1Size, size_t mem2Size);
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;

    bool IsValid() const { return valid_; }
    // From the pool's own arena, else the other one; align 0 means 4, a negative
    // align takes the arena's high end. When both fail the shortage is reported
    // and the result is null.
    void* Alloc(size_t size, int align, PhysicalMemoryPool pool);
    // Returns a block to whichever arena holds it; false when neither does.
    bool Free(void* p);
    bool Resize(void* p, size_t size);
    // Payload bytes of a live arena block, 0 for other memory.
    size_t GetSize(const void* p) const;
    // Free bytes of an arena, and the largest block one allocation can get; -1
    // for a pool value that is not an arena.
    long GetFreeMax(PhysicalMemoryPool pool);
    long GetFreeMin(PhysicalMemoryPool pool);

    ArenaHeap& Arena(PhysicalMemoryPool pool) { return pool == PHYS_MEM_MAIN ? mem1 : mem2; }
    ArenaHeap* ArenaOf(const void* p)
    {
        return mem1.Contains(p) ? &mem1 : mem2.Contains(p) ? &mem2 : nullptr;
    }

    ArenaHeap mem1; // physicalMEM1Handle
    ArenaHeap mem2; // physicalMEM2Handle

private:
    // A request that the first arena could not serve: the other arena, else
    // the three lines of the shortage and null. Out of line, so that Alloc
    // stays small.
    [[gnu::noinline]] void* AllocElsewhere(PhysicalMemoryPool first, size_t size, int align);

    void* host_[2] = {};
    size_t hostSize_[2] = {};
    bool valid_ = false;
};

// One global heap: its lock and the arena it asks first.
class MallocDebugWrapper
{
public:
    MallocDebugWrapper(PhysicalMemory& physical, PhysicalMemoryPool first);

    void* Alloc(size_t size, eMemMgrTag tag, size_t align, bool fromTop);
    void Free(void* p);
    bool Resize(void* p, size_t size);

    // The short paths for the thread that the heap's lock favours (see
    // FixedAllocator::AllocByFavour): a block with alignment 16 from the low end
    // of the wrapper's own arena, and a block back to the arena that holds it.
    // Null and false leave the request to Alloc and Free: the lock does not
    // favour the calling thread, the own arena is full, or p is no live block.
    void* AllocByFavour(size_t size)
    {
        if (!memMutex.TryEnterByFavour())
            return nullptr;
        void* p = physical_.Arena(pool).Alloc(size, 16);
        memMutex.ExitByFavour();
        return p;
    }
    bool FreeByFavour(void* p)
    {
        ArenaHeap* arena = physical_.ArenaOf(p);
        if (!arena || !memMutex.TryEnterByFavour())
            return false;
        const bool freed = arena->Free(p);
        memMutex.ExitByFavour();
        return freed;
    }

    System::CriticalSection memMutex;
    PhysicalMemoryPool pool;

private:
    PhysicalMemory& physical_;
};

// The arenas, the pools and the two heap wrappers. The program has one, behind
// the free functions below; tests make their own with small arenas.
class GlobalHeaps
{
public:
    GlobalHeaps(size_t mem1Size, size_t mem2Size);
    GlobalHeaps(const GlobalHeaps&) = delete;
    GlobalHeaps& operator=(const GlobalHeaps&) = delete;

    bool IsValid() const { return valid_; }

    void* Alloc(size_t size, GlobalHeapEnum heap, size_t align, eMemMgrTag tag, bool fromTop);
    void Free(void* p, GlobalHeapEnum heap);
    void* Realloc(void* p, size_t size, GlobalHeapEnum heap, eMemMgrTag tag, bool noMove);
    // A pool block's size, or the payload size the arena records; 0 for memory
    // that is neither.
    size_t GetMemorySize(const void* p) const;

    // The heap that a request names: GlobalHeap lets the tag choose (a bit per
    // tag, so that the short paths route without a search).
    static GlobalHeapEnum ResolveHeap(GlobalHeapEnum heap, eMemMgrTag tag)
    {
        if (heap != GlobalHeap)
            return heap;
        const auto t = static_cast<unsigned>(tag);
        return t < kTagWords * 64 && (kMainTags[t / 64] >> (t % 64) & 1) ? GlobalHeapMain : GlobalHeapSecondary;
    }

    PhysicalMemory physical;
    PoolManager globalHeapBlockAllocatorMain;
    MallocDebugWrapper globalMallocAllocatorMain;
    MallocDebugWrapper globalMallocAllocatorSecondary;

private:
    // The tags that GlobalHeap sends to the main heap (MEM1 first).
    static constexpr unsigned kTagWords = (eMemMgrTag_NumTags + 63) / 64;
    static constexpr std::array<uint64_t, kTagWords> kMainTags = [] {
        std::array<uint64_t, kTagWords> bits{};
        for (eMemMgrTag tag : {eMemMgrTag_EntityMisc, eMemMgrTag_Havok, eMemMgrTag_Shadow, eMemMgrTag_Graphics,
                               eMemMgrTag_xOGEntModel, eMemMgrTag_zMainOGMod, eMemMgrTag_ShadowAndHDRShared})
            bits[tag / 64] |= uint64_t{1} << (tag % 64);
        return bits;
    }();

    // The wrapper of a resolved heap: the secondary one for GlobalHeapSecondary,
    // else the main one; and the arena that wrapper asks first.
    MallocDebugWrapper& WrapperFor(GlobalHeapEnum heap)
    {
        return heap == GlobalHeapSecondary ? globalMallocAllocatorSecondary : globalMallocAllocatorMain;
    }
    static PhysicalMemoryPool FirstArenaOf(GlobalHeapEnum heap)
    {
        return heap == GlobalHeapSecondary ? PHYS_MEM_SECONDARY : PHYS_MEM_MAIN;
    }
    // Every request the pools' short path leaves: the pools under their locks,
    // then the heap (its short path first). Out of line, so that the pools'
    // short path needs no stack frame.
    [[gnu::noinline]] void* AllocLocked(size_t size, GlobalHeapEnum heap, size_t align, eMemMgrTag tag,
                                        bool fromTop);
    [[gnu::noinline]] void FreeLocked(void* p, GlobalHeapEnum heap);

    bool valid_ = false;
};

// --- The program's memory -----------------------------------------------------

// Creates the arenas, pools and heaps once; every entry point below calls it
// when it has not run yet.
void InitializePhysicalMemory();
extern bool IsHeapInitialized;
GlobalHeaps& GetGlobalHeaps();

void* AllocPhysicalMemory(int size, int align, PhysicalMemoryPool pool);
void FreePhysicalMemory(void* p, int size, PhysicalMemoryPool pool);
int GetPhysicalMemoryFreeMax(PhysicalMemoryPool pool);
int GetPhysicalMemoryFreeMin(PhysicalMemoryPool pool);

namespace Detail {
// The program's heaps once built, so that an allocation finds them with one
// load; null until the first use builds them.
inline constinit std::atomic<GlobalHeaps*> builtHeaps{nullptr};
// The allocation and the free that find no heaps yet (they build them).
[[gnu::noinline]] void* AllocBuildingHeaps(unsigned long size, GlobalHeapEnum heap, unsigned long align,
                                           eMemMgrTag tag, bool fromTop);
[[gnu::noinline]] void FreeBuildingHeaps(void* p, GlobalHeapEnum heap);
} // namespace Detail

// Both test for built heaps themselves, inline, so that a request goes
// straight to the heaps' short paths.
inline void* AllocGlobalHeap(unsigned long size, GlobalHeapEnum heap, unsigned long align, eMemMgrTag tag,
                             bool fromTop)
{
    if (GlobalHeaps* heaps = Detail::builtHeaps.load(std::memory_order_acquire))
        return heaps->Alloc(size, heap, align, tag, fromTop);
    return Detail::AllocBuildingHeaps(size, heap, align, tag, fromTop);
}
inline void* AllocGlobalHeap(unsigned long size, GlobalHeapEnum heap, eMemMgrTag tag, bool fromTop = false)
{
    return AllocGlobalHeap(size, heap, 16, tag, fromTop);
}
inline void FreeGlobalHeap(void* p, GlobalHeapEnum heap)
{
    if (GlobalHeaps* heaps = Detail::builtHeaps.load(std::memory_order_acquire))
        heaps->Free(p, heap);
    else
        Detail::FreeBuildingHeaps(p, heap);
}
void* ReallocGlobalHeap(void* p, unsigned long size, GlobalHeapEnum heap, eMemMgrTag tag, bool noMove);
int GetMemorySize(void* p);

} // namespace Memory
