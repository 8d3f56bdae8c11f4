// Blocking disc calls for the threads that read files (the media handler, the
// synchronous file devices, the sound kit's file callbacks, the home-button
// menu). Each waits for its request, lets the console-requirement layer hold the
// thread while the disc is in error, and gives up once a shutdown has begun.
#pragma once

#include "Platform/Disc/Disc.h"

#include <atomic>

namespace IO {

// An open disc file and the request it has in flight.
struct FileHandleData : DVDFileInfo
{
    // Completion of a request: stores the result and raises `done`.
    static void DvdCallback(int32_t result, DVDFileInfo* info);
    // Waits for the request's completion, polling every millisecond; a shutdown
    // cancels it and gives DVD_RESULT_CANCELED. Lowers `done` again.
    long WaitForCallback();

    long curPos = 0;     // position of the next read, bytes from the file's start
    long lastResult = 0; // the completion's result: bytes, or a negative DVD_RESULT_*
    std::atomic<bool> done{false};
};

class DVDWrap
{
public:
    // Opens the file; while the drive is in error the open waits for it and tries
    // again, until a shutdown begins. curPos is 0 afterwards.
    static bool Open(const char* path, FileHandleData* handle);
    // Closes the file; a close that fails while the file is still open waits for
    // a good drive and tries again, until a shutdown begins.
    static bool Close(FileHandleData* handle);
    // Reads at disc priority 2; see ReadPrio.
    static long Read(FileHandleData* handle, void* buffer, long length, long offset);
    // Reads length bytes at offset (whole units: see Disc.h) and returns the count,
    // or a negative DVD_RESULT_* (DVD_RESULT_CANCELED during a shutdown). A
    // positive count advances curPos; a failure leaves it where it was.
    static long ReadPrio(FileHandleData* handle, void* buffer, long length, long offset, long priority);
    // Sets curPos to offset; with `physical` the drive seeks there first. False
    // during a shutdown, for an offset outside 0..2^31 - 1, or when the drive's
    // seek fails.
    static bool Seek(FileHandleData* handle, long offset, bool physical);
    // Probes the drive with the file: opens it (once), starts a seek to 0 and lets
    // the console layer look at the drive, then cancels and closes. Returns the
    // error found (0 for none). The delayed form leaves the error for the frame
    // loop's forced check instead of showing it at once.
    static int ForceTestRead(const char* path);
    static int ForceTestReadDelayedError(const char* path);
};

} // namespace IO
