// The game modules: registration by priority, the scene hooks in order and in
// reverse, the time steps' skip rules while paused, the game's registry.
#include "Game/Frame/zGame.h"
#include "Game/Frame/zModule.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zModuleTest {

// A module that writes "<name> <hook>" for each call.
class RecordingModule : public zModule
{
public:
    // The log is borrowed: the modules of one test append to the same vector, so the order of its
    // lines is the order of the calls across modules. The module's own name is kept apart from
    // nam_module, which registration sets.
    RecordingModule(std::string moduleName, std::vector<std::string>* out) : name(std::move(moduleName)), log(out) {}

    void ScenePrepare() override { Note("prepare"); }
    void SceneFinish() override { Note("finish"); }
    void SceneInit() override { Note("init"); }
    void ScenePostInit() override { Note("post init"); }
    void SceneSetup() override { Note("setup"); }
    void ScenePostSetup() override { Note("post setup"); }
    void SceneReset() override { Note("reset"); }
    void SceneExit() override { Note("exit"); }
    void Timestep(float) override { Note("timestep"); }
    void PostPlayerTimestep(float) override { Note("post player"); }
    void ModulePrepUse() override { Note("prep use"); }

    std::string name;
    std::vector<std::string>* log;

private:
    // One line per call, such as "m2 init", so that a hook called twice, or on the wrong module,
    // shows up when the whole log is compared.
    void Note(const char* hook) { log->push_back(name + " " + hook); }
};

class zModuleTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        zModuleMgr_Lists_Startup();
    }
    void TearDown() override
    {
        // The lists are shut down before the memory level goes. The modules made by Register are
        // members of the fixture and outlive TearDown, so they still exist at this point.
        zModule::Mgr_Shutdown();
        zGameResetState();
        xMemLevelTest::TearDown();
    }

    // Registers modules "m0", "m1", ... with the given update priorities.
    void Register(const std::vector<enModulePriority>& priorities)
    {
        // The modules are made first and registered in a second pass, each under its index:
        // modules[i] is the i-th registered, named "m<i>", with a tag that differs from the others
        // by i. The render priority is the same for all.
        for (size_t i = 0; i < priorities.size(); ++i)
            modules.push_back(std::make_unique<RecordingModule>("m" + std::to_string(i), &log));
        for (size_t i = 0; i < priorities.size(); ++i)
            zModuleMgr_RegisterModule(modules[i].get(), 0x41414141u + uint32_t(i), modules[i]->name.c_str(),
                                      priorities[i], MODULE_PRIORITY_NORMAL);
        // Registering calls ModulePrepUse, which would leave one "prep use" line per module. They
        // are dropped here so that a test sees just the calls it makes itself.
        log.clear();
    }

    // Walks the update list from its front. The walk relies on a null module being returned for
    // the first index past the last one.
    static std::vector<std::string> UpdateOrder()
    {
        std::vector<std::string> names;
        for (int i = 0; zModule* module = zModuleMgr_ByUpdatePriority(i); ++i)
            names.push_back(module->nam_module);
        return names;
    }

    std::vector<std::string> log;
    // Held by pointer so that a module's address stays the same when the vector grows; the tests
    // compare these addresses with those in the manager's lists.
    std::vector<std::unique_ptr<RecordingModule>> modules;
};

TEST_F(zModuleTest, ANewModuleHasTheDefaultFlagsAndNoNameUntilRegistered)
{
    const zModule module;
    EXPECT_EQ(module.flags, 0x3C000000u);
    EXPECT_EQ(module.tag_module, 0u);
    EXPECT_EQ(module.nam_module, nullptr);
    EXPECT_EQ(module.updatePriority, MODULE_PRIORITY_NORMAL);
    EXPECT_EQ(module.renderPriority, MODULE_PRIORITY_NORMAL);
}

TEST_F(zModuleTest, ModulesStepInPriorityOrderAndEqualPrioritiesKeepTheirRegistrationOrder)
{
    constexpr enModulePriority E = MODULE_PRIORITY_EARLY, N = MODULE_PRIORITY_NORMAL, L = MODULE_PRIORITY_LATE;
    // In the third case the two early modules, m1 and m3, come first in the order they were
    // registered, then the normal m2, then the late m0 and m4.
    const struct
    {
        std::vector<enModulePriority> registered;
        std::vector<std::string> order;
    } cases[] = {
        {{N, N, L}, {"m0", "m1", "m2"}},             // a late one after two normal ones steps last
        {{N, N, E}, {"m2", "m0", "m1"}},             // an early one registered last steps first
        {{L, E, N, E, L}, {"m1", "m3", "m2", "m0", "m4"}},
        {{N, N, N}, {"m0", "m1", "m2"}},
    };
    for (const auto& c : cases)
    {
        // Each case starts from empty lists. The shutdown has to come before modules.clear(),
        // which frees the modules the lists refer to, and the lists have to be started again
        // before Register fills them.
        zModule::Mgr_Shutdown();
        zModuleMgr_Lists_Startup();
        modules.clear();
        Register(c.registered);
        EXPECT_EQ(UpdateOrder(), c.order);
        // No game state is chosen here. None is needed, because modules with the default flags are
        // stepped both while playing and while paused.
        zModule::Mgr_Timestep(0.016f);
        std::vector<std::string> stepped;
        for (const std::string& name : c.order)
            stepped.push_back(name + " timestep");
        EXPECT_EQ(log, stepped);
        // Registration order and the render order are kept apart.
        for (size_t i = 0; i < c.registered.size(); ++i)
        {
            // For {N, N, E} the update order begins with m2, yet index 0 of both these lists is
            // m0: sorting by update priority must not disturb them.
            EXPECT_EQ(zModuleMgr_Registered(int(i)), modules[i].get());
            EXPECT_EQ(zModuleMgr_ByRenderPriority(int(i)), modules[i].get()) << "all render NORMAL";
        }
    }
}

TEST_F(zModuleTest, RegistrationStoresTagNameAndPrioritiesThenPreparesTheModule)
{
    // The module calls itself "npc" but is registered as "NPC Manager", and its two priorities
    // differ, so a mix-up of the names or of the priorities would be noticed.
    RecordingModule module("npc", &log);
    zModuleMgr_RegisterModule(&module, 0x4E50434D, "NPC Manager", MODULE_PRIORITY_LATE, MODULE_PRIORITY_EARLY);
    EXPECT_EQ(module.tag_module, 0x4E50434Du);
    EXPECT_STREQ(module.nam_module, "NPC Manager");
    EXPECT_EQ(module.updatePriority, MODULE_PRIORITY_LATE);
    EXPECT_EQ(module.renderPriority, MODULE_PRIORITY_EARLY);
    // Exactly one line: registration itself calls ModulePrepUse, once, and no other hook.
    EXPECT_EQ(log, std::vector<std::string>{"npc prep use"});
    EXPECT_EQ(zModuleMgr_Count(), 1);
}

TEST_F(zModuleTest, SceneHooksRunInUpdateOrderAndSceneFinishInReverse)
{
    // Normal, late, early gives the update order m2, m0, m1, which differs from the registration
    // order both forwards and backwards.
    Register({MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_LATE, MODULE_PRIORITY_EARLY});
    const struct
    {
        void (*dispatch)();
        const char* hook;
    } hooks[] = {
        {zModule::Mgr_ScenePrepare, "prepare"}, {zModule::Mgr_SceneInit, "init"},
        {zModule::Mgr_ScenePostInit, "post init"}, {zModule::Mgr_SceneSetup, "setup"},
        {zModule::Mgr_ScenePostSetup, "post setup"}, {zModule::Mgr_SceneReset, "reset"},
        {zModule::Mgr_SceneExit, "exit"},
    };
    for (const auto& h : hooks)
    {
        // Cleared before every hook, so each comparison covers a single dispatch and would also
        // catch a dispatcher that calls a second hook.
        log.clear();
        h.dispatch();
        EXPECT_EQ(log, (std::vector<std::string>{std::string("m2 ") + h.hook, std::string("m0 ") + h.hook,
                                                 std::string("m1 ") + h.hook}));
    }
    // Finish is kept out of the table because it runs backwards: the late m1 goes first and the
    // early m2 last, so a module finishes before those that were updated ahead of it.
    log.clear();
    zModule::Mgr_SceneFinish();
    EXPECT_EQ(log, (std::vector<std::string>{"m1 finish", "m0 finish", "m2 finish"}));
}

TEST_F(zModuleTest, TimeStepsSkipModulesByTheirFlagsAndThePause)
{
    Register({MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_NORMAL});
    // m0 keeps the default flags, which include updateWhenPaused. m1 loses that flag. m2 still has
    // it and gains skipUpdates, so its absence in the paused states shows that skipUpdates wins.
    modules[1]->flags &= ~zModule::flg_updateWhenPaused;
    modules[2]->flags |= zModule::flg_skipUpdates;
    const struct
    {
        Sext::eGameStateCombined state;
        std::vector<std::string> stepped;
    } cases[] = {
        {eState_Game_Playing, {"m0", "m1"}}, // skipUpdates is never stepped
        {eState_Pause_Pause, {"m0"}},        // paused: only modules that update when paused
        {eState_Title_Start, {"m0"}},        // the title counts as paused
    };
    for (const auto& c : cases)
    {
        zGameStateSwitch(c.state);
        // Both time steps have to follow the same skip rules, so each state is tried with each of
        // them.
        for (void (*step)(float) : {zModule::Mgr_Timestep, zModule::Mgr_PostPlayerTimestep})
        {
            log.clear();
            step(0.016f);
            std::vector<std::string> expected;
            // The dispatcher under test decides which hook's text is expected, found by comparing
            // the function pointers.
            for (const std::string& name : c.stepped)
                expected.push_back(name + (step == zModule::Mgr_Timestep ? " timestep" : " post player"));
            EXPECT_EQ(log, expected) << static_cast<int>(c.state);
        }
    }
}

TEST_F(zModuleTest, ARegistrationBeyondTheListsCapacityIsNotAddedButPrepared)
{
    // Fills the lists to the last place, so that the next registration is the first without room.
    std::vector<enModulePriority> priorities(kModuleListCapacity, MODULE_PRIORITY_NORMAL);
    Register(priorities);
    RecordingModule extra("extra", &log);
    zModuleMgr_RegisterModule(&extra, 0x45585452, "extra", MODULE_PRIORITY_EARLY, MODULE_PRIORITY_EARLY);
    EXPECT_EQ(zModuleMgr_Count(), kModuleListCapacity);
    // The extra module is early and the others are normal, so had it been added it would stand at
    // index 0 of the update order.
    EXPECT_NE(zModuleMgr_ByUpdatePriority(0), &extra);
    // Register emptied the log, so this line comes from the extra module alone: ModulePrepUse is
    // called even though the module was not listed.
    EXPECT_EQ(log, std::vector<std::string>{"extra prep use"});
    EXPECT_NE(report.find("no room for the game module \"extra\""), std::string::npos) << report;
}

TEST_F(zModuleTest, TheRegistryRegistersTheInstalledGameModulesInTheirOrderWithTheirTagsAndNames)
{
    RecordingModule npc("npc", &log), achievements("achievements", &log), search("search", &log);
    // Only three entries of the global table are filled; the registry start-up passes over the
    // empty ones.
    g_gameModules[GAME_MODULE_NPC_MANAGER] = &npc;
    g_gameModules[GAME_MODULE_ACHIEVEMENTS_MANAGER] = &achievements;
    g_gameModules[GAME_MODULE_SEARCH_MANAGER] = &search;
    zModuleMgr_Registry_Startup();
    // The table is global while the three modules are locals of this test, so the entries are
    // cleared before they could point to destroyed objects. The checks below read the manager's
    // lists, not the table.
    std::fill(std::begin(g_gameModules), std::end(g_gameModules), nullptr);

    ASSERT_EQ(zModuleMgr_Count(), 3) << "the modules of subsystems not built yet are skipped";
    const struct
    {
        const zModule* module;
        uint32_t tag;
        const char* name;
    } expected[] = {{&npc, 0x4E50434D, "NPC Manager"},
                    {&achievements, 0x4143484D, "Achievements Manager"},
                    {&search, 0x53434D47, "SearchManager"}};
    // The tags and names were not given by this test when it filled the table, so they must come
    // from the registry.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(zModuleMgr_Registered(i), expected[i].module);
        EXPECT_EQ(expected[i].module->tag_module, expected[i].tag);
        EXPECT_STREQ(expected[i].module->nam_module, expected[i].name);
    }
}

} // namespace zModuleTest
