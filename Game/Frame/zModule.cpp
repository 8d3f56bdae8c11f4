// The game modules' registry and dispatchers.
#include "Game/Frame/zModule.h"

#include "Core/x/xOrdArray.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGame.h"
#include "Platform/OS/OS.h"

// Registers the game modules and passes scene hooks and time steps on to them. Three lists hold
// pointers to the same modules: one in registration order and two sorted by priority. The lists
// have to be created first, then subsystems' modules in g_gameModules are registered, and after
// that the Mgr_ dispatchers walk the update list. Shutdown releases the lists; no module is
// deleted here.
zModule* g_gameModules[GAME_MODULE_COUNT] = {};

namespace {

st_XORDEREDARRAY g_modlist;            // registration order
st_XORDEREDARRAY g_modlistUpdateSort;  // by update priority
st_XORDEREDARRAY g_modlistRenderSort;  // by render priority

int ModuleCompareUpdate(const void* a, const void* b)
{
    // Priorities run from 0 to 2, so the subtraction cannot overflow. EARLY against LATE gives 0 -
    // 2 = -2, which puts the early module first.
    return static_cast<const zModule*>(a)->updatePriority - static_cast<const zModule*>(b)->updatePriority;
}

int ModuleCompareRender(const void* a, const void* b)
{
    return static_cast<const zModule*>(a)->renderPriority - static_cast<const zModule*>(b)->renderPriority;
}

zModule* ModuleListAt(const st_XORDEREDARRAY& list, int i)
{
    // With 6 modules, 0 to 5 are valid; -1 and 6 give null.
    return i >= 0 && i < list.cnt ? static_cast<zModule*>(list.list[i]) : nullptr;
}

// Calls hook on every module in update-priority order.
void ModulesCallHook(void (zModule::*hook)())
{
    // The hooks are virtual, so calling through the member pointer still runs the module's own
    // override.
    for (int i = 0; i < g_modlistUpdateSort.cnt; ++i)
        (static_cast<zModule*>(g_modlistUpdateSort.list[i])->*hook)();
}

// Calls step(dt) on every module in update-priority order that updates now.
void ModulesStep(void (zModule::*step)(float), float dt)
{
    // Read once before the loop, so a module that pauses the game during its step does not change
    // which modules are stepped after it in this pass.
    const bool paused = zGameIsPaused();
    for (int i = 0; i < g_modlistUpdateSort.cnt; ++i)
    {
        zModule* module = static_cast<zModule*>(g_modlistUpdateSort.list[i]);
        // This bit wins over flg_updateWhenPaused. With the default flags a module steps even
        // while paused; clearing flg_updateWhenPaused limits it to unpaused frames.
        if (module->flags & zModule::flg_skipUpdates)
            continue;
        if (paused && !(module->flags & zModule::flg_updateWhenPaused))
            continue;
        (module->*step)(dt);
    }
}

// Row i describes g_gameModules[i], so the rows must keep the order of zGameModuleIndex; otherwise
// modules would be registered under each other's tag and name.
struct GameModuleTagName
{
    uint32_t tag;
    const char* name;
};

// The game's modules, in registration order.
const GameModuleTagName kGameModuleNames[GAME_MODULE_COUNT] = {
    {Util::FourCC("NPCM"), "NPC Manager"},
    {Util::FourCC("PJTM"), "Projectile Manager"},
    {Util::FourCC("ACHM"), "Achievements Manager"},
    {Util::FourCC("POWM"), "POW Manager"},
    {Util::FourCC("NNMG"), "NPC Ninja Manager"},
    {Util::FourCC("SCMG"), "SearchManager"},
};

} // namespace

void zModule::Mgr_ScenePrepare()
{
    ModulesCallHook(&zModule::ScenePrepare);
}

void zModule::Mgr_SceneInit()
{
    ModulesCallHook(&zModule::SceneInit);
}

void zModule::Mgr_ScenePostInit()
{
    ModulesCallHook(&zModule::ScenePostInit);
}

void zModule::Mgr_SceneSetup()
{
    ModulesCallHook(&zModule::SceneSetup);
}

void zModule::Mgr_ScenePostSetup()
{
    ModulesCallHook(&zModule::ScenePostSetup);
}

void zModule::Mgr_SceneReset()
{
    ModulesCallHook(&zModule::SceneReset);
}

void zModule::Mgr_SceneExit()
{
    ModulesCallHook(&zModule::SceneExit);
}

void zModule::Mgr_SceneFinish()
{
    // Runs backwards so that a module finishes before those that were prepared ahead of it:
    // modules prepared as A, B, C finish as C, B, A. SceneExit, by contrast, runs forwards.
    for (int i = g_modlistUpdateSort.cnt - 1; i >= 0; --i)
        static_cast<zModule*>(g_modlistUpdateSort.list[i])->SceneFinish();
}

void zModule::Mgr_Timestep(float dt)
{
    ModulesStep(&zModule::Timestep, dt);
}

void zModule::Mgr_PostPlayerTimestep(float dt)
{
    ModulesStep(&zModule::PostPlayerTimestep, dt);
}

void zModule::Mgr_Shutdown()
{
    XOrdDone(&g_modlistRenderSort, 1);
    XOrdDone(&g_modlistUpdateSort, 1);
    XOrdDone(&g_modlist, 1);
}

// The lists live from boot to shutdown, across every scene: from the global
// heap, so that no memory level popped under them (a scene's, begun before the
// boot made them) takes them along.
void zModuleMgr_Lists_Startup()
{
    // All three lists share one capacity, so a module that finds no room in one finds none in the
    // others and they keep the same members.
    XOrdInit(&g_modlist, kModuleListCapacity, eMemMgrTag_OrdArrayMgr, 1);
    XOrdInit(&g_modlistUpdateSort, kModuleListCapacity, eMemMgrTag_OrdArrayMgr, 1);
    XOrdInit(&g_modlistRenderSort, kModuleListCapacity, eMemMgrTag_OrdArrayMgr, 1);
}

void zModuleMgr_RegisterModule(zModule* module, uint32_t tag, const char* name, enModulePriority update,
                               enModulePriority render)
{
    // The priorities must be stored before the inserts below, because the comparison functions
    // read them from the module. Changing them after registration does not move the module in the
    // lists.
    module->tag_module = tag;
    module->nam_module = name;
    module->updatePriority = update;
    module->renderPriority = render;
    // Beyond the lists' capacity the module is not added (XOrd drops it).
    if (g_modlist.cnt >= g_modlist.max)
        OSReport("zModuleMgr_RegisterModule: no room for the game module \"%s\"\n", name);
    XOrdAppend(&g_modlist, module);
    XOrdInsert(&g_modlistUpdateSort, module, ModuleCompareUpdate);
    XOrdInsert(&g_modlistRenderSort, module, ModuleCompareRender);
    // Comes last so that the module can already rely on its tag, name and priorities.
    module->ModulePrepUse();
}

void zModuleMgr_Registry_Startup()
{
    // A place still empty now is passed over and not looked at again, so subsystems have to
    // install their modules before this runs. All get the same priority, and equal priorities keep
    // their order of insertion, so these modules update in registration order.
    for (int i = 0; i < GAME_MODULE_COUNT; ++i)
    {
        if (g_gameModules[i])
            zModuleMgr_RegisterModule(g_gameModules[i], kGameModuleNames[i].tag, kGameModuleNames[i].name,
                                      MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_NORMAL);
    }
}

int zModuleMgr_Count()
{
    // Skipped places are not counted, so a position in the lists is not a zGameModuleIndex: if
    // only the POW manager is missing, position 3 holds the NPC ninja manager.
    return g_modlist.cnt;
}

zModule* zModuleMgr_Registered(int i)
{
    return ModuleListAt(g_modlist, i);
}

zModule* zModuleMgr_ByUpdatePriority(int i)
{
    return ModuleListAt(g_modlistUpdateSort, i);
}

zModule* zModuleMgr_ByRenderPriority(int i)
{
    return ModuleListAt(g_modlistRenderSort, i);
}
