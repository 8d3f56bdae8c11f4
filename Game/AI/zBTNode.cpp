// The node base, its plain iterator and the task protocol.
#include "Game/AI/zBTNode.h"

#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTInterpreter.h"

// Carries a task from state change to release. The single static observer casts the scheduler's
// task back and calls its TaskChangeCB, and finished results climb to the owner. Release runs
// Cleanup before the memory goes back.
bool zBTNode::Setup(const Sext::BTNodeBase*)
{
    return true;
}

void zBTNode::DestroyTask(zBTTask* task)
{
    if (!task)
        return;
    task->Cleanup();
    task->~zBTTask();
    zBTFactory::Recycle(task, kTaskBlock);
}

void zBTNode::DestroyIterator(ChildIteratorBase* iterator)
{
    if (!iterator)
        return;
    iterator->Cleanup();
    zBTFactory::Recycle(iterator, kIteratorBlock);
}

constinit zTaskObserver zBTTask::sTaskObserver = zTaskObserver::Static<&zBTTask::TellTask>();

void zBTTask::TellTask(zSchedulerTask* task, eTaskState state)
{
    static_cast<zBTTask*>(task)->TaskChangeCB(task, state);
}

void zBTTask::Cleanup()
{
    observer = nullptr;
}

void zBTTask::SetObserver()
{
    observer = &sTaskObserver;
}

void zBTTask::ReportToOwner(eTaskState state)
{
    if (owner && zTaskReportable(state))
        owner->ChildDone(state);
}

zScheduler& zBTTask::Scheduler() const
{
    // Needs an interpreter, unlike Client, which answers null without one.
    return interpreter->scheduler;
}

zBTClient* zBTTask::Client() const
{
    return interpreter ? interpreter->client : nullptr;
}
