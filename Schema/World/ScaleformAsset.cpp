// The movie blob's bounds check.
#include "Schema/World/ScaleformAsset.h"

#include <cstring>

namespace World {

bool CheckScaleformBlob(const void* blob, size_t size, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // Must come first: the header fields are read below, and the unsigned subtraction in the name
    // search would wrap for a smaller size.
    if (size < sizeof(ScaleformAsset))
        return fail("the blob of " + std::to_string(size) + " bytes is shorter than a movie blob's header");
    const auto* asset = static_cast<const ScaleformAsset*>(blob);
    const auto* bytes = static_cast<const char*>(blob);
    if (!std::memchr(bytes + sizeof(ScaleformAsset), 0, size - sizeof(ScaleformAsset)))
        return fail("the movie name does not end inside the blob");
    // Widened to 64 bits so the sum below cannot wrap: 0x20000000 uids take 2^32 bytes, which
    // 32-bit arithmetic would turn into 0.
    const uint64_t count = uint32_t(asset->numTextures);
    const uint64_t listOffset = uint32_t(asset->textureListOffset);
    if (count > 0)
    {
        const uint64_t namesStart = listOffset + 8 * count;
        if (namesStart > size)
            return fail(std::to_string(count) + " texture uids from offset " + std::to_string(listOffset) +
                        " run past the blob's " + std::to_string(size) + " bytes");
        uint64_t at = namesStart;
        for (uint64_t i = 0; i < count; ++i)
        {
            // `at` equals `size` when the uids or the previous name end exactly at the blob's end;
            // a name still due then fails without a search.
            const void* end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
            if (!end)
                return fail("texture name " + std::to_string(i) + " does not end inside the blob");
            // Steps over the NUL to the next name: "ab" at 40 ends at 42, so the next starts at
            // 43.
            at = uint64_t(static_cast<const char*>(end) - bytes) + 1;
        }
    }
    if (uint32_t(asset->dataOffset) > size)
        return fail("the movie's offset " + std::to_string(uint32_t(asset->dataOffset)) + " lies past the blob's " +
                    std::to_string(size) + " bytes");
    return true;
}

} // namespace World
