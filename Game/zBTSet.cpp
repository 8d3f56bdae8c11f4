// Behaviour sets.
#include "Game/zBTSet.h"

#include "Core/x/xRand.h"

zBT* zBTSet::FindTree(uint32_t goalID) const
{
    for (int g = 0; g < goalCount; ++g)
    {
        // A goal that has no trees is passed over, so a later entry with the same id can still
        // answer.
        if (goals[g].goalID == goalID && goals[g].treeCount > 0)
            return goals[g].trees[xrand_RandomRange(0, goals[g].treeCount - 1)];
    }
    return nullptr;
}
