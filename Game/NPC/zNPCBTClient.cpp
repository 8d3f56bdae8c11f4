// The NPC behaviour client.
#include "Game/NPC/zNPCBTClient.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCBTMoveTo.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Platform/OS/OS.h"

void zNPCBTClient::RegisterVariables()
{
    blackboard.Register<xVec3>(NPC_VAR_CURRENT_DESTINATION, xVec3{}, false);
}

xBase* zNPCBTClient::GetOwner() const
{
    return owner;
}

float zNPCBTClient::CalcDistanceSquareFromPos(const xVec3& position) const
{
    if (!owner)
        return 0.0f;
    xVec3 at{};
    owner->GetPosition(at);
    return (position - at).length2();
}

zNPCBTClient* zNPCBTClient::Create(zNPCGeneric* npc, uint64_t setID)
{
    auto* client = Memory::NewArray<zNPCBTClient>(xMemStatic, eMemMgrTag_Enemy, 1);
    auto* actions = Memory::NewArray<zNPCBTActionBuilder>(xMemStatic, eMemMgrTag_Enemy, 1);
    auto* conditions = Memory::NewArray<zNPCBTConditionBuilder>(xMemStatic, eMemMgrTag_Enemy, 1);
    if (!client || !actions || !conditions)
    {
        OSReport("zNPCBTClient: no memory for the behaviour client of NPC 0x%016llX\n",
                 static_cast<unsigned long long>(npc->id));
        return nullptr;
    }
    client->owner = npc;
    actions->client = client;
    actions->npc = npc;
    conditions->client = client;
    conditions->npc = npc;
    client->actionBuilder = actions;
    client->conditionBuilder = conditions;
    client->SetupClient(setID);
    return client;
}
