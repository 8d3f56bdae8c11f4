// Fuzzes the INI parser and the lookups over what it builds.
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Util/StringHash.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy: the parser writes into its buffer, and a read past
    // the end is caught.
    std::vector<char> buffer(data, data + size);
    Configs::INIFile file{};
    file.Parse(buffer.data(), int(buffer.size()));
    for (const Configs::INISection* section = file.sectionList.head; section; section = section->next)
    {
        if (file.FindSection(Util::StringHash(section->name)) == nullptr)
            __builtin_trap();
        for (const Configs::INIEntry* entry = section->entryList.head; entry; entry = entry->next)
        {
            if (section->FindEntry(Util::StringHash(entry->keyString)) == nullptr || !*entry->valueString)
                __builtin_trap();
        }
    }
    file.FreeTree();
    return 0;
}
