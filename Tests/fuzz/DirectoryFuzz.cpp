// Fuzzes the domain directory's checks and lookups.
#include "Engine/AssetManager/DomainDirectory.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Takes a directory image through Validate and, once accepted, looks each entry up by its own
// path, trapping on a miss.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    // The size test runs first, so the cast to int cannot overflow.
    if (size > 0x7FFFFFFF || !Loader::Directory::Validate(file.data(), int(file.size())))
        return 0;
    const Loader::Directory directory(file.data());
    for (int i = 0; i < directory.Header().numEntry; ++i)
    {
        const Loader::MAPEntry* found = directory.FindEntry(directory.DomainPath(directory.Entry(i)));
        // A terminated name inside the file has at most size - 1 characters.
        if (!found || std::strlen(directory.PackFileName(*found)) >= size)
            __builtin_trap();
    }
    // The result is ignored, as the input need not hold this name.
    directory.FindEntry("level01");
    return 0;
}
