// The domain directory writer: which pack file holds each domain.
#pragma once

#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

struct DirectoryEntry
{
    std::string domain;   // the domain's name; lookups fold ASCII letter case
    std::string packFile; // path of its pack file from the game root
    uint64_t domainUID = 0;
};

constexpr uint32_t kDirectoryVersion = 1;

// The whole "domainUID.dir" file, entries in the given order (the first entry
// of a name wins a lookup). Throws std::runtime_error on an empty name or path,
// and when the loader could not hold the directory (CheckBootFiles).
Bytes WriteDomainDirectory(const std::vector<DirectoryEntry>& entries);

// Throws std::runtime_error, with the limit, when the loader's work volume
// cannot hold boot.ini and the directory of these sizes while it reads them.
void CheckBootFiles(int64_t bootIniBytes, int64_t directoryBytes);

} // namespace Tools
