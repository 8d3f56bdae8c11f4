// The flash memory cache.
#include "Engine/IO/SystemCache.h"

#include "Platform/Disc/Disc.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstdio>

namespace IO {

// Lends out main memory by writing blocks to flash files and reading them back to the same
// address. One shared cache object holds the slots; CacheMemory fills a slot and returns its key,
// and RestoreMemory takes that key or the block's address. The file stays open in between, so each
// parked block needs a matching restore to close it.
const char* const wiiSystemCacheFile = "/tmp/memcache";
SystemCacheWii wiiSystemCache;

SystemCacheWii& GetSystemCache()
{
    return wiiSystemCache;
}

namespace {

// Alignment of a parked block and of its size, bytes.
constexpr uintptr_t kCacheAlign = DVD_TRANSFER_UNIT;

} // namespace

int SystemCacheWii::CacheMemory(void* mem, int size)
{
    if (!mem || size <= 0 || reinterpret_cast<uintptr_t>(mem) % kCacheAlign != 0 ||
        static_cast<uintptr_t>(size) % kCacheAlign != 0)
        return 0;
    int slot = 0;
    while (slot < kSlotCount && cachedMemory[slot].cachedMemory)
        ++slot;
    if (slot == kSlotCount)
        return 0;

    // Slot 2 gives "/tmp/memcache02".
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d", wiiSystemCacheFile, slot);
    const int32_t created = NANDCreate(name, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0);
    // A file that already exists is reused.
    if (created != NAND_RESULT_OK && created != NAND_RESULT_EXISTS)
    {
        OSReport("IO: flash cache cannot create %s (%d)\n", name, created);
        return 0;
    }
    CachedMemory& entry = cachedMemory[slot];
    const int32_t opened = NANDOpen(name, &entry.fileInfo, NAND_ACCESS_RW);
    if (opened != NAND_RESULT_OK)
    {
        OSReport("IO: flash cache cannot open %s (%d)\n", name, opened);
        return 0;
    }
    const int32_t written = NANDWrite(&entry.fileInfo, mem, static_cast<uint32_t>(size));
    if (written != size)
    {
        OSReport("IO: flash cache wrote %d of %d bytes to %s\n", written, size, name);
        NANDClose(&entry.fileInfo);
        return 0;
    }
    // The slot counts as taken from here on, so every earlier failure leaves it free.
    entry.cachedMemory = mem;
    entry.cachedSize = size;
    // Keys start at 1 because 0 means failure.
    return slot + 1;
}

void SystemCacheWii::RestoreMemory(int key)
{
    if (key < 1 || key > kSlotCount)
        return;
    CachedMemory& entry = cachedMemory[key - 1];
    if (!entry.cachedMemory)
        return;
    // The write left the file position at the block's end, so it goes back to the start first.
    const int32_t read = NANDSeek(&entry.fileInfo, 0, NAND_SEEK_SET) == 0
                             ? NANDRead(&entry.fileInfo, entry.cachedMemory, static_cast<uint32_t>(entry.cachedSize))
                             : NAND_RESULT_FATAL_ERROR;
    if (read != entry.cachedSize)
        OSReport("IO: flash cache read back %d of %d bytes of slot %d\n", read, entry.cachedSize, key - 1);
    NANDClose(&entry.fileInfo);
    // The slot is freed even after a short read; a second call with the same key does nothing.
    entry.cachedMemory = nullptr;
    entry.cachedSize = 0;
}

void SystemCacheWii::RestoreMemory(void* mem)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        // Just the block's start address matches, not one inside it.
        if (mem && cachedMemory[slot].cachedMemory == mem)
        {
            RestoreMemory(slot + 1);
            return;
        }
    }
}

} // namespace IO
