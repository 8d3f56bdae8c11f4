// The NPC behaviour client's builders, and the start-up note of the NPC leaf
// types whose class is not built.
#include "Game/NPC/zNPCBTLeaves.h"

#include "Engine/System/StandInReport.h"

#include <string>

namespace {

// The NPC rows of a type table (those whose class registers itself) that have
// no class, by name, separated by ", ".
template <class Row>
std::string UnbuiltNames(const Row* rows, int count)
{
    std::string names;
    for (int i = 0; i < count; ++i)
    {
        if (rows[i].IsBuilt())
            continue;
        if (!names.empty())
            names += ", ";
        names += rows[i].name;
    }
    return names;
}

} // namespace

void zNPCBTLeavesReport()
{
    int actionCount = 0, conditionCount = 0;
    const zBTActionType* actionRows = zBTActionTypes(actionCount);
    const zBTConditionType* conditionRows = zBTConditionTypes(conditionCount);
    const std::string actions = UnbuiltNames(actionRows, actionCount);
    const std::string conditions = UnbuiltNames(conditionRows, conditionCount);
    if (actions.empty() && conditions.empty())
        return;
    System::ReportStandIn("enemies",
                          "qx: NPC behaviour leaves not built yet: these actions fail: %s; these conditions are "
                          "false: %s; generic NPCs get no combat or effects and steer only on a wall net; spawner "
                          "and swarm records make no NPC\n",
                          actions.empty() ? "none" : actions.c_str(), conditions.empty() ? "none" : conditions.c_str());
}

zBTAction* zNPCBTActionBuilder::Build(int typeID, const Sext::EventAny* asset) const
{
    zBTAction* action = zBTActionBuilder::Build(typeID, asset);
    const int family = action->GetBTFamily();
    if (family == 3)
    {
        static_cast<zNPCBTAction*>(action)->npcBase = npcBase;
    }
    else if (family != 0)
    {
        Destroy(action);
        action = &zBTAction::gActionAlwaysFail;
    }
    return action;
}

zBTCondition* zNPCBTConditionBuilder::Build(int typeID, const Sext::EventAny* asset) const
{
    zBTCondition* condition = zBTConditionBuilder::Build(typeID, asset);
    if (condition->GetBTFamily() == 3)
        static_cast<zNPCBTCondition*>(condition)->npcBase = npcBase;
    return condition;
}
