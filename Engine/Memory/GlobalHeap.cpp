// Physical arenas, the global heap wrappers and the tag routing.
#include "Engine/Memory/GlobalHeap.h"

#include "Engine/Memory/Poison.h"
#include "Platform/OS/OS.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace Memory {

// --- Physical arenas -------------------------------------------------------------

namespace {

// The host's huge page (transparent huge pages on x86-64 Linux).
constexpr size_t kHugePage = 2u << 20;

// Reserves `size` bytes of host memory starting on a huge-page boundary and
// asks the host to back them with huge pages where it offers them: loading
// writes hundreds of megabytes into fresh arena memory, and with 4 KiB pages
// every page's first touch is a fault of its own. Nothing is committed here;
// a huge page is committed (and zeroed) when something first touches it.
// Null when the host refuses the reservation.
void* MapArena(size_t size)
{
    const size_t span = size + kHugePage;
    void* host = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (host == MAP_FAILED)
        return nullptr;
    // Keep the aligned part and give the rest back.
    const uintptr_t start = reinterpret_cast<uintptr_t>(host);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(host, aligned - start);
    if (start + span > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), start + span - (aligned + size));
    // Without transparent huge pages this fails and the arena keeps 4 KiB pages.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

PhysicalMemory::PhysicalMemory(size_t mem1Size, size_t mem2Size)
{
    const size_t sizes[2] = {mem1Size, mem2Size};
    ArenaHeap* heaps[2] = {&mem1, &mem2};
    valid_ = true;
    for (int i = 0; i < 2; ++i)
    {
        void* host = MapArena(sizes[i]);
        if (!host)
        {
            OSReport("Memory: the host refused %zu bytes for MEM%d\n", sizes[i], i + 1);
            valid_ = false;
            continue;
        }
        host_[i] = host;
        hostSize_[i] = sizes[i];
        valid_ = heaps[i]->Create(host, sizes[i]) && valid_;
        heaps[i]->UseSmallBlockLists(true);
    }
}

PhysicalMemory::~PhysicalMemory()
{
    for (int i = 0; i < 2; ++i)
    {
        if (host_[i])
        {
            // The addresses go back to the host, which maps them again for
            // whatever comes next (a library the program loads): none of the
            // arena's poisoning may stay on them.
            UnpoisonRange(host_[i], hostSize_[i]);
            munmap(host_[i], hostSize_[i]);
        }
    }
}

void* PhysicalMemory::Alloc(size_t size, int align, PhysicalMemoryPool pool)
{
    if (align == 0)
        align = 4;
    const PhysicalMemoryPool first = pool == PHYS_MEM_MAIN ? PHYS_MEM_MAIN : PHYS_MEM_SECONDARY;
    if (void* p = Arena(first).Alloc(size, align))
        return p;
    return AllocElsewhere(first, size, align);
}

void* PhysicalMemory::AllocElsewhere(PhysicalMemoryPool first, size_t size, int align)
{
    if (void* p = Arena(first == PHYS_MEM_MAIN ? PHYS_MEM_SECONDARY : PHYS_MEM_MAIN).Alloc(size, align))
        return p;
    OSReport("Out of MEM%d memory - Size requested: %d   Align: %d\n", first == PHYS_MEM_MAIN ? 1 : 2,
             static_cast<int>(size), align);
    OSReport("Physical Memory Free:\n\tMEM1: %d bytes\n\tMEM2: %d bytes\n",
             static_cast<int>(GetFreeMax(PHYS_MEM_MAIN)), static_cast<int>(GetFreeMax(PHYS_MEM_SECONDARY)));
    OSReport("Largest Contiguous Block Free:\n\tMEM1: %d bytes\n\tMEM2: %d bytes\n",
             static_cast<int>(GetFreeMin(PHYS_MEM_MAIN)), static_cast<int>(GetFreeMin(PHYS_MEM_SECONDARY)));
    return nullptr;
}

bool PhysicalMemory::Free(void* p)
{
    ArenaHeap* arena = ArenaOf(p);
    if (arena && arena->Free(p))
        return true;
    OSReport("Memory: %p is no live block of either arena; not freed\n", p);
    return false;
}

bool PhysicalMemory::Resize(void* p, size_t size)
{
    ArenaHeap* arena = ArenaOf(p);
    return arena && arena->Resize(p, size);
}

size_t PhysicalMemory::GetSize(const void* p) const
{
    if (mem1.Contains(p))
        return mem1.GetSize(p);
    if (mem2.Contains(p))
        return mem2.GetSize(p);
    return 0;
}

long PhysicalMemory::GetFreeMax(PhysicalMemoryPool pool)
{
    if (pool != PHYS_MEM_MAIN && pool != PHYS_MEM_SECONDARY)
        return -1;
    return static_cast<long>((pool == PHYS_MEM_MAIN ? mem1 : mem2).GetTotalFreeSize());
}

long PhysicalMemory::GetFreeMin(PhysicalMemoryPool pool)
{
    if (pool != PHYS_MEM_MAIN && pool != PHYS_MEM_SECONDARY)
        return -1;
    return static_cast<long>((pool == PHYS_MEM_MAIN ? mem1 : mem2).GetAllocatableSize());
}

// --- Heap wrappers -----------------------------------------------------------------

MallocDebugWrapper::MallocDebugWrapper(PhysicalMemory& physical, PhysicalMemoryPool first)
    : pool(first), physical_(physical)
{
    memMutex.InitBiased(); // cheap while one thread uses the heap
}

void* MallocDebugWrapper::Alloc(size_t size, eMemMgrTag, size_t align, bool fromTop)
{
    const int a = static_cast<int>(std::min<size_t>(align, 1u << 30));
    System::CriticalSectionScope lock(memMutex);
    return physical_.Alloc(size, fromTop ? -a : a, pool);
}

void MallocDebugWrapper::Free(void* p)
{
    System::CriticalSectionScope lock(memMutex);
    physical_.Free(p);
}

bool MallocDebugWrapper::Resize(void* p, size_t size)
{
    System::CriticalSectionScope lock(memMutex);
    return physical_.Resize(p, size);
}

// --- Global heaps ------------------------------------------------------------------

GlobalHeaps::GlobalHeaps(size_t mem1Size, size_t mem2Size)
    : physical(mem1Size, mem2Size),
      globalMallocAllocatorMain(physical, PHYS_MEM_MAIN),
      globalMallocAllocatorSecondary(physical, PHYS_MEM_SECONDARY)
{
    valid_ = physical.IsValid() && globalHeapBlockAllocatorMain.Create(physical.mem1, &globalHeapTrackerMain);
    if (!valid_)
        OSReport("Memory: the arenas (%zu and %zu bytes) cannot hold the small-block pools\n", mem1Size, mem2Size);
}

void* GlobalHeaps::Alloc(size_t size, GlobalHeapEnum heap, size_t align, eMemMgrTag tag, bool fromTop)
{
    // The pools' short path first (size 0 wraps and skips it): the most
    // numerous requests, from the thread the pools favour, end here.
    if (size - 1 < PoolManager::kLargestBlock && valid_)
    {
        if (void* p = globalHeapBlockAllocatorMain.AllocByFavour(static_cast<int>(size)))
            return p;
    }
    // Then the small-block lists of the arena the heap asks first, which serve
    // a request as that arena's search would: the next most numerous requests.
    else if (size <= ArenaHeap::kListedMax && align <= 16 && !fromTop && valid_)
    {
        if (void* p = physical.Arena(FirstArenaOf(ResolveHeap(heap, tag))).AllocListedByFavour(size))
            return p;
    }
    return AllocLocked(size, heap, align, tag, fromTop);
}

void* GlobalHeaps::AllocLocked(size_t size, GlobalHeapEnum heap, size_t align, eMemMgrTag tag, bool fromTop)
{
    if (size == 0 || !valid_)
        return nullptr;
    if (size <= PoolManager::kLargestBlock)
    {
        if (void* p = globalHeapBlockAllocatorMain.Alloc(static_cast<int>(size), tag))
            return p;
    }
    MallocDebugWrapper& wrapper = WrapperFor(ResolveHeap(heap, tag));
    if (align <= 16 && !fromTop)
    {
        // The heap's short path: most other requests, from the thread the heap
        // favours, end here.
        if (void* p = wrapper.AllocByFavour(size))
            return p;
    }
    return wrapper.Alloc(size, tag, std::max<size_t>(align, 16), fromTop);
}

void GlobalHeaps::Free(void* p, GlobalHeapEnum heap)
{
    if (globalHeapBlockAllocatorMain.FreeByFavour(p))
        return;
    // A block freed through either heap goes to the lists of the arena that
    // holds it.
    ArenaHeap* arena = physical.ArenaOf(p);
    if (!arena || !arena->FreeListedByFavour(p))
        FreeLocked(p, heap);
}

void GlobalHeaps::FreeLocked(void* p, GlobalHeapEnum heap)
{
    // A pool's buffer lies inside an arena block: the pools are asked first.
    if (!p || globalHeapBlockAllocatorMain.Free(p))
        return;
    MallocDebugWrapper& wrapper = WrapperFor(heap);
    if (!wrapper.FreeByFavour(p)) // the heap's short path
        wrapper.Free(p);
}

size_t GlobalHeaps::GetMemorySize(const void* p) const
{
    if (const int poolSize = globalHeapBlockAllocatorMain.GetMemorySize(p))
        return static_cast<size_t>(poolSize);
    return physical.GetSize(p);
}

void* GlobalHeaps::Realloc(void* p, size_t size, GlobalHeapEnum heap, eMemMgrTag tag, bool noMove)
{
    if (!p)
        return noMove ? nullptr : Alloc(size, heap, 16, tag, false);

    const int poolSize = globalHeapBlockAllocatorMain.GetMemorySize(p);
    const bool inPlace = poolSize ? size <= static_cast<size_t>(poolSize) : WrapperFor(heap).Resize(p, size);
    if (inPlace)
        return p;
    if (noMove)
        return nullptr;

    void* moved = Alloc(size, heap, 16, tag, false);
    if (!moved)
        return nullptr; // the old block stays valid
    std::memcpy(moved, p, std::min(GetMemorySize(p), size));
    Free(p, heap);
    return moved;
}

// --- The program's memory -----------------------------------------------------------

bool IsHeapInitialized = false;

namespace {

[[gnu::noinline]] GlobalHeaps& BuildGlobalHeaps()
{
    // Built on first use and never destroyed: blocks may be freed until the very
    // end of the program.
    alignas(GlobalHeaps) static unsigned char storage[sizeof(GlobalHeaps)];
    static GlobalHeaps* heaps = [] {
        GlobalHeaps* h = new (storage) GlobalHeaps(kDefaultMEM1Size, kDefaultMEM2Size);
        IsHeapInitialized = true;
        Detail::builtHeaps.store(h, std::memory_order_release);
        return h;
    }();
    return *heaps;
}

} // namespace

void* Detail::AllocBuildingHeaps(unsigned long size, GlobalHeapEnum heap, unsigned long align, eMemMgrTag tag,
                                 bool fromTop)
{
    return BuildGlobalHeaps().Alloc(size, heap, align, tag, fromTop);
}

void Detail::FreeBuildingHeaps(void* p, GlobalHeapEnum heap)
{
    if (p)
        BuildGlobalHeaps().Free(p, heap);
}

GlobalHeaps& GetGlobalHeaps()
{
    GlobalHeaps* heaps = Detail::builtHeaps.load(std::memory_order_acquire);
    return heaps ? *heaps : BuildGlobalHeaps();
}

void InitializePhysicalMemory()
{
    GetGlobalHeaps();
}

void* AllocPhysicalMemory(int size, int align, PhysicalMemoryPool pool)
{
    return size > 0 ? GetGlobalHeaps().physical.Alloc(static_cast<size_t>(size), align, pool) : nullptr;
}

void FreePhysicalMemory(void* p, int, PhysicalMemoryPool)
{
    if (p)
        GetGlobalHeaps().physical.Free(p);
}

int GetPhysicalMemoryFreeMax(PhysicalMemoryPool pool)
{
    return static_cast<int>(GetGlobalHeaps().physical.GetFreeMax(pool));
}

int GetPhysicalMemoryFreeMin(PhysicalMemoryPool pool)
{
    return static_cast<int>(GetGlobalHeaps().physical.GetFreeMin(pool));
}

void* ReallocGlobalHeap(void* p, unsigned long size, GlobalHeapEnum heap, eMemMgrTag tag, bool noMove)
{
    return GetGlobalHeaps().Realloc(p, size, heap, tag, noMove);
}

int GetMemorySize(void* p)
{
    return static_cast<int>(GetGlobalHeaps().GetMemorySize(p));
}

} // namespace Memory
