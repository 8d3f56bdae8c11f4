// Composite nodes, their iterators and tasks.
#include "Game/AI/zBTComposites.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTInterpreter.h"
#include "Schema/Sext/BehaviorTree.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Runs composite nodes by opening their children as tasks and turning the children's results into
// one of their own. A node creates the task and, where needed, the iterator that sets the child
// order; Execute opens a child and suspends, and ChildDone records the result and resumes the
// task. Sequence and selector share Advance and differ in which result stops them, while a
// parallel opens all children in its first step and counts. Pool blocks go back by a size worked
// out from the child count, so that count must not change meanwhile.
void zBTRandomChildIterator::SetOwner(zBTNode* node)
{
    if (!owner)
        Attach(node);
}

void zBTRandomChildIterator::Attach(zBTNode* node)
{
    owner = node;
    // A node without children takes no block. Begin treats a null array, whether from this or from
    // a full pool, as nothing to visit.
    if (node->childCount > 0)
        indices = static_cast<int*>(zBTFactory::Allocate(static_cast<unsigned>(node->childCount) * sizeof(int)));
}

int zBTRandomChildIterator::Select() const
{
    return xrand_RandomRange(0, validCount - 1);
}

void zBTRandomChildIterator::Pick()
{
    if (validCount <= 0)
        return;
    currIdx = Select();
    current = indices[currIdx];
}

void zBTRandomChildIterator::Begin()
{
    validCount = indices ? owner->childCount : 0;
    for (int i = 0; i < validCount; ++i)
        indices[i] = i;
    Pick();
}

void zBTRandomChildIterator::Next()
{
    if (validCount <= 0)
        return;
    // Moves the used child behind the valid part so that it cannot be drawn twice. With 0 1 2 3
    // and slot 1 picked, the array becomes 0 3 2 1 and the first three stay valid.
    std::swap(indices[currIdx], indices[validCount - 1]);
    --validCount;
    Pick();
}

void zBTRandomChildIterator::Cleanup()
{
    // Given back by the size it was taken with, without looking it up.
    if (indices)
        zBTFactory::Recycle(indices, static_cast<unsigned>(owner->childCount) * sizeof(int));
    indices = nullptr;
}

int zBTNodeProbabilitySelector::ProbabilityChildIterator::Select() const
{
    // A weighted draw over the children still left, so the weights count relative to those alone.
    // With weights 1 and 3 the total is 4; a roll of 2.5 drops to 1.5, then to -1.5, and picks the
    // second.
    const float* weights = static_cast<const zBTNodeProbabilitySelector*>(owner)->probabilities;
    float total = 0.0f;
    for (int i = 0; i < validCount; ++i)
        total += weights[indices[i]];
    float roll = xrand_RandomFloatRange(0.0f, total);
    for (int i = 0; i < validCount; ++i)
    {
        roll -= weights[indices[i]];
        if (roll <= 0.0f)
            return i;
    }
    // Reached when rounding leaves a small rest after the last weight; the last valid child is
    // taken.
    return validCount - 1;
}

bool zBTNodeSequence::Setup(const Sext::BTNodeBase* asset)
{
    sequenceType = static_cast<const Sext::SequenceNode*>(asset)->sequenceType.get();
    return true;
}

zBTTask* zBTNodeSequence::CreateTask()
{
    return NewTask<zBTSequenceTask>();
}

zBTNode::ChildIteratorBase* zBTNodeSequence::CreateIterator()
{
    if (sequenceType != kRandom)
        return CreateOwnedIterator<ChildIterator>();
    return CreateOwnedIterator<zBTRandomChildIterator>();
}

zBTTask* zBTNodeSelector::CreateTask()
{
    return NewTask<zBTSelectorTask>();
}

zBTNode::ChildIteratorBase* zBTNodeRandomSelector::CreateIterator()
{
    return CreateOwnedIterator<zBTRandomChildIterator>();
}

zBTNode::ChildIteratorBase* zBTNodeProbabilitySelector::CreateIterator()
{
    // Its SetOwner does nothing: the selector attaches it.
    static_assert(sizeof(ProbabilityChildIterator) <= kIteratorBlock, "an iterator kind outgrew its pool block");
    auto* it = zBTFactory::Create<ProbabilityChildIterator>();
    if (it)
        it->Attach(this);
    return it;
}

bool zBTNodeProbabilitySelector::Setup(const Sext::BTNodeBase* asset)
{
    const auto& weights = static_cast<const Sext::SelectorNode*>(asset)->Probability.probabilities;
    // Without stored data the count is forced to 0, so nothing is read through the null pointer.
    return SetProbabilities(weights.data.Get(), weights.data.Get() ? weights.size() : 0);
}

bool zBTNodeProbabilitySelector::SetProbabilities(const be<float>* stored, uint32_t storedCount)
{
    if (childCount <= 0)
        return true;
    probabilities = Memory::NewArray<float>(xMemStatic, eMemMgrTag_AI_BT, static_cast<unsigned long>(childCount));
    if (!probabilities)
        return false;
    // The stored count may disagree with the children: copy what both have.
    const uint32_t n = std::min(storedCount, static_cast<uint32_t>(childCount));
    for (uint32_t i = 0; i < n; ++i)
        probabilities[i] = stored[i];
    return true;
}

bool zBTNodeParallel::Setup(const Sext::BTNodeBase* asset)
{
    const auto* record = static_cast<const Sext::ParallelNode*>(asset);
    successPolicy = record->SuccessPolicy.get();
    failPolicy = record->FailPolicy.get();
    return true;
}

zBTTask* zBTNodeParallel::CreateTask()
{
    return NewTask<zBTParallelTask>();
}

zBTNode::ChildIteratorBase* zBTNodeParallel::CreateIterator()
{
    return CreateOwnedIterator<zBTReverseChildIterator>();
}

bool zBTNodeReference::Setup(const Sext::BTNodeBase* asset)
{
    taskID = static_cast<const Sext::ReferenceNode*>(asset)->goalID.get();
    return true;
}

zBTTask* zBTNodeReference::CreateTask()
{
    return NewTask<zBTReferenceTask>();
}

void zBTIteratingTask::Setup()
{
    // The plain iterator lives inside the task and needs no pool block; the other kinds are
    // created by the node.
    if (node->UsesPlainIterator())
    {
        plainIterator.SetOwner(node);
        iterator = &plainIterator;
    }
    else
    {
        iterator = node->CreateIterator();
    }
    SetObserver();
}

void zBTIteratingTask::Cleanup()
{
    // The embedded iterator is part of the task and must not be handed to the node for
    // destruction.
    if (iterator != &plainIterator)
        node->DestroyIterator(iterator);
    iterator = nullptr;
    zBTTask::Cleanup();
}

void zBTWaitingTask::ChildDone(eTaskState state)
{
    if (!zTaskReportable(state))
        return;
    childState = state;
    // Forgotten as soon as it has reported, so that a later abort of this task does not reach for
    // a finished child.
    currChildTask = nullptr;
    Scheduler().Resume(this);
}

void zBTWaitingTask::SelfDone(eTaskState state)
{
    // An abort travels down to the running child and is not reported to the owner.
    if (state == eTaskState_Abort)
    {
        if (currChildTask)
            Scheduler().Abort(currChildTask);
        return;
    }
    ReportToOwner(state);
}

eTaskState zBTIteratingTask::Advance(bool finished)
{
    // Without an iterator (the pool had no room) the composite cannot run. The
    // task's own plain iterator is stepped without the virtual calls.
    if (!iterator)
        return eTaskState_Fail;
    return iterator == &plainIterator ? Advance(plainIterator, finished) : Advance(*iterator, finished);
}

template <class It>
eTaskState zBTIteratingTask::Advance(It& it, bool finished)
{
    if (!begun)
    {
        it.Begin();
        begun = true;
    }
    // Both endings answer with the last child's result, which is why a selector whose children all
    // fail returns Fail and a sequence that runs out returns Complete.
    if (it.IsDone() || finished)
        return childState;
    currChildTask = interpreter->Open(it.Current(), this);
    if (!currChildTask)
        return eTaskState_Fail;
    // Steps on before suspending, so the next Execute, after the child's report, finds either the
    // following child or the end.
    it.Next();
    return eTaskState_Suspend;
}

eTaskState zBTSequenceTask::Execute(float)
{
    // Unknown lets the sequence go on just as Complete does. If A completes and B fails, the step
    // after B's report stops and returns Fail without opening C.
    return Advance(childState != eTaskState_Complete && childState != eTaskState_Unknown);
}

eTaskState zBTSelectorTask::Execute(float)
{
    // The reverse of the sequence: a failed child moves on to the next, and the first Complete
    // ends the selector with Complete.
    return Advance(childState == eTaskState_Complete);
}

void zBTParallelTask::Setup()
{
    const auto* parallel = static_cast<const zBTNodeParallel*>(node);
    successPolicy = parallel->successPolicy;
    failPolicy = parallel->failPolicy;
    childrenCount = node->childCount;
    if (childrenCount > 0)
        children = static_cast<zBTTask**>(
            zBTFactory::Allocate(static_cast<unsigned>(childrenCount) * sizeof(zBTTask*)));
    SetObserver();
}

eTaskState zBTParallelTask::Execute(float)
{
    // A negative count marks the first step; later steps skip the opening and just judge the
    // counts.
    if (runningCount < 0)
    {
        if (childrenCount > 0 && !children)
            return eTaskState_Fail; // the pool had no room for the child array
        runningCount = 0;
        // Last child first: each opened task goes to the front of the queue, so
        // the children take their first steps in their own order.
        zBTReverseChildIterator it;
        it.SetOwner(node);
        int slot = 0;
        for (it.Begin(); !it.IsDone(); it.Next())
        {
            zBTTask* child = interpreter->Open(it.Current(), this);
            children[slot++] = child;
            if (child)
                ++runningCount;
            else
                ++failCount; // a child that cannot be opened fails
        }
    }
    // Policy 0 needs one completed child, any other value needs them all. Success is judged first,
    // so with both policies at 0 and one child done and one failed, the result is Complete.
    if ((successPolicy == 0 && doneCount > 0) || doneCount == childrenCount)
        return eTaskState_Complete;
    if ((failPolicy == 0 && failCount > 0) || failCount == childrenCount)
        return eTaskState_Fail;
    // Covers a mixed end: with both policies nonzero, two children done and one failed meet
    // neither rule. Nothing is left running to resume the task, so it fails instead of suspending
    // for good.
    return runningCount != 0 ? eTaskState_Suspend : eTaskState_Fail;
}

void zBTParallelTask::ChildDone(eTaskState state)
{
    if (!zTaskReportable(state))
        return;
    --runningCount;
    if (state == eTaskState_Fail)
        ++failCount;
    else if (state == eTaskState_Complete)
        ++doneCount;
    Scheduler().Resume(this);
}

void zBTParallelTask::StopChildren()
{
    for (int i = 0; i < childrenCount; ++i)
    {
        // A child released earlier is gone: only open tasks are looked at.
        zBTTask* child = children ? children[i] : nullptr;
        // IsOpen comes first because the pointer may refer to a released task, which must not be
        // read. The owner test then passes over a task at the same address that belongs to someone
        // else.
        if (child && interpreter->IsOpen(child) && child->owner == this)
            Scheduler().Abort(child);
    }
}

void zBTParallelTask::SelfDone(eTaskState state)
{
    if (state == eTaskState_Abort)
    {
        StopChildren();
        return;
    }
    if (!zTaskReportable(state))
        return;
    // Under a policy of 0 the result can be settled while other children still run; they are
    // aborted before the owner hears of it.
    StopChildren();
    ReportToOwner(state);
}

void zBTParallelTask::Cleanup()
{
    // Given back by the size it was taken with, without looking it up.
    if (children)
        zBTFactory::Recycle(children, static_cast<unsigned>(childrenCount) * sizeof(zBTTask*));
    children = nullptr;
    zBTTask::Cleanup();
}

eTaskState zBTReferenceTask::Execute(float)
{
    if (!opened)
    {
        // Tells the opening step from the one after the child's report, which returns childState.
        // It is set before Open, so a failed opening is not tried again.
        opened = true;
        taskID = static_cast<const zBTNodeReference*>(node)->taskID;
        currChildTask = interpreter->Open(taskID, this);
        return currChildTask ? eTaskState_Suspend : eTaskState_Fail;
    }
    return childState;
}
