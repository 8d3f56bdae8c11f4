// Pack file extents: what the header and the table entries locate must lie
// inside the file.
#include "Engine/AssetManager/PackFile.h"

#include "Platform/OS/OS.h"

namespace Loader {

namespace {

// Turns a sector number and a byte count into an end position and accepts it only when that end
// lies within the file. Both public checks rest on this one test, and each reports its refusal
// before returning false. The product is taken in 64 bits so that large sectors cannot wrap: with
// 2048-byte sectors, sector 3 and 100 bytes end at 6244, which a file of 6243 bytes fails.
bool InsideFile(int32_t sector, int32_t sectorSize, int32_t size, int64_t fileSize)
{
    return sector >= 0 && size >= 0 && int64_t(sector) * sectorSize + size <= fileSize;
}

} // namespace

bool CheckFileHeader(const FileHeader& header, int64_t fileSize, const char* what)
{
    const int32_t sectorSize = header.sectorSize;
    const int32_t tableSize = header.tableSize;
    if (sectorSize < 1)
    {
        OSReport("Loader: pack file %s refused: sector size %d\n", what, sectorSize);
        return false;
    }
    // The size must cover at least the 32-byte table header, or the header could not be read
    // whole.
    if (tableSize < int32_t(sizeof(TableHeader)) || !InsideFile(header.startSector, sectorSize, tableSize, fileSize))
    {
        OSReport("Loader: pack file %s refused: master table (sector %d, %d bytes) outside the file's %lld bytes\n",
                 what, int32_t(header.startSector), tableSize, static_cast<long long>(fileSize));
        return false;
    }
    return true;
}

bool CheckSectionExtent(const TableEntry& entry, int sectorSize, int64_t fileSize, const char* what)
{
    if (sectorSize >= 1 && InsideFile(entry.startSector, sectorSize, entry.sizeOnDisk, fileSize))
        return true;
    OSReport("Loader: section of %s refused: sector %d, %d bytes outside the pack file's %lld bytes\n", what,
             int32_t(entry.startSector), int32_t(entry.sizeOnDisk), static_cast<long long>(fileSize));
    return false;
}

} // namespace Loader
