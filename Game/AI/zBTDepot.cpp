// The behaviour-tree depot.
#include "Game/AI/zBTDepot.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Game/AI/zBTBuilder.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTFactory.h"
#include "Game/Frame/zSceneSteps.h"
#include "Schema/Sext/BehaviorTree.h"

// Builds the scene's behaviour trees from their assets and finds them by asset id. The depot goes
// through its creator, which hands each asset to the builder; two scene duties fill and clear it.
zDepot<zBT, 1> zBTDepot::depot;

namespace {
zBTDepotItemCreator sTreeCreator;
}

int zBTDepotItemCreator::GetItemCount() const
{
    return xSTAssetCountByType(kSourceAssetType);
}

zBT* zBTDepotItemCreator::Create(int index, uint64_t& sourceID)
{
    uint32_t size = 0;
    const auto* asset = static_cast<const Sext::BehaviorTree*>(xSTFindAssetByType(kSourceAssetType, index, &size));
    // Reset first, so a missing asset leaves no earlier tree behind.
    item = nullptr;
    sourceID = 0;
    if (!asset)
        return nullptr;
    sourceID = asset->id.Uid.Get();
    item = zBTBuilder::Build(asset);
    return item;
}

void zBTDepot::SceneInit()
{
    depot.RegisterCreator(&sTreeCreator);
    depot.CreateItems();
}

void zBTDepot::SceneExit()
{
    depot.Clear();
}

void zBTInstallSceneDuties()
{
    zSceneInstallDuty(SCENE_DUTY_BEHAVIOUR_TREE_FACTORY_AND_DEPOT, SCENE_OWNER_BEHAVIOUR_TREES, [](zScene*, float) {
        // The trees are built from the factory's pool, so without it the depot stays unfilled.
        if (zBTFactory::SceneInit())
            zBTDepot::SceneInit();
    });
    zSceneInstallDuty(SCENE_DUTY_EXIT_BEHAVIOUR_TREE_FACTORY, SCENE_OWNER_BEHAVIOUR_TREES, [](zScene*, float) {
        // Clients go before the trees they run, and the pool that holds the trees goes last.
        zBTClient::SceneExit();
        zBTDepot::SceneExit();
        zBTFactory::SceneExit();
    });
}

void zBTRemoveSceneDuties()
{
    zSceneRemoveDuties(SCENE_OWNER_BEHAVIOUR_TREES);
}

zBT* zBTDepot::FindTree(uint64_t id)
{
    return depot.FindItem(id);
}
