// The behaviour-tree interpreter of one client: opens nodes as tasks on the
// client's scheduler, keeps the tasks that run and destroys each one in the
// update after the scheduler released it.
#pragma once

#include "Engine/Util/PoolList.h"
#include "Game/AI/zBTNode.h"
#include "Game/AI/zScheduler.h"

class zBTInterpreter
{
public:
    using TaskList = Util::PoolList<zBTTask*>;

    zBTInterpreter() = default;
    zBTInterpreter(const zBTInterpreter&) = delete;
    zBTInterpreter& operator=(const zBTInterpreter&) = delete;

    // Stores the scheduler's numbers (the client sets the scheduler up when it
    // starts), makes the release observer and the lists' node pools of maxTasks
    // nodes each from the scene's memory level. False, reported, when the level
    // has no room.
    bool Setup(int maxTasks, int addLimit);
    // The node as a new task owned by `owner` (null: a root task), queued on the
    // scheduler. Null when the pool cannot supply the task, the lists are full or
    // the scheduler refuses it (the task is destroyed again and the first refusal
    // reported), so owners fail as for a missing child.
    zBTTask* Open(zBTNode* node, zBTTask* owner);
    // A tree of the client's set for the goal; null when the set has none.
    zBTTask* Open(unsigned int goalID, zBTTask* owner);
    // The scheduler's release observer: the released task waits in `dead`.
    void Close(zSchedulerTask* task, eTaskState state);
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
