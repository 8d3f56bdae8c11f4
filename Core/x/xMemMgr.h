// The older engine's memory levels: zero-filled bump allocation from 64 KiB
// blocks of the current level, levels opened with xMemPushBase and released in one
// step with xMemPopBase; fixed-size element pools that grow from the current
// level; and thin wrappers over the global heap for temporary and scratch memory.
// Main thread only.
#pragma once

#include "Engine/Memory/Allocators.h"
#include "Engine/Memory/MemTags.h"

#include <cstdint>

// A level block: a 16-byte header, then the level's allocations upward.
struct xMemBlock
{
    xMemBlock* next;
    uint32_t free; // bytes left at the block's end
    uint32_t reserved;
};
static_assert(sizeof(xMemBlock) == 16, "a level block's header is 16 bytes");

struct xMemWatermark
{
    static constexpr uint32_t kBlockSize = 65536;
    static constexpr uint32_t kBlockFree = kBlockSize - sizeof(xMemBlock); // 65,520
    static constexpr int kMaxLevels = 32;
    static constexpr int kOversizedBlock = 64; // entries per block of the oversized list

    struct WaterMark
    {
        xMemBlock* blockPtr;  // block where the level starts
        uint32_t blockFree;   // its free bytes when the level was opened
        int oversizedIdx;     // oversized allocations recorded then
        uint8_t* smallAlloc;  // next 4-byte slot of the level's shared chunk
    };

    ~xMemWatermark();

    // The level allocation behind xMemAlloc, without the zero fill.
    void* PushMemory(eMemMgrTag tag, unsigned int size);

    xMemBlock* blockList = nullptr;
    int numWatermarks = 0;
    WaterMark watermarkList[kMaxLevels] = {};
    void** overSizedList = nullptr; // every oversized allocation, in order
    int overSizedCount = 0;
    int overSizedCapacity = 0; // a multiple of kOversizedBlock
};

extern xMemWatermark gxMemWatermark;

void xMemInit();
// size bytes from the current level, zero-filled; null for 0. heap and align are
// not used; tag labels oversized allocations.
void* xMemAlloc(Memory::GlobalHeapEnum heap, unsigned int size, int align, eMemMgrTag tag);
// Opens a level; returns its number for xMemPopBase.
int xMemPushBase();
// level >= 0 closes every level at or above it (0 counts as 1); level < 0 closes
// -level levels. Level 0 stays; a level that is not open is refused.
void xMemPopBase(int level);

// A copy of size bytes in a global-heap block when p lies in a level block; else
// the global heap's resize of p (p itself when it is large enough).
void* MEM_RTU_REALLOC_STATIC(void* p, unsigned int size);

// `block` resized to `count` elements of T (MEM_RTU_REALLOC_STATIC), or, without
// a block, `count` zero-filled elements from the current level; null when memory
// is short or the size does not fit 32 bits.
template <typename T>
T* xMemResizeStatic(T* block, unsigned long count, eMemMgrTag tag)
{
    if (count == 0 || count > 0xFFFFFFFFul / sizeof(T))
        return nullptr;
    const auto bytes = static_cast<unsigned int>(count * sizeof(T));
    return static_cast<T*>(block ? MEM_RTU_REALLOC_STATIC(block, bytes) : xMemAlloc(Memory::GlobalHeap, bytes, 0, tag));
}

// The older engine's static memory as a typed-allocation source: NewArray over
// it takes count elements from the current level. It lives here rather than with
// the newer engine's helpers (Engine/Memory/Allocators.h), which sit below the
// memory levels.
enum xMemStaticType
{
    xMemStatic
};

namespace Memory {

// count default-constructed elements from the current level (zero-filled first);
// null for 0 or when the size does not fit the level's 32-bit byte count.
template <typename T>
T* NewArray(xMemStaticType, eMemMgrTag tag, unsigned long count)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    if (!bytes || bytes > 0xFFFFFFFFul)
        return nullptr;
    return Detail::Construct<T>(xMemAlloc(GlobalHeap, static_cast<unsigned int>(bytes), 0, tag), count);
}

} // namespace Memory

void* xMemPushTemp(unsigned int size);
void xMemPopTemp(void* p);
void* xMemScratchPush(unsigned int size, int align);
void xMemScratchPop(void* p, unsigned int size);
void* mallocWrapper(unsigned int size, eMemMgrTag tag);
void freeWrapper(void* p);
void xMemorySetV32A32(void* dst, uint32_t value, unsigned int bytes);
void xMemoryCopyUpA32(void* dst, const void* src, unsigned int bytes);

// A pool of fixed-size elements linked through a pointer inside each element.
struct xMemPool
{
    using InitCallback = void (*)(xMemPool* pool, void* element);

    void* FreeList = nullptr;
    uint16_t NextOffset = 0; // byte offset of the link inside an element
    uint16_t Flags = 0;      // bit 0: keep the list of elements in use
    void* UsedList = nullptr;
    InitCallback InitCB = nullptr;
    void* Buffer = nullptr;
    uint16_t Size = 0;       // element bytes
    uint16_t NumRealloc = 0; // elements added when the pool runs empty
    uint32_t Total = 0;      // elements added so far
};

void xMemPoolSetup(xMemPool* pool, void* buffer, uint16_t nextOffset, uint16_t flags, xMemPool::InitCallback initCB,
                   uint16_t size, uint32_t count, uint16_t numRealloc);
void xMemPoolAddElements(xMemPool* pool, void* buffer, uint32_t count);
void* xMemPoolAlloc(xMemPool* pool, eMemMgrTag tag);
void xMemPoolFree(xMemPool* pool, void* p);
