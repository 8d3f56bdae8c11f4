// The cooperative task scheduler.
#include "Game/AI/zScheduler.h"

#include "Engine/System/Time.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTInterpreter.h"
#include "Platform/OS/OS.h"

#include <algorithm>

const char* zTaskStateName(eTaskState state)
{
    static const char* const names[] = {"Unknown", "Running", "Suspend", "Complete", "Fail", "Abort"};
    return static_cast<unsigned>(state) < 6 ? names[state] : "?";
}

void zScheduler::Setup(unsigned tasks, float limit, unsigned addLimit)
{
    if (!setupDone)
    {
        if (tasks == 0 || (tasks & (tasks - 1)) != 0)
        {
            OSReport("zScheduler: %u tasks is not a power of two; the scheduler is not set up\n", tasks);
            return;
        }
        auto* activeStorage = static_cast<Entry**>(zBTFactory::Allocate(tasks * sizeof(Entry*)));
        auto* entryStorage = static_cast<Entry**>(zBTFactory::Allocate(tasks * sizeof(Entry*)));
        if (!activeStorage || !entryStorage)
        {
            OSReport("zScheduler: the behaviour-tree pool has no room for queues of %u tasks; the scheduler is "
                     "not set up\n",
                     tasks);
            zBTFactory::Destroy(static_cast<void*>(activeStorage));
            zBTFactory::Destroy(static_cast<void*>(entryStorage));
            return;
        }
        maxTasks = tasks;
        timeLimit = limit;
        entryLimit = addLimit;
        active.SetPool(activeStorage, tasks);
        entries.SetPool(entryStorage, tasks);
        setupDone = true;
    }
    ReleaseAll();
}

void zScheduler::Exit()
{
    ReleaseAll();
    if (setupDone)
    {
        zBTFactory::Destroy(static_cast<void*>(active.pool));
        zBTFactory::Destroy(static_cast<void*>(entries.pool));
    }
    active.SetPool(nullptr, 1);
    entries.SetPool(nullptr, 1);
    setupDone = false;
}

void zScheduler::Reset()
{
    if (setupDone)
        ReleaseAll();
}

void zScheduler::ReleaseAll()
{
    if (!setupDone)
        return;
    while (!entries.Empty())
    {
        if (!IsLeft(entries.Front()))
            Drop(entries.Front());
        entries.PopFront();
    }
    while (!active.Empty())
    {
        Drop(active.Front());
        active.PopFront();
    }
}

bool zScheduler::Run(zSchedulerTask* task, zTaskObserver* stateChangeObserver, zTaskObserver* releaseObserver)
{
    if (!task)
        return false;
    if (task->schedulerEntry)
        return true;
    return RunNew(task, stateChangeObserver, releaseObserver);
}

zScheduler::Entry* zScheduler::Wakeable(zSchedulerTask* task, bool toFront)
{
    if (!task)
        return nullptr;
    Entry* e = task->schedulerEntry;
    if (!e || !zTaskAlive(e->state))
        return nullptr;
    if (updating && e->slot != kInActive)
    {
        // Already stepped in this update (or being stepped right now): the
        // entry goes on in `active` and leaves its slot as a duplicate; the
        // slot still takes a place among the maxTasks. The entry being stepped
        // stays for the step in progress to write: a copy carries the task on.
        Entry* moved = e;
        if (e == stepping)
        {
            moved = NewEntry();
            if (!moved)
                return nullptr;
            *moved = *e;
            e->duplicate = true;
            task->schedulerEntry = moved;
        }
        else
        {
            if (active.Size() + entries.Size() >= maxTasks)
                return nullptr;
            entries.pool[e->slot] = Left(e);
        }
        if (toFront)
            PushActiveFront(moved);
        else
            PushActiveBack(moved);
        e = moved;
    }
    return e;
}

bool zScheduler::Resume(zSchedulerTask* task)
{
    Entry* e = Wakeable(task, false);
    if (!e)
        return false;
    e->state = eTaskState_Running;
    Notify(e);
    return true;
}

bool zScheduler::Abort(zSchedulerTask* task)
{
    Entry* e = Wakeable(task, true);
    if (!e)
        return false;
    e->state = eTaskState_Abort;
    if (!updating)
        e->processing = true;
    return true;
}

void zScheduler::Notify(Entry* entry)
{
    // A behaviour-tree task's observer is the delegate every task shares: its
    // call is the task's own TaskChangeCB, made here without the indirection.
    if (zBTTask::IsTaskObserver(entry->stateChangeObserver))
        static_cast<zBTTask*>(entry->task)->TaskChangeCB(entry->task, entry->state);
    else if (entry->stateChangeObserver)
        (*entry->stateChangeObserver)(entry->task, entry->state);
}

void zScheduler::Step(float seconds)
{
    Entry* e = active.Front();
    active.PopFront();
    PushEntries(e);
    if (e->state == eTaskState_Running)
    {
        stepping = e;
        e->state = e->task->Execute(seconds);
        stepping = nullptr;
    }
    if (!zTaskAlive(e->state))
        Notify(e);
}

void zScheduler::Update(float seconds)
{
    if (!setupDone)
        return;
    updating = true;
    entriesAdded = 0;
    active.start = 0;
    active.size = 0;
    // The entries were last touched an update ago: they are asked for all at
    // once rather than one miss after another in the loop below, which asks
    // for the task of each entry it queues (the steps read them next).
    // (A left slot's two bits point into the entry's first bytes: the same line.)
    const auto prefetchEntries = [](Entry* const* slot, Entry* const* end) {
        for (; slot != end; ++slot)
            __builtin_prefetch(*slot);
    };
    // The ring's slots in at most two runs: to the storage's end, then from its start.
    const unsigned toEnd = std::min(entries.size, entries.mask + 1 - entries.start);
    prefetchEntries(entries.pool + entries.start, entries.pool + entries.start + toEnd);
    prefetchEntries(entries.pool, entries.pool + (entries.size - toEnd));
    // Release what finished in the last update; queue everything else. Only the
    // entries present now are looked at: an observer may queue new ones.
    for (unsigned n = entries.Size(); n > 0; --n)
    {
        Entry* e = entries.Front();
        entries.PopFront();
        if (IsLeft(e))
            continue;
        if ((zTaskAlive(e->state) || e->processing) && !e->duplicate)
        {
            __builtin_prefetch(e->task);
            e->processing = false;
            PushActiveBack(e);
        }
        else
        {
            // The task forgets the entry before its observer hears of the
            // release: the observer may run the task again or end it.
            Forget(e);
            if (!e->duplicate && e->releaseObserver)
            {
                if (e->releaseObserver == ownerRelease)
                    releaseOwner->Close(e->task, e->state);
                else
                    (*e->releaseObserver)(e->task, e->state);
            }
            zBTFactory::Recycle(e, sizeof(Entry));
        }
    }
    // An empty ring starts again at its first slot: the queue then keeps to the
    // same few cache lines from update to update instead of walking its storage.
    if (entries.Empty())
        entries.start = 0;

    // The budget is measured on the 64-bit tick count: a float of seconds since
    // start-up cannot resolve 1/600 s after a few hours. Without a budget the
    // clock is not read, and the loop asks nothing else between steps.
    if (timeLimit > 0.0f)
    {
        const OSTime start = OSGetTime();
        while (!active.Empty())
        {
            Step(seconds);
            if (static_cast<double>(OSGetTime() - start) * System::TimePrivate::secondsPerTick >= timeLimit)
            {
                // The rest is stepped first in the next update, in reverse order.
                while (!active.Empty())
                {
                    entries.PushFront(active.Front());
                    entries.Front()->slot = entries.start;
                    active.PopFront();
                }
                break;
            }
        }
    }
    else
    {
        while (!active.Empty())
            Step(seconds);
    }
    updating = false;
}
