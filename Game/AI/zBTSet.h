// A behaviour set bound to one client: the root tree, the goals (each a list of
// alternative trees) and the blackboard variables the set defines.
#pragma once

#include <cstdint>

class zBlackboard;
struct zBT;
namespace Sext {
struct BehaviorSet;
}

struct zBTSet
{
    static constexpr uint32_t kSourceAssetType = 180; // "BehaviorSet"

    struct Goal
    {
        uint32_t goalID;
        int treeCount;
        zBT** trees; // null where the depot has no tree for an id
    };

    // Binds the set asset with that id: its root, goals and variables. A missing
    // asset, or one of another type, leaves the set empty (no root: the client
    // never starts).
    void Setup(uint64_t setID, zBlackboard* blackboard);
    // One of the goal's trees, chosen anew at random on every call; null when no
    // goal with that id has trees.
    zBT* FindTree(uint32_t goalID) const;
    // Registers the set's variable definitions on the blackboard.
    static void SetupVariables(const Sext::BehaviorSet* set, zBlackboard* blackboard);

    zBT* root = nullptr;
    int goalCount = 0;
    Goal* goals = nullptr;
};
