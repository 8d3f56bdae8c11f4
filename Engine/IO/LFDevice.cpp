// The local-file device, its factory and its module.
#include "Engine/IO/LFDevice.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace IO {

// Returns an open handle that the caller must close and delete, or null. err.openFailure is filled
// in just when the disc open itself fails, not for refused flags or names.
FileHandleData* LFDevice::OpenHandle(const char* path, int flags, FileError& err)
{
    // Creating or truncating is refused for a read unless the open also writes
    // or appends (which fail or are harmless below).
    if ((flags & FILE_OPEN_READ) && (flags & (FILE_OPEN_CREATE | FILE_OPEN_TRUNCATE)) &&
        !(flags & (FILE_OPEN_WRITE | FILE_OPEN_APPEND)))
        return nullptr;
    if (!path)
        return nullptr;
    char local[kLFDevicePathCapacity];
    const size_t length = std::strlen(path);
    // A length equal to the capacity is refused too, because the terminator needs the last byte.
    if (length >= sizeof local)
    {
        OSReport("IO: file name of %zu characters is longer than %d: \"%.40s...\"\n", length,
                 kLFDevicePathCapacity - 1, path);
        return nullptr;
    }
    std::memcpy(local, path, length + 1);
    // Opening for writing is refused outright. Create or truncate together with append gets this
    // far and then opens an existing file like a plain read.
    if (flags & FILE_OPEN_WRITE)
        return nullptr;

    FileHandleData* handle = Memory::New<FileHandleData>(Memory::GlobalHeap, eMemMgrTag_IO);
    if (!handle)
        return nullptr;
    if (!DVDWrap::Open(local, handle))
    {
        // Copied out before the handle that holds it is deleted.
        err.openFailure = handle->openFailure;
        Memory::Delete(Memory::GlobalHeap, handle);
        return nullptr;
    }
    return handle;
}

bool LFDevice::CloseHandle()
{
    if (!handle)
        return false;
    // The handle is freed whatever the result, so a failed close cannot be repeated.
    const bool closed = DVDWrap::Close(handle);
    Memory::Delete(Memory::GlobalHeap, handle);
    handle = nullptr;
    return closed;
}

bool LFDevice::Close(FileError&)
{
    const bool closed = CloseHandle();
    // FreeDevice deletes this object, so the result sits in a local and no member may be used
    // afterwards.
    owner->FreeDevice(this);
    return closed;
}

bool LFDevice::Seek(long long offset, File::SeekOrigin origin, FileError& err)
{
    // SEEKORIGIN_START keeps the offset as it is. From the end the offset counts backwards: in a
    // file of 1000 bytes, 100 gives position 900. From the current position it is added, so -50 at
    // 200 gives 150.
    long long position = offset;
    if (origin == File::SEEKORIGIN_CURRENT)
        position = handle->curPos + offset;
    else if (origin == File::SEEKORIGIN_END)
        position = Size(err) - offset;
    // A logical seek: it records the position, and a negative one is refused there.
    return DVDWrap::Seek(handle, static_cast<long>(position), false);
}

long long LFDevice::Tell(FileError&)
{
    return handle->curPos;
}

long long LFDevice::Size(FileError&)
{
    return handle->length;
}

long long LFDevice::ReadSize(FileError& err)
{
    // Rounds the size up to whole transfer units: one unit plus one byte becomes two units, while
    // an exact multiple or 0 stays the same.
    return (Size(err) + DVD_TRANSFER_UNIT - 1) / DVD_TRANSFER_UNIT * DVD_TRANSFER_UNIT;
}

int LFDevice::ReadAlign(FileError&)
{
    return DVD_TRANSFER_UNIT;
}

int LFDevice::Read(void* buffer, int count, FileError&)
{
    // DVDWrap::Read advances curPos by the count, so repeated calls continue where the last ended.
    // A negative result passes through as the failure code.
    return static_cast<int>(DVDWrap::Read(handle, buffer, count, handle->curPos));
}

int LFDevice::Write(const void*, int, FileError&)
{
    // Negative marks failure; the base class's 0 would read as nothing written.
    return -1;
}

FileDevice* LFDeviceFactory::OpenDevice(const char* path, int flags, FileError& err)
{
    FileHandleData* handle = LFDevice::OpenHandle(path, flags, err);
    if (!handle)
        return nullptr;
    LFDevice* device = Memory::New<LFDevice>(Memory::GlobalHeap, eMemMgrTag_IO, handle, this);
    if (!device)
    {
        // The handle passes to the device on success. Without a device it still belongs to this
        // method, which must close it before deleting it.
        DVDWrap::Close(handle);
        Memory::Delete(Memory::GlobalHeap, handle);
        return nullptr;
    }
    // Append starts at the end of the file, so Tell gives the file's size right after the open.
    if (flags & FILE_OPEN_APPEND)
        device->Seek(device->Size(err), File::SEEKORIGIN_START, err);
    return device;
}

void LFDeviceFactory::FreeDevice(LFDevice* device)
{
    // Must use the same heap as OpenDevice's New. LFDevice::Close ends here, so callers close a
    // device and do not delete it.
    Memory::Delete(Memory::GlobalHeap, device);
}

namespace {

// Registers the factory in Startup stage 0, after the file module has emptied the
// registration list and before it orders the list in stage 1.
class LFDeviceModule : public System::Module
{
public:
    LFDeviceModule() { events.stage[0] = EB_STARTUP; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // Both modules act in stage 0, so the order must be stated: a factory registered before
        // the list is emptied would be lost.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "IO::FileModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override { factory.Register(); }

    // Held by the static module because the registry stores a bare pointer to it, as does each
    // open device through owner.
    LFDeviceFactory factory;
};

LFDeviceModule s_lfDeviceModule;
System::ModuleRegistrator s_lfDeviceRegistrator(&s_lfDeviceModule, "IO::LFDeviceModule");

} // namespace

} // namespace IO
