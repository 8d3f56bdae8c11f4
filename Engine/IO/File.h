// Synchronous files over a registry of device factories: a file opens through the
// first factory, in priority order, that accepts its name.
#pragma once

#include "Platform/OS/HostFile.h"

namespace IO {

// Passed through every file operation; a failed open of a host file says why.
struct FileError
{
    char token = 0;
    Host::FileFailure openFailure = Host::FileFailure::NONE;
};

class FileDevice;

class File
{
public:
    // Seek origins, numbered as the media files' (MediaFile::enSeekOrigin).
    enum SeekOrigin
    {
        SEEKORIGIN_CURRENT = 0,
        SEEKORIGIN_END = 1,
        SEEKORIGIN_START = 2,
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open device first (a failing close fails the open), then opens
    // through the registry. True when a device was opened.
    bool Open(const char* name, int flags, FileError& err);
    // Closes the open device; closing a closed file is true. The device is gone
    // afterwards whatever the result.
    bool Close(FileError& err);

    FileDevice* stream = nullptr;

    static FileError okay; // the error record of the destructor's close
};

// An open file of some device.
class FileDevice
{
public:
    virtual ~FileDevice() = default;
    // Closes the file and destroys the device.
    virtual bool Close(FileError& err) = 0;
    virtual bool Seek(long long offset, File::SeekOrigin origin, FileError& err) = 0;
    virtual long long Tell(FileError& err) = 0;
    virtual long long Size(FileError& err) = 0;
    // The bytes a whole-file read must ask for, and the buffer alignment it needs.
    virtual long long ReadSize(FileError& err) = 0;
    virtual int ReadAlign(FileError& err) = 0;
    // Bytes read or written, negative on failure.
    virtual int Read(void*, int, FileError&) { return 0; }
    virtual int Write(const void*, int, FileError&) { return 0; }
};

// Opens devices of one kind. Factories register at start-up; the file module
// then fixes their trial order by priority (lower first), then registration order.
class FileDeviceFactory
{
public:
    FileDeviceFactory(const char* factoryName, int factoryPriority) : name(factoryName), priority(factoryPriority) {}
    virtual ~FileDeviceFactory() = default;

    virtual bool CanOpen(const char* name, int flags) = 0;
    // The device for the name, or null.
    virtual FileDevice* OpenDevice(const char* name, int flags, FileError& err) = 0;

    // Adds this factory to the registration list.
    void Register();

    // Orders the registered factories into `factories`.
    static void CommitRegistry();
    // Opens through the first factory that accepts the name; that factory's result
    // (possibly null) is final. Null once the file system is shutting down.
    static FileDevice* OpenAny(const char* name, int flags, FileError& err);
    // Frees the ordered registry; every later OpenAny gives null.
    static void DestroyRegistry();

    const char* name;
    int priority; // lower is tried first
    FileDeviceFactory* registryNext = nullptr;

    static FileDeviceFactory* registryHead; // newest first
    static FileDeviceFactory** factories;   // trial order
    static int factoryCount;
};

extern bool g_FileSystemShuttingDown;

} // namespace IO
