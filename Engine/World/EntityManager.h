// The registry of every loaded blob: a fixed pool of handles, a tree by uid and
// one tree per type index, all intrusive.
#pragma once

#include "Engine/Util/PoolList.h"
#include "Engine/Util/RTTIDTable.h"
#include "Engine/World/Entity.h"

#include <cstddef>

namespace World {

// Handles a manager can hold at once.
constexpr int kEntityHandleCount = 13824;

// The trees name their node by its offset in the handle. The handle derives from
// the blobloid, so it is not standard-layout, but the offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
using HandleTreeByUid = EmbeddedTreeAVL<EntityHandleBase, EntityHandleCmp, offsetof(EntityHandleBase, byUidNode)>;
using HandleTreeByType = EmbeddedTreeAVL<EntityHandleBase, EntityHandleCmp, offsetof(EntityHandleBase, byTypeNode)>;
#pragma GCC diagnostic pop

class EntityManager
{
public:
    using HandleList = Util::PoolList<EntityHandleBase>;

    // Takes the handle pool and the type trees from the global heap; false,
    // reported, when memory is short.
    bool Init();
    // Removes every handle, releasing its blob (entities are not deactivated:
    // the domains unload first), and frees the pool and the type trees.
    void Done();

    EntityHandleBase* FindHandle(uint64_t uid) const;
    // The handle's blob data (its stored record), or null.
    void* FindAsset(uint64_t uid) const;
    // The same, only when the blob is of type index `type` (its record is then
    // checked and fixed as that type's); null otherwise.
    void* FindAssetOfType(uint64_t uid, uint32_t type) const;

    // A new empty handle for `uid`, in the tree by uid. It does not look for an
    // existing handle with the uid (the caller does). Null, reported, when every
    // handle is in use.
    EntityHandleBase* InsertHandle(uint64_t uid);
    // The handle of `uid`, or a new empty one put in the tree by uid in the
    // same descent (`inserted` set). Null, reported, when there is none and
    // every handle is in use.
    EntityHandleBase* FindOrInsertHandle(uint64_t uid, bool& inserted);
    void ByTypeInsert(EntityHandleBase* handle);
    // Removes the handle from the trees, releases its blob and returns its node to
    // the pool; it touches neither the entity nor the domain's tree. Nothing for
    // a handle that is not in the list.
    void RemoveHandle(EntityHandleBase* handle);
    void RemoveHandle(HandleList::Iterator& it);

    uint32_t CountEntityByType(uint32_t type) const;
    // The n-th handle of a type in ascending uid order (from 0), or null.
    EntityHandleBase* FindEntityHandleByType(uint32_t type, uint32_t n) const;
    Entity* FindEntityByType(uint32_t type, uint32_t n) const;

    int HandleCount() const { return handleList.Size(); }
    HandleList& Handles() { return handleList; }

    HandleList handleList;

    static HandleTreeByUid g_handleSortedTree;
    static HandleTreeByType* g_handleTypeTrees; // one per type index

private:
    // A handle from the pool with its uid set, in no tree; null, reported,
    // when every handle is in use.
    EntityHandleBase* NewHandle(uint64_t uid);

    HandleList::Node* pool_ = nullptr;
};

// The manager; null before the entity-manager module's start-up.
EntityManager* GetEntityManager();

// Make and remove the manager (the entity-manager module's start-up and
// shut-down; tools and tests that run no modules call them directly).
bool CreateEntityManager();
void DestroyEntityManager();

} // namespace World
