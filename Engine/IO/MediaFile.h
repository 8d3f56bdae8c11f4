// Asynchronous file input: a media object on the caller's thread asks for work,
// a media handler's worker thread does it, and the outcome comes back in the
// object's status, which the caller polls (or sleeps on).
//
// A request returns at once; the status is STATUS_BUSY from the request until the
// worker confirms it, then STATUS_READY, or STATUS_ERROR with an error code. While
// an object is busy its caller leaves it and any read buffer alone.
#pragma once

#include "Engine/System/CriticalSection.h"
#include "Engine/System/SyncEvent.h"
#include "Platform/OS/HostFile.h"

namespace IO {

enum enMediaTarget
{
    MEDIA_TGT_CDROM = 0,
    MEDIA_TGT_DVDROM = 1,
    MEDIA_TGT_HDLOCAL = 2, // the local file system: the one target this system serves
    MEDIA_TGT_UNCFILE = 3,
    MEDIA_TGT_HDREMOTE = 4,
    MEDIA_TGT_NETBYTESTREAM = 5,
    MEDIA_TGT_HIDE = 6,
    MEDIA_NOMORE = 7,
};

enum enOpStatus
{
    STATUS_READY = 0,
    STATUS_BUSY = 1,
    STATUS_ERROR = 2,
    STATUS_NOMORE = 3,
};

enum enErrorCode
{
    ERR_NONE = 0,
    ERR_OPEN_FAIL = 1,
    ERR_CLOSE_FAIL = 2,
    ERR_READ_FAIL = 3,
    ERR_WRITE_FAIL = 4,
    ERR_SEEK_FAIL = 5,
    ERR_WISH_THERE_WAS_MORE_INFO_DONT_YOU = 6,
    ERR_NOMORE = 7,
};

struct MediaError
{
    // Reports a failure's message (printf-style); the record keeps only the code.
    void SetMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Clear()
    {
        errCode = ERR_NONE;
        openFailure = Host::FileFailure::NONE;
    }

    enErrorCode errCode = ERR_NONE;
    // Why the last open failed, as the host drive tells it (the console's record
    // keeps only the code); NONE after any other outcome.
    Host::FileFailure openFailure = Host::FileFailure::NONE;
};

// A handler's record of the work it does for one object.
struct MediaData
{
};

class MediaHandler;
struct MediaCmd;

class MediaObject
{
public:
    enum enPriority
    {
        PRIORITY_NORMAL = 0,
        PRIORITY_STREAM = 1, // served before every normal request
        PRIORITY_NOMORE = 2,
    };

    // Wakes a thread sleeping on the object's completion.
    struct Notify
    {
        void TellWaiter();

        MediaObject* mo = nullptr;
    };

    MediaObject();
    virtual ~MediaObject() = default;
    MediaObject(const MediaObject&) = delete;
    MediaObject& operator=(const MediaObject&) = delete;

    enOpStatus GetStatus();
    // Ends a request with the status, and wakes the waiter when there is one. The
    // object may be reused or destroyed by its owner as soon as this returns.
    void Complete(enOpStatus status);
    // Ends a request at once with an error, without the worker.
    void Fail(enErrorCode code);

    MediaError error;
    MediaData* mediaData = nullptr; // the worker's job for this object; written by the worker only
    enOpStatus opStatus = STATUS_READY; // under critStatus
    Notify notice;
    System::SyncEvent waitState; // signalled at completion when haveWaitState is set
    System::CriticalSection critStatus;
    bool haveWaitState = false;
};

class MediaFile : public MediaObject
{
public:
    enum enSeekOrigin
    {
        ORIGIN_CURR = 0,
        ORIGIN_END = 1, // the offset counts back from the file's end
        ORIGIN_START = 2,
        ORIGIN_NOMORE = 3,
    };

    MediaFile() = default;
    // A file destroyed while open is closed first (the call waits for the worker).
    ~MediaFile() override;

    // Opens the name, qualified with the content root (MediaCmdOpen::FullyQualify),
    // on the handler of the target. False, with nothing sent, when no handler
    // serves the target; false and STATUS_ERROR with ERR_OPEN_FAIL when the name is
    // refused.
    bool OpenAsync(const char* name, int openFlags, enMediaTarget target, enPriority priority);
    // Reads count bytes at the file's position into buffer; size the buffer with
    // GetReadSize and align it to 32 bytes. Anything short of count is an error.
    bool ReadAsync(char* buffer, int count);
    bool SeekAsync(enSeekOrigin origin, int offset);
    bool CloseAsync();
    // Drops whatever the object's last request still has to do; the object reads
    // STATUS_READY afterwards, whatever error code that request left.
    bool AbortAsync();

    // The file's size, known once the open has completed.
    int GetSize() const { return fileData.size; }
    // The bytes a buffer needs to read n bytes: n rounded up to a multiple of 32
    // (negative when that passes the int range).
    static int GetReadSize(int n);
    void Reset();

    struct
    {
        int size = -1;   // bytes, set by a successful open
        int offset = -1; // 0 after a successful open
    } fileData;
    void* callbacks = nullptr;
    MediaHandler* handler = nullptr; // set by OpenAsync

private:
    // The handler, while it is registered and its worker runs; null otherwise.
    MediaHandler* LiveHandler() const;
    // A command of this file to its handler. Without a live handler the request
    // ends at once: with STATUS_ERROR and `failure`, or STATUS_READY for ERR_NONE.
    MediaCmd* Acquire(int cmdType, enErrorCode failure);
    bool Commit(MediaCmd* cmd);
};

} // namespace IO
