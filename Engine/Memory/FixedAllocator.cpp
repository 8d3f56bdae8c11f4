// Fixed-size block pools and the small-block pool manager.
#include "Engine/Memory/FixedAllocator.h"

#include "Engine/Memory/ArenaHeap.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace Memory {

// Carves raw buffers into equal blocks and serves small requests from them. A pool's free list
// lives inside its free blocks: Alloc pops the head and Free pushes onto it, so the block freed
// last goes out first, with the lock held only around that step. The manager must be created
// before use; it picks a pool by size when allocating and by address range when releasing or
// measuring.
void FixedAllocator::Create(int bufferSize, int size, void* buffer, void*, MemTracker*, bool threadSafe)
{
    // Thread-safe pools lock cheaply while one thread uses them.
    if (threadSafe)
        memMutex.InitBiased();
    else
        memMutex.Init();
    beThreadSafe = threadSafe;
    blockSize = size;
    numBlocks = size > 0 ? bufferSize / size : 0;
    bufferStart = static_cast<uint8_t*>(buffer);
    bufferEnd = bufferStart + static_cast<size_t>(numBlocks) * static_cast<size_t>(blockSize);
    freeList = numBlocks > 0 ? 0 : kEndOfList;
    for (int i = 0; i < numBlocks; ++i)
    {
        uint8_t* block = bufferStart + static_cast<size_t>(i) * blockSize;
        // Offsets run upwards, so a fresh pool hands out blocks in address order. In the 32-byte
        // pool of 66048 bytes, block 0 stores 32, block 1 stores 64, and block 2063 ends the list.
        LinkOf(block) = i + 1 < numBlocks ? static_cast<uint32_t>((i + 1) * blockSize) : kEndOfList;
        PoisonFreeBlock(block);
    }
}

void* FixedAllocator::Alloc(int size, eMemMgrTag)
{
    if (size <= 0 || size > blockSize)
        return nullptr;
    if (beThreadSafe)
        memMutex.Enter();
    void* block = Pop();
    if (beThreadSafe)
        memMutex.Exit();
    return block;
}

bool FixedAllocator::Free(void* p)
{
    if (!Owns(p))
        return false;
    uint8_t* block = static_cast<uint8_t*>(p);
    if (IsFreeBlock(block))
    {
        // Only seen with the sanitizer: the block is already free. Pushing it
        // again would hand it out twice.
        OSReport("FixedAllocator: block %p of the %d-byte pool freed twice; ignored\n", p, blockSize);
        // True because the pool owns the address, even though nothing was pushed.
        return true;
    }
    if (beThreadSafe)
        memMutex.Enter();
    Push(block);
    if (beThreadSafe)
        memMutex.Exit();
    return true;
}

int FixedAllocator::GetMemorySize(const void* p) const
{
    if (!p)
        return -1;
    return Owns(p) ? blockSize : 0;
}

int FixedAllocator::GetFreeCount() const
{
    // Walks the whole list without taking the lock, so the pool must not change meanwhile.
    int count = 0;
    for (uint32_t o = freeList; o != kEndOfList; o = LinkOf(bufferStart + o))
        ++count;
    return count;
}

bool PoolManager::Create(ArenaHeap& arena, MemTracker* tracker)
{
    memTracker = tracker;
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    for (int i = 0; i < kPoolCount; ++i)
    {
        fixedBuffer[i] = static_cast<uint8_t*>(arena.Alloc(static_cast<size_t>(kPools[i].bufferBytes), 16));
        void* record = arena.Alloc(sizeof(FixedAllocator), 16);
        if (!fixedBuffer[i] || !record)
            return false;
        falloc[i] = new (record) FixedAllocator;
        falloc[i]->Create(kPools[i].bufferBytes, kPools[i].blockSize, fixedBuffer[i], debugBuffer[i], tracker,
                          true);
        poolStart_[i] = reinterpret_cast<uintptr_t>(falloc[i]->bufferStart);
        poolBytes_[i] = reinterpret_cast<uintptr_t>(falloc[i]->bufferEnd) - poolStart_[i];
        lowest = std::min(lowest, poolStart_[i]);
        highest = std::max(highest, poolStart_[i] + poolBytes_[i]);
        // Updated on each pass, so after a failed Create the span still covers the pools already
        // built, while the rest keep empty ranges that match no address.
        spanStart_ = lowest;
        spanBytes_ = highest - lowest;
    }
    return true;
}

void* PoolManager::Alloc(int size, eMemMgrTag tag)
{
    if (size <= 0 || size > kLargestBlock)
        return nullptr;
    // A request for 20 bytes starts at the 32-byte pool and falls back to the 48-byte one.
    for (int i = FirstPoolFor(size); i < kPoolCount; ++i)
    {
        if (void* p = falloc[i]->Alloc(size, tag))
            return p;
    }
    return nullptr;
}

bool PoolManager::Free(void* p)
{
    FixedAllocator* pool = OwnerOf(p);
    return pool && pool->Free(p);
}

int PoolManager::GetMemorySize(const void* p) const
{
    const FixedAllocator* pool = OwnerOf(p);
    // Null lies in no pool's range and gives 0 here, unlike the single pool's -1.
    return pool ? pool->blockSize : 0;
}

} // namespace Memory
