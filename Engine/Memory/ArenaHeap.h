// The heap over one physical arena: first-fit, two-ended (a positive alignment
// allocates from the low end, a negative one from the high end), a size header on
// every block. Free blocks are kept in address order and merged with free
// neighbours; a bit per granule marks where free blocks start, so a freed block
// finds its place in the list without walking the blocks around it.
// Thread-safe: every operation holds the heap's own lock, which costs no lock
// traffic while one thread uses the heap (a biased System::CriticalSection).
#pragma once

#include "Engine/Memory/GranuleMap.h"
#include "Engine/System/CriticalSection.h"

#include <cstddef>
#include <cstdint>

namespace Memory {

class ArenaHeap
{
public:
    static constexpr size_t kGranule = 16; // block sizes and payload addresses

    // Lays the heap over [start, start + size); the range is trimmed to whole
    // granules. False when it holds no block at all.
    bool Create(void* start, size_t size);

    // A block of at least `size` bytes whose payload is aligned to |align| (a power
    // of two; anything below 16 counts as 16). align >= 0 takes the lowest fitting
    // address, align < 0 the highest. Null when nothing fits.
    void* Alloc(size_t size, int align);
    // Returns a block. False (and nothing changes) when p is not a live block of
    // this heap.
    bool Free(void* p);
    // Grows or shrinks a block where it lies. False when it cannot.
    bool Resize(void* p, size_t size);

    // Payload bytes of a live block (at least what was asked for).
    size_t GetSize(const void* p) const;
    bool Contains(const void* p) const
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= begin_ && a < end_;
    }
    // Sum of the payload bytes of every free block.
    size_t GetTotalFreeSize() const;
    // The largest block that one allocation with alignment 16 can still get.
    size_t GetAllocatableSize() const;

    // The heap's lock still favours the one thread that has used it.
    bool IsBiased() const { return mutex_.IsBiased(); }

    uintptr_t Begin() const { return begin_; }
    uintptr_t End() const { return end_; }

    struct Block; // header of every block

private:

    Block* FindFit(size_t size, size_t align, bool fromTop, uintptr_t* payload) const;
    void Place(Block* b, uintptr_t payload, size_t size);
    // The free list and the map of free-block starts change together here.
    void LinkBefore(Block* b, Block* next); // next null: at the tail
    void UnlinkFree(Block* b);
    void ReplaceFree(Block* old, Block* b);  // b takes old's place in the list
    void InsertFree(Block* b);               // by address
    size_t GranuleOf(const Block* b) const;
    Block* Split(Block* b, size_t keep);
    Block* Next(const Block* b) const;
    Block* Prev(const Block* b) const;
    Block* LiveBlockOf(const void* p) const;

    mutable System::CriticalSection mutex_;
    uintptr_t begin_ = 0;
    uintptr_t end_ = 0;
    Block* freeHead_ = nullptr; // lowest free block
    Block* freeTail_ = nullptr; // highest free block
    GranuleMap freeStarts_;     // granules where a free block starts
};

} // namespace Memory
