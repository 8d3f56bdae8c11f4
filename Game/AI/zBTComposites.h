// The composite nodes: sequence (children in order or at random until one does
// not complete), the priority, probability and random selectors (until one
// completes), the parallel (all children at once, with success and failure
// policies) and the reference (a tree of the client's set by goal id). Each opens
// a child as a task, suspends, and is resumed when the child reports.
#pragma once

#include "Game/AI/zBTNode.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>

// A random permutation of a node's children, each remaining child equally likely.
class zBTRandomChildIterator : public zBTNode::ChildIteratorBase
{
public:
    // The first call takes the index array (childCount ints) from the pool.
    void SetOwner(zBTNode* node) override;
    void Begin() override;
    void Next() override;
    zBTNode* Current() const override { return owner->children[current]; }
    bool IsDone() const override { return validCount <= 0; }
    void Cleanup() override;

    zBTNode* owner = nullptr;
    int currIdx = 0;
    int current = 0;
    int validCount = 0;
    int* indices = nullptr; // null when the pool had no room: the iterator is done at once

protected:
    // Which of the first validCount indices comes next.
    virtual int Select() const;
    void Pick();
    // The owner and the index array (childCount ints) from the pool.
    void Attach(zBTNode* node);
};

// Children from the last to the first.
class zBTReverseChildIterator final : public zBTNode::ChildIteratorBase
{
public:
    void SetOwner(zBTNode* node) override { owner = node; }
    void Begin() override { current = owner->childCount - 1; }
    void Next() override { --current; }
    zBTNode* Current() const override { return owner->children[current]; }
    bool IsDone() const override { return current < 0; }

    zBTNode* owner = nullptr;
    int current = 0;
};

class zBTNodeSequence final : public zBTNode
{
public:
    enum
    {
        kOrdered = 0,
        kRandom = 1
    };

    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    ChildIteratorBase* CreateIterator() override;
    bool UsesPlainIterator() const override { return sequenceType != kRandom; }
    const char* KindName() const override { return sequenceType == kRandom ? "RandomSequence" : "Sequence"; }

    uint32_t sequenceType = kOrdered;
};

class zBTNodeSelector : public zBTNode
{
public:
    zBTTask* CreateTask() override;
};

class zBTNodePrioritySelector final : public zBTNodeSelector
{
public:
    ChildIteratorBase* CreateIterator() override { return CreateOwnedIterator<ChildIterator>(); }
    bool UsesPlainIterator() const override { return true; }
    const char* KindName() const override { return "PrioritySelector"; }
};

class zBTNodeProbabilitySelector final : public zBTNodeSelector
{
public:
    // A permutation weighted by the children's probabilities.
    class ProbabilityChildIterator final : public zBTRandomChildIterator
    {
    public:
        void SetOwner(zBTNode*) override {}
        using zBTRandomChildIterator::Attach;

    protected:
        int Select() const override;
    };

    bool Setup(const Sext::BTNodeBase* asset) override;
    ChildIteratorBase* CreateIterator() override;
    const char* KindName() const override { return "ProbabilitySelector"; }
    // One weight per child from the stored ones; children past the stored count
    // weigh 0. False when the memory level has no room.
    bool SetProbabilities(const be<float>* stored, uint32_t storedCount);

    float* probabilities = nullptr; // childCount weights
};

class zBTNodeRandomSelector final : public zBTNodeSelector
{
public:
    ChildIteratorBase* CreateIterator() override;
    const char* KindName() const override { return "RandomSelector"; }
};

class zBTNodeParallel final : public zBTNode
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    ChildIteratorBase* CreateIterator() override;
    const char* KindName() const override { return "Parallel"; }

    uint16_t successPolicy = 0; // 0: one completion decides; other: all must complete
    uint16_t failPolicy = 0;    // 0: one failure decides; other: all must fail
};

class zBTNodeReference final : public zBTNode
{
public:
    bool Setup(const Sext::BTNodeBase* asset) override;
    zBTTask* CreateTask() override;
    const char* KindName() const override { return "Reference"; }

    uint32_t taskID = 0; // the goal id to run
};

// A task that runs one child at a time and waits for its report: the child's
// result is stored and the task resumed; an abort travels on to the child.
class zBTWaitingTask : public zBTTask
{
public:
    void ChildDone(eTaskState state) override;
    void SelfDone(eTaskState state) override;

    zBTTask* currChildTask = nullptr; // null once it has reported
    eTaskState childState = eTaskState_Unknown;
};

// The shared task of sequences and selectors.
class zBTIteratingTask : public zBTWaitingTask
{
public:
    void Setup() override;
    void Cleanup() override;

    // plainIterator for the nodes that iterate plainly, else one from the
    // node's CreateIterator (null when the pool had no room).
    zBTNode::ChildIteratorBase* iterator = nullptr;
    bool begun = false; // the iterator has begun
    zBTNode::ChildIterator plainIterator;

protected:
    // One step: the next child, or the result once `finished` says the stored
    // child state ends the composite.
    eTaskState Advance(bool finished);

private:
    template <class It>
    eTaskState Advance(It& it, bool finished);
};

class zBTSequenceTask final : public zBTIteratingTask
{
public:
    eTaskState Execute(float) override;
};

class zBTSelectorTask final : public zBTIteratingTask
{
public:
    eTaskState Execute(float) override;
};

class zBTParallelTask final : public zBTTask
{
public:
    void Setup() override;
    eTaskState Execute(float) override;
    void ChildDone(eTaskState state) override;
    void SelfDone(eTaskState state) override;
    void Cleanup() override;

    uint16_t successPolicy = 0;
    uint16_t failPolicy = 0;
    zBTTask** children = nullptr;
    int childrenCount = 0;
    int runningCount = -1; // -1 until the children are opened
    int failCount = 0;
    int doneCount = 0;

private:
    void StopChildren();
};

class zBTReferenceTask final : public zBTWaitingTask
{
public:
    eTaskState Execute(float) override;

    uint32_t taskID = 0;
    bool opened = false;
};
