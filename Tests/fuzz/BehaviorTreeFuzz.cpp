// Fuzzes behaviour trees from their blobs: a blob that passes the record check
// is fixed, built into a tree and run for a few updates on a client whose
// leaves are the builders' shared ones, so that the builder's table, the links
// into children arrays and the tasks over a strange shape are all exercised.
#include "Core/x/xMemMgr.h"
#include "Engine/Memory/StackAllocator.h"
#include "Game/AI/zBTBuilder.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeaves.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzBlob.h"

#include <cstdint>

namespace {

class FuzzClient final : public zBTClient
{
public:
    FuzzClient()
    {
        actionBuilder = &actions;
        conditionBuilder = &conditions;
        actions.client = this;
        conditions.client = this;
    }
    xBase* GetOwner() const override { return nullptr; }
    float CalcDistanceSquareFromPos(const xVec3&) const override { return 0.0f; }

    zBTActionBuilder actions;
    zBTConditionBuilder conditions;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        xMemInit();
        Memory::CreateThreadStack(1 << 20, 0);
        return true;
    }();
    (void)quiet;
    const Schema::RecordType* type = Schema::FindRecordType("BehaviorTree");
    if (!type || size < sizeof(uint64_t))
        return 0;
    FuzzBlob stored(data, size);
    char* blob = stored.data;
    if (!Schema::CheckAndFix(*type, blob, stored.end(), blob, nullptr))
        return 0;

    const int level = xMemPushBase();
    if (zBTFactory::SceneInit())
    {
        if (zBT* tree = zBTBuilder::Build(reinterpret_cast<const Sext::BehaviorTree*>(blob)))
        {
            FuzzClient client;
            client.SetupInterpreter();
            client.interpreter.client = &client;
            client.blackboard.Init(zBlackboard::kClientSlots);
            client.treeSet.root = tree;
            client.StartBehavior();
            for (int i = 0; i < 4; ++i)
                client.Update(1.0f / 60.0f);
            client.Exit();
        }
        zBTFactory::SceneExit();
    }
    xMemPopBase(level);
    return 0;
}
