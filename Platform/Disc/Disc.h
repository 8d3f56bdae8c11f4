// The console's disc library on the host: open, close, prioritised asynchronous
// read and seek, cancel and drive status.
//
// Paths arrive as their callers qualified them (with the content root in front),
// and name host files. The disc transfers whole 32-byte units: a file occupies
// its length rounded up to 32 bytes, the tail of its last unit reading as zeros,
// and a read that reaches into that tail reports the full count.
//
// The calls go to the installed drive (Disc::Drive): the host drive by default,
// or a fake one that tests install to play drive states and read failures.
#pragma once

#include "Platform/OS/HostFile.h"

#include <cstdint>

// Drive and command-block states.
enum : int32_t
{
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0, // idle, or the request is done
    DVD_STATE_BUSY = 1,
    DVD_STATE_WAITING = 2, // the request waits for the drive
    DVD_STATE_COVER_CLOSED = 3,
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_COVER_OPEN = 5,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_MOTOR_STOPPED = 7,
    DVD_STATE_PAUSING = 8,
    DVD_STATE_IGNORED = 9,
    DVD_STATE_CANCELED = 10,
    DVD_STATE_RETRY = 11,
};

// Negative completion results (a read completes with its byte count).
enum : int32_t
{
    DVD_RESULT_GOOD = 0,
    DVD_RESULT_FATAL_ERROR = -1,
    DVD_RESULT_IGNORED = -2,
    DVD_RESULT_CANCELED = -3,
};

// The disc's transfer unit, bytes.
constexpr int32_t DVD_TRANSFER_UNIT = 32;
// The longest file: its whole units still fit a 32-bit signed offset.
constexpr uint32_t DVD_MAX_FILE_LENGTH = 0x7FFFFFE0;

struct DVDFileInfo;

// Completion of an asynchronous request: the bytes transferred (a seek gives 0),
// or a negative DVD_RESULT_*.
using DVDCallback = void (*)(int32_t result, DVDFileInfo* file);

// One request in flight.
struct DVDCommandBlock
{
    int32_t state = DVD_STATE_END; // DVD_STATE_*
    int32_t priority = 0;          // 0 most urgent .. 3
    void* addr = nullptr;          // read target
    int32_t length = 0;            // bytes asked for
    int32_t offset = 0;            // bytes from the file's start
    int32_t transferredSize = 0;
};

// An open file.
struct DVDFileInfo
{
    DVDCommandBlock cb;
    uint32_t startAddr = 0; // the file's place on the disc; the host has none and keeps 0
    uint32_t length = 0;    // bytes
    DVDCallback callback = nullptr;
    int64_t hostFile = -1; // the drive's handle of the open file, -1 when closed
    // Why the last open failed, when the host knows (the console only says no).
    Host::FileFailure openFailure = Host::FileFailure::NONE;
};

namespace Disc {

// A disc drive. Every call may come from any thread; a file serves one request at
// a time. Open and close are synchronous; reads and seeks complete through the
// callback, which may run before the starting call returns.
class Drive
{
public:
    virtual ~Drive() = default;

    // Only a regular file opens; a failure says why in file->openFailure.
    virtual bool Open(const char* path, DVDFileInfo* file) = 0;
    virtual bool Close(DVDFileInfo* file) = 0;
    // false when the request cannot start (no open file, negative offset or length);
    // the callback is then not called.
    virtual bool ReadAsync(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                           int32_t priority) = 0;
    virtual bool SeekAsync(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority) = 0;
    // Ends the request of the block, if it is still in flight; its callback gets
    // DVD_RESULT_CANCELED. Returns 0.
    virtual int32_t Cancel(DVDCommandBlock* block) = 0;
    virtual int32_t GetCommandBlockStatus(const DVDCommandBlock* block) = 0;
    virtual int32_t GetDriveStatus() = 0;

protected:
    // A read can start on an open file, at a non-negative offset, for a
    // non-negative length into a buffer (none needed for 0 bytes).
    static bool CanStart(const DVDFileInfo* file, const void* buffer, int32_t length, int32_t offset)
    {
        return file && file->hostFile >= 0 && offset >= 0 && length >= 0 && (buffer || length == 0);
    }
};

// How a read of `length` bytes at `offset` is served from a file of `fileLength`
// bytes: `copy` bytes from the file, then `zero` bytes of the last unit's tail.
// Their sum is the count the read reports; it falls short of `length` only when
// the read passes the file's last unit.
struct ReadExtent
{
    int32_t copy = 0;
    int32_t zero = 0;
};
ReadExtent PlanRead(uint32_t fileLength, int32_t offset, int32_t length);

// The drive the DVD* calls go to: the installed one, else the host drive.
Drive& CurrentDrive();
// Installs a drive (null restores the host drive). Not thread-safe: install it
// before the threads that read the disc start.
void SetDrive(Drive* drive);

} // namespace Disc

void DVDInit();
bool DVDOpen(const char* path, DVDFileInfo* file);
bool DVDClose(DVDFileInfo* file);
bool DVDReadAsyncPrio(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                      int32_t priority);
bool DVDSeekAsyncPrio(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority);
int32_t DVDCancel(DVDCommandBlock* block);
int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block);
int32_t DVDGetDriveStatus();
