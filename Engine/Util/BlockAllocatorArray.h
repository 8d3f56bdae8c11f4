// An array that grows by whole blocks of blockSize elements taken from a global
// heap with the array's tag; elements never move once placed. Element i lies
// in block i / blockSize at index i % blockSize. Besides their list the blocks
// are kept in a table by position, so that indexing takes constant time however
// many blocks there are.
//
// Elements are plain data: blocks are raw heap memory, freed without running
// destructors.
#pragma once

#include "Engine/Memory/GlobalHeap.h"

#include <cstdint>
#include <type_traits>

namespace Util {

template <class T>
class BlockAllocatorArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "block arrays hold plain data");

public:
    struct Block
    {
        T* pool; // blockSize elements
        Block* next;
        Block* prev;
        int idx; // 0 for the first block, 1 for every later one
    };

    class Iterator
    {
    public:
        Iterator(T* p, Block* b, const BlockAllocatorArray* o) : it(p), block(b), owner(o) {}
        T& operator*() const { return *it; }
        T* operator->() const { return it; }
        // Steps to the next element: the following block's first at a block's
        // end, one past the end in the last block.
        Iterator& operator++()
        {
            ++it;
            if (it == block->pool + owner->blockSize && block->next)
            {
                block = block->next;
                it = block->pool;
            }
            return *this;
        }
        bool operator==(const Iterator& o) const { return it == o.it; }

        T* it;
        Block* block;
        const BlockAllocatorArray* owner;
    };

    BlockAllocatorArray(Memory::GlobalHeapEnum heapName, eMemMgrTag tag) : heap(heapName), memTag(tag) {}
    virtual ~BlockAllocatorArray() { DeleteBlocks(); }
    BlockAllocatorArray(const BlockAllocatorArray&) = delete;
    BlockAllocatorArray& operator=(const BlockAllocatorArray&) = delete;

    // Allocates one more block at the back (its record and its storage, align
    // 16) and returns the previous block count; -1 when the heap refuses.
    int PushBlock()
    {
        if (blockSize <= 0 || !ReserveTable(blockCount + 1))
            return -1;
        const unsigned long storageBytes = static_cast<unsigned long>(blockSize) * sizeof(T);
        Block* block = static_cast<Block*>(Memory::AllocGlobalHeap(sizeof(Block), heap, 16, memTag, false));
        T* storage = static_cast<T*>(Memory::AllocGlobalHeap(storageBytes, heap, 16, memTag, false));
        if (!block || !storage)
        {
            if (block)
                Memory::FreeGlobalHeap(block, heap);
            if (storage)
                Memory::FreeGlobalHeap(storage, heap);
            return -1;
        }
        *block = {storage, nullptr, backBlock, blockPool ? 1 : 0};
        if (backBlock)
            backBlock->next = block;
        else
            blockPool = block;
        backBlock = block;
        blockTable[blockCount] = block;
        return blockCount++;
    }

    // Frees every block and forgets them; the owner resets size.
    void DeleteBlocks()
    {
        for (Block* b = blockPool; b;)
        {
            Block* next = b->next;
            Memory::FreeGlobalHeap(b->pool, heap);
            Memory::FreeGlobalHeap(b, heap);
            b = next;
        }
        if (blockTable)
            Memory::FreeGlobalHeap(blockTable, heap);
        blockTable = nullptr;
        blockTableCapacity = 0;
        blockPool = backBlock = nullptr;
        blockCount = 0;
    }

    // Frees every block but the first and empties the array; the block size
    // and the first block stay for the next use.
    void KeepFirstBlock()
    {
        Block* first = blockPool;
        for (Block* b = first ? first->next : nullptr; b;)
        {
            Block* next = b->next;
            Memory::FreeGlobalHeap(b->pool, heap);
            Memory::FreeGlobalHeap(b, heap);
            b = next;
        }
        if (first)
            first->next = nullptr;
        backBlock = first;
        blockCount = first ? 1 : 0;
        size = 0;
    }

    // Appends x, taking a new block when the last one is full; false when the
    // heap refuses one.
    bool PushBack(const T& x)
    {
        if (size >= blockCount * blockSize && PushBlock() < 0)
            return false;
        (*this)[size++] = x;
        return true;
    }

    T& operator[](int i) { return blockTable[i / blockSize]->pool[i % blockSize]; }

    int Size() const { return size; }

    Iterator Begin() const { return Iterator(blockPool ? blockPool->pool : nullptr, blockPool, this); }

    // One past element size - 1: where ++ from the last element arrives.
    Iterator End() const
    {
        if (size == 0)
            return Begin();
        Block* b = blockTable[(size - 1) / blockSize];
        Iterator last(b->pool + (size - 1) % blockSize, b, this);
        return ++last;
    }

    // The position of p, looked up in the block whose storage (its end
    // included) holds it; End() when no block does.
    Iterator CreateIterator(T* p) const
    {
        for (Block* b = blockPool; b; b = b->next)
        {
            const uintptr_t first = reinterpret_cast<uintptr_t>(b->pool);
            const uintptr_t address = reinterpret_cast<uintptr_t>(p);
            if (address >= first && address <= first + static_cast<uintptr_t>(blockSize) * sizeof(T))
                return Iterator(p, b, this);
        }
        return End();
    }

    int blockSize = 0;
    int size = 0;
    Block* blockPool = nullptr;
    Block* backBlock = nullptr;
    int blockCount = 0;
    Memory::GlobalHeapEnum heap;
    eMemMgrTag memTag;
    Block** blockTable = nullptr; // blockCount records by position
    int blockTableCapacity = 0;

private:
    // Room in the table for `count` records; it doubles, in the array's heap
    // with its tag. False when the heap refuses.
    bool ReserveTable(int count)
    {
        if (count <= blockTableCapacity)
            return true;
        const int capacity = blockTableCapacity ? 2 * blockTableCapacity : 8;
        void* table = Memory::ReallocGlobalHeap(blockTable, static_cast<unsigned long>(capacity) * sizeof(Block*),
                                                heap, memTag, false);
        if (!table)
            return false; // the old table stays
        blockTable = static_cast<Block**>(table);
        blockTableCapacity = capacity;
        return true;
    }
};

} // namespace Util
