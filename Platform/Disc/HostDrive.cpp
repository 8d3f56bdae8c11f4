// The host drive: POSIX files, each read carried out at once.
#include "Platform/Disc/HostDrive.h"

#include "Platform/OS/HostFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Disc {

namespace {

// Finishes a request. The block is filled in before the callback runs and not touched after it, so
// the callback sees the final state.
void Complete(DVDFileInfo* file, DVDCallback callback, int32_t result)
{
    file->cb.state = DVD_STATE_END;
    // A negative result is an error code and counts as zero bytes moved; the callback still gets
    // the code itself.
    file->cb.transferredSize = result > 0 ? result : 0;
    if (callback)
        callback(result, file);
}

} // namespace

bool HostDrive::Open(const char* path, DVDFileInfo* file)
{
    file->cb = DVDCommandBlock{};
    // A failed open leaves -1 here, which Close and SeekAsync refuse.
    file->hostFile = -1;
    file->length = 0;
    const Host::ReadableFile opened = Host::OpenReadableFile(path, DVD_MAX_FILE_LENGTH);
    file->openFailure = opened.failure;
    if (opened.fd < 0)
        return false;
    file->length = static_cast<uint32_t>(opened.size);
    file->hostFile = opened.fd;
    return true;
}

bool HostDrive::Close(DVDFileInfo* file)
{
    if (file->hostFile < 0)
        return false;
    const int rc = ::close(static_cast<int>(file->hostFile));
    // Cleared even if close failed, so a second Close cannot hit a descriptor number since reused.
    file->hostFile = -1;
    return rc == 0;
}

bool HostDrive::ReadAsync(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                          int32_t priority)
{
    if (!CanStart(file, buffer, length, offset))
        return false;
    file->callback = callback;
    file->cb = DVDCommandBlock{DVD_STATE_BUSY, priority, buffer, length, offset, 0};

    const ReadExtent extent = PlanRead(file->length, offset, length);
    char* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < extent.copy)
    {
        // pread may return less than asked: with 100 to copy and 60 read, the next pass asks for
        // 40 at offset + 60.
        const ssize_t n = ::pread(static_cast<int>(file->hostFile), out + done, static_cast<size_t>(extent.copy - done),
                                  static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // The request was accepted, so the failure goes through the callback; false means it
            // never started.
            Complete(file, callback, DVD_RESULT_FATAL_ERROR);
            return true;
        }
        if (n == 0)
            break; // the file shrank under us: the read comes out short
        done += static_cast<int32_t>(n);
    }
    // The zero fill follows only a full copy: copy 100 and zero 28 give 128, but a file cut at 60
    // gives 60.
    if (done == extent.copy && extent.zero > 0)
    {
        std::memset(out + done, 0, static_cast<size_t>(extent.zero));
        done += extent.zero;
    }
    Complete(file, callback, done);
    return true;
}

bool HostDrive::SeekAsync(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority)
{
    // The offset is not checked against the length, and no file position moves, as each read
    // passes its own.
    if (file->hostFile < 0 || offset < 0)
        return false;
    file->callback = callback;
    file->cb = DVDCommandBlock{DVD_STATE_BUSY, priority, nullptr, 0, offset, 0};
    Complete(file, callback, DVD_RESULT_GOOD);
    return true;
}

int32_t HostDrive::Cancel(DVDCommandBlock*)
{
    return 0;
}

int32_t HostDrive::GetCommandBlockStatus(const DVDCommandBlock* block)
{
    return block ? block->state : DVD_STATE_END;
}

int32_t HostDrive::GetDriveStatus()
{
    return DVD_STATE_END;
}

} // namespace Disc
