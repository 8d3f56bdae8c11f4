// The scene's behaviour trees: at scene start every behaviour-tree asset of the
// scene's packs is built into a runtime tree, found afterwards by the asset's id.
#pragma once

#include <cstdint>

struct zBT;

class zBTDepotItemCreator
{
public:
    static constexpr uint32_t kSourceAssetType = 179; // "BehaviorTree"

    // The tree of the index-th behaviour-tree asset; null when there is no such
    // asset (sourceID 0) or it is refused.
    virtual zBT* Create(int index, uint64_t& sourceID);
    virtual uint32_t GetSourceAssetType() const { return kSourceAssetType; }
    // The number of behaviour-tree assets in the scene's packs.
    virtual int GetItemCount() const;
    virtual ~zBTDepotItemCreator() = default;

    zBT* item = nullptr; // the tree built last
};

class zBTDepot
{
public:
    struct ItemEntry
    {
        zBT* item;
        uint64_t sourceID;
    };

    // Builds every tree of the scene (after the behaviour-tree pool exists).
    static void SceneInit();
    // Forgets the trees; their memory goes with the scene's level.
    static void SceneExit();
    // The first tree built from the asset with that id, or null.
    static zBT* FindTree(uint64_t id);

    static ItemEntry* entries;
    static int entryCount;
};

// The scene's behaviour-tree duties: at scene start (all packs loaded) the pool,
// then the depot's trees; at scene exit the clients, trees and pool are
// forgotten (their memory goes with the scene's level).
void zBTInstallSceneDuties();
void zBTRemoveSceneDuties();
