// The game modules: the older engine's own small module system. Game services
// that need per-scene hooks and a per-frame step (the NPC manager, projectile
// manager, achievements manager, POW manager, NPC ninja manager and search
// manager) derive from zModule, register once at boot and are called by the
// scene lifecycle and the game loop through the static Mgr_ dispatchers, which
// walk the modules in update-priority order.
#pragma once

#include <cstdint>

enum enModulePriority
{
    MODULE_PRIORITY_EARLY = 0,
    MODULE_PRIORITY_NORMAL = 1,
    MODULE_PRIORITY_LATE = 2,
};

class zModule
{
public:
    // Bits of `flags`, from the most significant bit down.
    static constexpr uint32_t flg_skipUpdates = 1u << 31;
    static constexpr uint32_t flg_skipRenders = 1u << 30;
    static constexpr uint32_t flg_useBucketRender = 1u << 29;
    static constexpr uint32_t flg_useLayerRender = 1u << 28;
    static constexpr uint32_t flg_updateWhenPaused = 1u << 27;
    static constexpr uint32_t flg_updateInCinematic = 1u << 26;
    // A new module renders by bucket and layer and updates while paused and in
    // cinematics.
    static constexpr uint32_t kDefaultFlags =
        flg_useBucketRender | flg_useLayerRender | flg_updateWhenPaused | flg_updateInCinematic;

    virtual ~zModule() = default;

    virtual void ScenePrepare() {}
    virtual void SceneFinish() {}
    virtual void SceneInit() {}
    virtual void ScenePostInit() {}
    virtual void SceneSetup() {}
    virtual void ScenePostSetup() {}
    virtual void SceneReset() {}
    virtual void SceneExit() {}
    virtual void Timestep(float) {}
    virtual void PostPlayerTimestep(float) {}
    // Called once the module is registered.
    virtual void ModulePrepUse() {}

    // The hooks on every registered module, in update-priority order (SceneFinish
    // in the reverse order). The time steps skip a module with flg_skipUpdates,
    // and while the game is paused one without flg_updateWhenPaused.
    static void Mgr_ScenePrepare();
    static void Mgr_SceneInit();
    static void Mgr_ScenePostInit();
    static void Mgr_SceneSetup();
    static void Mgr_ScenePostSetup();
    static void Mgr_SceneReset();
    static void Mgr_SceneExit();
    static void Mgr_SceneFinish();
    static void Mgr_Timestep(float dt);
    static void Mgr_PostPlayerTimestep(float dt);
    // Releases the three module lists.
    static void Mgr_Shutdown();

    uint32_t flags = kDefaultFlags;
    uint32_t tag_module = 0;          // four characters, the first in the top byte; 0 until registered
    const char* nam_module = nullptr; // display name; null until registered
    enModulePriority updatePriority = MODULE_PRIORITY_NORMAL;
    enModulePriority renderPriority = MODULE_PRIORITY_NORMAL;
};

constexpr int kModuleListCapacity = 32;

// Creates the three module lists (registration order, by update priority, by
// render priority) in the global heap, empty; Mgr_Shutdown gives them back.
void zModuleMgr_Lists_Startup();
// Stores the module's tag, name and priorities, appends it to the registration
// list and inserts it into both sorted lists behind every module of the same
// priority, then calls its ModulePrepUse. Beyond the lists' capacity the module
// is not added to them (reported) but still prepared.
void zModuleMgr_RegisterModule(zModule* module, uint32_t tag, const char* name, enModulePriority update,
                               enModulePriority render);
// Registers the game's modules in their order: the NPC manager, the projectile
// manager, the achievements manager, the POW manager, the NPC ninja manager and
// the search manager. Each is installed in g_gameModules by its own subsystem;
// until then its place is empty and it is skipped.
void zModuleMgr_Registry_Startup();

enum zGameModuleIndex
{
    GAME_MODULE_NPC_MANAGER,
    GAME_MODULE_PROJECTILE_MANAGER,
    GAME_MODULE_ACHIEVEMENTS_MANAGER,
    GAME_MODULE_POW_MANAGER,
    GAME_MODULE_NPC_NINJA_MANAGER,
    GAME_MODULE_SEARCH_MANAGER,
    GAME_MODULE_COUNT
};

// The module each subsystem installs (null until it does).
extern zModule* g_gameModules[GAME_MODULE_COUNT];

// The registered modules: their count, and the i-th in registration or update
// order (null when i is out of range).
int zModuleMgr_Count();
zModule* zModuleMgr_Registered(int i);
zModule* zModuleMgr_ByUpdatePriority(int i);
zModule* zModuleMgr_ByRenderPriority(int i);
