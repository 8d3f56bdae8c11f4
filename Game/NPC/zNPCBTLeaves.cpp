// NPC leaf creation while the enemies' leaf classes are not built, and the NPC
// behaviour client's builders.
#include "Game/NPC/zNPCBTLeaves.h"

#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

zNPCBTAction* zNPCBTCreateActionStandIn()
{
    return nullptr;
}

zNPCBTCondition* zNPCBTCreateConditionStandIn()
{
    return nullptr;
}

void zNPCBTLeavesReport()
{
    System::ReportStandIn("enemies",
                          "qx: the NPC body and the NPC behaviour leaves are not built yet: generic NPCs keep an earlier body "
             "(steering only on a wall net; no combat or effects) and run their template's behaviour tree; NPC "
             "behaviour leaves other than the move-to action fail and their conditions are false; animation-viewer, "
             "QV generic, spawner and swarm records make no NPC\n");
}

zBTAction* zNPCBTActionBuilder::Build(int typeID, const Sext::EventAny* asset) const
{
    zBTAction* action = zBTActionBuilder::Build(typeID, asset);
    const int family = action->GetBTFamily();
    if (family == 3)
    {
        static_cast<zNPCBTAction*>(action)->npc = npc;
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
        static_cast<zNPCBTCondition*>(condition)->npc = npc;
    return condition;
}
