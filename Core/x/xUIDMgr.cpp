// Look-up of objects by name through the "UID Reference" and "UID Model
// Reference" records. The search is linear over the records of the registered
// scene packs, pack by pack in slot order and by uid within a pack (the packs'
// tables of contents), and the first match wins; there is no cache.
#include "Core/x/xUIDMgr.h"

#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUtil.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Control.h"

namespace {

constexpr uint32_t kUIDReferenceType = 95;
constexpr uint32_t kUIDModelReferenceType = 96;

// The record of a loaded blob, or null for one with fewer bytes than the record:
// a "UID Reference" is not checked when it loads (it has no fix).
template <class R>
R* RecordOf(const World::EntityHandleBase& handle)
{
    void* data = handle.BlobData();
    if (!data || handle.blobSize < static_cast<int>(sizeof(R)))
    {
        static xReportOnce once;
        once("xUIDMgr: name record 0x%016llX has %d bytes, fewer than its %zu; passed over\n",
             static_cast<unsigned long long>(handle.blobUID), handle.blobSize, sizeof(R));
        return nullptr;
    }
    return static_cast<R*>(data);
}

// The first record of `type` over the registered packs whose name hash
// matches, or null.
template <class R>
R* FindNamed(uint32_t type, uint32_t nameHash)
{
    const int count = xSTAssetCountByType(type);
    for (int n = 0; n < count; ++n)
    {
        const World::EntityHandleBase* handle = xSTFindHandleByType(type, n);
        R* record = handle ? RecordOf<R>(*handle) : nullptr;
        if (record && record->nameHash.get() == nameHash)
            return record;
    }
    return nullptr;
}

} // namespace

uint64_t xUIDMgrFindUID(uint32_t nameHash)
{
    const Sext::UIDReference* record = FindNamed<Sext::UIDReference>(kUIDReferenceType, nameHash);
    return record ? record->target.Get() : 0;
}

World::ModelInstanceAsset* xUIDMgrFindModelInstanceAsset(uint32_t nameHash)
{
    Sext::UIDModelReference* record = FindNamed<Sext::UIDModelReference>(kUIDModelReferenceType, nameHash);
    return record ? &record->mia : nullptr;
}

World::ModelInstanceAsset* xUIDMgrModelReference(uint64_t uid)
{
    const World::EntityManager* manager = uid ? World::GetEntityManager() : nullptr;
    auto* record = manager ? static_cast<Sext::UIDModelReference*>(manager->FindAssetOfType(uid, kUIDModelReferenceType))
                           : nullptr;
    return record ? &record->mia : nullptr;
}

const World::ModelInstanceAsset* xUIDMgrModelOrMissing(const World::ModelInstanceAsset* asset)
{
    if (asset && asset->modelPrototypeID.Get() != 0)
        return asset;
    return xUIDMgrFindModelInstanceAsset(xStrHash("MissingModel_ModelReference"));
}

void* xUIDMgrFindAsset(uint32_t nameHash, uint32_t* size)
{
    const uint64_t uid = xUIDMgrFindUID(nameHash);
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    if (!handle || !handle->BlobData())
        return nullptr;
    if (size)
        *size = static_cast<uint32_t>(handle->blobSize);
    return handle->BlobData();
}
