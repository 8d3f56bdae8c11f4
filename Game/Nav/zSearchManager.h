// The search manager: the game module that builds the scene's search maps at
// set-up and runs path searches as tasks of its own scheduler, 16 at a time,
// within 1/600 s of searching a frame and 100 expansions a task step. A
// search's owner hears once, when its finished task is released, and never
// after an abort.
#pragma once

#include "Engine/Util/Delegate.h"
#include "Game/AI/zScheduler.h"
#include "Game/Frame/zModule.h"
#include "Game/Nav/zSearchMap.h"

#include <cstdint>

class zSearchStrategy;

namespace System {
class JsonWriter;
}

class zSearchTask final : public zSchedulerTask
{
public:
    static constexpr int kExpansionsPerStep = 100;

    // Up to kExpansionsPerStep expansions; Complete as soon as the strategy is done.
    eTaskState Execute(float seconds) override;
    void Cleanup() override { strategy = nullptr; }

    zSearchStrategy* strategy = nullptr; // null: the slot is free
};

class zSearchManager final : public zModule
{
public:
    static constexpr uint32_t kTag = 0x53434D47; // 'SCMG'
    static constexpr int kTaskCount = 16;
    static constexpr float kTimeLimit = 1.0f / 600.0f;

    struct SearchTaskEntry
    {
        zSearchTask task;
        Util::DelegateP0<void>* observer; // told when the search ends; null: nobody
    };

    // Builds the maps and sets the scheduler up, then resets.
    void SceneSetup() override;
    // Releases every entry without telling anyone and frees every slot.
    void SceneReset() override;
    void SceneExit() override;
    // The only place where searches advance.
    void Timestep(float seconds) override;

    // The map built from the object of that id; null when none.
    zSearchMap* GetMap(uint64_t id) const;
    // Starts a search in the first free slot, aborting any search of the same
    // strategy first (its observer is not told). False when no slot is free or
    // the scheduler refuses.
    bool RunSearch(zSearchStrategy* strategy, Util::DelegateP0<void>* observer);
    void AbortSearch(zSearchStrategy* strategy);
    // The scheduler's release observer: tells the slot's observer, frees the slot.
    static void SearchDone(zSchedulerTask* task, eTaskState state);

    // The scene's maps (uid, nodes, links) and the searches in the slots.
    void DumpState(System::JsonWriter& json) const;

    zScheduler scheduler;
    SearchTaskEntry tasks[kTaskCount]{};
    zTaskObserver releaseObserver;
};

extern zSearchManager gSearchManager;

// Installs the search manager as the game's search-manager module, for the
// module registry to register at boot.
void zSearchManager_Startup();
