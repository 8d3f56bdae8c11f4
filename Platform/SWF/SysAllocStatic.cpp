// The player's static-block system allocator.
#include "Platform/SWF/SysAllocStatic.h"

#include <iterator>

// Hands out blocks of caller-supplied memory, with the bookkeeping kept outside it in a map of
// free ranges ordered by address. Alloc carves from the lowest range that fits; Free and a
// shrinking ReallocInPlace return bytes through AddFree. No block sizes are recorded, so callers
// must pass back the size they asked for.
void GSysAllocStatic::AddMemSegment(void* p, size_t size)
{
    if (!p || size == 0)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    segments.push_back({start, start + size});
    AddFree(start, size);
}

bool GSysAllocStatic::Owns(const void* p) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (const Segment& s : segments)
    {
        if (at >= s.start && at < s.end)
            return true;
    }
    return false;
}

uint64_t GSysAllocStatic::FreeBytes() const
{
    uint64_t total = 0;
    for (const auto& [start, size] : freeRanges)
        total += size;
    return total;
}

void* GSysAllocStatic::Alloc(uint64_t size, uint64_t align, GMemoryHeap*)
{
    // An empty request takes one byte, so it gets an address of its own; Free and ReallocInPlace
    // count 0 as 1 to match.
    if (size == 0)
        size = 1;
    if (align == 0)
        align = 1;
    for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it)
    {
        const uintptr_t start = it->first, rangeSize = it->second;
        // Rounds up: start 0x1004 with align 16 gives 0x1010, and the 12 bytes skipped stay free.
        const uintptr_t at = (start + (align - 1)) & ~uintptr_t(align - 1);
        // The gap is checked first, as the unsigned subtraction would otherwise wrap.
        if (at - start > rangeSize || rangeSize - (at - start) < size)
            continue;
        const uintptr_t end = start + rangeSize;
        freeRanges.erase(it);
        if (at > start)
            freeRanges.emplace(start, at - start);
        if (at + size < end)
            freeRanges.emplace(at + size, end - (at + size));
        return reinterpret_cast<void*>(at);
    }
    return nullptr;
}

// Merges with the range ending at `start` and the one beginning at its end, so that freed
// neighbours can serve a larger request.
void GSysAllocStatic::AddFree(uintptr_t start, uintptr_t size)
{
    auto next = freeRanges.lower_bound(start);
    if (next != freeRanges.begin())
    {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start)
        {
            start = prev->first;
            size += prev->second;
            freeRanges.erase(prev);
        }
    }
    if (next != freeRanges.end() && start + size == next->first)
    {
        size += next->second;
        freeRanges.erase(next);
    }
    freeRanges.emplace(start, size);
}

bool GSysAllocStatic::Free(void* p, uint64_t size, uint64_t, GMemoryHeap*)
{
    if (!p || !Owns(p))
        return false;
    AddFree(reinterpret_cast<uintptr_t>(p), size ? size : 1);
    return true;
}

bool GSysAllocStatic::ReallocInPlace(void* p, uint64_t oldSize, uint64_t newSize, uint64_t, GMemoryHeap*)
{
    if (!p || !Owns(p))
        return false;
    oldSize = oldSize ? oldSize : 1;
    newSize = newSize ? newSize : 1;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    if (newSize <= oldSize)
    {
        if (newSize < oldSize)
            AddFree(start + newSize, oldSize - newSize);
        return true;
    }
    // Growth needs a free range starting exactly at the block's end.
    const auto next = freeRanges.find(start + oldSize);
    if (next == freeRanges.end() || next->second < newSize - oldSize)
        return false;
    const uintptr_t end = next->first + next->second;
    freeRanges.erase(next);
    // No merging needed: the remainder keeps the old range's end.
    if (start + newSize < end)
        freeRanges.emplace(start + newSize, end - (start + newSize));
    return true;
}
