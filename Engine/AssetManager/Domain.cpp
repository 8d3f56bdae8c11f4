// Domains, the domain manager and its module.
#include "Engine/AssetManager/Domain.h"

#include "Engine/AssetManager/DomainActivities.h"
#include "Engine/AssetManager/MSTQuery.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cctype>
#include <cstring>

namespace Domains {

// Keeps the set of loaded domains and moves each through its life by running a queue of
// activities. A request cleans the name, claims a reference bit and queues the parcel loads with a
// checkpoint behind them; the per-frame update then runs the queues, and the checkpoints change
// the status and tell the listener. An unload replaces whatever is queued by a release and a last
// checkpoint, after which the update frees the domain. The free functions go through the module's
// manager pointer, which is null before a successful start-up and after shut-down, so they test it
// first.
DomainModule domainMod;
DomainModule* const domainModule = &domainMod;

namespace {

System::ModuleRegistrator s_domainRegistrator(&domainMod, "DomainModule");

// The type id indexes the table directly, so the handle must carry a valid one.
uint32_t CreateSortOf(const World::EntityHandleBase& handle)
{
    return Util::g_rttidDataTable[handle.typeID].createSort;
}

// A domain being unloaded stays in the manager's list and is still found by name; this tells it
// from one that can be handed out or unloaded.
bool IsLive(const Domain* domain)
{
    return domain->domStatus != Domain::UNLOADING && domain->domStatus != Domain::OBSOLETE;
}

} // namespace

// Compares instead of subtracting, since a difference of 64-bit uids does not fit an int. Sort
// values 2 and 5 give -1 whatever the uids are; the uid decides between equal sort values, and 0
// means the same key to the tree.
int DomainHandleCmp::operator()(const World::EntityHandleBase& a, const World::EntityHandleBase& b) const
{
    const uint32_t sortA = CreateSortOf(a);
    const uint32_t sortB = CreateSortOf(b);
    if (sortA != sortB)
        return sortA < sortB ? -1 : 1;
    return a.blobUID < b.blobUID ? -1 : a.blobUID > b.blobUID ? 1 : 0;
}

bool HARDWIRE_CleanupDomainName(char* out, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    // The terminator needs a byte too: 127 characters fit, 128 are refused. An empty name passes;
    // a null one does not.
    if (!name || length >= size_t(kDomainNameCapacity))
    {
        out[0] = '\0';
        return false;
    }
    // Runs to `length` inclusive, which copies the terminator as well.
    for (size_t i = 0; i <= length; ++i)
    {
        // std::tolower is undefined for negative values, so the byte is made unsigned first. Bytes
        // from 0x80 up, such as those of UTF-8 sequences, are copied unchanged.
        const auto c = static_cast<unsigned char>(name[i]);
        out[i] = c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    }
    return true;
}

void Domain::SetStatus(enStatus status)
{
    domStatus = status;
    statusFrame = Globals::updateFrameNumber;
}

const char* Domain::StatusName(enStatus status)
{
    // Indexed by the enum value, so the order must follow enStatus.
    static const char* const kNames[] = {"INITING", "INITED",     "STARTING",  "LOADING", "LOADED",
                                         "ACTIVATING", "ACTIVE", "UNLOADING", "OBSOLETE"};
    return status >= INITING && status <= OBSOLETE ? kNames[status] : "?";
}

// Before LOADED a count of zero may just mean that no parcel has been reached yet, hence the
// status range. One parcel found and three skipped is not a failure; none found and one skipped
// is.
bool Domain::LoadFailed() const
{
    return domStatus >= LOADED && domStatus <= ACTIVE && domainPriv->parcelsFound == 0 && domainPriv->loadFailure;
}

// --- Domain ---------------------------------------------------------------------------

DomainPriv::DomainPriv() : myUIDsArray(Memory::GlobalHeap, eMemMgrTag_AssetManager)
{
    myUIDsArray.blockSize = kUIDsPerBlock;
}

DomainPriv::~DomainPriv()
{
    // The queued activities are reached through the nodes, so they are destroyed first, then the
    // pool lets go of the nodes, and then the array is freed.
    AbortActivities();
    activityQueue.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, activityNodes_, kMaxActivities);
}

// `cleanName` must have passed HARDWIRE_CleanupDomainName, as the copy has no bounds check. The
// parent's domainPriv is not set yet at this point, so nothing here may go through it.
bool DomainPriv::Init(Domain* parent, const char* cleanName, uint32_t mask)
{
    parentDom = parent;
    std::strcpy(domainName, cleanName);
    currLangID = 0;
    refMask = mask;
    activityNodes_ = Memory::NewArray<Util::PoolList<Activity*>::Node>(Memory::GlobalHeap, eMemMgrTag_AssetManager,
                                                                       kMaxActivities);
    activityQueue.SetPool(activityNodes_, activityNodes_ ? kMaxActivities : 0);
    parent->SetStatus(Domain::INITED);
    return activityNodes_ != nullptr;
}

bool DomainPriv::QueueActivity(Activity* activity)
{
    // The factories return null when memory is short; callers pass their result straight in and
    // rely on this test.
    if (!activity)
        return false;
    if (Activity** slot = activityQueue.PushBack())
    {
        *slot = activity;
        return true;
    }
    OSReport("Domains: the activity queue of '%s' is full\n", domainName);
    // The queue owns what it is given, so a refused activity is destroyed here and the caller must
    // not use it again.
    DestroyActivity(activity);
    return false;
}

void DomainPriv::StartLoad(uint16_t langID)
{
    currLangID = langID;
    // LoadFailed judges by these two, so they start afresh with the load.
    parcelsFound = 0;
    loadFailure = nullptr;
    // Neutral first, then the primary language, then the full one, so that each
    // more specific copy of a blob replaces the one before (see BlobGlob).
    const uint16_t languages[] = {0, static_cast<uint16_t>(langID & 0x3FF), langID};
    // With langID 0x0409 the passes are 0, 0x0009 and 0x0409: twelve parcels and the checkpoint,
    // 13 of the 64 queue places. With 0x0009 the third entry repeats the second and the loop stops
    // after two passes; with 0 it stops after one.
    for (size_t i = 0; i < std::size(languages); ++i)
    {
        if (i > 0 && languages[i] == languages[i - 1])
            break;
        struct Parcel
        {
            enActType kind;
            int userKey;
        };
        static const Parcel kParcels[] = {
            {ACT_LOAD_MEMFAST_PARCEL, 0},
            {ACT_LOAD_PARCEL, 0},
            {ACT_LOAD_TEXTURE_PARCEL, 0},
            {ACT_LOAD_TEXTURE_PARCEL, 1},
        };
        for (const Parcel& parcel : kParcels)
            QueueActivity(CreateParcelActivity(parcel.kind, this, languages[i], parcel.userKey));
    }
    // Queued last: the queue runs strictly from the front, so LOADED is reached after the parcels
    // are done.
    QueueActivity(CreateCheckpoint(this, ActCheckpoint::CHECKPOINT_LOADED));
    parentDom->SetStatus(Domain::LOADING);
}

void DomainPriv::StartUnload()
{
    AbortActivities();
    // Creating this activity already runs its Init, which deactivates the entities held by this
    // domain alone. That happens inside this call, not at the next update.
    QueueActivity(CreateActivity(ACT_UNLOAD_ALL, this));
    QueueActivity(CreateCheckpoint(this, ActCheckpoint::CHECKPOINT_UNLOADED));
    parentDom->SetStatus(Domain::UNLOADING);
}

// May be called by a listener from within the loaded checkpoint: the new activities go behind it
// and the epoch stays as it is, so the running queue pass carries on into them.
void DomainPriv::HandOffToWorld()
{
    QueueActivity(CreateActivity(ACT_REGISTER_ENTS, this));
    QueueActivity(CreateCheckpoint(this, ActCheckpoint::CHECKPOINT_HANDED_OFF));
    // From here on AdoptHandle activates a newly owned blob itself instead of adding it to the
    // tree that the queued activity walks.
    parentDom->SetStatus(Domain::ACTIVATING);
}

void DomainPriv::AbortActivities()
{
    // Tells a ProcActivityQue further up the call stack that the activity it is running has been
    // destroyed.
    ++queueEpoch_;
    while (Activity** front = activityQueue.Front())
    {
        Activity* activity = *front;
        activityQueue.PopFront();
        activity->Abort(this);
        DestroyActivity(activity);
    }
}

void DomainPriv::ProcActivityQue()
{
    while (Activity** front = activityQueue.Front())
    {
        Activity* activity = *front;
        // Prepare waits until the activity reaches the front, so it sees what the activities
        // before it have done; it runs once, however many frames Execute takes.
        if (activity->justBorn)
        {
            activity->justBorn = false;
            activity->Prepare(this);
        }
        const unsigned epoch = queueEpoch_;
        activity->Execute(this);
        // A listener told inside the step may have unloaded the domain, which
        // dropped this activity with the rest of the queue.
        if (epoch != queueEpoch_ || !activity->IsDone())
            return;
        activity->Finish(this);
        activityQueue.PopFront();
        DestroyActivity(activity);
    }
}

void DomainPriv::AddUIDItem(World::EntityHandleBase* handle)
{
    AddUID(handle->blobUID);
    myHandleTree.Insert(handle);
}

// Unload and shut-down find a domain's blobs through this list, not through the handle tree, so a
// uid missing here is not released with the domain.
void DomainPriv::AddUID(uint64_t uid)
{
    if (!myUIDsArray.PushBack(uid))
        OSReport("Domains: no memory to record asset 0x%016llX of '%s'; it stays loaded until the end\n",
                 static_cast<unsigned long long>(uid), domainName);
}

void DomainPriv::AdoptHandle(World::EntityHandleBase* handle)
{
    switch (parentDom->domStatus)
    {
    case Domain::ACTIVATING:
    case Domain::ACTIVE:
        ActivateHandle(handle);
        break;
    case Domain::UNLOADING:
    case Domain::OBSOLETE:
        break; // it lets go of the blob itself
    default:
        // Not handed off yet: the activation walk will find the blob in the tree.
        myHandleTree.Insert(handle);
        break;
    }
}

void DomainPriv::ForgetHandle(World::EntityHandleBase* handle)
{
    // Find matches by sort value and uid, so it could return a different handle with an equal key;
    // the pointer test keeps that one in the tree.
    if (myHandleTree.Find(*handle) == handle)
        myHandleTree.Delete(*handle);
}

void DomainPriv::ActivateHandle(World::EntityHandleBase* handle)
{
    // A blob shared by two domains is activated by whichever comes first; the other finds
    // domainActive set and leaves.
    if (handle->domainActive || handle->typeID == 0 || !(handle->blobFlags & Blobloid::BLOB_FLAG_CREATE))
        return;
    handle->domainActive = true;
    handle->Activate();
    handle->AddEntityToWorld();
}

// --- Manager --------------------------------------------------------------------------

bool DomainMgr::Init()
{
    refMaskUsed = 0;
    reportedFull_ = false;
    domainNodes_ =
        Memory::NewArray<Util::PoolList<Domain*>::Node>(Memory::GlobalHeap, eMemMgrTag_AssetManager, kMaxDomains);
    domainList.SetPool(domainNodes_, domainNodes_ ? kMaxDomains : 0);
    return domainNodes_ != nullptr;
}

void DomainMgr::Done()
{
    // Entities made at hand-off end with their domains; the blobs stay with the
    // entity manager, which releases them at its own shut-down.
    World::EntityManager* entities = World::GetEntityManager();
    // DestroyDomain takes the domain off the list, which is what brings this loop to its end.
    while (Domain** front = domainList.Front())
    {
        Domain* domain = *front;
        DomainPriv* priv = domain->domainPriv;
        priv->AbortActivities();
        for (auto it = priv->myUIDsArray.Begin(), end = priv->myUIDsArray.End(); entities && it != end; ++it)
        {
            World::EntityHandleBase* handle = entities->FindHandle(*it);
            if (handle && handle->domainActive)
            {
                // Cleared so that a blob listed by several domains is deactivated once, when the
                // first of them is taken down.
                handle->domainActive = false;
                handle->Deactivate();
                handle->RemoveEntityFromWorld();
            }
        }
        DestroyDomain(domain);
    }
    domainList.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, domainNodes_, kMaxDomains);
    domainNodes_ = nullptr;
}

// When the domain already exists, `listener` and `langID` are ignored: the first request's
// listener and language stay in force.
Domain* DomainMgr::DomainRequest(const char* name, ProgressCB* listener, uint16_t langID)
{
    char cleanName[kDomainNameCapacity];
    if (!HARDWIRE_CleanupDomainName(cleanName, name))
    {
        // The refused name may be very long, so at most 40 characters are printed.
        OSReport("Domains: a domain name must be shorter than %d characters; '%.40s...' is refused\n",
                 kDomainNameCapacity, name ? name : "");
        return nullptr;
    }
    if (Domain* existing = FindDomain(cleanName))
        return IsLive(existing) ? existing : nullptr;
    Domain* domain = CreateDomain(cleanName);
    if (!domain)
        return nullptr;
    domain->progressMon = listener;
    // This only queues the parcels; loading starts when the manager next runs this domain's queue.
    domain->domainPriv->StartLoad(langID);
    return domain;
}

void DomainMgr::UnloadDomain(const char* name)
{
    char cleanName[kDomainNameCapacity];
    Domain* domain = HARDWIRE_CleanupDomainName(cleanName, name) ? FindDomain(cleanName) : nullptr;
    // A second unload would abort the release already under way, so a domain that is not live is
    // left alone.
    if (domain && IsLive(domain))
        domain->domainPriv->StartUnload();
}

Domain* DomainMgr::FindDomain(const char* cleanName)
{
    for (Domain* domain : domainList)
    {
        if (std::strcmp(domain->domainPriv->domainName, cleanName) == 0)
            return domain;
    }
    return nullptr;
}

// Compares for equality, so `mask` must be a single bit: 0x000C matches neither the domain of
// 0x0004 nor that of 0x0008.
DomainPriv* DomainMgr::FindByMask(uint32_t mask)
{
    for (Domain* domain : domainList)
    {
        if (domain->domainPriv->refMask == mask)
            return domain->domainPriv;
    }
    return nullptr;
}

bool DomainMgr::IsDomainUnloading()
{
    for (Domain* domain : domainList)
    {
        if (domain->domStatus == Domain::UNLOADING)
            return true;
    }
    return false;
}

Domain* DomainMgr::CreateDomain(const char* cleanName)
{
    if (Domain* existing = FindDomain(cleanName))
        return existing;
    // The lowest free bit from 0x0004 up; bits 0 and 1 are never used, and a
    // blob's masks have 16 bits.
    uint32_t mask = kFirstRefBit;
    // With 0x000C in use, 0x0004 and 0x0008 are passed over and 0x0010 is taken. With every bit in
    // use the mask shifts on to 0x10000, which ends the loop and fails the test below.
    while (mask <= kLastRefBit && (refMaskUsed & mask))
        mask <<= 1;
    if (mask > kLastRefBit)
    {
        // A caller may ask again every frame, so this is reported once until a domain is
        // destroyed.
        if (!reportedFull_)
            OSReport("Domains: %d domains are loaded, the most there can be; '%s' waits until one unloads\n",
                     int(kMaxLiveDomains), cleanName);
        reportedFull_ = true;
        return nullptr;
    }

    // Each step is tried only if the one before succeeded, so a null `slot` stands for a failure
    // in any of the three.
    Domain* domain = Memory::New<Domain>(Memory::GlobalHeap, eMemMgrTag_AssetManager);
    DomainPriv* priv = domain ? Memory::New<DomainPriv>(Memory::GlobalHeap, eMemMgrTag_AssetManager) : nullptr;
    Domain** slot = priv ? domainList.PushBack() : nullptr;
    if (!slot || !priv->Init(domain, cleanName, mask))
    {
        OSReport("Domains: no memory for domain '%s'\n", cleanName);
        // The slot holds no domain yet and must not stay in the list, where lookups would follow
        // it.
        if (slot)
            domainList.Erase(slot);
        Memory::Delete(Memory::GlobalHeap, priv);
        Memory::Delete(Memory::GlobalHeap, domain);
        return nullptr;
    }
    domain->domainPriv = priv;
    *slot = domain;
    // Claimed after the last step that can fail, so the failure path has no bit to give back.
    refMaskUsed |= mask;
    return domain;
}

void DomainMgr::DestroyDomain(Domain* domain)
{
    // Makes the bit free for the next domain: 0x001C without 0x0008 leaves 0x0014. It is read
    // before domainPriv is deleted below.
    refMaskUsed &= ~domain->domainPriv->refMask;
    reportedFull_ = false;
    for (Util::PoolList<Domain*>::Iterator it = domainList.Begin(); it != domainList.End(); ++it)
    {
        if (*it == domain)
        {
            domainList.Erase(it);
            break;
        }
    }
    Memory::Delete(Memory::GlobalHeap, domain->domainPriv);
    Memory::Delete(Memory::GlobalHeap, domain);
}

void DomainMgr::Update()
{
    if (TRC::IsShutdownInProgress())
        return;
    for (Util::PoolList<Domain*>::Iterator it = domainList.Begin(); it != domainList.End();)
    {
        Domain* domain = *it;
        // Steps on before the domain can be destroyed, since that erases its list entry.
        ++it;
        domain->domainPriv->ProcActivityQue();
        // Destroyed here rather than in the checkpoint, because ProcActivityQue is still using the
        // queue while the checkpoint runs.
        if (domain->domStatus == Domain::OBSOLETE)
            DestroyDomain(domain);
    }
}

// --- Module ---------------------------------------------------------------------------

DomainModule::DomainModule()
{
    // Only stage 0 is requested, so the handlers ignore their stage argument.
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE;
}

const System::RelativePriority* DomainModule::GetPriority(int& count) const
{
    // The manager deactivates the domains' entities at shut-down, so it goes
    // before the entity manager.
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "BootStrapModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "BootStrapModule", EB_SHUTDOWN},
        {System::PRIORITY_BEFORE, "EntityMgrModule", EB_SHUTDOWN},
    };
    return Relations(kRelations, count);
}

void DomainModule::Startup(int)
{
    domainMgr = Memory::New<DomainMgr>(Memory::GlobalHeap, eMemMgrTag_AssetManager);
    if (!domainMgr || !domainMgr->Init())
    {
        OSReport("Domains: no memory for the domain manager; nothing can be loaded\n");
        // The node array is all that Init allocates, so after its failure Done is not needed. The
        // null pointer then makes the other entry points do nothing.
        Memory::Delete(Memory::GlobalHeap, domainMgr);
        domainMgr = nullptr;
    }
}

void DomainModule::Shutdown(int)
{
    if (!domainMgr)
        return;
    // The manager has no destructor of its own, so deleting it without Done would leak the domains
    // and the node array.
    domainMgr->Done();
    Memory::Delete(Memory::GlobalHeap, domainMgr);
    domainMgr = nullptr;
}

void DomainModule::Update(int)
{
    if (domainMgr)
        domainMgr->Update();
}

DomainMgr* GetDomainMgr()
{
    return domainMod.domainMgr;
}

void UnloadDomain(const char* name)
{
    if (DomainMgr* manager = GetDomainMgr())
        manager->UnloadDomain(name);
}

bool IsDomainUnloading()
{
    DomainMgr* manager = GetDomainMgr();
    return manager && manager->IsDomainUnloading();
}

// --- State dump -------------------------------------------------------------------------

namespace {

// Every live domain with its status (FAILED, with the reason, for a load that
// brought nothing), reference bit, language and asset count.
void WriteDomains(System::JsonWriter& json)
{
    // Opened and closed outside the manager test, so without a manager the section is still a
    // valid, empty array.
    json.BeginArray();
    if (DomainMgr* manager = GetDomainMgr())
    {
        for (Domain* domain : manager->domainList)
        {
            json.BeginObject();
            json.Key("name");
            json.String(domain->Name());
            json.Key("status");
            // A load that brought nothing is not a live domain, whatever stage
            // its activities went on to.
            const bool failed = domain->LoadFailed();
            json.String(failed ? "FAILED" : Domain::StatusName(domain->domStatus));
            if (failed)
            {
                json.Key("failure");
                // Not null here: LoadFailed requires a reason.
                json.String(domain->domainPriv->loadFailure);
            }
            json.Key("refMask");
            json.Hex(domain->domainPriv->refMask);
            json.Key("lang");
            json.Hex(domain->domainPriv->currLangID);
            json.Key("assets");
            json.Int(domain->GetAssetCount());
            json.Key("since");
            json.Int(domain->statusFrame);
            json.EndObject();
        }
    }
    json.EndArray();
}

System::StateDumpSection s_domainsSection("domains", WriteDomains);

} // namespace

} // namespace Domains
