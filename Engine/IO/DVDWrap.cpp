// The blocking disc wrapper: waits, retries and shutdown awareness.
#include "Engine/IO/DVDWrap.h"

#include "Engine/TRC/DiscError.h"
#include "Platform/OS/OS.h"

#include <climits>

namespace IO {

namespace {

// The priority of the wrapper's own requests.
constexpr int32_t kDiscPriority = 2;

// Ready is also the answer when no probe took place, during a shutdown or when the file does not
// open.
int ForceTest(const char* path, bool delayed)
{
    if (TRC::IsShutdownInProgress())
        return TRC::WiiDVD_Ready;
    DVDFileInfo record;
    if (!DVDOpen(path, &record))
        return TRC::WiiDVD_Ready;
    // No callback, since nobody waits for this seek; it just gives the drive work whose state can
    // be checked. The record is a plain DVDFileInfo, which DvdCallback could not handle.
    DVDSeekAsyncPrio(&record, 0, nullptr, kDiscPriority);
    const TRC::WiiDVDError error =
        delayed ? TRC::DVDStateCheckDelayedError(&record, false) : TRC::WaitForGoodDVDState(&record, false);
    // The record lives on this stack frame, so the seek must be cancelled and the file closed
    // before returning.
    DVDCancel(&record.cb);
    DVDClose(&record);
    return error;
}

} // namespace

void FileHandleData::DvdCallback(int32_t result, DVDFileInfo* info)
{
    // The downcast holds because the requests that name this callback are started on a
    // FileHandleData.
    FileHandleData* handle = static_cast<FileHandleData*>(info);
    handle->lastResult = result;
    // Release order pairs with the acquire load in WaitForCallback: a thread that sees done raised
    // also sees lastResult.
    handle->done.store(true, std::memory_order_release);
}

long FileHandleData::WaitForCallback()
{
    while (!done.load(std::memory_order_acquire))
    {
        // Run on each round, so an error that appears in the middle of a request is handled while
        // the caller waits.
        TRC::WaitForGoodDVDState(this, true);
        OSSleepMicroseconds(1000);
        if (TRC::IsShutdownInProgress())
        {
            DVDCancel(&cb);
            // Set here instead of relying on the callback; raising done then ends the loop at its
            // next test.
            lastResult = DVD_RESULT_CANCELED;
            done.store(true, std::memory_order_release);
        }
    }
    // Lowered for the next request on this handle. There is one flag and one result per handle, so
    // requests on it must not overlap.
    done.store(false, std::memory_order_relaxed);
    return lastResult;
}

bool DVDWrap::Open(const char* path, FileHandleData* handle)
{
    bool opened = false;
    for (bool retry = false;; retry = true)
    {
        if (retry)
        {
            TRC::WaitForGoodDVDState(handle, true);
            // The wait may have ended because of a shutdown, so this is checked before touching
            // the drive again; opened is still false.
            if (TRC::IsShutdownInProgress())
                break;
        }
        // A drive that recovers between the failed open and the state check
        // must not turn a disc error into a missing file: the drive's state
        // from before the open counts as well.
        const bool readyBefore = TRC::GetDVDErrorState(nullptr) == TRC::WiiDVD_Ready;
        opened = DVDOpen(path, handle);
        // A failed open counts as final when the drive was ready both before and after it, which
        // means the file is missing. If either check shows an error, the loop waits and tries
        // again.
        if (opened || TRC::IsShutdownInProgress() ||
            (readyBefore && TRC::GetDVDErrorState(handle) == TRC::WiiDVD_Ready))
            break;
    }
    handle->curPos = 0;
    return opened;
}

bool DVDWrap::Close(FileHandleData* handle)
{
    for (bool retry = false;; retry = true)
    {
        if (retry)
        {
            TRC::WaitForGoodDVDState(handle, true);
            if (TRC::IsShutdownInProgress())
                return false;
        }
        if (DVDClose(handle))
            return true;
        // A drive that has let the file go leaves nothing to close again.
        if (handle->hostFile < 0 || TRC::IsShutdownInProgress())
            return false;
    }
}

long DVDWrap::Read(FileHandleData* handle, void* buffer, long length, long offset)
{
    return ReadPrio(handle, buffer, length, offset, kDiscPriority);
}

long DVDWrap::ReadPrio(FileHandleData* handle, void* buffer, long length, long offset, long priority)
{
    if (TRC::IsShutdownInProgress())
        return DVD_RESULT_CANCELED;
    // The range checks stand before the casts to int32_t, as long can be wider. A request that is
    // out of range or refused never reaches the wait, which would otherwise have no completion to
    // wait for.
    if (length < 0 || length > INT32_MAX || offset < 0 || offset > INT32_MAX ||
        !DVDReadAsyncPrio(handle, buffer, static_cast<int32_t>(length), static_cast<int32_t>(offset),
                          FileHandleData::DvdCallback, static_cast<int32_t>(priority)))
        return DVD_RESULT_FATAL_ERROR;
    const long result = handle->WaitForCallback();
    // Moves on from the old position, not from offset: with curPos 64, a read of 32 bytes at
    // offset 0 leaves 96. Callers that pass curPos as the offset read on in sequence.
    if (result > 0)
        handle->curPos += result;
    return result;
}

bool DVDWrap::Seek(FileHandleData* handle, long offset, bool physical)
{
    if (TRC::IsShutdownInProgress() || offset < 0 || offset > INT32_MAX)
        return false;
    // Reads carry their own offset, so a plain seek need not move the drive.
    if (physical)
    {
        if (!DVDSeekAsyncPrio(handle, static_cast<int32_t>(offset), FileHandleData::DvdCallback, kDiscPriority))
            return false;
        // A failed or cancelled seek leaves curPos as it was.
        if (handle->WaitForCallback() != DVD_RESULT_GOOD)
            return false;
    }
    handle->curPos = offset;
    return true;
}

int DVDWrap::ForceTestRead(const char* path)
{
    return ForceTest(path, false);
}

int DVDWrap::ForceTestReadDelayedError(const char* path)
{
    return ForceTest(path, true);
}

} // namespace IO
