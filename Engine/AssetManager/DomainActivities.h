// The steps of a domain's life, queued on the domain and advanced once per
// frame: checkpoints that tell the listener, the activation of the domain's
// entities and the unload. The parcel loads are in ParcelLoad.h.
//
// Activation and release are time-sliced: each stops for the frame once 0.1 s
// (engine time, System::GetTime) have passed since its step began.
#pragma once

#include "Engine/AssetManager/Domain.h"

#include <optional>

namespace Domains {

enum enActType
{
    ACT_CHECKPOINT = 0,
    ACT_LOAD_PARCEL = 1,
    ACT_LOAD_TEXTURE_PARCEL = 2,
    ACT_LOAD_MEMFAST_PARCEL = 4,
    ACT_REGISTER_ENTS = 7,
    ACT_UNLOAD_ALL = 8,
};

// Seconds an activation or release step may take in one frame.
constexpr float kActivitySliceSeconds = 0.1f;

class Activity
{
public:
    virtual ~Activity() = default;

    // On creation.
    virtual void Init(DomainPriv*) {}
    // Before the first Execute.
    virtual void Prepare(DomainPriv*) {}
    // After the last Execute.
    virtual void Finish(DomainPriv*) {}
    // One step.
    virtual void Execute(DomainPriv*) {}
    // The activity is dropped unfinished (the domain unloads): it lets go of
    // what it holds.
    virtual void Abort(DomainPriv*) {}
    virtual bool IsDone() const { return true; }

    bool justBorn = true; // true until Prepare ran
};

// A new activity of the kind (global heap, tag eMemMgrTag_AssetManager),
// initialised for the domain; null for another value or when memory is short.
Activity* CreateActivity(enActType type, DomainPriv* domain);
void DestroyActivity(Activity* activity);
// A parcel load (ACT_LOAD_*PARCEL) of the language and user key.
Activity* CreateParcelActivity(enActType type, DomainPriv* domain, uint16_t langID, int userKey);
Activity* CreateCheckpoint(DomainPriv* domain, int checkpoint);

class ActCheckpoint : public Activity
{
public:
    enum
    {
        CHECKPOINT_LOADED = 0,    // load done: DomainLoaded, status LOADED
        CHECKPOINT_HANDED_OFF = 1, // hand-off done: DomainReady, status ACTIVE
        CHECKPOINT_UNLOADED = 2,  // unload done: status OBSOLETE
    };

    void Execute(DomainPriv* domain) override;

    int checkpoint = CHECKPOINT_LOADED;
};

// Activates the domain's entities in its tree's order (creation order of their
// types, then uid).
class ActRegisterEnts : public Activity
{
public:
    enum enStage
    {
        START = 0,
        WORKING = 1,
        PROCESSING = 2,
        FINISH = 3,
    };

    void Prepare(DomainPriv* domain) override;
    void Execute(DomainPriv* domain) override;
    bool IsDone() const override { return stage == FINISH; }

    enStage stage = START;
    std::optional<DomainHandleTree::Iterator> it_handle;
};

// Deactivates the domain's entities, waits until nobody holds the blobs only
// this domain holds, then lets go of every blob and of the pack file's tables.
class ActUnloadAll : public Activity
{
public:
    enum enStage
    {
        START = 0,
        DEACTIVATING = 1,
        DEACTIVATE_FINISHING = 2,
        RELEASING_MEMORY = 3,
        COMPLETE = 4,
    };

    void Init(DomainPriv* domain) override;
    void Execute(DomainPriv* domain) override;
    bool IsDone() const override { return stage == COMPLETE; }

    enStage stage = START;
    Util::BlockAllocatorArray<uint64_t>::Iterator it_buid{nullptr, nullptr, nullptr}; // the next asset id to release
};

} // namespace Domains
