// Collision-mesh blobs: finding the record behind the header, loading the
// payload once a blob, and the blob's entity.
#include "Engine/Physics/CollisionMeshBlob.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Physics/PhysicsPayload.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"
#include "Shared/Assets/BigEndian.h"

#include <string>

namespace {

// The loaded containers, by blob address (the blob's own cache word stays 0: an
// address does not fit it). An entry lives while an entity of its blob does.
struct LoadedPayload
{
    // The address is the key, so a blob must stay in place from its load to its last release.
    const void* blob;
    // The table owns one reference, given up when the last user releases the blob.
    hkRootLevelContainer* container;
    // Holds not yet released, one for each xHavok_LoadPhysicsData call that reached the container.
    int users;
};
hkArray<LoadedPayload> s_loaded;

// The pointer is good only until the table next grows or loses an entry, so use it at once and do
// not store it.
LoadedPayload* FindLoaded(const void* blob)
{
    for (LoadedPayload& entry : s_loaded)
    {
        if (entry.blob == blob)
            return &entry;
    }
    return nullptr;
}

} // namespace

void xHavok_ReleasePhysicsData(const void* blob)
{
    for (size_t i = 0; i < s_loaded.size(); ++i)
    {
        // The address is compared first, so only the matching entry is counted down. A blob that
        // is not in the table, such as one without a payload, changes nothing.
        if (s_loaded[i].blob == blob && --s_loaded[i].users == 0)
        {
            s_loaded[i].container->removeReference();
            s_loaded.erase(s_loaded.begin() + ptrdiff_t(i));
            return;
        }
    }
}

void* xHavok_GetCollMeshBlobData(void* blob, size_t blobSize)
{
    // Fewer than 8 bytes cannot hold the tag and the payload size, so such a blob is passed
    // through as one without a header.
    if (!blob || blobSize < 8 || Endian::LoadBig<uint32_t>(blob) != kCollMeshBlobTag)
        return blob;
    const uint64_t packfileSize = Endian::LoadBig<uint32_t>(static_cast<char*>(blob) + 4);
    // The header size is checked before it is subtracted, so the difference cannot wrap. A
    // 1000-byte blob may claim at most 984 payload bytes; at exactly 984 the record address is the
    // blob's end, which the caller must still check for room.
    if (blobSize < kCollMeshBlobHeaderSize || packfileSize > blobSize - kCollMeshBlobHeaderSize)
        return nullptr;
    return static_cast<char*>(blob) + kCollMeshBlobHeaderSize + packfileSize;
}

// Works from the outside in: the header locates the record, the record must fit, then the payload
// is loaded or found in the table, and only after all checks is a hold counted. A null return
// therefore never leaves a hold to release.
World::CollisionMeshBlobAsset* xHavok_LoadPhysicsData(void* blob, size_t blobSize, const hkRootLevelContainer** root,
                                                      int* collFilter)
{
    void* record = xHavok_GetCollMeshBlobData(blob, blobSize);
    if (!record)
    {
        OSReport("Physics: collision mesh refused: its header claims more than its %zu bytes\n", blobSize);
        return nullptr;
    }
    const size_t recordOffset = size_t(static_cast<char*>(record) - static_cast<char*>(blob));
    // The record's address was only proved to lie within or at the end of the blob, so its full
    // size is checked before anyone reads a field.
    if (blobSize - recordOffset < sizeof(World::CollisionMeshBlobAsset))
    {
        OSReport("Physics: collision mesh refused: no room for its record in %zu bytes\n", blobSize);
        return nullptr;
    }
    auto* asset = static_cast<World::CollisionMeshBlobAsset*>(record);
    // Either there is no header or the payload size is 0. No container is loaded and no hold is
    // taken, so the caller can tell by its root still being null that it has nothing to release.
    if (record == blob || recordOffset == kCollMeshBlobHeaderSize)
        return asset;

    const char* bytes = static_cast<const char*>(blob);
    LoadedPayload* loaded = FindLoaded(blob);
    if (!loaded)
    {
        std::string error;
        hkRootLevelContainer* container =
            Physics::LoadPayload(bytes + kCollMeshBlobHeaderSize, recordOffset - kCollMeshBlobHeaderSize, &error);
        if (!container)
        {
            OSReport("Physics: collision mesh refused: %s\n", error.c_str());
            return nullptr;
        }
        // The triangle records must cover every triangle a shape key can name.
        const uint64_t room = (blobSize - recordOffset - sizeof(World::CollisionMeshBlobAsset)) / sizeof(World::TriangleInfo);
        // GetTriangleInfo trusts this count as its only limit, so it must not exceed what the blob
        // holds. With 80 bytes behind the record there is room for 10 records of 8 bytes, and a
        // count of 11 is refused.
        if (container->m_triangleInfoCount > room)
        {
            OSReport("Physics: collision mesh refused: %u triangle records do not fit its %zu bytes\n",
                     container->m_triangleInfoCount, blobSize);
            container->removeReference();
            return nullptr;
        }
        // The entry starts with no users because the increment below counts the first hold in the
        // same way as later ones.
        s_loaded.push_back({blob, container, 0});
        loaded = &s_loaded.back();
    }
    // The hold is counted even when the caller passes a null root, so it must be released all the
    // same.
    ++loaded->users;
    if (collFilter)
        *collFilter = int(Endian::LoadBig<uint32_t>(bytes + 8));
    // The container is lent, not given: callers end their hold with xHavok_ReleasePhysicsData and
    // do not drop the reference themselves.
    if (root)
        *root = loaded->container;
    return asset;
}

namespace World {

namespace {
// Surface entities of triangle records.
constexpr uint32_t kSurfaceGamePlayType = 97;
} // namespace

Entity* CollisionMeshBlobEntity::Create(EntityHandleBase* handle, void* blob)
{
    const size_t blobSize = handle->blobSize > 0 ? size_t(handle->blobSize) : 0;
    const hkRootLevelContainer* root = nullptr;
    int collFilter = 0;
    CollisionMeshBlobAsset* record = xHavok_LoadPhysicsData(blob, blobSize, &root, &collFilter);
    if (!record)
    {
        OSReport("Physics: collision mesh 0x%016llX refused\n", UidOf(handle));
        return nullptr;
    }
    // A negative count is treated as none, since it sizes the block and bounds the loops below.
    const int surfaces = record->numSurfaces.get() > 0 ? record->numSurfaces.get() : 0;
    const size_t tableOffset = (sizeof(CollisionMeshBlobEntity) + 15) & ~size_t(15);
    // The entity and its surface table share one block, the table starting at the next multiple of
    // 16: an entity of 200 bytes would put it at offset 208. The table is thus never freed
    // separately.
    auto* entity = NewEntityInBlock<CollisionMeshBlobEntity>(tableOffset + size_t(surfaces) * sizeof(EntityHandleBase*),
                                                             16, eMemMgrTag_EntBlobs, handle);
    if (!entity)
    {
        // Without an entity no Destroy will follow, so the hold just taken is given back here.
        if (root)
            xHavok_ReleasePhysicsData(blob);
        return nullptr;
    }
    entity->typeID = handle->typeID;
    // Set only when a hold was taken, which is how Destroy knows whether to release one.
    entity->blobData = root ? blob : nullptr;
    entity->memBlock = entity;
    entity->physicsDataContainer = root;
    entity->collFilter = collFilter;
    for (int i = 0; i < 3; ++i)
    {
        entity->triMesh.AABBCenter[i] = record->AABBCenter[i].get();
        entity->triMesh.AABBExtents[i] = record->AABBExtents[i].get();
    }
    // The records directly follow the mesh record and are read in place, so the blob must outlive
    // the entity.
    entity->triMesh.triInfo = reinterpret_cast<const TriangleInfo*>(record + 1);
    // With a payload, its count of triangle records; without one, what the blob holds.
    const size_t recordEnd = size_t(reinterpret_cast<char*>(record + 1) - static_cast<char*>(blob));
    // The payload's count was checked against the blob during loading. The other count is the
    // remaining bytes divided by 8, with a partial record at the end dropped.
    entity->triangleCount = root ? root->m_triangleInfoCount : uint32_t((blobSize - recordEnd) / sizeof(TriangleInfo));
    entity->numSurfaces = surfaces;
    entity->surfaceTable = reinterpret_cast<EntityHandleBase**>(reinterpret_cast<char*>(entity) + tableOffset);
    const Sext::uid* ids = record->surfaces.Get();
    for (int i = 0; i < surfaces; ++i)
        entity->surfaceTable[i] = ActivateUid(ids[i].Get(), kSurfaceGamePlayType, handle, "its surface", false);
    return entity;
}

CollisionMeshBlobEntity::~CollisionMeshBlobEntity() = default;

void CollisionMeshBlobEntity::Destroy()
{
    // The handles are released before the block goes, because the table that lists them lies
    // inside it.
    for (int i = 0; i < numSurfaces; ++i)
        ReleaseHandle(surfaceTable[i]);
    if (blobData)
        xHavok_ReleasePhysicsData(blobData);
    DestroyEntityBlock(this);
}

hkpPhysicsSystem* CollisionMeshBlobEntity::GetPhysicsSystem(int index, int skip) const
{
    // skip selects among the physics data and index among the systems of the one found. A mesh
    // without a payload has no container and gives null.
    const hkpPhysicsData* data = physicsDataContainer ? physicsDataContainer->findPhysicsData(skip) : nullptr;
    if (!data || index < 0 || size_t(index) >= data->getPhysicsSystems().size())
        return nullptr;
    return data->getPhysicsSystems()[size_t(index)];
}

const hkpShape* CollisionMeshBlobEntity::GetPhysicsShape(int skip) const
{
    return physicsDataContainer ? physicsDataContainer->findShape(skip) : nullptr;
}

const TriangleInfo* CollisionMeshBlobEntity::GetTriangleInfo(uint32_t shapeKey) const
{
    // The key is used directly as the record index. It is unsigned, so one comparison covers the
    // whole range: with 10 triangles, keys 0 to 9 give a record.
    return shapeKey < triangleCount ? triMesh.triInfo + shapeKey : nullptr;
}

EntityHandleBase* CollisionMeshBlobEntity::GetSurface(int surfaceID) const
{
    // Surface ids are signed 16-bit values in the triangle records, so a negative id is possible
    // and gives null, as does one past the table.
    return surfaceID >= 0 && surfaceID < numSurfaces ? surfaceTable[surfaceID] : nullptr;
}

namespace {

Entity* CreateCollisionMesh(EntityHandleBase* handle, void* blob)
{
    return CreateGuarded(handle, blob, kCollMeshBlobHeaderSize, &CollisionMeshBlobEntity::Create);
}

// Constructed during static initialisation, which ties the type name to its create function
// without a call from elsewhere in this code.
Util::RTTID_CreateRegistration s_collisionMeshCreate("CollisionMeshBlob", &CreateCollisionMesh);

} // namespace

} // namespace World
