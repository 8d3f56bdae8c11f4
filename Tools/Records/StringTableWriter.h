// Writing string-table blobs: one language's texts by key, in the layout of
// Schema/World/StringsAsset.h.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace Tools {

// The blob of texts given as (key, text) pairs: hashes sorted, one string each.
// Throws naming `where` for an empty key, a key holding "}" (a look-up hashes
// only up to it), two keys of one hash (a look-up would find one only), or a
// text holding a NUL.
Bytes WriteStringTable(const std::vector<std::pair<std::string, std::string>>& texts, const std::string& where);

} // namespace Tools
