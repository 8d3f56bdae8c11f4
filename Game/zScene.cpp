// Look-ups of the scene's objects.
#include "Game/zScene.h"

#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/World/EntityManager.h"

// Finds live objects by uid through the entity manager's handles; a name is first hashed and
// mapped to its uid. No manager or no handle gives null.
xBase* zSceneFindObject(uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    return handle ? xBaseFromEntity(handle->entity) : nullptr;
}

xBase* zSceneFindObject(const char* name)
{
    return zSceneFindObject(xUIDMgrFindUID(xStrHash(name)));
}
