// The bit array that owns its storage.
#include "Core/x/xBitArray.h"

#include "Core/x/xMemMgr.h"

#include <cstring>

// Releases and replaces the block behind an owned bit array; resizing keeps no old bits.
bit_array_alloc::~bit_array_alloc()
{
    freeWrapper(alloc_bytes);
}

bool bit_array_alloc::resize(uint32_t bits, eMemMgrTag tag)
{
    freeWrapper(alloc_bytes);
    alloc_bytes = bytes = nullptr;
    count = 0;
    if (bits == 0)
        return true;
    // Rounds up to whole bytes: 10 bits give 1 + 1 = 2, 16 give 2.
    const unsigned int size = bits / 8 + (bits % 8 != 0);
    alloc_bytes = static_cast<uint8_t*>(mallocWrapper(size, tag));
    if (!alloc_bytes)
        return false;
    std::memset(alloc_bytes, 0, size);
    bytes = alloc_bytes;
    count = bits;
    return true;
}
