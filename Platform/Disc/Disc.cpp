// The disc calls, routed to the installed drive, and the unit rule both drives share.
#include "Platform/Disc/Disc.h"

#include "Platform/Disc/HostDrive.h"

namespace Disc {

namespace {

// Sends each DVD call to one current drive, so installing another redirects them all at once. The
// DVD functions keep no state and pass their arguments and results through unchanged. PlanRead is
// plain arithmetic on lengths and touches no drive. The pointer is borrowed: the installed drive
// must outlive its use.
Drive* s_drive = nullptr;

} // namespace

ReadExtent PlanRead(uint32_t fileLength, int32_t offset, int32_t length)
{
    ReadExtent extent;
    // An empty extent makes the read report 0 bytes.
    if (offset < 0 || length <= 0)
        return extent;
    // The file fills whole units on the disc; nothing lies past the last one.
    const int64_t unitEnd = (static_cast<int64_t>(fileLength) + DVD_TRANSFER_UNIT - 1) / DVD_TRANSFER_UNIT *
                            DVD_TRANSFER_UNIT;
    const int64_t available = unitEnd - offset;
    if (available <= 0)
        return extent;
    const int64_t served = available < length ? available : length;
    const int64_t inFile = static_cast<int64_t>(fileLength) - offset;
    // For a 100-byte file the units end at 128. A read of 64 bytes at 96 is served 32: 4 from the
    // file and 28 zeros. At offset 112 the file has nothing left, so all 16 served bytes are
    // zeros.
    extent.copy = static_cast<int32_t>(inFile <= 0 ? 0 : inFile < served ? inFile : served);
    extent.zero = static_cast<int32_t>(served - extent.copy);
    return extent;
}

Drive& CurrentDrive()
{
    // Built on the first call, even when another drive is installed.
    static HostDrive s_hostDrive;
    return s_drive ? *s_drive : s_hostDrive;
}

void SetDrive(Drive* drive)
{
    s_drive = drive;
}

} // namespace Disc

void DVDInit()
{
    Disc::CurrentDrive();
}

bool DVDOpen(const char* path, DVDFileInfo* file)
{
    return Disc::CurrentDrive().Open(path, file);
}

bool DVDClose(DVDFileInfo* file)
{
    return Disc::CurrentDrive().Close(file);
}

bool DVDReadAsyncPrio(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                      int32_t priority)
{
    return Disc::CurrentDrive().ReadAsync(file, buffer, length, offset, callback, priority);
}

bool DVDSeekAsyncPrio(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority)
{
    return Disc::CurrentDrive().SeekAsync(file, offset, callback, priority);
}

int32_t DVDCancel(DVDCommandBlock* block)
{
    return Disc::CurrentDrive().Cancel(block);
}

int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block)
{
    return Disc::CurrentDrive().GetCommandBlockStatus(block);
}

int32_t DVDGetDriveStatus()
{
    return Disc::CurrentDrive().GetDriveStatus();
}
