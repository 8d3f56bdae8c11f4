// Synchronous files, the factory registry and the file module.
#include "Engine/IO/File.h"

#include "Engine/IO/Registry.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

namespace IO {

FileError File::okay;
FileDeviceFactory* FileDeviceFactory::registryHead = nullptr;
FileDeviceFactory** FileDeviceFactory::factories = nullptr;
int FileDeviceFactory::factoryCount = 0;
// Raised by DestroyRegistry and lowered by CommitRegistry; OpenAny gives null while it is set.
bool g_FileSystemShuttingDown = false;

namespace {

void FreeFactories()
{
    Memory::FreeGlobalHeap(FileDeviceFactory::factories, Memory::GlobalHeap);
    FileDeviceFactory::factories = nullptr;
    // Cleared together with the array, so OpenAny's loop has nothing to walk.
    FileDeviceFactory::factoryCount = 0;
}

} // namespace

File::~File()
{
    // A destructor cannot hand an error to a caller, so the shared record takes it and the result
    // is dropped.
    Close(okay);
}

bool File::Open(const char* name, int flags, FileError& err)
{
    // Even when this close fails, stream is already null, so a second Open starts from a closed
    // file.
    if (!Close(err))
        return false;
    stream = FileDeviceFactory::OpenAny(name, flags, err);
    return stream != nullptr;
}

bool File::Close(FileError& err)
{
    if (!stream)
        return true;
    // The device destroys itself in its close, failed or not.
    FileDevice* device = stream;
    // Cleared before the call, so this file never keeps a pointer to a destroyed device.
    stream = nullptr;
    return device->Close(err);
}

void FileDeviceFactory::Register()
{
    // A factory may be on the list just once: registering the head again would link it to itself,
    // and the count in CommitRegistry would not end.
    registryNext = registryHead;
    registryHead = this;
}

void FileDeviceFactory::CommitRegistry()
{
    // Drops an earlier order first, so the registry can be committed again after a shutdown.
    FreeFactories();
    g_FileSystemShuttingDown = false;

    int count = 0;
    for (FileDeviceFactory* f = registryHead; f; f = f->registryNext)
        ++count;
    if (count == 0)
        return;

    factories = static_cast<FileDeviceFactory**>(Memory::AllocGlobalHeap(
        sizeof(FileDeviceFactory*) * static_cast<unsigned long>(count), Memory::GlobalHeap, eMemMgrTag_IO));
    // A failed allocation and a failed ordering end alike. factoryCount is still 0 here, so a
    // half-filled array is never searched.
    if (!factories || !OrderRegistry(registryHead, count, factories))
    {
        OSReport("IO: no memory to order %d file device factories\n", count);
        FreeFactories();
        return;
    }
    factoryCount = count;
}

FileDevice* FileDeviceFactory::OpenAny(const char* name, int flags, FileError& err)
{
    for (int i = 0; i < factoryCount; ++i)
    {
        // Tested before each factory, so a shutdown that begins during the search stops it.
        if (g_FileSystemShuttingDown)
            return nullptr;
        if (factories[i]->CanOpen(name, flags))
            return factories[i]->OpenDevice(name, flags, err);
    }
    return nullptr;
}

void FileDeviceFactory::DestroyRegistry()
{
    FreeFactories();
    g_FileSystemShuttingDown = true;
}

namespace {

// Stage 0 of Startup empties the registration list, the device modules register
// in stage 0 after it, and stage 1 fixes the trial order.
class FileModule : public System::Module
{
public:
    FileModule()
    {
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
        events.stage[1] = EB_STARTUP;
    }

    void Startup(int stage) override
    {
        // The links are members of the factories themselves, so dropping the head frees nothing.
        // Without this, factories from an earlier start would still be linked when they register
        // again.
        if (stage == 0)
            FileDeviceFactory::registryHead = nullptr;
        else if (stage == 1)
            FileDeviceFactory::CommitRegistry();
    }

    void Shutdown(int stage) override
    {
        if (stage == 0)
            FileDeviceFactory::DestroyRegistry();
    }
};

FileModule s_fileModule;
System::ModuleRegistrator s_fileRegistrator(&s_fileModule, "IO::FileModule");

} // namespace

} // namespace IO
