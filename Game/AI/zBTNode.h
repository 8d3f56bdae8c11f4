// Behaviour trees at run time: a tree (zBT) of shared, static nodes; running it
// makes tasks. The node base with its child iterators, and the task protocol
// every node kind follows: a task reports a finished result (Complete, Fail or
// Unknown) to its owner's ChildDone; Running, Suspend and Abort are never
// reported, so an aborted task stays silent.
#pragma once

#include "Game/AI/zBTFactory.h"
#include "Game/AI/zScheduler.h"

#include <cstdint>

class zBTClient;
class zBTInterpreter;
class zBTNode;
class zBTTask;
namespace Sext {
struct BTNodeBase;
}

// A runtime tree, built once per scene from its asset and shared by every client.
struct zBT
{
    uint64_t id;   // the asset's id
    zBTNode* root; // null for a tree without nodes
    zBTNode** nodes;
    int nodeCount;
};

class zBTNode
{
public:
    class ChildIteratorBase
    {
    public:
        virtual void SetOwner(zBTNode* owner) = 0;
        virtual void Begin() = 0;
        virtual void Next() = 0;
        virtual zBTNode* Current() const = 0;
        virtual bool IsDone() const = 0;
        virtual void Cleanup() {}

    protected:
        ~ChildIteratorBase() = default;
    };

    // Children 0 to childCount - 1.
    class ChildIterator final : public ChildIteratorBase
    {
    public:
        void SetOwner(zBTNode* node) override { owner = node; }
        void Begin() override { current = 0; }
        void Next() override { ++current; }
        zBTNode* Current() const override { return owner->children[current]; }
        bool IsDone() const override { return current >= owner->childCount; }

        zBTNode* owner = nullptr;
        int current = 0;
    };

    // Reads the node's record; false when the record is malformed for its kind.
    virtual bool Setup(const Sext::BTNodeBase* asset);
    // A new task from the behaviour-tree pool; null when the pool is exhausted.
    virtual zBTTask* CreateTask() = 0;
    // Every task kind takes a block of this size from the pool (its base alone
    // needs more than the next smaller one), so DestroyTask gives the block back
    // by its size without looking it up. Kinds make their tasks with NewTask.
    static constexpr unsigned kTaskBlock = 128;
    template <class T>
    static T* NewTask()
    {
        static_assert(sizeof(T) <= kTaskBlock, "a task kind outgrew the pool block every task takes");
        return zBTFactory::Create<T>();
    }
    // Iterators likewise fit the smallest block.
    static constexpr unsigned kIteratorBlock = 64;
    // The task's Cleanup, then its memory goes back to the pool.
    void DestroyTask(zBTTask* task);
    virtual ChildIteratorBase* CreateIterator() { return nullptr; }
    // True when CreateIterator gives the plain ChildIterator: the task may then
    // keep one of its own instead of taking one from the pool.
    virtual bool UsesPlainIterator() const { return false; }
    virtual void DestroyIterator(ChildIteratorBase* iterator);
    // The kind's name for diagnostics ("Sequence", "Action", ...).
    virtual const char* KindName() const = 0;

    zBTNode* parent = nullptr;
    int childCount = 0;
    zBTNode** children = nullptr;
    int id = 0; // the record's id, for diagnostics

protected:
    ~zBTNode() = default;

    // An iterator of kind It over this node's children from the pool (null when
    // the pool is out).
    template <class It>
    ChildIteratorBase* CreateOwnedIterator();
};

class zBTTask : public zSchedulerTask
{
public:
    eTaskState Execute(float seconds) override = 0;
    // Lets the observer go; kinds add their own.
    void Cleanup() override;
    // Sets the state-change observer: the one delegate every task shares, which
    // calls the TaskChangeCB of the task it is told about (the scheduler tells
    // it the task), so it costs the pool nothing. No kind overrides it, so every
    // kind's set-up calls it without the virtual dispatch.
    virtual void SetObserver() final;
    // The state-change observer: null until SetObserver and after Cleanup.
    zTaskObserver* Observer() const { return observer; }
    // Whether an observer is the one SetObserver gives, whose call is TaskChangeCB.
    static bool IsTaskObserver(const zTaskObserver* o) { return o == &sTaskObserver; }
    // The kind's set-up; every kind ends it with SetObserver.
    virtual void Setup() { SetObserver(); }
    virtual void SelfDone(eTaskState) {}
    virtual void ChildDone(eTaskState state) = 0;
    virtual ~zBTTask() = default;

    // Every state the scheduler tells reaches SelfDone.
    void TaskChangeCB(zSchedulerTask*, eTaskState state) { SelfDone(state); }
    // The reporting rule: only Complete, Fail and Unknown reach the owner.
    void ReportToOwner(eTaskState state);
    // The scheduler this task runs on.
    zScheduler& Scheduler() const;
    // The client whose interpreter opened the task; null without one.
    zBTClient* Client() const;

    zBTInterpreter* interpreter = nullptr;
    zBTNode* node = nullptr;
    zBTTask* owner = nullptr; // the parent's task; null for a root task or once released
    // The interpreter's bookkeeping, on the task's first cache line with the
    // scheduler's entry and the fields the release reads: the task's links in
    // its `running` list and then in `dead` (the task itself is the list node,
    // so the lists take no memory of their own), whether it is still in
    // `running`, and how many tasks in that list it owns.
    zBTTask* listPrev = nullptr;
    zBTTask* listNext = nullptr;
    bool inRunning = false;
    int runningChildren = 0;
    zTaskObserver* observer = nullptr;

private:
    static void TellTask(zSchedulerTask* task, eTaskState state);
    static zTaskObserver sTaskObserver;
};

template <class It>
zBTNode::ChildIteratorBase* zBTNode::CreateOwnedIterator()
{
    static_assert(sizeof(It) <= kIteratorBlock, "an iterator kind outgrew the pool block every iterator takes");
    It* it = zBTFactory::Create<It>();
    if (it)
        it->SetOwner(this);
    return it;
}

// States a ChildDone takes in: every other is ignored.
inline bool zTaskReportable(eTaskState state)
{
    return state == eTaskState_Complete || state == eTaskState_Fail || state == eTaskState_Unknown;
}
