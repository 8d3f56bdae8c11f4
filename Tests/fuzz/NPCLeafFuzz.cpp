// Fuzzes the NPC behaviour leaves from their records. The input's first byte
// picks a leaf among the type tables' NPC rows (actions, then conditions; a row
// whose class is not built gives the shared leaf), the second the number of
// updates (1 to 8), and the rest is its record: checked and fixed as its
// registered record type is (a leaf type without one gets no record; a record
// the check refuses is not run). The leaf is built for a fake NPC, a generic
// NPC with a body that has no model and no steering, whose behaviour client
// holds the NPC variables, then run as its task runs it: Setup, Begin, the
// updates, End and Cleanup, or a condition's Setup, Evaluate and Cleanup.
//
// `fuzz_NPCLeaf --write-seeds=DIR` writes one seed per leaf with a record,
// each record written by the tools, into DIR and exits.
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzBlob.h"
#include "Tests/fuzz/FuzzSeeds.h"
#include "Tools/Records/RecordJson.h"

#include <cstdint>
#include <vector>

namespace {

// A row of the tables whose class lives with the NPCs.
struct NPCLeafRow
{
    const char* name;
    bool action;
};

const std::vector<NPCLeafRow>& NPCLeafRows()
{
    static const std::vector<NPCLeafRow> rows = [] {
        std::vector<NPCLeafRow> out;
        int count = 0;
        const zBTActionType* actions = zBTActionTypes(count);
        for (int i = 0; i < count; ++i)
        {
            if (actions[i].registered)
                out.push_back({actions[i].name, true});
        }
        const zBTConditionType* conditions = zBTConditionTypes(count);
        for (int i = 0; i < count; ++i)
        {
            if (conditions[i].registered)
                out.push_back({conditions[i].name, false});
        }
        return out;
    }();
    return rows;
}

void Run(const NPCLeafRow& row, const Sext::EventAny* record, int updates)
{
    zNPCGeneric npc(nullptr);
    zNPCEntity body(nullptr);
    npc.npcEntity = &body;
    body.owner = &npc;
    zNPCBTClient client;
    zNPCBTActionBuilder actions;
    zNPCBTConditionBuilder conditions;
    client.owner = &npc;
    client.actionBuilder = &actions;
    client.conditionBuilder = &conditions;
    actions.client = conditions.client = &client;
    actions.npcBase = conditions.npcBase = &npc;
    npc.btClient = &client;
    if (client.blackboard.Init(zBlackboard::kClientSlots))
    {
        client.RegisterVariables();
        const int id = static_cast<int>(xStrHash(row.name));
        if (row.action)
        {
            zBTAction* action = actions.Build(id, record);
            action->Begin();
            eTaskState state = eTaskState_Running;
            for (int i = 0; i < updates && state == eTaskState_Running; ++i)
                state = action->Update(1.0f / 60);
            action->End();
            actions.Destroy(action);
        }
        else
        {
            zBTCondition* condition = conditions.Build(id, record);
            condition->Setup(record);
            volatile bool answer = condition->Evaluate();
            (void)answer;
            conditions.Destroy(condition);
        }
    }
    npc.btClient = nullptr;
    npc.npcEntity = nullptr;
    body.owner = nullptr;
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const std::vector<NPCLeafRow>& rows = NPCLeafRows();
    for (size_t i = 0; i < rows.size() && i < 256; ++i)
    {
        std::vector<uint8_t> input = {uint8_t(i), 3};
        if (const Schema::RecordType* type = Schema::FindRecordType(rows[i].name))
        {
            const std::vector<uint8_t> record = Tools::WriteRecord(*type, nlohmann::json::object());
            input.insert(input.end(), record.begin(), record.end());
        }
        writer.Write(rows[i].name, input);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    xMemInit();
    Memory::CreateThreadStack(1 << 20, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<NPCLeafRow>& rows = NPCLeafRows();
    if (size < 2 || rows.empty())
        return 0;
    const NPCLeafRow& row = rows[data[0] % rows.size()];
    const int updates = 1 + data[1] % 8;
    FuzzBlob stored(data + 2, size - 2);
    const Sext::EventAny* record = nullptr;
    if (const Schema::RecordType* type = Schema::FindRecordType(row.name))
    {
        if (!Schema::CheckAndFix(*type, stored.data, stored.end(), stored.data, nullptr))
            return 0;
        record = reinterpret_cast<const Sext::EventAny*>(stored.data);
    }
    const int level = xMemPushBase();
    if (zBTFactory::SceneInit())
    {
        Run(row, record, updates);
        zBTFactory::SceneExit();
    }
    xMemPopBase(level);
    return 0;
}
