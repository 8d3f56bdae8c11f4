// Small-block pools: fixed-size blocks cut from one buffer, handed out from a
// free list, and the manager of the four pools (4, 16, 32 and 48 bytes) that serve
// every global-heap request of 48 bytes or less.
#pragma once

#include "Engine/Memory/MemTags.h"
#include "Engine/System/CriticalSection.h"

#include <cstdint>

namespace Memory {

class ArenaHeap;

class FixedAllocator
{
public:
    // Cuts `buffer` (bufferSize bytes) into blocks of blockSize bytes, all free.
    // The debug buffer and the tracker are accepted and not used.
    void Create(int bufferSize, int blockSize, void* buffer, void* debugBuffer, MemTracker* tracker,
                bool threadSafe);
    // A block, or null when the pool is empty or size is 0 or above the block size.
    void* Alloc(int size, eMemMgrTag tag);
    // Takes a block back; false when p is not in this pool's buffer.
    bool Free(void* p);
    // The block size for a block of this pool; -1 for null, 0 for other memory.
    int GetMemorySize(const void* p) const;

    bool Owns(const void* p) const
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return b >= bufferStart && b < bufferEnd;
    }
    int GetFreeCount() const;

    // Free blocks are linked through their first four bytes by their byte offset
    // from bufferStart (a pointer does not fit in a 4-byte block).
    static constexpr uint32_t kEndOfList = 0xFFFFFFFFu;

    System::CriticalSection memMutex;
    uint32_t freeList = kEndOfList; // offset of the first free block
    bool selfDestruct = false;
    bool beThreadSafe = true;
    int numBlocks = 0;
    int blockSize = 0;
    uint8_t* bufferStart = nullptr;
    uint8_t* bufferEnd = nullptr; // bufferStart + numBlocks * blockSize
};

class PoolManager
{
public:
    static constexpr int kPoolCount = 4;
    struct PoolSize
    {
        int blockSize;
        int bufferBytes;
    };
    static constexpr PoolSize kPools[kPoolCount] = {
        {4, 8192},
        {16, 0x8000},
        {32, 66048},
        {48, 0x24300},
    };
    static constexpr int kLargestBlock = 48;

    // Builds the four pools with their buffers and allocator records taken from
    // `arena` (alignment 16). False when the arena cannot hold them.
    bool Create(ArenaHeap& arena, MemTracker* tracker);
    // A block from the smallest pool that fits and still has one; a dry pool
    // overflows into the next larger one. Null for 0 or more than 48 bytes, or
    // when every fitting pool is dry.
    void* Alloc(int size, eMemMgrTag tag);
    // True when a pool owned p and took it back.
    bool Free(void* p);
    // The owning pool's block size, 0 when no pool owns p.
    int GetMemorySize(const void* p) const;
    FixedAllocator* OwnerOf(const void* p) const;

    uint8_t* fixedBuffer[kPoolCount] = {};
    uint8_t* debugBuffer[kPoolCount] = {};
    FixedAllocator* falloc[kPoolCount] = {};
    MemTracker* memTracker = nullptr;
};

} // namespace Memory
