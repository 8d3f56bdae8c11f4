// The player's static-block system allocator: serves allocations from memory
// segments handed to it once (AddMemSegment), first fit, with any power-of-two
// alignment; blocks are given back with their size. Nothing is taken from the
// host beyond the bookkeeping of the free ranges.
#pragma once

#include "Platform/SWF/GFx.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class GSysAllocStatic : public GSysAlloc
{
public:
    // Adds `size` bytes at `p` to the memory this allocator serves from.
    void AddMemSegment(void* p, size_t size);

    // `size` bytes at a multiple of `align` (a power of two; 0 counts as 1);
    // null when no free range holds them.
    void* Alloc(uint64_t size, uint64_t align, GMemoryHeap* heap) override;
    // Gives back a block of `size` bytes; false when `p` lies in no segment of
    // this allocator (the block is not taken).
    bool Free(void* p, uint64_t size, uint64_t align, GMemoryHeap* heap) override;
    // Shrinks a block, or grows it into the free range that follows it; false
    // when it cannot grow in place or `p` lies in no segment.
    bool ReallocInPlace(void* p, uint64_t oldSize, uint64_t newSize, uint64_t align, GMemoryHeap* heap) override;

    // Whether `p` lies in a segment of this allocator.
    bool Owns(const void* p) const;
    // Bytes in free ranges.
    uint64_t FreeBytes() const;

private:
    void AddFree(uintptr_t start, uintptr_t size);

    struct Segment
    {
        uintptr_t start, end;
    };
    std::vector<Segment> segments;
    std::map<uintptr_t, uintptr_t> freeRanges; // start -> size, never adjacent
};
