// A behaviour set bound to one client: the root tree, the goals (each a list of
// alternative trees) and the blackboard variables the set defines.
#pragma once

#include <cstdint>

struct zBT;

struct zBTSet
{
    struct Goal
    {
        uint32_t goalID;
        int treeCount;
        zBT** trees; // null where the depot has no tree for an id
    };

    // One of the goal's trees, chosen anew at random on every call; null when no
    // goal with that id has trees.
    zBT* FindTree(uint32_t goalID) const;

    zBT* root = nullptr;
    int goalCount = 0;
    Goal* goals = nullptr;
};
