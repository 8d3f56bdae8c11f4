// Fixed-size block pools over owner storage (PoolAllocator) or over storage
// taken from the calling thread's stack for the pool's life
// (StackPoolAllocator). Free blocks form a chain through their first four
// bytes, which hold the 32-bit index of the next free block.
#pragma once

#include "Engine/Memory/Allocators.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace Util {

class PoolAllocatorBase
{
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF; // ends the free chain

    // maxBlocks blocks of blockSize bytes (at least 4) at buffer, all free.
    void SetPool(void* storage, int blockBytes, int blocks)
    {
        buffer = static_cast<uint8_t*>(storage);
        blockSize = blockBytes;
        maxBlocks = storage ? blocks : 0;
        Reset();
    }

    // Threads every block into the free chain, first to last.
    void Reset()
    {
        for (int i = 0; i < maxBlocks; ++i)
            SetNext(i, i + 1 < maxBlocks ? static_cast<uint32_t>(i + 1) : kNoBlock);
        top = maxBlocks > 0 ? 0 : kNoBlock;
        size = 0;
    }

    // A free block; null when all are in use.
    void* Alloc()
    {
        if (top == kNoBlock)
            return nullptr;
        const uint32_t block = top;
        memcpy(&top, BlockAt(block), sizeof top);
        ++size;
        return BlockAt(block);
    }

    // Returns a block of this pool; false (nothing freed) for any other address.
    bool Free(void* p)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        if (!p || b < buffer || b >= buffer + static_cast<size_t>(maxBlocks) * blockSize ||
            (b - buffer) % blockSize != 0)
            return false;
        const uint32_t block = static_cast<uint32_t>((b - buffer) / blockSize);
        SetNext(block, top);
        top = block;
        --size;
        return true;
    }

    int Size() const { return size; }
    bool Full() const { return top == kNoBlock; }

    int blockSize = 0;
    int maxBlocks = 0;
    int size = 0; // blocks in use
    uint8_t* buffer = nullptr;
    uint32_t top = kNoBlock; // first free block

private:
    uint8_t* BlockAt(uint32_t i) const { return buffer + static_cast<size_t>(i) * blockSize; }
    void SetNext(uint32_t i, uint32_t next) { memcpy(BlockAt(i), &next, sizeof next); }
};

// A pool of T-sized blocks with construction and destruction.
template <class T>
class PoolAllocator : public PoolAllocatorBase
{
public:
    // Bytes of one block: room for a T and for the free-chain index, aligned for T.
    static constexpr int kBlockSize = static_cast<int>(
        ((sizeof(T) > 4 ? sizeof(T) : 4) + alignof(T) - 1) / alignof(T) * alignof(T));

    // maxBlocks blocks at storage (aligned for T, kBlockSize bytes each).
    void SetPool(void* storage, int blocks) { PoolAllocatorBase::SetPool(storage, kBlockSize, blocks); }

    template <class... Args>
    T* New(Args&&... args)
    {
        void* p = Alloc();
        return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
    }

    void Delete(T* p)
    {
        if (!p)
            return;
        p->~T();
        Free(p);
    }
};

// A PoolAllocator whose blocks lie on the calling thread's stack from
// construction to destruction. Without room on the stack it has no blocks.
template <class T>
class StackPoolAllocator : public PoolAllocator<T>
{
public:
    StackPoolAllocator(int blocks, eMemMgrTag tag) : bytes_(BytesFor(blocks))
    {
        uint8_t* storage = bytes_ ? Memory::NewArray<uint8_t>(Memory::ThreadStack, tag, bytes_) : nullptr;
        this->SetPool(storage, storage ? blocks : 0);
    }
    ~StackPoolAllocator() { Memory::DeleteArray(Memory::ThreadStack, this->buffer, bytes_); }
    StackPoolAllocator(const StackPoolAllocator&) = delete;
    StackPoolAllocator& operator=(const StackPoolAllocator&) = delete;

private:
    static unsigned long BytesFor(int blocks)
    {
        return blocks > 0 ? static_cast<unsigned long>(blocks) * PoolAllocator<T>::kBlockSize : 0;
    }

    unsigned long bytes_;
};

} // namespace Util
