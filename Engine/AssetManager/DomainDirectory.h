// The domain directory ("domainUID.dir"): which pack file holds each domain.
// The file stays in memory as loaded; its stored offsets are checked once at
// registration and resolved against the file's base by the accessors.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace Domains {
struct MemHandle;
class MemCallbacks;
} // namespace Domains

namespace Loader {

struct MAPHeader
{
    be<int32_t> numEntry;
    be<uint32_t> mapVersion;       // written by the pack builder; not checked
    be<int32_t> stringTableStart;  // not used by the reader
    be<int32_t> stringTableSize;   // not used by the reader
    uint8_t reserved[16];
};
static_assert(sizeof(MAPHeader) == 32);

struct MAPEntry
{
    be<uint64_t> domainUID;   // not used by the reader
    be<int32_t> domainPath;   // offset from the file's start of the domain's name
    be<int32_t> packFileName; // offset of the path of the pack file that holds the domain
    uint8_t reserved[8];
};
static_assert(sizeof(MAPEntry) == 24);

// A loaded directory file, read in place.
class Directory
{
public:
    // Checks the file of `size` bytes at `file`: aligned, its entries inside
    // it, every name and path offset inside it and terminated before its end.
    // A bad directory is refused (false) with a report.
    static bool Validate(const void* file, int size);

    // A file that passed Validate.
    explicit Directory(const void* file) : base(static_cast<const uint8_t*>(file)) {}

    const MAPHeader& Header() const { return *reinterpret_cast<const MAPHeader*>(base); }
    const MAPEntry& Entry(int i) const { return reinterpret_cast<const MAPEntry*>(base + sizeof(MAPHeader))[i]; }
    const char* DomainPath(const MAPEntry& entry) const { return Text(entry.domainPath); }
    const char* PackFileName(const MAPEntry& entry) const { return Text(entry.packFileName); }

    // The first entry in file order whose domain name hashes like `name`, ASCII
    // letter case folded; null when none.
    const MAPEntry* FindEntry(const char* name) const;

private:
    const char* Text(int32_t offset) const { return reinterpret_cast<const char*>(base + offset); }

    const uint8_t* base;
};

// The registered directory.
class DomainDirMgr
{
public:
    // The path of the pack file that holds the domain, or null when the domain
    // is not listed or no directory is registered.
    const char* PackFilePath(const char* domainName) const;

    Domains::MemHandle* domainDirMem = nullptr; // the checked file, in the work volume
};

// The section-table query module's directory.
DomainDirMgr* DomainDirectoryManager();

// The memory callbacks under which the directory file is loaded.
Domains::MemCallbacks* GetMemCallbacks_DomainDirectory();

// Checks the loaded file and, when it is sound, makes it the directory for the
// rest of the run; the file's memory then stays. A bad file is refused (false,
// reported) and left to the caller to release.
bool RegisterDomainUIDDirectory(Domains::MemHandle* file, int size);

} // namespace Loader
