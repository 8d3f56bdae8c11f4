// The local-file device: synchronous disc files through the disc wrapper, opened
// by the "LFDevice" factory, the one factory the file system registers.
#pragma once

#include "Engine/IO/DVDWrap.h"
#include "Engine/IO/File.h"

namespace IO {

// Open flags of the synchronous files.
enum : int
{
    FILE_OPEN_READ = 0x01,
    FILE_OPEN_WRITE = 0x02, // refused: the disc is read-only
    FILE_OPEN_CREATE = 0x04,
    FILE_OPEN_TRUNCATE = 0x08,
    FILE_OPEN_TEXT = 0x10, // no effect on the disc
    FILE_OPEN_APPEND = 0x40, // opens at the file's end
};

// Path buffer of a device open, bytes including the terminating 0.
constexpr int kLFDevicePathCapacity = 256;

class LFDeviceFactory;

class LFDevice : public FileDevice
{
public:
    LFDevice(FileHandleData* fileHandle, LFDeviceFactory* factory) : handle(fileHandle), owner(factory) {}

    // Opens the disc file for the flags; null when the flags are refused, the
    // path does not fit the path buffer, or the file does not open.
    static FileHandleData* OpenHandle(const char* path, int flags, FileError& err);

    bool Close(FileError& err) override;
    bool Seek(long long offset, File::SeekOrigin origin, FileError& err) override;
    long long Tell(FileError& err) override;
    long long Size(FileError& err) override;
    // The size rounded up to the disc's 32-byte unit.
    long long ReadSize(FileError& err) override;
    int ReadAlign(FileError& err) override;
    // Reads at the current position (whole units: see Platform/Disc/Disc.h).
    int Read(void* buffer, int count, FileError& err) override;
    int Write(const void* buffer, int count, FileError& err) override;

    FileHandleData* handle;
    LFDeviceFactory* owner;

private:
    // Closes and frees the handle; false without one or when the close fails.
    bool CloseHandle();
};

class LFDeviceFactory : public FileDeviceFactory
{
public:
    LFDeviceFactory() : FileDeviceFactory("LFDevice", 100) {}

    bool CanOpen(const char*, int) override { return true; }
    FileDevice* OpenDevice(const char* path, int flags, FileError& err) override;
    // Destroys and frees a device this factory opened.
    void FreeDevice(LFDevice* device);
};

} // namespace IO
