// The flash memory cache: parks up to four blocks of main memory in files of the
// console's flash scratch directory and reads them back, so that their memory can
// be lent out meanwhile (movable memory volumes, the home-button menu).
#pragma once

#include "Platform/NAND/NAND.h"

namespace IO {

class SystemCacheWii
{
public:
    static constexpr int kSlotCount = 4;

    struct CachedMemory
    {
        NANDFileInfo fileInfo;         // the slot's file, open while a block is parked
        void* cachedMemory = nullptr; // the parked block; null when the slot is free
        int cachedSize = 0;           // bytes
    };

    // Parks size bytes at mem (both multiples of 32) in the lowest free slot.
    // Returns the slot's key (1..4), or 0 when the block is misaligned, no slot is
    // free, or the flash fails; the block stays as it is either way.
    int CacheMemory(void* mem, int size);
    // Copies a parked block back to its memory and frees its slot. A key without
    // a parked block is left alone.
    void RestoreMemory(int key);
    // Restores the block parked from mem, if any.
    void RestoreMemory(void* mem);

    CachedMemory cachedMemory[kSlotCount];
};

// Stem of the slot files' names; slot i is the stem followed by two digits.
extern const char* const wiiSystemCacheFile;
extern SystemCacheWii wiiSystemCache;
SystemCacheWii& GetSystemCache();

} // namespace IO
