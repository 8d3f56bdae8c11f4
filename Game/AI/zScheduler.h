// The cooperative task scheduler: each update steps every live task once,
// depth first for tasks started during the update, optionally within a time
// budget, and tells observers when a task finishes and when its entry is
// released. Behaviour clients and the search manager each own one; entries and
// queues come from the behaviour-tree pool. Update thread only; tasks and
// observers may call Run, Resume and Abort re-entrantly from inside Update.
#pragma once

#include "Engine/Util/CircularQueue.h"
#include "Engine/Util/Delegate.h"
#include "Game/AI/zBTFactory.h"

#include <cstdint>

class zBTInterpreter;

enum eTaskState
{
    eTaskState_Unknown,  // no state; finished as far as the scheduler is concerned
    eTaskState_Running,  // stepped every update
    eTaskState_Suspend,  // alive, not stepped until resumed
    eTaskState_Complete, // finished with success
    eTaskState_Fail,     // finished with failure
    eTaskState_Abort     // stopped from outside
};

// Running and Suspend are alive; every other state is finished.
inline bool zTaskAlive(eTaskState state)
{
    return state == eTaskState_Running || state == eTaskState_Suspend;
}

const char* zTaskStateName(eTaskState state);

struct zSchedulerEntry;

class zSchedulerTask
{
public:
    zSchedulerTask() = default;
    // A copy is a task of its own: it has no entry yet.
    zSchedulerTask(const zSchedulerTask&) {}
    zSchedulerTask& operator=(const zSchedulerTask&) { return *this; }

    // One step of work.
    virtual eTaskState Execute(float seconds) = 0;
    // The scheduler never calls it; the task's owners do.
    virtual void Cleanup() {}

protected:
    ~zSchedulerTask() = default;

private:
    friend class zScheduler;
    // The scheduler's bookkeeping: the task's entry (not a duplicate), null
    // from its release on. A task runs on one scheduler at a time; the
    // scheduler finds its entry here instead of searching its queues.
    zSchedulerEntry* schedulerEntry = nullptr;
};

using zTaskObserver = Util::DelegateP2<void, zSchedulerTask*, eTaskState>;

struct zSchedulerEntry
{
    zSchedulerTask* task;
    eTaskState state;
    // The entry's slot in its scheduler's `entries` while it lies there, or
    // zScheduler::kInActive: where a resume or abort finds it during an update.
    unsigned slot;
    zTaskObserver* stateChangeObserver; // told Running on a resume, and the finished state
    zTaskObserver* releaseObserver;     // told when the finished entry is released
    bool processing;                    // step once more although finished
    bool duplicate;                     // replaced by a copy: skipped and freed silently
};

class zScheduler
{
public:
    using Entry = zSchedulerEntry;
    static constexpr unsigned kInActive = ~0u;

    zScheduler() = default;
    zScheduler(const zScheduler&) = delete;
    zScheduler& operator=(const zScheduler&) = delete;

    // The first call stores the numbers and takes the queues' storage (maxTasks
    // must be a power of two; otherwise, or when the pool has no room, it is
    // reported and the scheduler stays not set up). Every call releases all
    // entries without telling anyone.
    void Setup(unsigned maxTasks, float timeLimit, unsigned entryLimit);
    // Releases all entries and gives the queues' storage back.
    void Exit();
    void Reset();

    bool Run(zSchedulerTask* task, zTaskObserver* stateChangeObserver, zTaskObserver* releaseObserver);
    // Run for a task that has no entry (one just made): the same without the
    // check for its entry. Inline: the interpreter opens every task with it.
    inline bool RunNew(zSchedulerTask* task, zTaskObserver* stateChangeObserver, zTaskObserver* releaseObserver);
    bool Resume(zSchedulerTask* task);
    bool Abort(zSchedulerTask* task);
    void Update(float seconds);
    void Notify(Entry* entry);

    // The entry of a task, as Run, Resume and Abort find it; null when none.
    static const Entry* FindEntry(const zSchedulerTask* task) { return task->schedulerEntry; }
    // Every entry in queue order (for diagnostics): the active queue, then the
    // rest. A slot an entry left for `active` shows as the duplicate a copy of
    // the entry would have left there.
    template <class F>
    void ForEachEntry(F&& f) const
    {
        for (Entry* e : active)
            f(*e);
        for (Entry* e : entries)
        {
            if (IsLeft(e))
                f(LeftView(e));
            else
                f(*e);
        }
    }

    Util::CircularQueue<Entry*> active;  // to be stepped in this update
    Util::CircularQueue<Entry*> entries; // stepped, waiting, or finished awaiting release
    unsigned maxTasks = 0;               // a power of two
    float timeLimit = 0.0f;              // seconds of one update; <= 0: no budget
    unsigned entryLimit = 0;             // tasks started in an update still stepped in it
    unsigned entriesAdded = 0;
    bool updating = false;
    bool setupDone = false;

    // The interpreter that owns this scheduler and its release observer: a
    // release that names that observer calls the interpreter's Close directly.
    void SetReleaseOwner(zBTInterpreter* owner, const zTaskObserver* observer)
    {
        releaseOwner = owner;
        ownerRelease = owner ? observer : nullptr;
    }

private:
    // A slot of `entries` whose entry Resume or Abort moved to `active` during an
    // update holds, instead of a copy marked duplicate, the entry's address with
    // bit 0 set and bit 1 set when the entry was suspended then (an entry there
    // is Running or Suspend, and its processing flag is clear). Such a slot is
    // passed over by the prefetches, dropped silently by the next preparation and
    // counts towards maxTasks as the copy did.
    static bool IsLeft(const Entry* slot) { return (reinterpret_cast<uintptr_t>(slot) & 1) != 0; }
    static Entry* Left(Entry* e)
    {
        return reinterpret_cast<Entry*>(reinterpret_cast<uintptr_t>(e) | 1 | (e->state == eTaskState_Suspend ? 2 : 0));
    }
    static Entry LeftView(const Entry* slot)
    {
        const auto bits = reinterpret_cast<uintptr_t>(slot);
        Entry view = *reinterpret_cast<const Entry*>(bits & ~uintptr_t(3));
        view.state = (bits & 2) ? eTaskState_Suspend : eTaskState_Running;
        view.processing = false;
        view.duplicate = true;
        return view;
    }
    static_assert(alignof(Entry) >= 4, "a left slot keeps two bits beside the entry's address");

    // Puts an entry at the back of `entries` or into `active`, noting where it is.
    void PushEntries(Entry* e) { e->slot = entries.PushBackSlot(e); }
    void PushActiveBack(Entry* e)
    {
        active.PushBack(e);
        e->slot = kInActive;
    }
    void PushActiveFront(Entry* e)
    {
        active.PushFront(e);
        e->slot = kInActive;
    }
    // The task forgets its entry, which is leaving (a duplicate's task has its copy).
    static void Forget(const Entry* e)
    {
        if (!e->duplicate && e->task->schedulerEntry == e)
            e->task->schedulerEntry = nullptr;
    }
    static void Drop(Entry* e)
    {
        Forget(e);
        zBTFactory::Recycle(e, sizeof(Entry));
    }
    // A new zero-filled entry, or null when the queues are full or the pool is out.
    inline Entry* NewEntry();
    // The entry to change for Resume and Abort: one already stepped in this update
    // is queued again at the front or back of `active`, leaving its slot behind
    // (the one being stepped leaves itself behind as a duplicate and a copy goes
    // on). Null when the task has no live entry or the places are all taken.
    Entry* Wakeable(zSchedulerTask* task, bool toFront);
    void ReleaseAll();
    // Steps the entry at the front of `active` (there is one); inlined into
    // both of Update's loops.
    [[gnu::always_inline]] inline void Step(float seconds);

    Entry* stepping = nullptr; // the entry whose task's Execute runs now
    zBTInterpreter* releaseOwner = nullptr;
    const zTaskObserver* ownerRelease = nullptr;
};

inline zScheduler::Entry* zScheduler::NewEntry()
{
    if (!setupDone || active.Size() + entries.Size() >= maxTasks)
        return nullptr;
    return zBTFactory::Create<Entry>();
}

inline bool zScheduler::RunNew(zSchedulerTask* task, zTaskObserver* stateChangeObserver,
                               zTaskObserver* releaseObserver)
{
    if (!task)
        return false;
    Entry* e = NewEntry();
    if (!e)
        return false;
    *e = {task, eTaskState_Running, kInActive, stateChangeObserver, releaseObserver, false, false};
    task->schedulerEntry = e;
    if (updating && entriesAdded < entryLimit)
    {
        ++entriesAdded;
        PushActiveFront(e);
    }
    else
    {
        PushEntries(e);
    }
    return true;
}
