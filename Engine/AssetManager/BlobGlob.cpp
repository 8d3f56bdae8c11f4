// Registration and release of loaded blobs.
#include "Engine/AssetManager/BlobGlob.h"

#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

namespace Domains {

namespace {

using World::EntityHandleBase;
using World::EntityManager;

void DropBlob(const BlobAddArg& arg)
{
    if (arg.blobHandle)
    {
        arg.blobHandle->Unlock();
        DynaMem::Release(arg.blobHandle);
    }
    if (arg.customAlloc)
        arg.customAlloc->Release();
}

// The bit of the domain whose tree holds the handle: its owner. The owner
// rule passes over bit 15, so a blob that only the domain of bit 15 still
// holds has no owner; that domain holds it then.
uint32_t TreeHolder(const EntityHandleBase& handle)
{
    const uint32_t refs = handle.domRefMaskList;
    return handle.memOwnerRefMask ? handle.memOwnerRefMask : refs & (~refs + 1);
}

void RemoveFromRegistry(EntityManager* entities, EntityHandleBase* handle)
{
    EntityManager::HandleList::Iterator it(EntityManager::HandleList::HeaderOf(handle));
    entities->RemoveHandle(it);
}

} // namespace

bool BlobGlob::InsertBlobloid(uint64_t uid, const BlobAddArg& arg, uint32_t refMask, DomainPriv* domain)
{
    EntityManager* entities = World::GetEntityManager();
    if (!entities)
    {
        DropBlob(arg);
        return false;
    }
    const auto mask = static_cast<uint16_t>(refMask);
    // Most blobs are new: their handle is made in the look-up's descent.
    bool inserted = false;
    EntityHandleBase* present = entities->FindOrInsertHandle(uid, inserted);
    if (!present)
    {
        DropBlob(arg);
        return false;
    }
    EntityHandleBase* handle = inserted ? present : nullptr;
    const bool listed = !inserted && (present->domRefMaskList & mask);
    if (!inserted)
    {
        // A copy another domain holds stays, whatever the language: replacing
        // it would pull the blob from under that domain's entity.
        const bool othersHold = (present->domRefMaskList & ~mask) != 0;
        if (othersHold || !present->DoOverWrite(arg))
        {
            DropBlob(arg);
            // The domain holds the present copy from now on, so that another
            // holder's unload does not free it.
            if (!listed)
            {
                present->AddDomainRef(mask);
                domain->AddUID(uid);
            }
            return false;
        }
        RemoveBlobloid(present, refMask);
        handle = entities->InsertHandle(uid);
        if (!handle)
        {
            DropBlob(arg);
            return false;
        }
    }
    if (!handle->InitForBlobloid(arg))
    {
        // Refused by its check and fix (reported): the handle goes, and with it
        // the blob's memory.
        RemoveFromRegistry(entities, handle);
        return false;
    }
    handle->AddDomainRef(mask);
    if (listed)
        domain->myHandleTree.Insert(handle); // the replaced copy's uid is listed already
    else
        domain->AddUIDItem(handle);
    return true;
}

void BlobGlob::RemoveBlobloid(EntityHandleBase* handle, uint32_t refMask)
{
    DomainMgr* domains = GetDomainMgr();
    const uint32_t holder = TreeHolder(*handle);
    DomainPriv* holderDomain = holder == refMask && domains ? domains->FindByMask(holder) : nullptr;
    if (holderDomain)
        holderDomain->ForgetHandle(handle);

    handle->RemDomainRef(static_cast<uint16_t>(refMask));
    if (handle->domRefMaskList != 0)
    {
        if (holder == refMask && domains)
        {
            if (DomainPriv* next = domains->FindByMask(TreeHolder(*handle)))
                next->AdoptHandle(handle);
        }
        return;
    }

    if (handle->domainActive)
    {
        handle->domainActive = false;
        handle->Deactivate();
    }
    if (handle->rc.count > 0)
        OSReport("Domains: blob 0x%016llX is released while %d reference(s) to its entity remain\n",
                 static_cast<unsigned long long>(handle->blobUID), handle->rc.count);
    handle->RemoveEntityFromWorld();
    if (EntityManager* entities = World::GetEntityManager())
        RemoveFromRegistry(entities, handle);
}

} // namespace Domains
