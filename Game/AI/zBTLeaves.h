// The leaves of a behaviour tree: actions and conditions made by the client's
// builders from a type id (the xStrHash of the parameter record's type name) and
// the parameter record, and the action and condition nodes with their tasks.
#pragma once

#include "Engine/Util/Delegate.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTNode.h"

#include <cstdint>

namespace Sext {
struct EventAny; // leaves' parameter records are event-parameter records
}

using zBTResumeCallback = Util::DelegateP0<void>;

class zBTAction : public zBTPooled
{
public:
    virtual int GetBTFamily() const { return 0; }
    virtual uint32_t GetTypeID() const = 0;
    virtual void Setup(const Sext::EventAny*) {}
    virtual void Begin() {}
    virtual eTaskState Update(float seconds) = 0;
    virtual void End() {}
    virtual void Cleanup() {}
    // True when the action resumes its suspended task itself, through resumeCB.
    virtual bool NeedsResumeCallback() const { return false; }
    virtual ~zBTAction() = default;

    const Sext::EventAny* actionAsset = nullptr;
    zBTResumeCallback* resumeCB = nullptr;
    zBTClient* btClient = nullptr;

    // The shared leaves: never freed.
    static zBTAction& gActionAlwaysComplete;
    static zBTAction& gActionAlwaysFail;
};

class zBTCondition : public zBTPooled
{
public:
    virtual int GetBTFamily() const { return 0; }
    virtual uint32_t GetTypeID() const = 0;
    virtual bool Evaluate() const = 0;
    virtual void Setup(const Sext::EventAny*) {}
    // Called by the builder before the condition is freed.
    virtual void Cleanup() {}
    virtual ~zBTCondition() = default;

    const Sext::EventAny* conditionAsset = nullptr;
    zBTClient* btClient = nullptr;
};

extern zBTCondition& gConditionTrue;
extern zBTCondition& gConditionFalse;

// Makes a client's actions from the action type table: the shared leaves as they
// are, any other type from the behaviour-tree pool, bound to the client and set
// up. Build never answers null: an unknown type, or a creation that fails, gives
// the always-fail action.
class zBTActionBuilder
{
public:
    virtual zBTAction* Build(int typeID, const Sext::EventAny* asset) const;
    // The action's Cleanup, then by its family: an NPC action is deinitialised and
    // goes back to the pool; a shared action stays.
    void Destroy(zBTAction* action) const;
    virtual ~zBTActionBuilder() = default;

    zBTClient* client = nullptr;

protected:
    // A pool-made action bound to this builder's client and set up.
    zBTAction* Adopt(zBTAction* action, const Sext::EventAny* asset) const;
};

// The same for conditions; every result, the shared ones included, is bound to
// the client and the record (the condition task sets it up). An unknown type or
// a failed creation gives the shared false condition.
class zBTConditionBuilder
{
public:
    virtual zBTCondition* Build(int typeID, const Sext::EventAny* asset) const;
    virtual void Destroy(zBTCondition* condition) const;
    virtual ~zBTConditionBuilder() = default;

    zBTClient* client = nullptr;

protected:
    zBTCondition* Adopt(zBTCondition* condition, const Sext::EventAny* asset) const;
};

class zBTNodeAction : public zBTNode
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "Action"; }

    // From the record's action variant.
    int actionType = 0;
    const Sext::EventAny* actionParams = nullptr;
};

class zBTActionTask : public zBTTask
{
public:
    void Setup() override;
    eTaskState Execute(float seconds) override;
    void SelfDone(eTaskState state) override;
    void ChildDone(eTaskState) override {}
    void Cleanup() override;
    // Wakes this task on the interpreter's scheduler (the action's resume callback).
    void ResumeTask();

    zBTAction* action = nullptr;
    zBTResumeCallback* resumeCB = nullptr; // &resumeDelegate when the action asks for it
    zBTResumeCallback resumeDelegate;
    const zBTActionBuilder* actionBuilder = nullptr;
    bool started = false;
};

class zBTNodeCondition : public zBTNode
{
public:
    enum
    {
        kInstant = 0,   // evaluated once: Complete or Fail
        kMonitoring = 1 // Running while true, Fail once false
    };

    // False for a condition type other than instant or monitoring.
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "Condition"; }

    uint32_t conditionType = kInstant;
    int conditionTypeID = 0;
    const Sext::EventAny* conditionParams = nullptr;
    bool negate = false;
};

class zBTConditionTask : public zBTTask
{
public:
    void Setup() override;
    void SelfDone(eTaskState state) override { ReportToOwner(state); }
    void ChildDone(eTaskState) override {}
    void Cleanup() override;
    // The condition's answer, inverted when negated.
    bool Holds() const;

    zBTCondition* condition = nullptr;
    const zBTConditionBuilder* conditionBuilder = nullptr;
    bool negate = false;
};

class zBTInstantConditionTask final : public zBTConditionTask
{
public:
    eTaskState Execute(float) override { return Holds() ? eTaskState_Complete : eTaskState_Fail; }
};

class zBTMonitoringConditionTask final : public zBTConditionTask
{
public:
    eTaskState Execute(float) override { return Holds() ? eTaskState_Running : eTaskState_Fail; }
};
