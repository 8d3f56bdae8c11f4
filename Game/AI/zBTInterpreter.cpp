// The behaviour-tree interpreter.
#include "Game/AI/zBTInterpreter.h"

#include "Core/x/xMemMgr.h"
#include "Game/AI/zBTClient.h"
#include "Platform/OS/OS.h"

#include <new>

// Turns nodes into running tasks and carries each one through to its destruction. Open makes a
// task, hands it to the scheduler and puts it in `running`. Close moves a released task to `dead`,
// and Update destroys it after the scheduler's step, so it outlives the step that released it. An
// owner's runningChildren rises in Open and falls in Close. Setup must come first, since Open
// passes on the observer made here.
bool zBTInterpreter::Setup(int maxTasks, int addLimit)
{
    schedulerMaxTask = maxTasks;
    schedulerAddLimit = addLimit;
    client = nullptr;
    running.Clear();
    dead.Clear();
    void* observerBlock = xMemAlloc(Memory::GlobalHeap, sizeof(zTaskObserver), 0, eMemMgrTag_AI_BT);
    if (!observerBlock)
    {
        OSReport("zBTInterpreter: the scene's memory level has no room for %d tasks\n", maxTasks);
        releaseObserver = nullptr;
        scheduler.SetReleaseOwner(nullptr, nullptr);
        return false;
    }
    releaseObserver =
        new (observerBlock) zTaskObserver(zTaskObserver::Member<zBTInterpreter, &zBTInterpreter::Close>(this));
    scheduler.SetReleaseOwner(this, releaseObserver);
    return true;
}

void zBTInterpreter::Destroy(zBTTask* task)
{
    task->owner = nullptr;
    // The node that made the task also destroys it, so Open sets task->node before any path that
    // can lead here.
    task->node->DestroyTask(task);
}

zBTTask* zBTInterpreter::Open(zBTNode* node, zBTTask* owner)
{
    if (!node)
        return nullptr;
    zBTTask* task = node->CreateTask();
    if (!task)
    {
        OSReport("zBTInterpreter: no %s task was made (the behaviour-tree pool is exhausted)\n", node->KindName());
        return nullptr;
    }
    task->interpreter = this;
    task->node = node;
    task->owner = owner;
    task->Setup();
    zTaskObserver* observer = task->Observer();
    if (!observer || running.Size() >= schedulerMaxTask)
    {
        OSReport("zBTInterpreter: no room for another %s task (%s)\n", node->KindName(),
                 observer ? "the task list is full" : "the behaviour-tree pool is exhausted");
        // The task is on no list and not yet counted with its owner, so destroying it undoes
        // everything.
        Destroy(task);
        return nullptr;
    }
    // A task just made has no entry on the scheduler: no check for one.
    if (!scheduler.RunNew(task, observer, releaseObserver))
    {
        // A refused task would wait in `running` for ever and its owner with it.
        if (!refusalReported)
        {
            OSReport("zBTInterpreter: the scheduler refused a %s task (%u entries or the pool is full); the "
                     "owner fails as for a missing child\n",
                     node->KindName(), scheduler.maxTasks);
            refusalReported = true;
        }
        Destroy(task);
        return nullptr;
    }
    running.PushBack(task);
    task->inRunning = true;
    if (owner)
        ++owner->runningChildren;
    return task;
}

zBTTask* zBTInterpreter::Open(unsigned int goalID, zBTTask* owner)
{
    const zBT* tree = client ? client->treeSet.FindTree(goalID) : nullptr;
    return tree ? Open(tree->root, owner) : nullptr;
}

bool zBTInterpreter::IsOpen(const zBTTask* task)
{
    for (zBTTask* t : running)
    {
        if (t == task)
            return true;
    }
    return false;
}

void zBTInterpreter::Update(float seconds)
{
    scheduler.Update(seconds);
    // PopFront unlinks the task first, because the links lie in the memory that Destroy gives up.
    while (zBTTask* task = dead.PopFront())
    {
        // A child the task could not stop (an abort refused for want of an entry)
        // must not report to it once it is gone.
        if (task->runningChildren > 0)
        {
            // Otherwise Close would later count down runningChildren in the destroyed owner.
            // Children in `dead` need no such care: they have left the count already, and Destroy
            // clears their owner without reading it.
            for (zBTTask* t : running)
            {
                if (t->owner == task)
                    t->owner = nullptr;
            }
        }
        Destroy(task);
    }
}

void zBTInterpreter::FreeAllTasks()
{
    for (TaskList* list : {&running, &dead})
    {
        while (zBTTask* task = list->PopFront())
        {
            // With the flag cleared, a late Close for this task returns early instead of unlinking
            // it a second time.
            task->inRunning = false;
            Destroy(task);
        }
    }
}
