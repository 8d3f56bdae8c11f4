// Bit arrays: bit n is bit (n mod 8) of byte n / 8, least significant first.
// bit_array_base works on storage it is given; bit_array_alloc owns a
// global-heap block.
#pragma once

#include "Engine/Memory/MemTags.h"

#include <cstdint>

struct bit_array_base
{
    bit_array_base() = default;
    bit_array_base(uint8_t* storage, uint32_t bits) : bytes(storage), count(bits) {}

    // Bits at or past count read as clear and are not written.
    bool get(uint32_t n) const { return n < count && (bytes[n >> 3] >> (n & 7) & 1) != 0; }
    void set(uint32_t n, bool on)
    {
        if (n >= count)
            return;
        const uint8_t mask = static_cast<uint8_t>(1u << (n & 7));
        if (on)
            bytes[n >> 3] |= mask;
        else
            bytes[n >> 3] &= static_cast<uint8_t>(~mask);
    }

    uint8_t* bytes = nullptr;
    uint32_t count = 0; // bits
};

struct bit_array_alloc : bit_array_base
{
    bit_array_alloc() = default;
    ~bit_array_alloc();
    // Owns its block: not copied.
    bit_array_alloc(const bit_array_alloc&) = delete;
    bit_array_alloc& operator=(const bit_array_alloc&) = delete;

    // Replaces the storage with bits clear bits from the global heap (tag); false,
    // and no bits, when the heap refuses.
    bool resize(uint32_t bits, eMemMgrTag tag);

    uint8_t* alloc_bytes = nullptr;
};
