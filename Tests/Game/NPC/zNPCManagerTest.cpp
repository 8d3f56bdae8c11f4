// The NPC manager: the level-of-detail rules (the cylinder's edges, the active
// NPC's larger reach, the cinematic rule, the decision from them) and the
// frame's pass acting on them; the sphere and cone queries; the shared
// animation tables; the count of NPC bases; its place among the game modules.
#include "Game/NPC/zNPCManager.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xGlobals.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCNinjaManager.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zNPCManagerTest {

std::vector<zNPCBase*> Listed(zNPCQueryList& list)
{
    std::vector<zNPCBase*> found;
    for (zNPCBase* npc : list)
        found.push_back(npc);
    return found;
}

// --- The rules ------------------------------------------------------------------------

zNPCUpdateLOD Cylinder(float radius, float up, float down)
{
    zNPCUpdateLOD lod;
    lod.lodType = eNPCLODType_LODCylinder;
    lod.radius = radius;
    lod.heightUp = up;
    lod.heightDown = down;
    return lod;
}

// Both ends of the cylinder are inside: the horizontal distance at the radius,
// the viewer's height at HeightUp above and HeightDown below.
TEST(zNPCUpdateLOD, TheCylindersEdgesAreInRange)
{
    const zNPCUpdateLOD lod = Cylinder(10, 4, 2);
    const xVec3 npc{1, 5, 1};
    const struct
    {
        const char* what;
        xVec3 viewer;
        float scale;
        bool in;
    } cases[] = {
        {"at the radius in XZ", {7, 5, 9}, 1.0f, true}, // 6, 8: 10
        {"just beyond it", {7.01f, 5, 9}, 1.0f, false},
        {"at HeightUp above", {1, 9, 1}, 1.0f, true},
        {"above HeightUp", {1, 9.01f, 1}, 1.0f, false},
        {"at HeightDown below", {1, 3, 1}, 1.0f, true},
        {"below HeightDown", {1, 2.99f, 1}, 1.0f, false},
        {"beyond the radius, inside 1.15 times it", {12, 5, 1}, 1.15f, true},
        {"beyond 1.15 times it", {12.6f, 5, 1}, 1.15f, false},
        {"above HeightUp, inside 1.15 times it", {1, 9.5f, 1}, 1.15f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lod.IsInsideUpdateRange(npc, c.viewer, c.scale), c.in) << c.what;
    zNPCUpdateLOD always;
    EXPECT_TRUE(always.IsInsideUpdateRange(npc, {1000, -1000, 0}, 1.0f)) << "always updated";
}

TEST(zNPCUpdateLOD, TheCinematicRule)
{
    const struct
    {
        bool pure, running, always, never;
        uint32_t enemyFlags;
        bool paused;
    } cases[] = {
        {false, true, false, true, 0, false},  // not in a pure cinematic: never paused
        {true, false, true, false, 2, true},   // a pure cinematic with none running: all pause
        {true, true, true, true, 0, false},    // always
        {true, true, false, true, 2, true},    // never
        {true, true, false, false, 2, false},  // EnemyFlags bit 1 keeps it updating
        {true, true, false, false, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zNPCUpdateLOD::PausedInCinematic(c.pure, c.running, c.always, c.never, c.enemyFlags), c.paused)
            << c.pure << c.running << c.always << c.never << " " << c.enemyFlags;
}

std::string Calls(const zNPCUpdateLODResult& r)
{
    std::string s = std::to_string(r.result) + ":";
    if (r.callActivate)
        s += " activate";
    if (r.callResume)
        s += " resume";
    if (r.callUpdate)
        s += " update";
    if (r.callPause)
        s += " pause";
    if (r.callDeactivate)
        s += " deactivate";
    return s;
}

TEST(zNPCUpdateLOD, TheDecision)
{
    const struct
    {
        const char* what;
        bool wasActive, wasPaused, needActive, needPause, alive;
        const char* calls;
    } cases[] = {
        {"active, stays so", true, false, true, false, true, "0:"},
        {"active and dead, still in range", true, false, true, false, false, "0:"},
        {"inactive, stays so", false, false, false, false, true, "1:"},
        {"comes into range", false, false, true, false, true, "2: activate update"},
        {"comes into range dead", false, false, true, false, false, "2:"},
        {"inactive and paused comes into range", false, true, true, false, true, "2: activate resume update"},
        {"inactive and paused, still paused", false, true, true, true, true, "1:"},
        {"inactive and paused, dead", false, true, true, false, false, "1:"},
        {"goes out of range", true, false, false, false, true, "2: deactivate"},
        {"pauses", true, false, true, true, true, "2: pause"},
        {"resumes", true, true, true, false, true, "2: resume update"},
        {"paused and out of range", true, true, false, true, true, "2: deactivate"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Calls(zNPCUpdateLOD::Decide(c.wasActive, c.wasPaused, c.needActive, c.needPause, c.alive)), c.calls)
            << c.what;
}

// --- The frame's pass ------------------------------------------------------------------

std::vector<std::string> s_log;

// An NPC of the scene as the manager loaded it, with no type (so no
// components); its own hooks recorded.
class LODNPC final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    bool Activate(const zNPCStatus*) override
    {
        s_log.push_back("activate");
        return activates;
    }
    void DeactivateNPC(zNPCStatus*) override { s_log.push_back("deactivate"); }
    void Update(float) override { s_log.push_back("update"); }
    void Paused() override { s_log.push_back("pause"); }
    void Resumed() override { s_log.push_back("resume"); }
    bool activates = true;
};

int Ignore(xBase*, xBase*, uint32_t, Sext::EventAny*)
{
    return 0;
}

// A scene of NPCs (no records) and the first viewport's camera at a place.
class zNPCManagerScene : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        Util::RTTID_TableInit();
        scene = std::make_unique<zScene>();
        xglobals->sceneCur = scene.get();
        wasActive_ = zViewportNS::viewports[0].isActive;
        zViewportNS::viewports[0].isActive = true;
        camera(0, 0, 0);
        s_log.clear();
    }
    void TearDown() override
    {
        for (auto& [npc, type] : npcs)
        {
            scene->baseInfo[type].Remove(npc.get());
            npc->npcCombat = nullptr; // the test's, not the factory's
        }
        for (auto& group : groups)
            scene->baseInfo[group->typeID].Remove(group.get());
        npcs.clear();
        groups.clear();
        xglobals->sceneCur = nullptr;
        scene.reset();
        zViewportNS::viewports[0].isActive = wasActive_;
        camera(0, 0, 0);
        xMemLevelTest::TearDown();
    }

    static void camera(float x, float y, float z) { zViewportNS::viewports[0].zcam.camGroup.mat.pos.assign(x, y, z); }

    // An NPC of run-time type `type` standing at `at`, loaded, alive and
    // present, with a cylinder of radius 10 (heights 5) unless `always`.
    template <class T = LODNPC>
    T* Add(const xVec3& at, uint32_t type = zNPCGeneric::kType, bool always = false)
    {
        auto npc = std::make_unique<T>(nullptr);
        T* raw = npc.get();
        raw->typeID = type;
        raw->baseType = zNPCBase::kType;
        raw->baseFlags = XBASE_ENABLED;
        raw->eventFunc = Ignore;
        raw->loaded = raw->alive = raw->present = true;
        raw->npcStatus.lastPos = at;
        raw->npcUpdateLOD.npcBase = raw;
        if (!always)
        {
            raw->npcUpdateLOD.lodType = eNPCLODType_LODCylinder;
            raw->npcUpdateLOD.radius = 10;
            raw->npcUpdateLOD.heightUp = raw->npcUpdateLOD.heightDown = 5;
        }
        scene->baseInfo[type].PushBack(raw);
        npcs.emplace_back(std::move(npc), type);
        return raw;
    }

    std::unique_ptr<zScene> scene;
    std::vector<std::pair<std::unique_ptr<zNPCBase>, uint32_t>> npcs;
    std::vector<std::unique_ptr<zNPCGroupBase>> groups;

private:
    bool wasActive_ = false;
};

// An active NPC keeps its activity out to 1.15 times its cylinder; an inactive
// one activates only inside it; the players count as viewers too.
TEST_F(zNPCManagerScene, ActiveNPCsStayActiveTo115TimesTheCylinder)
{
    LODNPC* npc = Add({11, 0, 0});
    EXPECT_FALSE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(false));
    EXPECT_TRUE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(true));
    npc->npcStatus.lastPos.assign(11.6f, 0, 0);
    EXPECT_FALSE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(true));

    // Out of the camera's reach, a player beside it keeps it.
    zNPCGeneric player(nullptr);
    struct OnePlayer final : Fixtures::PlayersAt
    {
        using PlayersAt::PlayersAt;
        xBase* Player(int index) const override { return index == 0 ? object : nullptr; }
        xBase* object = nullptr;
    } players({{12, 0, 0}});
    players.object = &player;
    EXPECT_TRUE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(false));

    // Not present, or hidden by the level's visibility: not active anyway.
    npc->baseFlags |= XBASE_BSP_HIDDEN;
    EXPECT_FALSE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(true));
    npc->baseFlags &= uint16_t(~XBASE_BSP_HIDDEN);
    npc->present = false;
    EXPECT_FALSE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(true));
}

// The frame's pass: an NPC coming into range is activated and updated at once;
// one that was paused while inactive is also resumed in that frame; one going
// out of range is deactivated; a failed activation is undone and tried again.
TEST_F(zNPCManagerScene, TheFramesPassActsOnEachNPCsDecision)
{
    zNPCManager& manager = zNPCManager::Manager();
    LODNPC* near = Add({5, 0, 0});
    LODNPC* far = Add({50, 0, 0});
    LODNPC* parked = Add({50, 0, 3});
    parked->paused = true;
    manager.Timestep(1.0f / 60);
    EXPECT_EQ(s_log, (std::vector<std::string>{"activate", "update"})) << "only the near one";
    EXPECT_TRUE(near->activated);
    EXPECT_FALSE(far->activated || parked->activated);

    s_log.clear();
    camera(50, 0, 0);
    manager.Timestep(1.0f / 60);
    EXPECT_EQ(s_log, (std::vector<std::string>{"deactivate", "activate", "update", "activate", "resume", "update"}));
    EXPECT_FALSE(near->activated);
    EXPECT_TRUE(far->activated && parked->activated);
    EXPECT_FALSE(parked->paused);

    // A failed activation is undone in the same frame and tried in the next.
    s_log.clear();
    camera(5, 0, 0);
    near->activates = false;
    manager.Timestep(1.0f / 60);
    EXPECT_EQ(std::vector<std::string>(s_log.begin(), s_log.begin() + 2),
              (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_FALSE(near->activated);
    near->activates = true;
    s_log.clear();
    manager.Timestep(1.0f / 60);
    EXPECT_TRUE(near->activated);
    EXPECT_EQ(near->npcUpdateLOD.lastResult.result, zNPCUpdateLODResult::kFlags);

    // An NPC whose record named no model is left alone.
    LODNPC* unloaded = Add({5, 0, 1});
    unloaded->loaded = false;
    manager.Timestep(1.0f / 60);
    EXPECT_FALSE(unloaded->activated);
}

// The queries keep live NPCs of the type that can be hit: none without combat,
// none dead, none of another type; at most 32. A cone holds the NPCs within its
// length and half-angle; one of zero length only those at its apex.
TEST_F(zNPCManagerScene, TheQueriesKeepLiveNPCsThatCanBeHitAndAtMost32)
{
    zNPCManager& manager = zNPCManager::Manager();
    std::vector<std::unique_ptr<zNPCCombat>> combats;
    auto fighter = [&](const xVec3& at, float hitPoints, uint32_t type = zNPCGeneric::kType) {
        LODNPC* npc = Add(at, type);
        combats.push_back(std::make_unique<zNPCCombat>());
        combats.back()->SetCurHitPoints(hitPoints);
        npc->npcCombat = combats.back().get();
        return npc;
    };
    LODNPC* onEdge = fighter({3, 0, 4}, 1);                 // 5 away
    LODNPC* inside = fighter({0, 1, 0}, 1);                 // 1 away
    fighter({0, 0, 0}, 0);                                  // dead
    Add({0, 0, 1});                                         // no combat
    fighter({1, 0, 0}, 1, zNPCQXGeneric::kType);            // another type
    LODNPC* beyond = fighter({6, 0, 0}, 1);                 // out of the sphere, on the cone's axis
    zNPCQueryList list;
    const xVec3 origin{};
    manager._GetAllNPCsWithinSphereByType(eNPCType_NPCGeneric, &origin, 5.0f, &list);
    std::vector<zNPCBase*> found = Listed(list);
    EXPECT_EQ(found, (std::vector<zNPCBase*>{onEdge, inside}));

    // The cone along +X of length 10 and half-angle 30 degrees.
    const xVec3 alongX{10, 0, 0};
    LODNPC* ahead = fighter({5, 0, 2}, 1);  // 21.8 degrees
    fighter({5, 0, 4}, 1);                  // 38.7 degrees
    fighter({-5, 0, 0}, 1);                 // behind
    manager._GetAllNPCsWithinConeByType(eNPCType_NPCGeneric, &origin, &alongX, 30.0f, &list);
    found = Listed(list);
    EXPECT_EQ(found, (std::vector<zNPCBase*>{beyond, ahead})) << "not the one 53 degrees off the axis";

    // A cone of zero length holds only what stands at its apex.
    LODNPC* atApex = fighter({2, 2, 2}, 1);
    const xVec3 apex{2, 2, 2}, none{};
    manager._GetAllNPCsWithinConeByType(eNPCType_NPCGeneric, &apex, &none, 10.0f, &list);
    found = Listed(list);
    EXPECT_EQ(found, std::vector<zNPCBase*>{atApex});

    // Forty in range: the list keeps 32.
    for (int i = 0; i < 40; ++i)
        fighter({0.01f * float(i), 0, 0}, 1);
    manager._GetAllNPCsWithinSphereByType(eNPCType_NPCGeneric, &origin, 1.0f, &list);
    EXPECT_EQ(list.size(), 32u);
}

TEST_F(zNPCManagerScene, TheNumberOfBasesCountsNPCsAndGroups)
{
    EXPECT_EQ(zNPCManager::_FindNumberOfBases(), 0u);
    Add({0, 0, 0});
    Add({0, 0, 0}, zNPCQXGeneric::kType);
    auto group = std::make_unique<zNPCGroupCircle>(nullptr);
    group->typeID = 234;
    scene->baseInfo[234].PushBack(group.get());
    groups.push_back(std::move(group));
    EXPECT_EQ(zNPCManager::_FindNumberOfBases(), 3u);
}

// --- Shared animation tables --------------------------------------------------------------

// A type whose table holds two states of its own.
class TwoStateType final : public zNPCType
{
public:
    void CreateAnimTable(xAnimTable* table) override
    {
        for (const char* name : {"IDLE", "WALK"})
            xAnimTableNewState(table, name, AnimState_EndLoop, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
};

class zNPCAnimTables : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        saved_ = zNPCRegistry::npcTypes[27];
        type.Setup(eNPCType(27), 99, "TwoStates", nullptr, 0);
        zNPCRegistry::npcTypes[27] = &type;
    }
    void TearDown() override
    {
        zNPCRegistry::npcTypes[27] = saved_;
        for (uint64_t set : {1ull, 2ull})
            zNPCManager::Manager()._DestroyAnimTable(0, set);
        xMemLevelTest::TearDown();
    }

    TwoStateType type;

private:
    zNPCType* saved_ = nullptr;
};

std::vector<std::string> StateNames(const xAnimTable* table)
{
    std::vector<std::string> names;
    for (const xAnimState* s = table->StateList; s; s = s->Next)
        names.push_back(s->Name);
    return names;
}

// A table holds the type's states and "ERROR", with a transition into it from
// every state that never fires; it is found by its set's uid until destroyed.
TEST_F(zNPCAnimTables, ATableHoldsTheTypesStatesAndErrorUntilItIsDestroyed)
{
    zNPCManager& manager = zNPCManager::Manager();
    xAnimTable* table = manager._CreateAnimTable(99, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "NPC");
    // The first state stays first; the later ones follow newest first.
    EXPECT_EQ(StateNames(table), (std::vector<std::string>{"IDLE", "ERROR", "WALK"}));
    const xAnimState* error = xAnimTableGetState(table, "ERROR");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Flags, 0u);
    EXPECT_FLOAT_EQ(error->Speed, 1.0f);
    const xAnimTransition* into = table->TransitionList;
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(into->Dest, error);
    EXPECT_EQ(into->Flags, 0x10u);
    EXPECT_FLOAT_EQ(into->BlendRecip, 10.0f);
    ASSERT_NE(into->EntryConditional, nullptr);
    EXPECT_EQ(into->EntryConditional(nullptr, nullptr, nullptr), 0u) << "it never fires";

    // A set type no row names: "ERROR" alone.
    xAnimTable* plain = manager._CreateAnimTable(77, 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(StateNames(plain), std::vector<std::string>{"ERROR"});

    EXPECT_EQ(manager._GetAnimTable(1), table);
    EXPECT_EQ(manager._GetAnimTable(2), plain);
    manager._DestroyAnimTable(99, 1);
    EXPECT_EQ(manager._GetAnimTable(1), nullptr);
    EXPECT_EQ(manager._GetAnimTable(2), plain);
}

// --- Its place ------------------------------------------------------------------------------

// Installed, the manager and the ninja manager take their places among the game
// modules and the manager builds the NPC sets' tables; the module's preparation
// sets its flags; the removal takes all of it back.
TEST(zNPCManagerModule, TakesItsPlacesAndItsFlags)
{
    ASSERT_FALSE(zNPCManagerInstalled());
    zNPCManagerInstall();
    EXPECT_TRUE(zNPCManagerInstalled());
    EXPECT_EQ(g_gameModules[GAME_MODULE_NPC_MANAGER], &zNPCManager::Manager());
    EXPECT_EQ(g_gameModules[GAME_MODULE_NPC_NINJA_MANAGER], &zNPCNinjaManager::Manager());
    zModule& manager = zNPCManager::Manager();
    const uint32_t flags = manager.flags;
    manager.flags = zModule::kDefaultFlags;
    manager.ModulePrepUse();
    EXPECT_EQ(manager.flags & (zModule::flg_skipRenders | zModule::flg_updateInCinematic | zModule::flg_updateWhenPaused),
              zModule::flg_skipRenders | zModule::flg_updateInCinematic);
    manager.flags = flags;
    // The types' parameters are filled: the generic type has a body.
    EXPECT_TRUE(zNPCRegistry::GetNPCType(eNPCType_NPCGeneric)->hasEntity);
    zNPCManagerRemove();
    EXPECT_FALSE(zNPCManagerInstalled());
    EXPECT_EQ(g_gameModules[GAME_MODULE_NPC_NINJA_MANAGER], nullptr);
}

} // namespace zNPCManagerTest
