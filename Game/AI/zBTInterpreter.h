// The behaviour-tree interpreter of one client: opens nodes as tasks on the
// client's scheduler, keeps the tasks that run and destroys each one in the
// update after the scheduler released it.
#pragma once

#include "Game/AI/zBTNode.h"
#include "Game/AI/zScheduler.h"

class zBTInterpreter
{
public:
    // Tasks in the order they joined, linked through their own listPrev and
    // listNext: a task is on one list at a time, so the lists need no nodes.
    class TaskList
    {
    public:
        class Iterator
        {
        public:
            explicit Iterator(zBTTask* t) : task(t) {}
            zBTTask* operator*() const { return task; }
            Iterator& operator++()
            {
                task = task->listNext;
                return *this;
            }
            bool operator==(const Iterator&) const = default;

            zBTTask* task;
        };

        TaskList() = default;
        TaskList(const TaskList&) = delete;
        TaskList& operator=(const TaskList&) = delete;

        bool Empty() const { return size == 0; }
        int Size() const { return size; }
        // The place holding the first task; null when the list is empty.
        zBTTask* const* Front() const { return head ? &head : nullptr; }
        Iterator begin() const { return Iterator(head); }
        Iterator end() const { return Iterator(nullptr); }

        void PushBack(zBTTask* task)
        {
            task->listPrev = tail;
            task->listNext = nullptr;
            (tail ? tail->listNext : head) = task;
            tail = task;
            ++size;
        }
        // Unlinks a task of this list.
        void Erase(zBTTask* task)
        {
            (task->listPrev ? task->listPrev->listNext : head) = task->listNext;
            (task->listNext ? task->listNext->listPrev : tail) = task->listPrev;
            --size;
        }
        // Unlinks and returns the first task; null when the list is empty.
        zBTTask* PopFront()
        {
            zBTTask* task = head;
            if (task)
                Erase(task);
            return task;
        }
        // Forgets every task (their links are left as they were).
        void Clear()
        {
            head = tail = nullptr;
            size = 0;
        }

    private:
        zBTTask* head = nullptr;
        zBTTask* tail = nullptr;
        int size = 0;
    };

    zBTInterpreter() = default;
    zBTInterpreter(const zBTInterpreter&) = delete;
    zBTInterpreter& operator=(const zBTInterpreter&) = delete;

    // Stores the scheduler's numbers (the client sets the scheduler up when it
    // starts; the lists hold maxTasks tasks each) and makes the release observer
    // from the scene's memory level. False, reported, when the level has no room.
    bool Setup(int maxTasks, int addLimit);
    // The node as a new task owned by `owner` (null: a root task), queued on the
    // scheduler. Null when the pool cannot supply the task, the lists are full or
    // the scheduler refuses it (the task is destroyed again and the first refusal
    // reported), so owners fail as for a missing child.
    zBTTask* Open(zBTNode* node, zBTTask* owner);
    // A tree of the client's set for the goal; null when the set has none.
    zBTTask* Open(unsigned int goalID, zBTTask* owner);
    // The scheduler's release observer: the released task waits in `dead`. The
    // scheduler calls it directly for the tasks that name this interpreter's
    // release observer; the observer's delegate is bound to it for the rest.
    void Close(zSchedulerTask* released, eTaskState)
    {
        // Every task this observer hears of is one Open ran: it knows whether it
        // is in `running` still.
        auto* task = static_cast<zBTTask*>(released);
        if (task->interpreter != this || !task->inRunning)
            return;
        running.Erase(task);
        task->inRunning = false;
        if (task->owner)
            --task->owner->runningChildren;
        dead.PushBack(task);
        // Its destruction at the end of this update reads the kind's fields
        // past the first cache line: they are on their way meanwhile.
        __builtin_prefetch(reinterpret_cast<const char*>(task) + 64);
    }
    // Steps the scheduler, then destroys the tasks it released.
    void Update(float seconds);
    // Destroys every task; the scheduler has dropped its entries already.
    void FreeAllTasks();
    // Whether the task is open and not yet released (a live task object).
    bool IsOpen(const zBTTask* task);

    zScheduler scheduler;
    int schedulerMaxTask = 0;
    int schedulerAddLimit = 0;
    zBTClient* client = nullptr;
    TaskList running; // opened, not yet released
    TaskList dead;    // released, waiting to be destroyed
    zTaskObserver* releaseObserver = nullptr;
    bool refusalReported = false;

private:
    static void Destroy(zBTTask* task);
};
