// Entities and entity handles: registration with the one fix of a blob,
// reference counting and the life of the live entity.
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"

#include <string>

namespace World {

Entity::Entity(EntityHandleBase* owner) : typeID(Util::RTTID_ENTITY), handle(owner) {}

void Entity::TotalHackReplaceHandle(EntityHandleBase* newHandle)
{
    handle = newHandle;
    typeID = newHandle->typeID;
}

int EntityHandleCmp::operator()(const EntityHandleBase& a, const EntityHandleBase& b) const
{
    return (*this)(a.blobUID, b);
}

int EntityHandleCmp::operator()(uint64_t uid, const EntityHandleBase& b) const
{
    return uid < b.blobUID ? -1 : uid > b.blobUID ? 1 : 0;
}

namespace {

// Types whose blobs arrive before their record is declared: reported once each.
bool s_reportedUndeclared[Util::RTTID_TYPE_COUNT];

// "CollisionMeshBlob": the one type whose blobs begin with the physics header.
constexpr uint32_t kCollisionMeshType = 34;

} // namespace

bool EntityHandleBase::InitForBlobloid(const Domains::BlobAddArg& arg)
{
    entity = nullptr;
    if (!InitFromAddArg(arg))
    {
        OSReport("EntityManager: no memory to copy blob 0x%016llX (%d bytes); refused\n",
                 static_cast<unsigned long long>(blobUID), blobSize);
        return false;
    }
    typeID = Util::RTTID_FindKey(static_cast<uint32_t>(wmlTypeID));

    // Only a collision-mesh blob carries the physics header before its record;
    // the record of any other type lies at the blob's start, where its readers
    // look for it, even when its first word happens to read as the header's tag.
    void* data = BlobData();
    void* record = typeID == kCollisionMeshType
                       ? xHavok_GetCollMeshBlobData(data, blobSize > 0 ? static_cast<size_t>(blobSize) : 0)
                       : data;
    if (data && !record)
    {
        OSReport("EntityManager: blob 0x%016llX of type %s refused: its collision-mesh header claims more than its "
                 "%d bytes\n",
                 static_cast<unsigned long long>(blobUID), Util::g_rttidDataTable[typeID].tidName, blobSize);
        return false;
    }
    if (!InitialFixup(record))
        return false;
    GetEntityManager()->ByTypeInsert(this);
    return true;
}

bool EntityHandleBase::InitialFixup(void* record)
{
    const Util::RTTID_Data& type = Util::g_rttidDataTable[typeID];
    if (!type.fixCB)
    {
        if (Util::g_rttidTypeRows[typeID].hasFix && !s_reportedUndeclared[typeID])
        {
            s_reportedUndeclared[typeID] = true;
            OSReport("EntityManager: no record is declared for type %s; its blobs stay as stored\n", type.tidName);
        }
        return true;
    }
    char* data = static_cast<char*>(BlobData());
    std::string error;
    std::string note;
    if (!data || !Schema::CheckAndFix(*type.fixCB, data, data + blobSize, static_cast<char*>(record), &error, &note))
    {
        OSReport("EntityManager: blob 0x%016llX of type %s (%d bytes) refused: %s\n",
                 static_cast<unsigned long long>(blobUID), type.tidName, blobSize,
                 data ? error.c_str() : "it has no data");
        return false;
    }
    if (!note.empty())
        OSReport("EntityManager: blob 0x%016llX of type %s: %s\n", static_cast<unsigned long long>(blobUID),
                 type.tidName, note.c_str());
    return true;
}

void EntityHandleBase::Activate()
{
    if (rc.count == 0)
        entity = ActivateEntity();
    rc.AddRef();
}

void EntityHandleBase::Deactivate()
{
    rc.Release();
    if (rc.count == 0)
    {
        if (entity)
            DeactivateEntity(entity);
        entity = nullptr;
    }
}

Entity* EntityHandleBase::ActivateEntity()
{
    const Util::RTTID_CreateFn create = Util::g_rttidDataTable[typeID].createCB;
    return create ? create(this, BlobData()) : nullptr;
}

void EntityHandleBase::DeactivateEntity(Entity* e)
{
    e->Deactivate();
}

void EntityHandleBase::AddEntityToWorld()
{
    if (rc.count == 1)
        AddEntity(this);
}

void EntityHandleBase::RemoveEntityFromWorld()
{
    RemoveEntity(this);
}

} // namespace World
