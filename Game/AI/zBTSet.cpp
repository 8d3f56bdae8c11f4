// Behaviour sets.
#include "Game/AI/zBTSet.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/World/EntityManager.h"
#include "Game/AI/zBTDepot.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Frame/zGlobals.h"
#include "Schema/Sext/BehaviorTree.h"

// Builds a client's behaviour set from its asset: the root tree, the goals with their lists of
// trees, and the starting blackboard variables. Setup empties the set first and fills it only when
// the asset is found, so a failed lookup leaves no root, no goals and no variables. Trees are
// resolved through the depot here, once, and FindTree later only picks among the stored pointers.
void zBTSet::Setup(uint64_t setID, zBlackboard* blackboard)
{
    root = nullptr;
    goalCount = 0;
    goals = nullptr;
    World::EntityManager* manager = World::GetEntityManager();
    // Only a behaviour-set blob is read as one: an id naming another kind of
    // asset gives the empty set.
    const auto* set =
        manager ? static_cast<const Sext::BehaviorSet*>(manager->FindAssetOfType(setID, kSourceAssetType)) : nullptr;
    if (!set)
        return;
    root = zBTDepot::FindTree(set->RootBehavior.Get());
    const uint32_t count = set->Goals.size();
    if (count > 0)
    {
        goals = Memory::NewArray<Goal>(xMemStatic, eMemMgrTag_AI_BT, count);
        // The count is raised only once the array exists. After a failed allocation it stays 0,
        // and neither the loop below nor FindTree touches the null array.
        if (goals)
            goalCount = static_cast<int>(count);
    }
    for (int g = 0; g < goalCount; ++g)
    {
        const Sext::BehaviorGoal& stored = set->Goals[static_cast<uint32_t>(g)];
        Goal& goal = goals[g];
        goal.goalID = stored.goalID.get();
        // A record without a tree array counts as having no trees, whatever its stored count says.
        const uint32_t trees = stored.trees.Get() ? stored.treeCount.get() : 0;
        goal.trees = trees ? Memory::NewArray<zBT*>(xMemStatic, eMemMgrTag_AI_BT, trees) : nullptr;
        goal.treeCount = goal.trees ? static_cast<int>(trees) : 0;
        for (int t = 0; t < goal.treeCount; ++t)
            goal.trees[t] = zBTDepot::FindTree(stored.trees.Get()[t].Get());
    }
    SetupVariables(set, blackboard);
}

zBT* zBTSet::FindTree(uint32_t goalID) const
{
    for (int g = 0; g < goalCount; ++g)
    {
        // A goal without trees is passed over, so a later entry with the same id can still answer.
        // The range includes both ends: three trees draw 0, 1 or 2. The chosen entry may itself be
        // null.
        if (goals[g].goalID == goalID && goals[g].treeCount > 0)
            return goals[g].trees[xrand_RandomRange(0, goals[g].treeCount - 1)];
    }
    return nullptr;
}

void zBTSet::SetupVariables(const Sext::BehaviorSet* set, zBlackboard* blackboard)
{
    using T = Sext::eBlackboardVariableType;
    for (const Sext::VariableDefinition& def : set->VariableDefinitions)
    {
        const uint32_t key = def.key.get();
        switch (def.type.get())
        {
        case T::eBlackboardVariableType_Integer: blackboard->Register<int>(key, def.Integer.Value.get(), false); break;
        case T::eBlackboardVariableType_Float: blackboard->Register<float>(key, def.Float.Value.get(), false); break;
        case T::eBlackboardVariableType_Boolean:
            // Booleans live on the blackboard as the integers 0 and 1, which is also how the
            // payload write stores them.
            blackboard->Register<int>(key, def.Boolean.Value.get() ? 1 : 0, false);
            break;
        case T::eBlackboardVariableType_Player:
        {
            // As an unsigned number a negative value becomes a huge index, for which
            // zBlackboardPlayer gives null. The variable is registered all the same.
            const auto index = static_cast<uint32_t>(def.Player.Value.get());
            blackboard->Register<zPlayer*>(key, zBlackboardPlayer(index), false);
            break;
        }
        case T::eBlackboardVariableType_Vector3:
            blackboard->Register<xVec3>(key, xVec3{def.Vector3.x.get(), def.Vector3.y.get(), def.Vector3.z.get()},
                                        false);
            break;
        case T::eBlackboardVariableType_UID: blackboard->Register<Sext::uid>(key, def.UID, false); break;
        case T::eBlackboardVariableType_EventData:
            blackboard->Register<zVariableEventData>(key, zVariableEventData{}, false);
            break;
        default: break; // an unknown type makes no variable
        }
    }
}
