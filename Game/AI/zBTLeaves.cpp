// Action and condition leaves, the shared leaves and the builders' base.
#include "Game/AI/zBTLeaves.h"

#include "Core/x/xStrHash.h"
#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Schema/Sext/BehaviorTree.h"

namespace {

// Turns the type id and parameter record stored in an action or condition node into a live leaf,
// and runs that leaf as a task. A node's Setup copies the record's fields, CreateTask makes the
// task, and the task's Setup asks the client's builder for the leaf. Execute then drives it,
// SelfDone passes the result to the owner, and Cleanup gives the leaf back to the builder that
// made it. Four leaves without state of their own are single static objects; the failing action
// and the false condition also stand in when a leaf cannot be made, so tasks use their leaf
// without a null test.
constexpr uint32_t kAlwaysComplete = xStrHash("Action_AlwaysComplete");
constexpr uint32_t kAlwaysFail = xStrHash("Action_AlwaysFail");
constexpr uint32_t kAlwaysTrue = xStrHash("Condition_AlwaysTrue");
constexpr uint32_t kAlwaysFalse = xStrHash("Condition_AlwaysFalse");

class zBTActionAlwaysComplete final : public zBTAction
{
public:
    uint32_t GetTypeID() const override { return kAlwaysComplete; }
    eTaskState Update(float) override { return eTaskState_Complete; }
};

class zBTActionAlwaysFail final : public zBTAction
{
public:
    uint32_t GetTypeID() const override { return kAlwaysFail; }
    eTaskState Update(float) override { return eTaskState_Fail; }
};

class zBTConditionTrue final : public zBTCondition
{
public:
    uint32_t GetTypeID() const override { return kAlwaysTrue; }
    bool Evaluate() const override { return true; }
};

class zBTConditionFalse final : public zBTCondition
{
public:
    uint32_t GetTypeID() const override { return kAlwaysFalse; }
    bool Evaluate() const override { return false; }
};

zBTActionAlwaysComplete sAlwaysComplete;
zBTActionAlwaysFail sAlwaysFail;
zBTConditionTrue sConditionTrue;
zBTConditionFalse sConditionFalse;

bool IsShared(const zBTAction* action)
{
    return action == &sAlwaysComplete || action == &sAlwaysFail;
}

} // namespace

// Binding a reference to a static object is constant initialisation, so these four can be used
// even by code that runs during program start.
zBTAction& zBTAction::gActionAlwaysComplete = sAlwaysComplete;
zBTAction& zBTAction::gActionAlwaysFail = sAlwaysFail;
zBTCondition& gConditionTrue = sConditionTrue;
zBTCondition& gConditionFalse = sConditionFalse;

zBTAction* zBTActionBuilder::Build(int typeID, const Sext::EventAny* asset) const
{
    const zBTActionType* type = zBTFindActionType(static_cast<uint32_t>(typeID));
    if (!type)
        return &zBTAction::gActionAlwaysFail;
    zBTAction* action = type->Create();
    // A shared action skips Adopt because one object serves every client: binding it would
    // overwrite the fields for all of them. A null action goes on to Adopt, which answers with the
    // always-fail action.
    if (action && IsShared(action))
        return action;
    return Adopt(action, asset);
}

zBTAction* zBTActionBuilder::Adopt(zBTAction* action, const Sext::EventAny* asset) const
{
    if (!action)
        return &zBTAction::gActionAlwaysFail;
    // The client and the record are stored before Setup, so an override can already read both
    // members.
    action->btClient = client;
    action->actionAsset = asset;
    action->Setup(asset);
    return action;
}

namespace {

// Where a leaf goes when its task is done, by its family: NPC leaves are
// deinitialised first, the shared leaves stay, a family no builder makes is left
// alone.
template <class Leaf, class NPCLeaf>
void ReleaseLeaf(Leaf* leaf, bool shared)
{
    switch (leaf->GetBTFamily())
    {
    // Deinitialize needs the whole object, so it must come before the delete.
    case 3:
        static_cast<NPCLeaf*>(leaf)->Deinitialize();
        delete leaf;
        break;
    case 0:
        // The shared leaves keep the default family 0, so only this case has to look at the flag.
        // They have static storage and must not reach delete.
        if (!shared)
            delete leaf;
        break;
    case 1:
    case 2:
    case 4:
    case 5: delete leaf; break;
    default: break;
    }
}

} // namespace

void zBTActionBuilder::Destroy(zBTAction* action) const
{
    if (!action)
        return;
    action->Cleanup();
    // Shared leaves are recognised by type id, not by address. A pool-made action of family 0 must
    // therefore not answer one of these two ids, or it would never be freed.
    const uint32_t type = action->GetTypeID();
    ReleaseLeaf<zBTAction, zNPCBTAction>(action, type == kAlwaysComplete || type == kAlwaysFail);
}

zBTCondition* zBTConditionBuilder::Build(int typeID, const Sext::EventAny* asset) const
{
    const zBTConditionType* type = zBTFindConditionType(static_cast<uint32_t>(typeID));
    // A creation that fails (the pool is out) gives the shared false condition.
    return Adopt(type ? type->Create() : nullptr, asset);
}

zBTCondition* zBTConditionBuilder::Adopt(zBTCondition* condition, const Sext::EventAny* asset) const
{
    if (!condition)
        condition = &gConditionFalse;
    // The shared conditions are bound here too, so their two fields hold whatever was bound last.
    // Their Evaluate must not depend on either.
    condition->btClient = client;
    condition->conditionAsset = asset;
    return condition;
}

void zBTConditionBuilder::Destroy(zBTCondition* condition) const
{
    if (!condition)
        return;
    condition->Cleanup();
    const uint32_t type = condition->GetTypeID();
    ReleaseLeaf<zBTCondition, zNPCBTCondition>(condition, type == kAlwaysTrue || type == kAlwaysFalse);
}

bool zBTNodeAction::Setup(const Sext::BTNodeBase* asset)
{
    const auto& action = static_cast<const Sext::ActionNode*>(asset)->action;
    actionType = action.type.get();
    // Only the pointer is kept, so the record has to outlive the node and its tasks.
    actionParams = action.v.Get();
    return true;
}

zBTTask* zBTNodeAction::CreateTask()
{
    return NewTask<zBTActionTask>();
}

void zBTActionTask::Setup()
{
    const auto* leaf = static_cast<const zBTNodeAction*>(node);
    const zBTClient* client = Client();
    actionBuilder = client ? client->actionBuilder : nullptr;
    // Without a client or a builder the task runs the shared failing action. actionBuilder then
    // stays null, which tells Cleanup that there is nothing to give back.
    action = actionBuilder ? actionBuilder->Build(leaf->actionType, leaf->actionParams) : &zBTAction::gActionAlwaysFail;
    if (action->NeedsResumeCallback())
    {
        // The delegate lives in the task, as the observer does.
        resumeDelegate = zBTResumeCallback::Member<zBTActionTask, &zBTActionTask::ResumeTask>(this);
        resumeCB = &resumeDelegate;
        // The action points into this task, so the task must stay at its address while the action
        // lives. Build has already run the action's Setup by now, so resumeCB can be used from
        // Begin on, not in Setup.
        action->resumeCB = resumeCB;
    }
    SetObserver();
}

eTaskState zBTActionTask::Execute(float seconds)
{
    // Begin and the first Update happen in the same call. The flag stays set, so a task that was
    // suspended and resumed goes straight to Update.
    if (!started)
    {
        action->Begin();
        started = true;
    }
    return action->Update(seconds);
}

void zBTActionTask::SelfDone(eTaskState state)
{
    action->End();
    ReportToOwner(state);
}

void zBTActionTask::Cleanup()
{
    // The action is destroyed before the delegate is emptied, so its resumeCB still points to a
    // working delegate during its own Cleanup.
    if (actionBuilder)
        actionBuilder->Destroy(action);
    action = nullptr;
    resumeCB = nullptr;
    resumeDelegate = {};
    zBTTask::Cleanup();
}

void zBTActionTask::ResumeTask()
{
    Scheduler().Resume(this);
}

bool zBTNodeCondition::Setup(const Sext::BTNodeBase* asset)
{
    const auto* record = static_cast<const Sext::ConditionNode*>(asset);
    conditionType = record->conditionType.get();
    conditionTypeID = record->condition.type.get();
    conditionParams = record->condition.v.Get();
    negate = record->Negate.get();
    return conditionType == kInstant || conditionType == kMonitoring;
}

zBTTask* zBTNodeCondition::CreateTask()
{
    zBTConditionTask* task = nullptr;
    if (conditionType == kInstant)
        task = NewTask<zBTInstantConditionTask>();
    else if (conditionType == kMonitoring)
        task = NewTask<zBTMonitoringConditionTask>();
    // The flag is copied to the task so that Holds need not go back to the node. An exhausted pool
    // leaves the task null.
    if (task)
        task->negate = negate;
    return task;
}

void zBTConditionTask::Setup()
{
    const auto* leaf = static_cast<const zBTNodeCondition*>(node);
    const zBTClient* client = Client();
    conditionBuilder = client ? client->conditionBuilder : nullptr;
    condition = conditionBuilder ? conditionBuilder->Build(leaf->conditionTypeID, leaf->conditionParams)
                                 : &gConditionFalse;
    condition->Setup(leaf->conditionParams);
    SetObserver();
}

bool zBTConditionTask::Holds() const
{
    return condition->Evaluate() != negate;
}

void zBTConditionTask::Cleanup()
{
    if (conditionBuilder)
        conditionBuilder->Destroy(condition);
    condition = nullptr;
    zBTTask::Cleanup();
}
