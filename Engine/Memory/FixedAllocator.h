// Small-block pools: fixed-size blocks cut from one buffer, handed out from a
// free list, and the manager of the four pools (4, 16, 32 and 48 bytes) that serve
// every global-heap request of 48 bytes or less.
#pragma once

#include "Engine/Memory/MemTags.h"
#include "Engine/Memory/Poison.h"
#include "Engine/System/CriticalSection.h"

#include <array>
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

    // The short paths for the thread that the pool's lock favours: they do
    // what Alloc and Free do, without a mutex, and otherwise do nothing and say
    // so (null, false): when the lock does not favour the calling thread, the
    // pool is dry, or (with the sanitizer) the block is already free. The
    // caller then takes the locked path, which decides.
    void* AllocByFavour()
    {
        if (!beThreadSafe || !memMutex.TryEnterByFavour())
            return nullptr;
        void* block = Pop();
        memMutex.ExitByFavour();
        return block;
    }
    // p must lie in this pool's buffer.
    bool FreeByFavour(void* p)
    {
        uint8_t* block = static_cast<uint8_t*>(p);
        if (IsFreeBlock(block) || !beThreadSafe || !memMutex.TryEnterByFavour())
            return false;
        Push(block);
        memMutex.ExitByFavour();
        return true;
    }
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

private:
    // A free block keeps its link in its first 8 bytes (one sanitizer granule);
    // the rest is unaddressable while free. Blocks smaller than 16 bytes share
    // granules with their neighbours and are not poisoned.
    static constexpr int kLinkGranule = 8;

    static uint32_t& LinkOf(uint8_t* block) { return *reinterpret_cast<uint32_t*>(block); }
    void PoisonFreeBlock(uint8_t* block) const
    {
        if (blockSize >= 16)
            PoisonRange(block + kLinkGranule, static_cast<size_t>(blockSize - kLinkGranule));
    }
    // Only the sanitizer tells: a free block's tail is poisoned.
    bool IsFreeBlock(uint8_t* block) const { return blockSize >= 16 && IsPoisoned(block + kLinkGranule); }

    // The head of the free list, null when the pool is dry; and a block back on
    // it. The caller holds the lock when the pool is thread-safe.
    void* Pop()
    {
        if (freeList == kEndOfList)
            return nullptr;
        uint8_t* block = bufferStart + freeList;
        freeList = LinkOf(block);
        UnpoisonRange(block, static_cast<size_t>(blockSize));
        return block;
    }
    void Push(uint8_t* block)
    {
        LinkOf(block) = freeList;
        freeList = static_cast<uint32_t>(block - bufferStart);
        PoisonFreeBlock(block);
    }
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

    // The smallest pool whose blocks hold `size` bytes (1 to kLargestBlock),
    // looked up in a table made from kPools.
    static int FirstPoolFor(int size) { return kFirstPool[size]; }

    // Builds the four pools with their buffers and allocator records taken from
    // `arena` (alignment 16). False when the arena cannot hold them.
    bool Create(ArenaHeap& arena, MemTracker* tracker);
    // A block from the smallest pool that fits and still has one; a dry pool
    // overflows into the next larger one. Null for 0 or more than 48 bytes, or
    // when every fitting pool is dry.
    void* Alloc(int size, eMemMgrTag tag);
    // True when a pool owned p and took it back.
    bool Free(void* p);
    // The short paths (FixedAllocator::AllocByFavour): a block from the
    // smallest pool that fits (size 1 to 48); p back to its pool. Null and false
    // leave the request to Alloc and Free.
    void* AllocByFavour(int size) { return falloc[FirstPoolFor(size)]->AllocByFavour(); }
    bool FreeByFavour(void* p)
    {
        FixedAllocator* pool = OwnerOf(p);
        return pool && pool->FreeByFavour(p);
    }
    // The owning pool's block size, 0 when no pool owns p.
    int GetMemorySize(const void* p) const;
    // The pool whose buffer holds p, null for other memory.
    FixedAllocator* OwnerOf(const void* p) const
    {
        if (!Within(p, spanStart_, spanBytes_))
            return nullptr;
        for (int i = 0; i < kPoolCount; ++i)
        {
            if (Within(p, poolStart_[i], poolBytes_[i]))
                return falloc[i];
        }
        return nullptr;
    }

    uint8_t* fixedBuffer[kPoolCount] = {};
    uint8_t* debugBuffer[kPoolCount] = {};
    FixedAllocator* falloc[kPoolCount] = {};
    MemTracker* memTracker = nullptr;

private:
    static constexpr std::array<uint8_t, kLargestBlock + 1> kFirstPool = [] {
        std::array<uint8_t, kLargestBlock + 1> table{};
        for (int size = 1, pool = 0; size <= kLargestBlock; ++size)
        {
            while (kPools[pool].blockSize < size)
                ++pool;
            table[size] = static_cast<uint8_t>(pool);
        }
        return table;
    }();

    // Where p lies in [start, start + bytes): one unsigned comparison.
    static bool Within(const void* p, uintptr_t start, uintptr_t bytes)
    {
        return reinterpret_cast<uintptr_t>(p) - start < bytes;
    }

    // Each pool's blocks as a range, and the span from the lowest buffer start
    // to the highest end: most other memory is told apart by one comparison, a
    // pool block by its buffer's range, without reading the pool records.
    uintptr_t poolStart_[kPoolCount] = {};
    uintptr_t poolBytes_[kPoolCount] = {};
    uintptr_t spanStart_ = 0;
    uintptr_t spanBytes_ = 0;
};

} // namespace Memory
