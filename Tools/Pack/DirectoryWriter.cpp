// Domain directory layout: header, entries, then the string table holding each
// distinct name and path once.
#include "Tools/Pack/DirectoryWriter.h"

#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/FileLoaders.h"

#include <map>
#include <stdexcept>

namespace Tools {

// Writes the domain directory and checks that the loader has room to read it. WriteDomainDirectory
// reserves the header and entries, appends strings while filling the entries, and puts the header
// last, once the string table's size is known. Offsets count from the start of the file. The
// finished size goes through CheckBootFiles, which can also be called with the size of boot.ini to
// test both files together.
void CheckBootFiles(int64_t bootIniBytes, int64_t directoryBytes)
{
    const int64_t capacity = Loader::VolumeCapacity(Domains::MEMVOL_IDX_WORK);
    const int64_t needed = Loader::BootFilesBytes(bootIniBytes, directoryBytes);
    if (needed > capacity)
        throw std::runtime_error("the loader cannot read the domain directory of " + std::to_string(directoryBytes) +
                                 " bytes" +
                                 (bootIniBytes > 0 ? " with boot.ini of " + std::to_string(bootIniBytes) + " bytes"
                                                   : std::string()) +
                                 ": it needs " + std::to_string(needed) + " bytes of the loader's " +
                                 std::to_string(capacity) + "-byte work volume; list fewer domains");
}

Bytes WriteDomainDirectory(const std::vector<DirectoryEntry>& entries)
{
    ByteWriter file;
    // Reserving the entries first fixes where the strings begin, so each offset is final as soon
    // as its string is appended.
    file.AppendZeros(sizeof(Loader::MAPHeader) + entries.size() * sizeof(Loader::MAPEntry));
    const size_t stringsStart = file.Size();

    std::map<std::string, int32_t> strings;
    const auto stringAt = [&](const std::string& text, const char* what, size_t i) {
        if (text.empty() || text.find('\0') != std::string::npos)
            throw std::runtime_error("directory entry " + std::to_string(i) + ": " + what +
                                     " is empty or holds a NUL character");
        // Equal texts share one copy: ten domains in one pack file store its path once. The match
        // is exact, so a different letter case makes a second string.
        const auto found = strings.find(text);
        if (found != strings.end())
            return found->second;
        // The extra byte is the terminator, which is why a NUL inside the text is refused above.
        const int32_t at = ToStored32(int64_t(file.Append(text.c_str(), text.size() + 1)), "directory string offset");
        strings.emplace(text, at);
        return at;
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        Loader::MAPEntry entry{};
        entry.domainUID = entries[i].domainUID;
        entry.domainPath = stringAt(entries[i].domain, "the domain name", i);
        entry.packFileName = stringAt(entries[i].packFile, "the pack file path", i);
        file.Put(sizeof(Loader::MAPHeader) + i * sizeof(Loader::MAPEntry), entry);
    }

    Loader::MAPHeader header{};
    header.numEntry = ToStored32(int64_t(entries.size()), "directory entry count");
    header.mapVersion = kDirectoryVersion;
    header.stringTableStart = ToStored32(int64_t(stringsStart), "directory string table");
    header.stringTableSize = ToStored32(int64_t(file.Size() - stringsStart), "directory string table size");
    file.Put(0, header);
    // Tests the directory alone, with no boot.ini counted.
    CheckBootFiles(0, int64_t(file.Size()));
    return std::move(file.bytes);
}

} // namespace Tools
