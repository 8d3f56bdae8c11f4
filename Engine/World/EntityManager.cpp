// The entity manager and its module.
#include "Engine/World/EntityManager.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"

namespace World {

// Holds the handles of loaded blobs in a fixed pool and finds them by uid or by type through trees
// threaded through the handles themselves. A handle enters the uid tree through InsertHandle or
// FindOrInsertHandle, and joins its type's tree only when registration calls ByTypeInsert with the
// type known. RemoveHandle undoes both links and gives the node back. The trees are static while
// the pool belongs to the instance, so one manager can exist at a time. The module below creates
// it at start-up stage 0 and destroys it at shut-down stage 0; the dump section walks the uid
// tree.
HandleTreeByUid EntityManager::g_handleSortedTree;
HandleTreeByType* EntityManager::g_handleTypeTrees = nullptr;

namespace {

EntityManager* s_entityManager = nullptr;

} // namespace

EntityManager* GetEntityManager()
{
    return s_entityManager;
}

bool CreateEntityManager()
{
    if (s_entityManager)
        return true;
    Util::RTTID_TableInit();
    EntityManager* manager = Memory::New<EntityManager>(Memory::GlobalHeap, eMemMgrTag_EntityManager);
    if (manager && !manager->Init())
    {
        Memory::Delete(Memory::GlobalHeap, manager);
        manager = nullptr;
    }
    // Set only after Init has succeeded, so GetEntityManager returns null while Init runs and
    // after a failure.
    s_entityManager = manager;
    return manager != nullptr;
}

void DestroyEntityManager()
{
    if (!s_entityManager)
        return;
    // The pointer stays set while Done runs, so code reached from there can still get the manager.
    s_entityManager->Done();
    Memory::Delete(Memory::GlobalHeap, s_entityManager);
    s_entityManager = nullptr;
}

bool EntityManager::Init()
{
    pool_ = Memory::NewArray<HandleList::Node>(Memory::GlobalHeap, eMemMgrTag_EntityManager,
                                               kEntityHandleCount, 16);
    g_handleTypeTrees = Memory::NewArray<HandleTreeByType>(Memory::GlobalHeap, eMemMgrTag_EntityManager,
                                                           Util::RTTID_TYPE_COUNT, 16);
    if (!pool_ || !g_handleTypeTrees)
    {
        OSReport("EntityManager: no memory for %d handles\n", kEntityHandleCount);
        Done();
        return false;
    }
    handleList.SetPool(pool_, kEntityHandleCount);
    g_handleSortedTree.Clear();
    return true;
}

void EntityManager::Done()
{
    // Each pass takes the first handle afresh, because RemoveHandle erases the node it is given.
    // RemoveEntity goes first, while the handle still has its uid, type and blob.
    while (!handleList.Empty())
    {
        HandleList::Iterator it = handleList.Begin();
        RemoveEntity(&*it);
        RemoveHandle(it);
    }
    handleList.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, pool_, kEntityHandleCount);
    pool_ = nullptr;
    g_handleSortedTree.Clear();
    Memory::DeleteArray(Memory::GlobalHeap, g_handleTypeTrees, Util::RTTID_TYPE_COUNT);
    g_handleTypeTrees = nullptr;
}

EntityHandleBase* EntityManager::FindHandle(uint64_t uid) const
{
    return g_handleSortedTree.Find(uid);
}

void* EntityManager::FindAsset(uint64_t uid) const
{
    EntityHandleBase* handle = FindHandle(uid);
    return handle ? handle->BlobData() : nullptr;
}

void* EntityManager::FindAssetOfType(uint64_t uid, uint32_t type) const
{
    EntityHandleBase* handle = FindHandle(uid);
    // The type index must be equal; a handle of a derived type gives null.
    return handle && handle->typeID == type ? handle->BlobData() : nullptr;
}

EntityHandleBase* EntityManager::NewHandle(uint64_t uid)
{
    EntityHandleBase* handle = handleList.PushBack();
    if (!handle)
    {
        OSReport("EntityManager: all %d handles are in use; blob 0x%016llX is not registered\n", kEntityHandleCount,
                 static_cast<unsigned long long>(uid));
        return nullptr;
    }
    // The uid must be set before the handle goes into a tree, since the trees order by blobUID.
    handle->blobUID = uid;
    return handle;
}

EntityHandleBase* EntityManager::InsertHandle(uint64_t uid)
{
    EntityHandleBase* handle = NewHandle(uid);
    if (handle)
        g_handleSortedTree.Insert(handle);
    return handle;
}

EntityHandleBase* EntityManager::FindOrInsertHandle(uint64_t uid, bool& inserted)
{
    return g_handleSortedTree.FindOrInsert(uid, [&] { return NewHandle(uid); }, inserted);
}

void EntityManager::ByTypeInsert(EntityHandleBase* handle)
{
    // typeID picks the tree here and again in RemoveHandle, so it must be final before this call:
    // a later change would leave the handle linked in the old tree.
    g_handleTypeTrees[handle->typeID].Insert(handle);
}

void EntityManager::RemoveHandle(EntityHandleBase* handle)
{
    // Erasing needs a list iterator, so this walks the list to find one; the cost grows with the
    // number of handles.
    for (HandleList::Iterator it = handleList.Begin(); it != handleList.End(); ++it)
    {
        if (&*it == handle)
        {
            RemoveHandle(it);
            return;
        }
    }
}

void EntityManager::RemoveHandle(HandleList::Iterator& it)
{
    // Both trees delete by uid, not by pointer. Comparing the found handle with this one keeps a
    // second handle of the same uid from unlinking the first.
    EntityHandleBase* handle = &*it;
    // A handle refused at registration is in no type tree; only unlink what is
    // linked under its own key.
    if (g_handleSortedTree.Find(handle->blobUID) == handle)
        g_handleSortedTree.Delete(handle->blobUID);
    HandleTreeByType& byType = g_handleTypeTrees[handle->typeID];
    if (byType.Find(handle->blobUID) == handle)
        byType.Delete(handle->blobUID);
    // The handle is released only after both unlinks, which read its uid and type. The caller's
    // iterator then takes what Erase returns, as its old node is back in the pool.
    handle->Done();
    it = handleList.Erase(it);
}

uint32_t EntityManager::CountEntityByType(uint32_t type) const
{
    return type < Util::RTTID_TYPE_COUNT ? static_cast<uint32_t>(g_handleTypeTrees[type].Size()) : 0;
}

EntityHandleBase* EntityManager::FindEntityHandleByType(uint32_t type, uint32_t n) const
{
    if (type >= Util::RTTID_TYPE_COUNT)
        return nullptr;
    // With three handles of the type, n = 2 takes two steps and gives the highest uid; n = 3 runs
    // off the end and gives null.
    HandleTreeByType::Iterator it = g_handleTypeTrees[type].Begin();
    for (uint32_t i = 0; i < n && !it.AtEnd(); ++i)
        ++it;
    return it.Get();
}

Entity* EntityManager::FindEntityByType(uint32_t type, uint32_t n) const
{
    EntityHandleBase* handle = FindEntityHandleByType(type, n);
    return handle ? handle->entity : nullptr;
}

namespace {

// Makes the manager in start-up and removes it in shut-down (first stage of each).
class EntityMgrModule : public System::Module
{
public:
    EntityMgrModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }

    void Startup(int stage) override
    {
        if (stage == 0 && CreateEntityManager())
            entityMgr = GetEntityManager();
    }

    void Shutdown(int stage) override
    {
        if (stage != 0)
            return;
        DestroyEntityManager();
        entityMgr = nullptr;
    }

    EntityManager* entityMgr = nullptr;
};

// Statics in one source file are built in order of definition, so the module exists before the
// registrator receives its address.
EntityMgrModule s_entityMgrModule;
System::ModuleRegistrator s_entityMgrRegistrator(&s_entityMgrModule, "EntityMgrModule");

// Every registered handle, for the state dump.
void WriteHandles(System::JsonWriter& json)
{
    // The array is opened and closed even without a manager, so the section then holds an empty
    // list.
    json.BeginArray();
    if (GetEntityManager())
    {
        for (HandleTreeByUid::Iterator it = EntityManager::g_handleSortedTree.Begin(); !it.AtEnd(); ++it)
        {
            const EntityHandleBase& h = *it;
            json.BeginObject();
            json.Key("uid");
            json.Hex(h.blobUID);
            json.Key("type");
            json.Int(h.typeID);
            json.Key("typeName");
            json.String(Util::g_rttidDataTable[h.typeID].tidName);
            json.Key("size");
            json.Int(h.blobSize);
            json.Key("lang");
            json.Hex(h.langID);
            json.Key("live");
            json.Bool(h.entity != nullptr);
            json.EndObject();
        }
    }
    json.EndArray();
}

System::StateDumpSection s_handlesSection("handles", WriteHandles);

} // namespace

} // namespace World
