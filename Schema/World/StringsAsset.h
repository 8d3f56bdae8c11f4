// The string-table blob (type StringsAsset): one language's texts by key hash.
// A header, the key hashes sorted ascending as unsigned numbers (no two alike),
// the strings' offsets (one per hash, from the start of the string data), then
// the string data: NUL-terminated UTF-8. The key hash is Util::StringHashBB.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace World {

struct StringsBlobAsset
{
    be<uint32_t> count;  // strings, n
    be<uint32_t> unused; // no reader uses it; written 0
    // be<uint32_t> hashes[n], offsets[n], then the string data.
};
static_assert(sizeof(StringsBlobAsset) == 8, "the string table's header is 8 bytes");

} // namespace World
