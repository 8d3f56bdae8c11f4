// The boot strapper: before any domain can load, the boot configuration
// ("boot.ini") and the domain directory ("domainUID.dir") must be in memory. The
// boot strapper module reads both, one after the other, during start-up stage
// 1, while the main thread yields to the "MediaHandler" thread.
//
// A boot file that cannot be read is reported, and the run goes on without it:
// with no boot configuration no first domain is named, with no directory no
// domain can be found; either way nothing loads.
#pragma once

#include "Engine/AssetManager/FileLoaders.h"
#include "Engine/System/Module.h"
#include "Engine/Util/PoolList.h"

namespace Loader {

class BootStrapper;

// A queued boot job.
class DrudgeBase
{
public:
    virtual ~DrudgeBase() = default;
    virtual void Begin(BootStrapper* strapper, IO::MediaFile* file) = 0;
    virtual void Finish(BootStrapper* strapper, IO::MediaFile* file) = 0;
    // One step; true when done.
    virtual bool Update(BootStrapper* strapper, IO::MediaFile* file) = 0;

    bool justBorn = true; // true until Begin ran
    DrudgeLoadErrorCB errorCB;
};

// A boot file read whole into the work volume.
class DrudgeWholeFile : public DrudgeBase
{
public:
    bool Update(BootStrapper*, IO::MediaFile*) override { return loadWhole.Update(); }

    WholeFile loadWhole;

protected:
    // Starts the read of `name` under the memory kind.
    void Start(IO::MediaFile* file, const char* name, Domains::MemCallbacks* memCallbacks);
    // The file's data when all of it arrived; reports the failure otherwise.
    Domains::MemHandle* TakeData(int* size);
};

class DrudgeBootINI : public DrudgeWholeFile
{
public:
    void Begin(BootStrapper* strapper, IO::MediaFile* file) override;
    void Finish(BootStrapper* strapper, IO::MediaFile* file) override;
};

class DrudgeDomDir : public DrudgeWholeFile
{
public:
    void Begin(BootStrapper* strapper, IO::MediaFile* file) override;
    void Finish(BootStrapper* strapper, IO::MediaFile* file) override;
};

class BootStrapper
{
public:
    static constexpr int kMaxDrudges = 4;

    // Reads the boot files; returns when both jobs are done, or at once when a
    // shut-down begins.
    void BootStrap();
    // Parses the boot configuration into the configuration manager and releases
    // the buffer; false when it cannot be parsed.
    bool StoreBootINIMem(Domains::MemHandle* data, int size);

    bool bootStrapFailure = false;
    Util::PoolList<DrudgeBase*> drudgeQueue;
    DrudgeBootINI drudgeBootINI;
    DrudgeDomDir drudgeDomDir;
    IO::MediaFile workFile;

private:
    // One step of the front job; false while it is not done.
    bool ProcDrudgeQue();

    Util::PoolList<DrudgeBase*>::Node drudgeNodes_[kMaxDrudges];
};

class BootStrapModule : public System::Module
{
public:
    BootStrapModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;

    BootStrapper* bootStrapper = nullptr;
};

extern BootStrapModule bootStrapMod;
extern BootStrapModule* const bootStrapModule;

// The owner of the track volume.
extern Domains::MemOwner loadMemOwner;

} // namespace Loader
