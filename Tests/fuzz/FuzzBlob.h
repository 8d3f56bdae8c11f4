// A fuzzed blob copied into 16-byte aligned memory of its own size, as the
// loader holds blobs, so that reads past its end meet the sanitizer's redzone.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct FuzzBlob
{
    FuzzBlob(const uint8_t* bytes, size_t size) : storage(size + 16), size(size)
    {
        data = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
        if (size)
            std::memcpy(data, bytes, size);
    }

    char* end() const { return data + size; }

    std::vector<uint8_t> storage;
    char* data = nullptr;
    size_t size = 0;
};
