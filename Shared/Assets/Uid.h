// The 64-bit asset id by which stored records refer to each other.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace Sext {

struct uid
{
    // Stores v unchanged when v >= 2^32; a 32-bit value has its top byte moved to
    // bits 32-39 (high word v >> 24, low word v & 0xFFFFFF), the form in which the
    // pipeline stores ids that began as 32-bit numbers.
    void Set(uint64_t v)
    {
        internalUid = v >= (1ull << 32) ? v : ((v >> 24) << 32) | (v & 0x00FFFFFFu);
    }
    uint64_t Get() const { return internalUid.get(); }

    be<uint64_t> internalUid;
};

static_assert(sizeof(uid) == 8);

} // namespace Sext
