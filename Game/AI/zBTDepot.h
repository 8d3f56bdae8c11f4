// The scene's behaviour trees: at scene start every behaviour-tree asset of the
// scene's packs is built into a runtime tree, found afterwards by the asset's id.
#pragma once

#include "Game/AI/zDepot.h"

#include <cstdint>

struct zBT;

class zBTDepotItemCreator final : public zDepotItemCreator<zBT>
{
public:
    static constexpr uint32_t kSourceAssetType = 179; // "BehaviorTree"

    // The tree of the index-th behaviour-tree asset; null when there is no such
    // asset (sourceID 0) or it is refused.
    zBT* Create(int index, uint64_t& sourceID) override;
    uint32_t GetSourceAssetType() const override { return kSourceAssetType; }
    // The number of behaviour-tree assets in the scene's packs.
    int GetItemCount() const override;
};

class zBTDepot
{
public:
    // Builds every tree of the scene (after the behaviour-tree pool exists).
    static void SceneInit();
    // Forgets the trees and the creator array; their memory goes with the scene's level.
    static void SceneExit();
    // The first tree built from the asset with that id, or null.
    static zBT* FindTree(uint64_t id);

    static zDepot<zBT, 1> depot;
};

// The scene's behaviour-tree duties: at scene start (all packs loaded) the pool,
// then the depot's trees; at scene exit the clients, trees and pool are
// forgotten (their memory goes with the scene's level).
void zBTInstallSceneDuties();
void zBTRemoveSceneDuties();
