// The NPC behaviour client's builders, and the start-up note of the NPC leaf
// types whose class is not built.
#include "Game/NPC/zNPCBTLeaves.h"

#include "Engine/System/StandInReport.h"
#include "Game/AI/zBTClient.h"

#include <string>

namespace {

// The NPC rows of a type table (those whose class registers itself) that have
// no class, by name, in lines of at most about 1,500 characters (a report line
// has room for 2,047), each line `lead` and the names separated by ", ".
template <class Row>
void ReportUnbuilt(const Row* rows, int count, const char* lead)
{
    std::string names;
    for (int i = 0; i < count; ++i)
    {
        if (rows[i].IsBuilt())
            continue;
        if (!names.empty())
            names += ", ";
        names += rows[i].name;
        if (names.size() > 1500)
        {
            System::ReportStandIn("enemies", "%s%s\n", lead, names.c_str());
            names.clear();
        }
    }
    if (!names.empty())
        System::ReportStandIn("enemies", "%s%s\n", lead, names.c_str());
}

} // namespace

void zNPCBTLeavesReport()
{
    int actionCount = 0, conditionCount = 0;
    const zBTActionType* actions = zBTActionTypes(actionCount);
    const zBTConditionType* conditions = zBTConditionTypes(conditionCount);
    ReportUnbuilt(actions, actionCount, "qx: NPC behaviour actions not built yet (they fail): ");
    ReportUnbuilt(conditions, conditionCount, "qx: NPC behaviour conditions not built yet (they are false): ");
}

zBlackboard* zNPCBTAction::Blackboard() const
{
    return btClient ? &btClient->blackboard : nullptr;
}

zBlackboard* zNPCBTCondition::Blackboard() const
{
    return btClient ? &btClient->blackboard : nullptr;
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
