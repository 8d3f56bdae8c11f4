// The boot strapper, its jobs and its module.
#include "Engine/AssetManager/BootStrapper.h"

#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Engine/TRC/DiscError.h"
#include "Platform/OS/HostFile.h"
#include "Platform/OS/OS.h"

#include <cstdio>

namespace Loader {

// Reads the boot configuration and the domain directory at start-up, one after the other through a
// single media file. Stage 0 sets up the configuration and the strapper; stage 1 runs the job
// queue until it is empty or a shutdown begins. Each job passes through Begin, Update until it
// reports completion, and Finish, with Start and TakeData doing the loading both share. A failed
// job sets bootStrapFailure and the queue goes on.
BootStrapModule bootStrapMod;
BootStrapModule* const bootStrapModule = &bootStrapMod;
Domains::MemOwner loadMemOwner;

namespace {

// Must follow bootStrapMod: objects of one source file are constructed in order, so the module
// exists before its address is registered.
System::ModuleRegistrator s_bootStrapRegistrator(&bootStrapMod, "BootStrapModule");

void ReleaseData(Domains::MemHandle* data)
{
    if (!data)
        return;
    data->Unlock();
    Domains::DynaMem::Release(data);
}

} // namespace

// --- Jobs -------------------------------------------------------------------------

void DrudgeWholeFile::Start(IO::MediaFile* file, const char* name, Domains::MemCallbacks* memCallbacks)
{
    // Cleared for each load, since TakeData judges the result by this status.
    errorCB.errorStatus = LoadErrorCB::LOADERROR_NONE;
    loadWhole.Init(Domains::MEMVOL_IDX_WORK, file, memCallbacks, &errorCB);
    std::snprintf(loadWhole.fileName, sizeof loadWhole.fileName, "%s", name);
    loadWhole.loadStage = WholeFile::OPEN;
}

// A non-null result belongs to the caller, which must release it or pass it on. Data that arrived
// together with an error is released here, and null is returned.
Domains::MemHandle* DrudgeWholeFile::TakeData(int* size)
{
    Domains::MemHandle* data = loadWhole.GetLoaded(size);
    if (data && errorCB.errorStatus == LoadErrorCB::LOADERROR_NONE)
        return data;
    ReleaseData(data);
    // A failed open says why, as the host drive told it.
    const Host::FileFailure openFailure = loadWhole.loadFile->error.openFailure;
    // The block may already be released; `data` is only compared with null. The host's reason is
    // used only for a file not found, other failures give the error's name, and neither data nor
    // an error means an empty file.
    const char* why = errorCB.errorStatus == LoadErrorCB::LOADERROR_FILE_NOT_FOUND &&
                              openFailure != Host::FileFailure::NONE
                          ? Host::FileFailureText(openFailure)
                      : data || errorCB.errorStatus != LoadErrorCB::LOADERROR_NONE
                          ? LoadErrorCB::ErrorName(errorCB.errorStatus)
                          : "the file is empty";
    OSReport("Loader: '%s' could not be read from the game root '%s': %s\n", loadWhole.fileName, System::ContentRoot(),
             why);
    return nullptr;
}

void DrudgeBootINI::Begin(BootStrapper*, IO::MediaFile* file)
{
    Start(file, System::config ? System::config->loader.bootINIFile : "boot.ini", &Configs::memCB_INIData);
}

void DrudgeBootINI::Finish(BootStrapper* strapper, IO::MediaFile*)
{
    int size = 0;
    Domains::MemHandle* data = TakeData(&size);
    // StoreBootINIMem releases the block whether or not it stores the contents, so nothing is
    // released here.
    if (!data || !strapper->StoreBootINIMem(data, size))
    {
        OSReport("Loader: without its boot configuration the game names no first domain; nothing is loaded\n");
        strapper->bootStrapFailure = true;
    }
}

void DrudgeDomDir::Begin(BootStrapper*, IO::MediaFile* file)
{
    Start(file, System::config ? System::config->loader.domainPathDB : "domainUID.dir",
          GetMemCallbacks_DomainDirectory());
}

void DrudgeDomDir::Finish(BootStrapper* strapper, IO::MediaFile*)
{
    int size = 0;
    Domains::MemHandle* data = TakeData(&size);
    // A registered directory keeps its memory for the rest of the run.
    if (data && RegisterDomainUIDDirectory(data, size))
        return;
    // Reached with null after a failed load, or with a block the directory did not accept and
    // which is therefore still owned here.
    ReleaseData(data);
    strapper->bootStrapFailure = true;
}

// --- Boot strapper -------------------------------------------------------------------

void BootStrapper::BootStrap()
{
    // The queue takes its nodes from the strapper's own array, so the pool must be set before the
    // first PushBack.
    drudgeQueue.SetPool(drudgeNodes_, kMaxDrudges);
    for (DrudgeBase* job : {static_cast<DrudgeBase*>(&drudgeBootINI), static_cast<DrudgeBase*>(&drudgeDomDir)})
    {
        job->justBorn = true;
        *drudgeQueue.PushBack() = job;
    }
    workFile.Reset();
    while (!drudgeQueue.Empty())
    {
        // Checked between steps, so a shutdown can leave a load under way; the module's Shutdown
        // settles the file.
        if (TRC::IsShutdownInProgress())
            return;
        // An unfinished load gives other threads time before the next poll.
        if (!ProcDrudgeQue())
            OSYieldThread();
    }
    drudgeQueue.SetPool(nullptr, 0);
}

// Advances the front job by one step and returns true when it is finished and removed. The queue
// must not be empty. Since the next job begins only after this one's Finish, both can use
// workFile.
bool BootStrapper::ProcDrudgeQue()
{
    DrudgeBase* job = *drudgeQueue.Front();
    // Begin runs once per job, and the first Update follows in the same call.
    if (job->justBorn)
    {
        job->justBorn = false;
        job->Begin(this, &workFile);
    }
    if (!job->Update(this, &workFile))
        return false;
    job->Finish(this, &workFile);
    drudgeQueue.PopFront();
    return true;
}

bool BootStrapper::StoreBootINIMem(Domains::MemHandle* data, int size)
{
    Configs::ConfigManager* manager = Configs::Manager();
    const bool stored = manager && manager->AddINIFile(System::config->loader.bootINIFile, data, size);
    ReleaseData(data);
    return stored;
}

// --- Module ------------------------------------------------------------------------------

BootStrapModule::BootStrapModule()
{
    // Stage 0 takes part in start-up and shutdown, stage 1 in start-up only.
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
    events.stage[1] = EB_STARTUP;
}

const System::RelativePriority* BootStrapModule::GetPriority(int& count) const
{
    // The relations to media, memory and queries come in pairs: this module starts after them and
    // shuts down before them, so they are still up when Shutdown settles the file and frees the
    // strapper.
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "Test::TestSuite", EB_STARTUP},
        {System::PRIORITY_BEFORE, "Test::TestSuite", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "IO::MediaModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "IO::MediaModule", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "DynaMemModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "DynaMemModule", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "MSTQueryModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "MSTQueryModule", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "TRCModule", EB_STARTUP},
    };
    return Relations(kRelations, count);
}

void BootStrapModule::Startup(int stage)
{
    if (stage == 0)
    {
        Configs::Startup();
        bootStrapper = Memory::New<BootStrapper>(Memory::GlobalHeap, eMemMgrTag_AssetManager);
        if (!bootStrapper)
            OSReport("Loader: no memory for the boot strapper\n");
        Domains::DynaMem::MemVolumeOwnerRegister(&loadMemOwner, Domains::MEMVOL_IDX_TRACK);
        return;
    }
    // The strapper is null when stage 0 found no memory; kContextNoBootFiles skips reading the
    // files but keeps the rest of the set-up.
    if (bootStrapper && !(contextFlags & kContextNoBootFiles))
        bootStrapper->BootStrap();
}

void BootStrapModule::Shutdown(int)
{
    // The media file lives inside the strapper, so it must be settled before the strapper is
    // deleted.
    if (bootStrapper)
        SettleMediaFile(&bootStrapper->workFile);
    Memory::Delete(Memory::GlobalHeap, bootStrapper);
    bootStrapper = nullptr;
    Configs::Shutdown();
}

} // namespace Loader
