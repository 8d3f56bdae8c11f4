// Sizes, offsets and addresses rounded up to a multiple of an alignment or
// granule, for the allocators and the block layouts built on them.
#pragma once

#include <type_traits>

namespace Memory {

// `value` rounded up to the next multiple of `align` (> 0; any value, not only
// powers of two). `value` must not be negative.
template <class T>
constexpr T RoundUp(T value, std::type_identity_t<T> align)
{
    return (value + align - 1) / align * align;
}

} // namespace Memory
