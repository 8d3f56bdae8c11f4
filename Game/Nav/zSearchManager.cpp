// The search manager module and its search tasks.
#include "Game/Nav/zSearchManager.h"

#include "Core/x/xGlobals.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zSearchStrategy.h"
#include "Platform/OS/OS.h"

// Runs path searches a slice at a time from a fixed table of slots, each holding a task, the
// strategy it steps and the observer to tell. RunSearch fills a slot and hands its task to the
// scheduler; Timestep lets the scheduler execute tasks, and the release of a task comes back
// through SearchDone, which empties the slot and then calls the observer. A slot can be reused
// only when it has no strategy and the scheduler holds no entry for its task. SceneSetup must run
// before the first search, as it builds the maps and binds the release observer.
zSearchManager gSearchManager;

// The done test comes before each step, so a search needing 250 steps takes 100, 100 and 50 and
// completes in the third call. One needing exactly 100 still returns Running and completes at the
// start of the next call.
eTaskState zSearchTask::Execute(float)
{
    if (!strategy)
        return eTaskState_Complete;
    for (int i = 0; i < kExpansionsPerStep; ++i)
    {
        if (strategy->IsDone())
            return eTaskState_Complete;
        strategy->Step();
    }
    return eTaskState_Running;
}

void zSearchManager::SceneSetup()
{
    if (zScene* scene = xglobals->sceneCur)
    {
        // A failed build is only reported; the scheduler below is set up all the same.
        if (!zSearchMapsBuild(scene->mapDepot))
            OSReport("zSearchManager: the scene's memory level has no room for the search maps\n");
    }
    scheduler.Setup(kTaskCount, kTimeLimit, 0);
    releaseObserver = zTaskObserver::Static<&zSearchManager::SearchDone>();
    SceneReset();
}

void zSearchManager::SceneReset()
{
    // The scheduler lets go of the tasks before their strategies are cleared. Cleanup drops only
    // the pointer; the strategy object itself is left alone.
    scheduler.Reset();
    for (SearchTaskEntry& entry : tasks)
    {
        entry.task.Cleanup();
        entry.observer = nullptr;
    }
}

void zSearchManager::SceneExit()
{
    scheduler.Exit();
    for (SearchTaskEntry& entry : tasks)
    {
        entry.task.Cleanup();
        entry.observer = nullptr;
    }
}

void zSearchManager::Timestep(float seconds)
{
    scheduler.Update(seconds);
}

zSearchMap* zSearchManager::GetMap(uint64_t id) const
{
    zScene* scene = xglobals->sceneCur;
    return scene ? scene->mapDepot.FindItem(id) : nullptr;
}

// The loop visits every slot even after finding a free one, because an old search of this strategy
// may sit further on. A restart needs a second slot while the old one awaits release, so with all
// 16 taken this returns false although the old search has been aborted.
bool zSearchManager::RunSearch(zSearchStrategy* strategy, Util::DelegateP0<void>* observer)
{
    if (!strategy)
        return false;
    SearchTaskEntry* free = nullptr;
    for (SearchTaskEntry& entry : tasks)
    {
        // A slot freed by an abort is taken until the scheduler releases its
        // entry: the scheduler would take a new run of it for the old one.
        if (!entry.task.strategy && !free && !scheduler.FindEntry(&entry.task))
            free = &entry;
        // The old search of this strategy ends unheard; its slot stays taken
        // until the scheduler releases it.
        if (entry.task.strategy == strategy)
        {
            scheduler.Abort(&entry.task);
            entry.observer = nullptr;
        }
    }
    if (!free)
        return false;
    free->task.strategy = strategy;
    free->observer = observer;
    if (scheduler.Run(&free->task, nullptr, &releaseObserver))
        return true;
    // Without a scheduler entry no release would come to empty this slot, so it is emptied here.
    free->task.Cleanup();
    free->observer = nullptr;
    return false;
}

// Unlike a restart in RunSearch, this drops the strategy pointer at once, so no slot refers to the
// strategy afterwards. The loop does not stop at the first match: after a restart one strategy can
// hold two slots, the aborted one and the new one.
void zSearchManager::AbortSearch(zSearchStrategy* strategy)
{
    if (!strategy)
        return;
    for (SearchTaskEntry& entry : tasks)
    {
        if (entry.task.strategy != strategy)
            continue;
        scheduler.Abort(&entry.task);
        entry.task.Cleanup();
        entry.observer = nullptr;
    }
}

// The end state is ignored and the observer gets no argument, so it has to ask its strategy how
// the search went.
void zSearchManager::SearchDone(zSchedulerTask* task, eTaskState)
{
    for (SearchTaskEntry& entry : gSearchManager.tasks)
    {
        if (&entry.task != task)
            continue;
        // Cleared before the call: the observer may start the next search.
        Util::DelegateP0<void>* observer = entry.observer;
        entry.task.Cleanup();
        entry.observer = nullptr;
        if (observer && observer->IsBound())
            (*observer)();
        return;
    }
}

void zSearchManager::DumpState(System::JsonWriter& json) const
{
    json.Key("maps");
    json.BeginArray();
    if (zScene* scene = xglobals->sceneCur)
    {
        const zSearchMapDepot& depot = scene->mapDepot;
        for (int i = 0; i < depot.itemCount; ++i)
        {
            const zSearchMap* map = depot.items[i].item;
            if (!map)
                continue;
            int links = 0;
            // Links are counted per direction: two triangles sharing one edge give 2 nodes and 2
            // links.
            for (int n = 0; n < map->nodeCount; ++n)
                links += map->nodes[n].linkCount;
            json.BeginObject();
            json.Key("uid");
            json.Hex(map->id);
            json.Key("nodes");
            json.Int(map->nodeCount);
            json.Key("links");
            json.Int(links);
            json.EndObject();
        }
    }
    json.EndArray();
    json.Key("searches");
    json.BeginArray();
    for (int i = 0; i < kTaskCount; ++i)
    {
        const zSearchStrategy* strategy = tasks[i].task.strategy;
        if (!strategy)
            continue;
        const zScheduler::Entry* entry = scheduler.FindEntry(&tasks[i].task);
        json.BeginObject();
        json.Key("slot");
        json.Int(i);
        json.Key("map");
        if (const zSearchMap* map = strategy->GetMap())
            json.Hex(map->id);
        else
            json.Null();
        json.Key("state");
        json.String(zTaskStateName(entry ? entry->state : eTaskState_Unknown));
        json.Key("done");
        json.Bool(strategy->IsDone());
        json.Key("observed");
        // False also for a search that a restart aborted and the scheduler has not released yet.
        json.Bool(tasks[i].observer != nullptr);
        json.EndObject();
    }
    json.EndArray();
}

void zSearchManager_Startup()
{
    g_gameModules[GAME_MODULE_SEARCH_MANAGER] = &gSearchManager;
}
