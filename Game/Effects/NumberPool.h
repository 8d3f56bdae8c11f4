// A dispenser of the numbers 1 to its size (0 means none left): fresh numbers
// first, then released numbers oldest first; once every number is back it
// starts afresh from 1. The effect spawn pool books its slots with one, and the
// scene-wide resource tables of pooled effects their entries.
#pragma once

#include <cstdint>

class NumberPool
{
public:
    // The storage is its owner's to give back with Clear (pools live in scene
    // memory and in tables that outlive the heap's own end).
    NumberPool() = default;
    NumberPool(const NumberPool&) = delete;
    NumberPool& operator=(const NumberPool&) = delete;

    // n numbers, with storage for them (global heap, tag eMemMgrTag_Particle);
    // the counters are left as they are. Without storage (memory short) the
    // pool hands out its fresh numbers and takes none back.
    void SetSize(uint32_t n);
    // The next number, or 0 when none is left.
    uint32_t Get();
    // Gives n back; ignored for 0, a number above the size, or a pool without
    // storage. A number must not be released twice.
    void Release(uint32_t n);
    // Frees the storage and zeroes every field: a cleared pool hands out nothing.
    void Clear();

    // Numbers not handed out.
    uint32_t FreeCount() const;

    uint32_t* mAvailableNums = nullptr; // ring of released numbers, mSize entries
    uint32_t mTop = 0;                  // ring write position
    uint32_t mBottom = 0;               // ring read position
    uint32_t mNextKey = 0;              // fresh numbers handed out
    uint32_t mSize = 0;
};
