// The behaviour-tree interpreter.
#include "Game/AI/zBTInterpreter.h"

#include "Core/x/xMemMgr.h"
#include "Game/AI/zBTClient.h"
#include "Platform/OS/OS.h"

#include <new>

bool zBTInterpreter::Setup(int maxTasks, int addLimit)
{
    schedulerMaxTask = maxTasks;
    schedulerAddLimit = addLimit;
    client = nullptr;
    const unsigned count = maxTasks > 0 ? static_cast<unsigned>(maxTasks) : 0;
    void* observerBlock = xMemAlloc(Memory::GlobalHeap, sizeof(zTaskObserver), 0, eMemMgrTag_AI_BT);
    auto* runningNodes = Memory::NewArray<TaskList::Node>(xMemStatic, eMemMgrTag_AI_BT, count);
    auto* deadNodes = Memory::NewArray<TaskList::Node>(xMemStatic, eMemMgrTag_AI_BT, count);
    if (!observerBlock || (count && (!runningNodes || !deadNodes)))
    {
        OSReport("zBTInterpreter: the scene's memory level has no room for %d tasks\n", maxTasks);
        releaseObserver = nullptr;
        running.SetPool(nullptr, 0);
        dead.SetPool(nullptr, 0);
        return false;
    }
    releaseObserver =
        new (observerBlock) zTaskObserver(zTaskObserver::Member<zBTInterpreter, &zBTInterpreter::Close>(this));
    running.SetPool(runningNodes, static_cast<int>(count));
    dead.SetPool(deadNodes, static_cast<int>(count));
    return true;
}

void zBTInterpreter::Destroy(zBTTask* task)
{
    task->owner = nullptr;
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
    task->btClient = client;
    task->Setup();
    zBTTask** slot = task->observer ? running.PushBack() : nullptr;
    if (!slot)
    {
        OSReport("zBTInterpreter: no room for another %s task (%s)\n", node->KindName(),
                 task->observer ? "the task list is full" : "the behaviour-tree pool is exhausted");
        Destroy(task);
        return nullptr;
    }
    *slot = task;
    // A task just made has no entry on the scheduler: no search for one.
    if (!scheduler.RunNew(task, task->observer, releaseObserver))
    {
        // A refused task would wait in `running` for ever and its owner with it.
        if (!refusalReported)
        {
            OSReport("zBTInterpreter: the scheduler refused a %s task (%u entries or the pool is full); the "
                     "owner fails as for a missing child\n",
                     node->KindName(), scheduler.maxTasks);
            refusalReported = true;
        }
        running.Erase(slot);
        Destroy(task);
        return nullptr;
    }
    task->runningSlot = slot;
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

void zBTInterpreter::Close(zSchedulerTask* released, eTaskState)
{
    // Every task this observer hears of is one Open ran: it knows its place in
    // `running`, or that it has left it.
    auto* task = static_cast<zBTTask*>(released);
    if (task->interpreter != this || !task->runningSlot)
        return;
    running.Erase(task->runningSlot);
    task->runningSlot = nullptr;
    if (task->owner)
        --task->owner->runningChildren;
    if (zBTTask** slot = dead.PushBack())
        *slot = task;
}

void zBTInterpreter::Update(float seconds)
{
    scheduler.Update(seconds);
    while (zBTTask** front = dead.Front())
    {
        zBTTask* task = *front;
        dead.PopFront();
        // A child the task could not stop (an abort refused for want of an entry)
        // must not report to it once it is gone.
        if (task->runningChildren > 0)
        {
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
        while (zBTTask** front = list->Front())
        {
            zBTTask* task = *front;
            list->PopFront();
            Destroy(task);
        }
    }
}
