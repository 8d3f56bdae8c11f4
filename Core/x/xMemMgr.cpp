// Memory levels, element pools and the heap wrappers of the older engine.
#include "Core/x/xMemMgr.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

// Serves allocations from a stack of memory levels and builds growable element pools on top of
// them. PushMemory takes from the newest level: small and medium requests are cut from a chain of
// blocks, while larger ones go to the global heap and are recorded in a list. xMemPushBase records
// the chain's and the list's position, and xMemPopBase rolls both back to it, so level memory is
// not freed piece by piece. xMemInit must run before the first allocation, because PushMemory
// indexes the record of the newest level. A pool that grows does so through xMemAlloc and so
// depends on the level open at that moment.
xMemWatermark gxMemWatermark;

namespace {

uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

xMemBlock* NewBlock()
{
    auto* block = static_cast<xMemBlock*>(Memory::AllocGlobalHeap(xMemWatermark::kBlockSize, Memory::GlobalHeap, 16,
                                                                  eMemMgrTag_xMemStatic, false));
    if (!block)
        OSPanic(__FILE__, __LINE__, "xMem: no memory for a level block");
    block->next = nullptr;
    block->free = xMemWatermark::kBlockFree;
    block->reserved = 0;
    return block;
}

// The oversized list keeps a whole number of 64-entry blocks, at least one.
void ResizeOversizedList(xMemWatermark& w, int entries)
{
    // Rounds up to whole blocks: 0 or 64 entries give a capacity of 64, 65 entries give 128.
    const int blocks = std::max(1, (entries + xMemWatermark::kOversizedBlock - 1) / xMemWatermark::kOversizedBlock);
    const int capacity = blocks * xMemWatermark::kOversizedBlock;
    if (capacity == w.overSizedCapacity)
        return;
    void* grown = Memory::ReallocGlobalHeap(w.overSizedList, capacity * sizeof(void*), Memory::GlobalHeap,
                                            eMemMgrTag_Utils, false);
    if (!grown)
        OSPanic(__FILE__, __LINE__, "xMem: no memory for the oversized list");
    w.overSizedList = static_cast<void**>(grown);
    w.overSizedCapacity = capacity;
}

} // namespace

xMemWatermark::~xMemWatermark()
{
    Memory::FreeGlobalHeap(overSizedList, Memory::GlobalHeap);
}

void xMemInit()
{
    xMemWatermark& w = gxMemWatermark;
    w.overSizedCount = 0;
    ResizeOversizedList(w, 0);
    w.numWatermarks = 1;
    // An existing first block is kept, and level 0 then starts at whatever space that block has
    // left.
    if (!w.blockList)
        w.blockList = NewBlock();
    w.watermarkList[0] = {w.blockList, w.blockList->free, 0, nullptr};
}

// Yields null for size 0; other failures end in a panic. The bytes are not cleared here, as reused
// block space still holds old contents.
void* xMemWatermark::PushMemory(eMemMgrTag tag, unsigned int size)
{
    if (size == 0)
        return nullptr;
    WaterMark& level = watermarkList[numWatermarks - 1];
    if (size <= 4)
    {
        // Requests of up to 4 bytes share a 16-byte chunk, fetched by a recursive call that takes
        // the block path below.
        if (!level.smallAlloc)
            level.smallAlloc = static_cast<uint8_t*>(PushMemory(eMemMgrTag_xMemStatic, 16));
        uint8_t* slot = level.smallAlloc;
        // The chunk is 16-byte aligned, so its slots end in 0x0, 0x4, 0x8 and 0xC. After the 0xC
        // slot the pointer becomes null, and the next small request fetches a new chunk.
        level.smallAlloc = (Addr(slot) & 0xF) == 0xC ? nullptr : slot + 4;
        return slot;
    }
    // Exactly 65,520 bytes still fit an empty block; 65,521 go to the global heap.
    if (size > kBlockFree)
    {
        void* p = Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, tag, false);
        if (!p)
            OSPanic(__FILE__, __LINE__, "xMem: no memory for %u bytes", size);
        // The list must have room before the pointer is stored, since xMemPopBase finds the
        // allocation through it.
        ResizeOversizedList(*this, overSizedCount + 1);
        overSizedList[overSizedCount++] = p;
        return p;
    }
    // Keeps block allocations 16-byte aligned: 20 bytes take 32.
    const uint32_t r = (size + 15) & ~15u;
    xMemBlock* block = level.blockPtr;
    // The search restarts at the level's first block, so a small request can still use a gap that
    // a larger one skipped. It ends at a new block at the latest, because r is at most 65,520
    // here.
    while (block->free < r)
    {
        if (!block->next)
            block->next = NewBlock();
        block = block->next;
    }
    // Free space is counted from the block's end, so an empty block gives offset 65,536 - 65,520 =
    // 16, just past the header.
    uint8_t* p = reinterpret_cast<uint8_t*>(block) + kBlockSize - block->free;
    block->free -= r;
    return p;
}

void* xMemAlloc(Memory::GlobalHeapEnum, unsigned int size, int, eMemMgrTag tag)
{
    void* p = gxMemWatermark.PushMemory(tag, size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

int xMemPushBase()
{
    xMemWatermark& w = gxMemWatermark;
    if (w.numWatermarks >= xMemWatermark::kMaxLevels)
        OSPanic(__FILE__, __LINE__, "xMemPushBase: all %d levels are open", xMemWatermark::kMaxLevels);
    // The level must start in the chain's last block: the outer level may have allocations in
    // later blocks, and xMemPopBase frees whatever follows the starting block.
    xMemBlock* last = w.watermarkList[w.numWatermarks - 1].blockPtr;
    while (last->next)
        last = last->next;
    w.watermarkList[w.numWatermarks] = {last, last->free, w.overSizedCount, nullptr};
    return w.numWatermarks++;
}

void xMemPopBase(int level)
{
    xMemWatermark& w = gxMemWatermark;
    // With levels 0 to 2 open, -1 gives 3 - 1 = 2 and closes level 2; -5 gives -2, which is raised
    // to 1.
    const int target = std::max(1, level >= 0 ? level : w.numWatermarks + level);
    if (target >= w.numWatermarks)
    {
        // Its record is stale: using it would free blocks of open levels.
        OSReport("xMemPopBase(%d): level %d is not open (%d open); refused\n", level, target, w.numWatermarks);
        return;
    }
    w.numWatermarks = target;
    const xMemWatermark::WaterMark& mark = w.watermarkList[target];
    // Takes back the space used in the starting block; the blocks after it were added by the
    // levels being closed and can be freed whole.
    mark.blockPtr->free = mark.blockFree;
    for (xMemBlock* b = mark.blockPtr->next; b;)
    {
        xMemBlock* next = b->next;
        Memory::FreeGlobalHeap(b, Memory::GlobalHeap);
        b = next;
    }
    mark.blockPtr->next = nullptr;
    while (w.overSizedCount > mark.oversizedIdx)
        Memory::FreeGlobalHeap(w.overSizedList[--w.overSizedCount], Memory::GlobalHeap);
    ResizeOversizedList(w, w.overSizedCount);
}

void* MEM_RTU_REALLOC_STATIC(void* p, unsigned int size)
{
    // Level memory cannot be resized in place or freed alone, so the data is copied out and the
    // old bytes stay until their level closes.
    for (xMemBlock* b = gxMemWatermark.blockList; b && p; b = b->next)
    {
        const uintptr_t start = Addr(b);
        if (Addr(p) < start || Addr(p) >= start + xMemWatermark::kBlockSize)
            continue;
        void* moved = Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, eMemMgrTag_RealTimeUpdate, false);
        // The old allocation's size is not recorded, so the copy is bounded by the block's end:
        // from offset 65,000, a size of 1,000 copies 536 bytes. It may include bytes that belong
        // to the next allocation.
        if (moved)
            std::memcpy(moved, p, std::min<uintptr_t>(size, start + xMemWatermark::kBlockSize - Addr(p)));
        return moved;
    }
    if (!p || static_cast<unsigned int>(Memory::GetMemorySize(p)) < size)
        return Memory::ReallocGlobalHeap(p, size, Memory::GlobalHeap, eMemMgrTag_RealTimeUpdate, false);
    return p;
}

void* xMemPushTemp(unsigned int size)
{
    void* p = Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, eMemMgrTag_BufferAllocation, false);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void xMemPopTemp(void* p)
{
    Memory::FreeGlobalHeap(p, Memory::GlobalHeap);
}

void* xMemScratchPush(unsigned int size, int)
{
    void* p = Memory::AllocThreadStack(size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

// The release goes by size alone, so the caller must pass the size it pushed and pop in reverse
// order.
void xMemScratchPop(void*, unsigned int size)
{
    Memory::FreeThreadStack(size);
}

void* mallocWrapper(unsigned int size, eMemMgrTag tag)
{
    return Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, tag, false);
}

void freeWrapper(void* p)
{
    Memory::FreeGlobalHeap(p, Memory::GlobalHeap);
}

// Writes whole words, so with 10 bytes the last 2 stay untouched.
void xMemorySetV32A32(void* dst, uint32_t value, unsigned int bytes)
{
    auto* words = static_cast<uint32_t*>(dst);
    for (unsigned int i = 0; i < bytes / 4; ++i)
        words[i] = value;
}

// Copies whole words from low to high addresses, so overlapping ranges work when dst lies below
// src.
void xMemoryCopyUpA32(void* dst, const void* src, unsigned int bytes)
{
    auto* d = static_cast<uint32_t*>(dst);
    const auto* s = static_cast<const uint32_t*>(src);
    for (unsigned int i = 0; i < bytes / 4; ++i)
        d[i] = s[i];
}

namespace {

void*& LinkOf(const xMemPool* pool, void* element)
{
    return *reinterpret_cast<void**>(static_cast<uint8_t*>(element) + pool->NextOffset);
}

} // namespace

void xMemPoolSetup(xMemPool* pool, void* buffer, uint16_t nextOffset, uint16_t flags, xMemPool::InitCallback initCB,
                   uint16_t size, uint32_t count, uint16_t numRealloc)
{
    // The lists, the offset, the size and the callback must be set before the elements are added,
    // since xMemPoolAddElements reads them.
    pool->FreeList = nullptr;
    pool->UsedList = nullptr;
    pool->NextOffset = nextOffset;
    pool->Flags = flags;
    pool->InitCB = initCB;
    pool->Buffer = buffer;
    pool->Size = size;
    pool->NumRealloc = numRealloc;
    pool->Total = 0;
    xMemPoolAddElements(pool, buffer, count);
}

void xMemPoolAddElements(xMemPool* pool, void* buffer, uint32_t count)
{
    if (!buffer || count == 0)
        return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        void* element = bytes + static_cast<size_t>(i) * pool->Size;
        // Chains the elements in address order and ends at the previous free list, so new elements
        // are handed out before older ones. The link is written before InitCB runs, so the
        // callback must leave it intact.
        LinkOf(pool, element) = i + 1 < count ? bytes + static_cast<size_t>(i + 1) * pool->Size : pool->FreeList;
        if (pool->InitCB)
            pool->InitCB(pool, element);
    }
    pool->FreeList = buffer;
    pool->Total += count;
}

void* xMemPoolAlloc(xMemPool* pool, eMemMgrTag tag)
{
    if (!pool->FreeList)
    {
        if (pool->NumRealloc == 0)
            return nullptr;
        const unsigned int bytes = static_cast<unsigned int>(pool->NumRealloc) * pool->Size;
        // The new elements live in the level that is current now; the pool must not be used after
        // that level closes.
        xMemPoolAddElements(pool, xMemAlloc(Memory::GlobalHeap, bytes, 0, tag), pool->NumRealloc);
    }
    void* element = pool->FreeList;
    pool->FreeList = LinkOf(pool, element);
    // An element is in one list at a time, so the same link serves the free list and the used
    // list.
    if (pool->Flags & 1)
    {
        LinkOf(pool, element) = pool->UsedList;
        pool->UsedList = element;
    }
    return element;
}

void xMemPoolFree(xMemPool* pool, void* p)
{
    if (!p)
        return;
    if (pool->Flags & 1)
    {
        // Walking the address of the link, not the element, removes the head like any other entry.
        // This must happen before the link is overwritten for the free list.
        void** link = &pool->UsedList;
        while (*link && *link != p)
            link = &LinkOf(pool, *link);
        if (*link)
            *link = LinkOf(pool, p);
    }
    LinkOf(pool, p) = pool->FreeList;
    pool->FreeList = p;
}
