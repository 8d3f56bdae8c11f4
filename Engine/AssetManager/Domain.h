// Domains: the unit in which assets load and unload, a named set of parcels in
// one pack file. The domain manager makes a domain on request, runs its load as
// a queue of activities advanced once per frame, tells a progress listener
// when the domain is loaded and when it has been handed to the world, and tears
// it down on request.
//
// Each live domain owns one bit of a 16-bit reference mask (values 0x0004 to
// 0x8000: fourteen domains at once); the blobs it holds carry that bit, so a
// blob shared by several domains lives until the last of them unloads. A blob
// sits in the handle tree of one holding domain, its owner; the tree orders the
// domain's blobs for their activation.
#pragma once

#include "Engine/System/Module.h"
#include "Engine/Util/BlockAllocatorArray.h"
#include "Engine/Util/PoolList.h"
#include "Engine/World/Entity.h"

#include <cstddef>
#include <cstdint>

namespace Domains {

class Activity;
class Domain;

// Told how a domain's load goes. The domain layer passes uid 0.
class ProgressCB
{
public:
    virtual ~ProgressCB() = default;
    virtual void AlsoLoadDomain(uint64_t uid, const char* name) = 0;
    virtual void DomainLoaded(uint64_t uid, Domain* domain) = 0;
    virtual void DomainReady(uint64_t uid, Domain* domain) = 0;
};

// Orders a domain's handles by their type's creation order, then by uid
// (unsigned).
struct DomainHandleCmp
{
    int operator()(const World::EntityHandleBase& a, const World::EntityHandleBase& b) const;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
using DomainHandleTree =
    EmbeddedTreeAVL<World::EntityHandleBase, DomainHandleCmp, offsetof(World::EntityHandleBase, byDomainNode)>;
#pragma GCC diagnostic pop

// Longest domain name, terminator included.
constexpr int kDomainNameCapacity = 128;

// Lower-cases every byte below 0x80 of `name` into `out` (kDomainNameCapacity
// bytes); false, with `out` empty, when the name does not fit (a cut name would
// name another domain).
bool HARDWIRE_CleanupDomainName(char* out, const char* name);

class DomainPriv
{
public:
    static constexpr int kMaxActivities = 64;
    static constexpr int kUIDsPerBlock = 256;

    DomainPriv();
    ~DomainPriv();
    DomainPriv(const DomainPriv&) = delete;
    DomainPriv& operator=(const DomainPriv&) = delete;

    // Name (already clean), reference bit; status INITED. False when memory is short.
    bool Init(Domain* parent, const char* cleanName, uint32_t mask);

    // Queues the parcels of every language of the load (neutral, primary, full)
    // and the load checkpoint; status LOADING.
    void StartLoad(uint16_t langID);
    // Aborts every queued activity and queues the unload; status UNLOADING.
    void StartUnload();
    // Queues the activation of the domain's entities and the hand-off
    // checkpoint; status ACTIVATING.
    void HandOffToWorld();

    // Takes the activity (made by CreateActivity); false, and the activity is
    // destroyed, when the queue is full.
    bool QueueActivity(Activity* activity);
    // Runs the front activities until one is not done.
    void ProcActivityQue();
    // Aborts and destroys every queued activity.
    void AbortActivities();

    // A new blob of this domain: its uid joins the asset list and the handle
    // joins the handle tree.
    void AddUIDItem(World::EntityHandleBase* handle);
    // A blob this domain holds without owning it: only the uid is recorded.
    void AddUID(uint64_t uid);
    // The domain becomes the owner of a blob another domain gave up: before the
    // hand-off it joins the tree; once the domain is being handed off or active
    // (its tree may be walking) it is activated at once if nobody has done so.
    void AdoptHandle(World::EntityHandleBase* handle);
    // Takes the handle out of the tree when it is there.
    void ForgetHandle(World::EntityHandleBase* handle);
    // Takes the domains' activation reference on the handle, when the blob asks
    // for an entity and nobody has taken it.
    static void ActivateHandle(World::EntityHandleBase* handle);

    // A parcel of the load was found in the tables (it may still fail to read).
    void NoteParcelFound() { ++parcelsFound; }
    // A parcel of the load was skipped; the first reason is kept.
    void NoteParcelSkipped(const char* why)
    {
        if (!loadFailure)
            loadFailure = why;
    }

    Domain* parentDom = nullptr;
    char domainName[kDomainNameCapacity] = {};
    Util::PoolList<Activity*> activityQueue;
    Util::BlockAllocatorArray<uint64_t> myUIDsArray;
    DomainHandleTree myHandleTree;
    uint32_t refMask = 0;
    uint16_t currLangID = 0;
    int parcelsFound = 0;              // of the current load
    const char* loadFailure = nullptr; // why its first skipped parcel was skipped

private:
    Util::PoolList<Activity*>::Node* activityNodes_ = nullptr;
    unsigned queueEpoch_ = 0; // changes whenever the queue is aborted
};

class Domain
{
public:
    enum enStatus
    {
        INITING = 0,
        INITED = 1,
        STARTING = 2,
        LOADING = 3,
        LOADED = 4,
        ACTIVATING = 5,
        ACTIVE = 6,
        UNLOADING = 7,
        OBSOLETE = 8,
    };

    static const char* StatusName(enStatus status);

    // The load is over and brought nothing: no parcel of the domain was found,
    // and at least one was skipped for an error (its pack file cannot be read,
    // or the directory does not list the domain). A domain that merely has no
    // parcels has not failed.
    bool LoadFailed() const;

    const char* Name() const { return domainPriv->domainName; }
    // The recorded asset ids in the order they were added.
    int GetAssetCount() const { return domainPriv->myUIDsArray.Size(); }
    uint64_t GetAssetIDFromList(int i) const { return domainPriv->myUIDsArray[i]; }

    // Moves the domain to `status` and notes the update frame it happened in.
    void SetStatus(enStatus status);

    DomainPriv* domainPriv = nullptr;
    enStatus domStatus = INITING;
    ProgressCB* progressMon = nullptr;
    int statusFrame = 0; // the update frame in which domStatus was set (diagnostics)
};

class DomainMgr
{
public:
    static constexpr int kMaxDomains = 16;
    // Reference bits a domain may take: values 0x0004 to 0x8000.
    static constexpr uint32_t kFirstRefBit = 0x0004;
    static constexpr uint32_t kLastRefBit = 0x8000;
    static constexpr int kMaxLiveDomains = 14;

    // False when memory is short.
    bool Init();
    // Drops the domains' activation references and frees every domain.
    void Done();

    // The domain of that name (lower-cased), made and started with `langID`
    // when it does not exist. Null when it is unloading (ask again later), when
    // the name is 128 characters or more, or when no reference bit is free.
    Domain* DomainRequest(const char* name, ProgressCB* listener, uint16_t langID);
    // Starts the unload of the domain of that name; nothing for a name that is
    // not a live domain or a domain already unloading.
    void UnloadDomain(const char* name);
    // Exact comparison with the stored (lower-case) names.
    Domain* FindDomain(const char* cleanName);
    // The live domain whose reference bit is `mask`, or null.
    DomainPriv* FindByMask(uint32_t mask);
    bool IsDomainUnloading();
    // Runs every domain's activities; destroys the domains that became obsolete.
    void Update();

    // A new domain of that (clean) name with the lowest free reference bit,
    // status INITED; the existing one when there is one. Null, reported, when
    // no bit is free or memory is short.
    Domain* CreateDomain(const char* cleanName);

    Util::PoolList<Domain*> domainList;
    uint32_t refMaskUsed = 0;

private:
    void DestroyDomain(Domain* domain);

    Util::PoolList<Domain*>::Node* domainNodes_ = nullptr;
    bool reportedFull_ = false;
};

class DomainModule : public System::Module
{
public:
    DomainModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;
    void Update(int stage) override;

    DomainMgr* domainMgr = nullptr;
};

extern DomainModule domainMod;
extern DomainModule* const domainModule;

// The manager, or null outside the domain module's life.
DomainMgr* GetDomainMgr();
void UnloadDomain(const char* name);
bool IsDomainUnloading();

} // namespace Domains
