// Checkpoints, entity activation and the unload of a domain.
#include "Engine/AssetManager/DomainActivities.h"

#include "Engine/AssetManager/BlobGlob.h"
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/MSTQuery.h"
#include "Engine/AssetManager/ParcelLoad.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Time.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

namespace Domains {

namespace {

template <class T>
T* NewActivity()
{
    T* activity = Memory::New<T>(Memory::GlobalHeap, eMemMgrTag_AssetManager);
    if (!activity)
        OSReport("Domains: no memory for an activity\n");
    return activity;
}

// Measures one step of a time-sliced activity in engine time.
class SliceTimer
{
public:
    SliceTimer() : start_(System::GetTime()) {}
    bool Expired() const { return (System::GetTime() - start_).Seconds() >= kActivitySliceSeconds; }

private:
    System::Time start_;
};

} // namespace

Activity* CreateActivity(enActType type, DomainPriv* domain)
{
    Activity* activity = nullptr;
    switch (type)
    {
    case ACT_CHECKPOINT:
        activity = NewActivity<ActCheckpoint>();
        break;
    case ACT_LOAD_PARCEL:
        activity = NewActivity<ActLoadParcel>();
        break;
    case ACT_LOAD_TEXTURE_PARCEL:
        activity = NewActivity<ActLoadTextureParcel>();
        break;
    case ACT_LOAD_MEMFAST_PARCEL:
        activity = NewActivity<ActLoadMemFastParcel>();
        break;
    case ACT_REGISTER_ENTS:
        activity = NewActivity<ActRegisterEnts>();
        break;
    case ACT_UNLOAD_ALL:
        activity = NewActivity<ActUnloadAll>();
        break;
    }
    if (activity)
        activity->Init(domain);
    return activity;
}

Activity* CreateParcelActivity(enActType type, DomainPriv* domain, uint16_t langID, int userKey)
{
    auto* parcel = static_cast<ActLoadParcel*>(CreateActivity(type, domain));
    if (parcel)
    {
        parcel->parcelLangID = langID;
        parcel->parcelUserKey = userKey;
    }
    return parcel;
}

Activity* CreateCheckpoint(DomainPriv* domain, int checkpoint)
{
    auto* activity = static_cast<ActCheckpoint*>(CreateActivity(ACT_CHECKPOINT, domain));
    if (activity)
        activity->checkpoint = checkpoint;
    return activity;
}

void DestroyActivity(Activity* activity)
{
    Memory::Delete(Memory::GlobalHeap, activity);
}

// --- Checkpoint ---------------------------------------------------------------------

namespace {

// Says why a domain's load brought nothing. A domain the directory does not
// list had no pack file to open: that is the reason it keeps.
void ReportFailedLoad(DomainPriv* domain)
{
    const Loader::DomainDirMgr* directory = Loader::DomainDirectoryManager();
    const char* pack = directory ? directory->PackFilePath(domain->domainName) : nullptr;
    if (!pack)
        domain->loadFailure = "it is not in the domain directory";
    OSReport("Domains: domain '%s' loaded nothing%s%s%s: %s\n", OSQuoted(domain->domainName).c_str(),
             pack ? " from '" : "", pack ? OSQuoted(pack).c_str() : "", pack ? "'" : "", domain->loadFailure);
}

} // namespace

void ActCheckpoint::Execute(DomainPriv* domain)
{
    Domain* parent = domain->parentDom;
    ProgressCB* listener = parent->progressMon;
    // The status changes before the listener hears of it: a listener may act
    // on the domain (hand it off, unload it) and must find it as it now is.
    switch (checkpoint)
    {
    case CHECKPOINT_LOADED:
        parent->SetStatus(Domain::LOADED);
        if (parent->LoadFailed())
            ReportFailedLoad(domain);
        if (listener)
            listener->DomainLoaded(0, parent);
        break;
    case CHECKPOINT_HANDED_OFF:
        parent->SetStatus(Domain::ACTIVE);
        if (listener)
            listener->DomainReady(0, parent);
        break;
    case CHECKPOINT_UNLOADED:
        parent->SetStatus(Domain::OBSOLETE);
        break;
    }
}

// --- Activation ---------------------------------------------------------------------

void ActRegisterEnts::Prepare(DomainPriv* domain)
{
    stage = WORKING;
    it_handle.emplace(&domain->myHandleTree);
}

void ActRegisterEnts::Execute(DomainPriv*)
{
    switch (stage)
    {
    case START:
    case WORKING:
    {
        const SliceTimer timer;
        while (!it_handle->AtEnd())
        {
            World::EntityHandleBase* handle = it_handle->Get();
            ++*it_handle;
            DomainPriv::ActivateHandle(handle);
            if (timer.Expired())
                return;
        }
        stage = PROCESSING;
        break;
    }
    case PROCESSING:
        stage = FINISH;
        break;
    case FINISH:
        break;
    }
}

// --- Unload -------------------------------------------------------------------------

void ActUnloadAll::Init(DomainPriv* domain)
{
    // The domains' activation reference goes with the last domain that holds
    // the blob; a blob another domain still holds keeps its entity.
    if (World::EntityManager* entities = World::GetEntityManager())
    {
        for (auto it = domain->myUIDsArray.Begin(), end = domain->myUIDsArray.End(); it != end; ++it)
        {
            World::EntityHandleBase* handle = entities->FindHandle(*it);
            if (handle && handle->domainActive && handle->domRefMaskList == domain->refMask)
            {
                handle->domainActive = false;
                handle->Deactivate();
            }
        }
    }
    stage = DEACTIVATE_FINISHING;
    it_buid = domain->myUIDsArray.Begin();
}

void ActUnloadAll::Execute(DomainPriv* domain)
{
    World::EntityManager* entities = World::GetEntityManager();
    switch (stage)
    {
    case START:
    case DEACTIVATING: // Init has deactivated
    case DEACTIVATE_FINISHING:
        // Entities of blobs only this domain holds must be gone before their
        // memory is: wait while somebody still holds one.
        for (auto it = domain->myUIDsArray.Begin(), end = domain->myUIDsArray.End(); entities && it != end; ++it)
        {
            const World::EntityHandleBase* handle = entities->FindHandle(*it);
            if (handle && handle->domRefMaskList == domain->refMask && handle->rc.count > 0)
                return;
        }
        stage = RELEASING_MEMORY;
        it_buid = domain->myUIDsArray.Begin();
        [[fallthrough]];
    case RELEASING_MEMORY:
    {
        const SliceTimer timer;
        while (it_buid != domain->myUIDsArray.End())
        {
            World::EntityHandleBase* handle = entities ? entities->FindHandle(*it_buid) : nullptr;
            ++it_buid;
            if (handle && (handle->domRefMaskList & domain->refMask))
                BlobGlob::RemoveBlobloid(handle, domain->refMask);
            if (timer.Expired())
                return;
        }
        // The pack's tables go too; the next query of any domain of the pack
        // loads them again.
        Loader::mstQueryModule->tableManager.DiscardSectionTable(
            Loader::DomainDirectoryManager()->PackFilePath(domain->domainName));
        stage = COMPLETE;
        break;
    }
    case COMPLETE:
        break;
    }
}

} // namespace Domains
