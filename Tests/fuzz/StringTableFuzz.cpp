// Fuzzes string-table blobs: the input, in heap memory of exactly its size, is
// checked as a table; a table that passes must answer every stored hash with a
// text that ends inside the blob. Nothing may be read outside it.
#include "Engine/UI/NGStrings.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<uint8_t[]> blob(new uint8_t[size ? size : 1]);
    std::memcpy(blob.get(), data, size);
    if (!NGStrings::CheckTable(blob.get(), size, nullptr))
        return 0;
    const auto* asset = reinterpret_cast<const World::StringsBlobAsset*>(blob.get());
    const uint32_t count = asset->count;
    const auto* hashes = reinterpret_cast<const be<uint32_t>*>(asset + 1);
    const auto* offsets = hashes + count;
    const char* strings = reinterpret_cast<const char*>(offsets + count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (xTextAssetBinaryLookup(hashes, hashes[i], xTextAssetCompFn, count) != int(i))
            __builtin_trap(); // an accepted table is sorted without duplicates
        const char* text = strings + uint32_t(offsets[i]);
        if (std::strlen(text) >= size)
            __builtin_trap();
    }
    return 0;
}
