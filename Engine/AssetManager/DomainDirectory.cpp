// The domain directory: registration, checks and lookups.
#include "Engine/AssetManager/DomainDirectory.h"

#include "Engine/AssetManager/MemVolume.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Loader {

namespace {

// Checks a loaded directory file once and then answers which pack file holds a domain.
// Registration runs Validate over the block and only then stores it in the manager; lookups build
// a Directory over that block on demand and follow its offsets with no further checks. A pack path
// that is returned points into the block itself, so it lasts only as long as the block does.
Domains::MemCallbacks s_domainDirMemCB{"DomainDirectory"};

bool RefuseDirectory(const char* why, long long value)
{
    OSReport("Loader: domain directory refused: %s (%lld)\n", why, value);
    return false;
}

} // namespace

bool Directory::Validate(const void* file, int size)
{
    const auto* base = static_cast<const uint8_t*>(file);
    if (!base || reinterpret_cast<uintptr_t>(base) % alignof(MAPEntry) != 0)
        return RefuseDirectory("misaligned in memory", base ? reinterpret_cast<uintptr_t>(base) % alignof(MAPEntry) : 0);
    if (size < int(sizeof(MAPHeader)))
        return RefuseDirectory("shorter than its header", size);
    const auto& header = *reinterpret_cast<const MAPHeader*>(base);
    const int32_t numEntry = header.numEntry;
    // The sum is taken in 64 bits so that a huge count cannot wrap to a small size. Two entries
    // need 32 + 2 * 24 = 80 bytes; a count of 0 passes and gives a directory that lists nothing.
    if (numEntry < 0 || int64_t(sizeof(MAPHeader)) + int64_t(numEntry) * int64_t(sizeof(MAPEntry)) > size)
        return RefuseDirectory("entry count outside the file", numEntry);

    const auto isText = [&](int32_t offset) {
        // The search for the terminator stops at the end of the file, so a later strlen or hash of
        // the text cannot run past it.
        return offset >= 0 && offset < size && std::memchr(base + offset, 0, size_t(size - offset));
    };
    const auto* entries = reinterpret_cast<const MAPEntry*>(base + sizeof(MAPHeader));
    for (int32_t i = 0; i < numEntry; ++i)
    {
        if (!isText(entries[i].domainPath) || !isText(entries[i].packFileName))
            return RefuseDirectory("entry name or path outside the file or not terminated", i);
    }
    return true;
}

const MAPEntry* Directory::FindEntry(const char* name) const
{
    const uint32_t hash = Util::StringHashLower(name);
    const int count = Header().numEntry;
    for (int i = 0; i < count; ++i)
    {
        if (Util::StringHashLower(DomainPath(Entry(i))) == hash)
            return &Entry(i);
    }
    return nullptr;
}

const char* DomainDirMgr::PackFilePath(const char* domainName) const
{
    if (!domainDirMem || !domainName)
        return nullptr;
    const Directory directory(domainDirMem->Data());
    const MAPEntry* entry = directory.FindEntry(domainName);
    return entry ? directory.PackFileName(*entry) : nullptr;
}

Domains::MemCallbacks* GetMemCallbacks_DomainDirectory()
{
    return &s_domainDirMemCB;
}

bool RegisterDomainUIDDirectory(Domains::MemHandle* file, int size)
{
    // A negative size gets past the comparison with the block but fails the header check in
    // Validate. On refusal an earlier registration stays in force.
    if (!file || size > file->Size() || !Directory::Validate(file->Data(), size))
    {
        OSReport("Loader: no domain directory registered; no domain can be loaded\n");
        return false;
    }
    DomainDirectoryManager()->domainDirMem = file;
    return true;
}

} // namespace Loader
