// Media objects and files: the caller's side of asynchronous file input.
#include "Engine/IO/MediaFile.h"

#include "Engine/IO/MediaHandler.h"
#include "Platform/OS/OS.h"

#include <cstdarg>
#include <cstring>

namespace IO {

void MediaError::SetMsg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
    OSReport("\n");
}

void MediaObject::Notify::TellWaiter()
{
    mo->waitState.Signal();
}

MediaObject::MediaObject()
{
    notice.mo = this;
    waitState.Create();
}

enOpStatus MediaObject::GetStatus()
{
    System::CriticalSectionScope lock(critStatus);
    return opStatus;
}

void MediaObject::Complete(enOpStatus status)
{
    // The waiter is told inside the lock: once the owner can see the status, the
    // worker no longer touches the object.
    System::CriticalSectionScope lock(critStatus);
    opStatus = status;
    if (haveWaitState)
        notice.TellWaiter();
}

void MediaObject::Fail(enErrorCode code)
{
    error.errCode = code;
    Complete(STATUS_ERROR);
}

MediaFile::~MediaFile()
{
    // The worker holds a pointer to an open file's object: close it first. The
    // status is read before the job pointer, so the worker's writes are seen.
    if (!LiveHandler())
        return;
    while (GetStatus() == STATUS_BUSY)
        OSYieldThread();
    if (!mediaData)
        return;
    CloseAsync();
    while (GetStatus() == STATUS_BUSY)
        OSYieldThread();
}

MediaHandler* MediaFile::LiveHandler() const
{
    MediaMogul* mogul = MediaMogul::Get();
    return handler && mogul && mogul->Serves(handler) && handler->IsRunning() ? handler : nullptr;
}

MediaCmd* MediaFile::Acquire(int cmdType, enErrorCode failure)
{
    // An abort drops the outcome of the request before it, error and all.
    if (cmdType != MEDIA_CMD_FILE_ABORT)
        error.Clear();
    MediaHandler* live = LiveHandler();
    MediaCmd* cmd = live ? live->cmdQueue->CmdAcquire(static_cast<enMediaCmdType>(cmdType), this) : nullptr;
    if (cmd)
        return cmd;
    if (failure == ERR_NONE)
    {
        Complete(STATUS_READY);
        return nullptr;
    }
    error.SetMsg("IO: request 0x%x for a file without a running handler", cmdType);
    Fail(failure);
    return nullptr;
}

bool MediaFile::Commit(MediaCmd* cmd)
{
    handler->cmdQueue->CmdCommit(cmd);
    return true;
}

bool MediaFile::OpenAsync(const char* name, int openFlags, enMediaTarget target, enPriority priority)
{
    error.Clear();
    MediaMogul* mogul = MediaMogul::Get();
    MediaHandler* found = mogul ? mogul->FindHandler(target) : nullptr;
    if (!found)
    {
        error.SetMsg("Unhandled target device: %d(file: %s)", target, name ? name : "");
        return false;
    }
    handler = found;
    char qualified[kMediaFileNameCapacity];
    if (!MediaCmdOpen::FullyQualify(qualified, sizeof qualified, name))
    {
        Fail(ERR_OPEN_FAIL);
        return false;
    }
    MediaCmd* cmd = Acquire(MEDIA_CMD_FILE_OPEN, ERR_OPEN_FAIL);
    if (!cmd)
        return false;
    std::memcpy(cmd->open.filename, qualified, sizeof qualified);
    cmd->open.openFlags = openFlags;
    cmd->open.priority = priority;
    return Commit(cmd);
}

bool MediaFile::ReadAsync(char* buffer, int count)
{
    MediaCmd* cmd = Acquire(MEDIA_CMD_FILE_READDATA, ERR_READ_FAIL);
    if (!cmd)
        return true;
    cmd->read.tgtBuffer = buffer;
    cmd->read.numBytesToRead = count;
    return Commit(cmd);
}

bool MediaFile::SeekAsync(enSeekOrigin origin, int offset)
{
    MediaCmd* cmd = Acquire(MEDIA_CMD_FILE_SEEK, ERR_SEEK_FAIL);
    if (!cmd)
        return true;
    cmd->seek.seekType = origin;
    cmd->seek.offset = offset;
    return Commit(cmd);
}

bool MediaFile::CloseAsync()
{
    MediaCmd* cmd = Acquire(MEDIA_CMD_FILE_CLOSE, ERR_CLOSE_FAIL);
    return cmd ? Commit(cmd) : true;
}

bool MediaFile::AbortAsync()
{
    MediaCmd* cmd = Acquire(MEDIA_CMD_FILE_ABORT, ERR_NONE);
    return cmd ? Commit(cmd) : true;
}

int MediaFile::GetReadSize(int n)
{
    return static_cast<int>((static_cast<unsigned>(n) + 31u) & ~31u);
}

void MediaFile::Reset()
{
    callbacks = nullptr;
    handler = nullptr;
    error.Clear();
}

} // namespace IO
