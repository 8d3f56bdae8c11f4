// The behaviour-tree depot.
#include "Game/zBTDepot.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Game/zBTBuilder.h"
#include "Game/zBTClient.h"
#include "Game/zBTFactory.h"
#include "Game/zSceneSteps.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/BehaviorTree.h"

// Builds a tree from each behaviour-tree asset at scene start and hands the trees out by asset id.
// The factory has to start first; the table lives in the scene's memory, so the exit just forgets
// it.
zBTDepot::ItemEntry* zBTDepot::entries = nullptr;
int zBTDepot::entryCount = 0;

namespace {
zBTDepotItemCreator sTreeCreator;
}

int zBTDepotItemCreator::GetItemCount() const
{
    return xSTAssetCountByType(kSourceAssetType);
}

// A missing asset gives id 0 and no tree.
zBT* zBTDepotItemCreator::Create(int index, uint64_t& sourceID)
{
    uint32_t size = 0;
    const auto* asset = static_cast<const Sext::BehaviorTree*>(xSTFindAssetByType(kSourceAssetType, index, &size));
    item = nullptr;
    sourceID = 0;
    if (!asset)
        return nullptr;
    sourceID = asset->id.Uid.Get();
    item = zBTBuilder::Build(asset);
    return item;
}

// The slot of a tree that fails to build stays in the table with a null item.
void zBTDepot::SceneInit()
{
    entries = nullptr;
    entryCount = 0;
    const int count = sTreeCreator.GetItemCount();
    if (count <= 0)
        return;
    entries = Memory::NewArray<ItemEntry>(xMemStatic, eMemMgrTag_AI_Depot, static_cast<unsigned long>(count));
    if (!entries)
    {
        OSReport("zBTDepot: the scene's memory level has no room for %d trees\n", count);
        return;
    }
    // Set only once the array exists, so FindTree never walks a null table.
    entryCount = count;
    for (int i = 0; i < count; ++i)
        entries[i].item = sTreeCreator.Create(i, entries[i].sourceID);
}

void zBTDepot::SceneExit()
{
    entries = nullptr;
    entryCount = 0;
}

void zBTInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_BEHAVIOUR_TREE_FACTORY_AND_DEPOT, SCENE_OWNER_BEHAVIOUR_TREES, [](zScene*, float) {
        if (zBTFactory::SceneInit())
            zBTDepot::SceneInit();
    });
    zSceneInstallDuty(SCENE_DUTY_EXIT_BEHAVIOUR_TREE_FACTORY, SCENE_OWNER_BEHAVIOUR_TREES, [](zScene*, float) {
        // Clients go first, then the trees, then the factory that the depot was built on.
        zBTClient::SceneExit();
        zBTDepot::SceneExit();
        zBTFactory::SceneExit();
    });
}

void zBTRemoveSceneDuties()
{
    zSceneRemoveDuties(SCENE_OWNER_BEHAVIOUR_TREES);
}

// The first match wins; null means an unknown id or a tree that was not built.
zBT* zBTDepot::FindTree(uint64_t id)
{
    for (int i = 0; i < entryCount; ++i)
    {
        if (entries[i].sourceID == id)
            return entries[i].item;
    }
    return nullptr;
}
