// The POW manager's factory and its place among the game modules.
#include "Game/WorldObjects/zPOWManager.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zPOWGroup.h"
#include "Platform/OS/OS.h"

// Serves the memory for the loose physics objects from one factory that lives as long as a scene.
// ScenePrepare must run before Alloc can give anything, and the groups' blocks must come back
// before SceneExit drops the pages. A flag shared by ScenePrepare and Alloc marks the first
// failure of the scene and changes how later requests are made.
zPOWManager gPOWManager;
Memory::Factory zPOWManager::factory;
bool zPOWManager::s_reportedFull = false;

void zPOWManager::ScenePrepare()
{
    s_reportedFull = false;
    void* block = xMemAlloc(Memory::GlobalHeap, kFactoryBytes, 0, eMemMgrTag_Physics);
    if (!block)
    {
        factory.Deinitialize();
        OSReport("zPOWManager: no memory for the POW factory; POW groups of this scene have no objects\n");
        return;
    }
    factory.Initialize(block, kFactoryBytes, kFactoryPageSize, nullptr);
}

void zPOWManager::SceneExit()
{
    if (zScene* scene = globals.sceneCur)
        scene->ForEach<zPOWGroup>(zPOWGroup::kType, [](zPOWGroup* group) { group->SceneExit(); });
    factory.Deinitialize();
}

void* zPOWManager::Alloc(unsigned size, Memory::eFactoryMemType type)
{
    if (!factory.pagesStart)
        return nullptr;
    // After one failure the scene stays on TryAllocMem; only ScenePrepare returns it to AllocMem.
    if (s_reportedFull)
        return factory.TryAllocMem(size);
    void* block = factory.AllocMem(size, type);
    s_reportedFull = block == nullptr;
    return block;
}

void zPOWManager::Free(void* block)
{
    factory.DeallocMem(block);
}

void zPOWManager_Startup()
{
    g_gameModules[GAME_MODULE_POW_MANAGER] = &gPOWManager;
}

void zPOWManager_Remove()
{
    if (g_gameModules[GAME_MODULE_POW_MANAGER] == &gPOWManager)
        g_gameModules[GAME_MODULE_POW_MANAGER] = nullptr;
}
