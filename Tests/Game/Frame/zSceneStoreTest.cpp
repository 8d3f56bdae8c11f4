// The scene store's fixed orders on a scene the test fills by hand: the set-up
// of the kinds, the per-object update and what each kind does while the game
// is paused, culling's collection of groups, the save state's round trip.
#include "Core/x/xCounter.h"
#include "Core/x/xGroup.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTimer.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zDispatcher.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Schema/Sext/Scene.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A scene made by the test: objects are filed by hand, and the objects the
// test makes itself stand for kinds whose classes do not exist yet.
class zSceneStoreTest : public xMemLevelTest
{
protected:
    // The order counts: the type table must exist before a type is looked up by name, the scene
    // must be current before set-up or reset runs, and the serializer needs the base fixture.
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        Util::RTTID_TableInit();
        scene = Memory::New<zScene>(Memory::GlobalHeapMain, eMemMgrTag_Scene);
        ASSERT_NE(scene, nullptr);
        scene->sceneID = Util::FourCC("TS02");
        globals.sceneCur = scene;
        ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
        xSerialWipeMainBuffer();
        calls = g_sceneCalls;
    }

    void TearDown() override
    {
        g_sceneCalls = calls;
        xSerialShutdown();
        // The globals let go of the scene before it is deleted. A test that runs zSceneSetup also
        // leaves a culling manager behind, which the next test must not find.
        globals.sceneCur = nullptr;
        xglobals->updateMgr = nullptr;
        Memory::Delete(Memory::GlobalHeapMain, scene);
        xMemLevelTest::TearDown();
    }

    // A stand-in object of a type whose class is not built.
    xBase* Make(uint32_t type, uint16_t baseFlags = XBASE_ENABLED)
    {
        // The object is held by pointer, so its address stays good when the vector grows and the
        // scene's lists can keep it.
        made.push_back(std::make_unique<World::xOGEntity>(nullptr));
        xBase* object = made.back().get();
        // Only the type numbers are changed; the object is still an xOGEntity. Functions that
        // expect the real class must therefore be swapped for recorders before the store calls
        // them on it.
        object->typeID = type;
        object->baseType = type;
        object->baseFlags = baseFlags;
        // The size is taken after the push, so ids start at 0xF001, well away from the small ones
        // the tests give to the logic world's objects.
        object->id = 0xF000 + made.size();
        return object;
    }

    // Files the object at the end of its own type's list, so objects of one type keep the order in
    // which they were filed.
    void File(xBase* object) { scene->baseInfo[object->typeID].PushBack(object); }

    zScene* scene = nullptr;
    std::vector<std::unique_ptr<World::xOGEntity>> made;
    zSceneCalls calls{};
};

std::vector<uint32_t> s_calledTypes;

void RecordKind(xBase* object, zScene*)
{
    s_calledTypes.push_back(object->typeID);
}

void RecordUpdate(xBase* object, xScene*, float)
{
    s_calledTypes.push_back(object->typeID);
}

// Runs f on every set-up entry with its function swapped for a recorder, and
// puts the functions back.
template <class F>
void WithRecordedSetup(F&& f)
{
    std::vector<zSceneKindFn> saved;
    // Saving and restoring both go through this walk. Its fixed order is what makes the i-th saved
    // function belong to the i-th entry on the way back.
    const auto each = [](auto&& g) {
        g(g_sceneGroupSetupKind);
        for (zSceneSetupKind& kind : g_sceneSetupKinds)
            g(kind);
        for (zSceneSetupKind& kind : g_sceneLateSetupKinds)
            g(kind);
    };
    each([&saved](zSceneSetupKind& kind) {
        saved.push_back(kind.setup);
        kind.setup = RecordKind;
    });
    f();
    size_t i = 0;
    each([&saved, &i](zSceneSetupKind& kind) { kind.setup = saved[i++]; });
}

TEST_F(zSceneStoreTest, SetUpRunsGroupsFirstThenEveryKindInOrderAndTemplateInstancesLast)
{
    // One object of every kind, filed in type order (not the set-up order);
    // the group is a real one, since culling reads its items.
    Fixtures::LogicWorld world;
    std::vector<uint32_t> expected = {g_sceneGroupSetupKind.type};
    for (const zSceneSetupKind& kind : g_sceneSetupKinds)
        expected.push_back(kind.type);
    for (const zSceneSetupKind& kind : g_sceneLateSetupKinds)
        expected.push_back(kind.type);
    // Filing by rising type number makes sure that the expected order can come only from the
    // tables, not from the filing.
    for (uint32_t type = 0; type < Util::RTTID_TYPE_COUNT; ++type)
    {
        if (type == g_sceneGroupSetupKind.type)
            File(world.Add(0x80, "Group", {{"maxDynamicSize", -1}}));
        else if (std::count(expected.begin(), expected.end(), type))
            File(Make(type));
    }
    globals.clearXSerializer = true;
    s_calledTypes.clear();
    WithRecordedSetup([] { zSceneSetup(); });
    globals.clearXSerializer = false;
    EXPECT_EQ(s_calledTypes, expected);
    EXPECT_EQ(expected.size(), 1u + kSceneSetupKindCount + kSceneLateSetupKindCount);
    EXPECT_EQ(expected.back(), static_cast<uint32_t>(Util::RTTID_FindName("TemplateInst")));
}

TEST_F(zSceneStoreTest, WhilePausedOnlyTheKindsThatMayUpdateDo)
{
    struct Case
    {
        const char* type;
        bool whenPaused;
    };
    const Case cases[] = {
        {"UI_Group", true}, {"LedgeGrab", true}, {"Platform", false}, {"Springboard", false},
        {"Hammer", false}, {"Function_Generator", false}, {"FXSpawn", true},
    };
    std::vector<zSceneUpdateFn> saved;
    for (zSceneUpdateKind& kind : g_sceneUpdateKinds)
    {
        saved.push_back(kind.update);
        kind.update = RecordUpdate;
    }
    for (const Case& c : cases)
        scene->update_list.PushBack(Make(static_cast<uint32_t>(Util::RTTID_FindName(c.type))));
    // A counter is no updating type; a culled object and a hidden one sleep,
    // unless they always update.
    xBase* counter = Make(static_cast<uint32_t>(Util::RTTID_FindName("Counter")));
    scene->update_list.PushBack(counter);
    xBase* culled = Make(static_cast<uint32_t>(Util::RTTID_FindName("Hammer")), XBASE_ENABLED | XBASE_CULLED);
    scene->update_list.PushBack(culled);
    xBase* always = Make(static_cast<uint32_t>(Util::RTTID_FindName("Hammer")),
                         XBASE_ENABLED | XBASE_BSP_HIDDEN | XBASE_ALWAYS_UPDATE);
    scene->update_list.PushBack(always);

    std::vector<uint32_t> running;
    std::vector<uint32_t> paused;
    for (const Case& c : cases)
    {
        running.push_back(static_cast<uint32_t>(Util::RTTID_FindName(c.type)));
        if (c.whenPaused)
            paused.push_back(running.back());
    }
    // The always-update object is expected only in the running list: the flag overrides hiding,
    // but not the rule that a Hammer rests while the game is paused.
    running.push_back(always->typeID);

    s_calledTypes.clear();
    zSceneUpdateWidgets(0.5f, scene, 0);
    EXPECT_EQ(s_calledTypes, running);
    s_calledTypes.clear();
    zSceneUpdateWidgets(0.5f, scene, 1);
    EXPECT_EQ(s_calledTypes, paused);

    // Culling's callback clears the bit and the object updates again.
    culled->baseFlags &= static_cast<uint16_t>(~XBASE_CULLED);
    // The list is told of the changed flag, so that it looks at the object again.
    scene->update_list.UpdateShouldUpdate(culled);
    s_calledTypes.clear();
    zSceneUpdateWidgets(0.5f, scene, 0);
    // Three Hammers now: the one from the table, the always-updating one and the culled one just
    // released.
    EXPECT_EQ(std::count(s_calledTypes.begin(), s_calledTypes.end(), culled->typeID), 3);

    size_t i = 0;
    for (zSceneUpdateKind& kind : g_sceneUpdateKinds)
        kind.update = saved[i++];
}

// Filled by the lambda in the next test, which has to be free of captures to serve as a
// zSceneUpdateFn.
std::vector<float> s_stepSeconds;

TEST_F(zSceneStoreTest, EffectSpawnersStepWithTheFramesTimeAndWithZeroOnlyWhenPausedWithoutACinematic)
{
    std::vector<std::pair<zSceneUpdateKind*, zSceneUpdateFn>> saved;
    for (const char* type : {"FXSpawn", "FXInstance"})
    {
        // zSceneFindUpdateKind hands out a pointer to const, but the entry itself is writable: the
        // test above changes the same table.
        zSceneUpdateKind* kind = const_cast<zSceneUpdateKind*>(
            zSceneFindUpdateKind(static_cast<uint32_t>(Util::RTTID_FindName(type))));
        ASSERT_NE(kind, nullptr) << type;
        saved.push_back({kind, kind->update});
        kind->update = [](xBase*, xScene*, float dt) { s_stepSeconds.push_back(dt); };
        scene->update_list.PushBack(Make(kind->type));
    }
    const struct
    {
        const char* what;
        int paused;
        bool cinematic;
        float seconds;
    } cases[] = {
        {"running", 0, false, 0.5f},
        {"running in a cinematic", 0, true, 0.5f},
        {"paused", 1, false, 0.0f},
        {"paused in a cinematic", 1, true, 0.5f},
    };
    zCinematic* const running = globals.runningCinematic;
    for (const auto& c : cases)
    {
        s_stepSeconds.clear();
        // The address belongs to no object and must not be followed; it only has to be something
        // other than null, since what matters is whether a cinematic is running.
        globals.runningCinematic = c.cinematic ? reinterpret_cast<zCinematic*>(uintptr_t{0x1000}) : nullptr;
        zSceneUpdateWidgets(0.5f, scene, c.paused);
        // Two equal values, one for each spawner. Even when paused both are called, with a step of
        // 0.
        EXPECT_EQ(s_stepSeconds, (std::vector<float>{c.seconds, c.seconds})) << c.what;
    }
    globals.runningCinematic = running;
    for (auto& [kind, update] : saved)
        kind->update = update;
}

TEST_F(zSceneStoreTest, TheSaveStateCarriesThePersistentObjectsAndAClearMarkerLeavesThemAlone)
{
    Fixtures::LogicWorld world;
    const nlohmann::json persistent = {{"baseFlags", XBASE_ENABLED | XBASE_PERSISTENT}};
    auto* counter = world.Add<xCounter>(0x10, "Counter", {{"base", persistent}, {"Value", 4}});
    auto* timer = world.Add<xTimer>(0x20, "Timer", {{"base", persistent}, {"Value", 4.0}});
    // Not marked persistent, so that the save has something to leave out.
    auto* passing = world.Add<xTimer>(0x21, "Timer", {{"Value", 4.0}});
    auto* group = world.Add<xGroup>(0x30, "Group", {{"base", persistent}, {"maxDynamicSize", -1}});
    xBase* const objects[] = {counter, timer, passing, group};
    for (xBase* object : objects)
    {
        ASSERT_NE(object, nullptr);
        File(object);
    }

    // The state to keep: a count, a running timer part-way, a disabled group.
    counter->count = 7;
    counter->state = 1;
    timer->state = 1;
    timer->secondsLeft = 1.5f;
    passing->secondsLeft = 3.0f;
    // The group bit is cleared too, and scramble does not set it again, so finding it set after
    // the load shows that loading put it there.
    group->baseFlags &= static_cast<uint16_t>(~(XBASE_ENABLED | XBASE_GROUP));
    zSceneSave(scene, false);

    // Moves each saved value away from what was saved, so a load that does nothing cannot pass.
    // The scrambled values also serve as the expected ones once the buffer is wiped.
    const auto scramble = [&] {
        counter->count = -9;
        counter->state = 0;
        counter->baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
        timer->state = 0;
        timer->secondsLeft = 0.25f;
        passing->secondsLeft = 0.5f;
        group->baseFlags |= XBASE_ENABLED;
    };
    scramble();
    zSceneLoad(scene, false);
    EXPECT_EQ(counter->count, 7);
    EXPECT_EQ(counter->state, 1);
    EXPECT_TRUE(xBaseIsEnabled(counter));
    EXPECT_EQ(timer->state, 1);
    EXPECT_FLOAT_EQ(timer->secondsLeft, 1.5f);
    EXPECT_FALSE(xBaseIsEnabled(group));
    EXPECT_TRUE(group->baseFlags & XBASE_GROUP) << "a loaded group descends again";
    EXPECT_FLOAT_EQ(passing->secondsLeft, 0.5f) << "an object that is not persistent is not carried";

    // A fresh buffer's scene marker is clear: nothing is read.
    xSerialWipeMainBuffer();
    scramble();
    zSceneLoad(scene, false);
    EXPECT_EQ(counter->count, -9);
    EXPECT_FLOAT_EQ(timer->secondsLeft, 0.25f);
    EXPECT_TRUE(xBaseIsEnabled(group));
}

TEST_F(zSceneStoreTest, GlobalPersistentObjectsAreReadOnlyWhenTheSaveHoldsAsManyAsTheSceneHas)
{
    Fixtures::LogicWorld world;
    const nlohmann::json persistent = {{"baseFlags", XBASE_ENABLED | XBASE_PERSISTENT}};
    auto* first = world.Add<xCounter>(0x10, "Counter", {{"base", persistent}, {"Value", 4}});
    auto* second = world.Add<xTimer>(0x20, "Timer", {{"base", persistent}, {"Value", 4.0}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // These objects are not filed in the scene, so the global list is their only way into the
    // save.
    xBase* globalObjects[] = {first, second};
    scene->global_persistant = globalObjects;

    // Saved with the counter alone; read back into a scene that has both: the
    // counter's bits would land in the timer's state.
    scene->num_global_persistant = 1;
    first->count = 9;
    zSceneSave(scene, false);
    // Two objects against one saved. The counter was saved with 9 but must stay at 1, and the
    // timer at 0.5: the mismatch turns away the whole block, including the counter it does hold.
    scene->num_global_persistant = 2;
    first->count = 1;
    second->secondsLeft = 0.5f;
    Fixtures::ReportCapture reports;
    zSceneLoad(scene, false);
    EXPECT_EQ(first->count, 1);
    EXPECT_FLOAT_EQ(second->secondsLeft, 0.5f);
    EXPECT_NE(reports.text.find("holds 1 global persistent objects, the scene 2"), std::string::npos)
        << reports.text;

    // The same number: read.
    zSceneSave(scene, false);
    // The save above took 1 and 0.5, the values left untouched by the refused load. New values go
    // in here so that the second load has something to undo.
    first->count = 3;
    second->secondsLeft = 2.0f;
    zSceneLoad(scene, false);
    EXPECT_EQ(first->count, 1);
    EXPECT_FLOAT_EQ(second->secondsLeft, 0.5f);
    // The array is local to this test, so the scene must drop it before the test returns.
    scene->global_persistant = nullptr;
    scene->num_global_persistant = 0;
}

TEST_F(zSceneStoreTest, TheSaveStateCarriesTheLevelReachedAndViewportZerosCameraInversion)
{
    // The scene is level 1 of the progression.
    Fixtures::ParsedIni ini("LevelProgression = levels/ts01\nLevelProgression = levels/ts02\n");
    // TS02 is second in the list, which makes it level 1, counted from 0.
    zDispatcherParseINI(ini.get());
    globals.maxLevelUnlocked = 0;
    globals.gameTimer = 123456789;
    // Here -1 means all viewports. Viewport 0 then differs from the others in its vertical
    // setting, and the save takes viewport 0's.
    zViewportSetInvertCameraControlVertical(-1, false);
    zViewportSetInvertCameraControlVertical(0, true);
    zViewportSetInvertCameraControlHorizontal(-1, false);
    zSceneSave(scene, false);
    // Saving itself raises the level reached, from 0 to this scene's 1.
    EXPECT_EQ(globals.maxLevelUnlocked, 1);

    // Read back: the two inversion flags are taken and the console's setting
    // follows (vertical off, horizontal on everywhere); the play time after them
    // comes back whole.
    globals.maxLevelUnlocked = 0;
    globals.gameTimer = 0;
    zSceneLoad(scene, false);
    EXPECT_EQ(globals.gameTimer, 123456789);
    EXPECT_EQ(globals.maxLevelUnlocked, 1);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        EXPECT_FALSE(zViewportGetInvertCameraControlVertical(i)) << i;
        EXPECT_TRUE(zViewportGetInvertCameraControlHorizontal(i)) << i;
    }
    zViewportSetInvertCameraControlHorizontal(-1, false);
    globals.gameTimer = 0;
    globals.maxLevelUnlocked = 0;
    // An empty file clears the level list, which would otherwise stay for later tests.
    Fixtures::ParsedIni none("");
    zDispatcherParseINI(none.get());
}

TEST_F(zSceneStoreTest, APersistentTimerCountsOnFromItsSavedTimeAfterAReset)
{
    Fixtures::LogicWorld world;
    auto* timer = world.Add<xTimer>(0x20, "Timer",
                                    {{"base", {{"baseFlags", XBASE_ENABLED | XBASE_PERSISTENT}}}, {"Value", 4.0}});
    ASSERT_NE(timer, nullptr);
    File(timer);
    timer->state = 1;
    timer->secondsLeft = 2.5f;
    // The asset's time is 4.0, so 2.5 with the timer still running can only be the state from
    // before the reset. No save is made by the test: the persistent timer is carried through by
    // the reset itself.
    zSceneReset();
    EXPECT_EQ(timer->state, 1);
    EXPECT_FLOAT_EQ(timer->secondsLeft, 2.5f);
}

TEST_F(zSceneStoreTest, OnlyGroupsWithAnEnabledUpdateTogetherLinkAreCullingGroups)
{
    Fixtures::LogicWorld world;
    // Two links that differ only in the disabled flag, so the flag alone decides which group is
    // collected.
    const auto link = [](bool disabled) {
        return nlohmann::json{{"EventLinksArray",
                            {{{"srcEvent", {{"event", 0xD576CA21u}}},
                              {"dstEvent", {{"event", "Group Update Together"}}},
                              {"disabled", disabled}}}}};
    };
    auto* a = world.Add(0x11, "Counter");
    auto* b = world.Add(0x12, "Counter");
    // Counter 0x12 is in both groups. Were the second group collected too, the group and entry
    // counts below would be higher.
    auto* together = world.Add<xGroup>(0x30, "Group", {{"maxDynamicSize", -1}, {"items", {"0x11", "0x12"}},
                                                       {"EventLinksNew", link(false)}});
    auto* apart = world.Add<xGroup>(0x31, "Group", {{"maxDynamicSize", -1}, {"items", {"0x12"}},
                                                    {"EventLinksNew", link(true)}});
    xBase* const objects[] = {a, b, together, apart};
    for (xBase* object : objects)
    {
        ASSERT_NE(object, nullptr);
        File(object);
    }
    // Every object has a model for this test.
    g_sceneCalls.cullModel = [](xBase*, xVec3*, float*) { return true; };
    globals.clearXSerializer = true;
    zSceneSetup();
    globals.clearXSerializer = false;

    const xUpdateCullMgr* manager = xglobals->updateMgr;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->entCount, 4u);
    ASSERT_EQ(manager->grpCount, 1u);
    EXPECT_EQ(manager->grpList[0].groupObject, together);
    // Four entries: 0x11 and 0x12 as items of the collected group, plus one for each of the two
    // group objects.
    EXPECT_EQ(manager->mgrCount, 2u + 2u) << "two group entries, one each for the groups themselves";
}

TEST_F(zSceneStoreTest, AnOuterTypesWalkVisitsItsSubTypesInTypeOrderAndNothingElse)
{
    // NPC_Base (57) with two of its kinds, the last one (WQJet, 245) indexed long
    // after the base, filed out of type order; a group NPC (58 and its 233) and a
    // timer (91) are of other types.
    constexpr uint32_t kNPCBase = 57, kAnimViewer = 238, kJet = 245, kGroupBase = 58, kCentipede = 233;
    xBase* jet = Make(kJet);
    xBase* viewer = Make(kAnimViewer);
    xBase* npc = Make(kNPCBase);
    xBase* group = Make(kCentipede);
    xBase* timer = Make(91);
    xBase* jet2 = Make(kJet);
    for (xBase* object : {jet, viewer, npc, group, timer, jet2})
        File(object);

    const auto walk = [this](uint32_t type) {
        std::vector<xBase*> seen;
        scene->SubForEach(type, [&](xBase* object) { seen.push_back(object); });
        return seen;
    };
    // Types rise from 57 to 238 to 245, although a jet was filed first; the two jets keep their
    // filing order.
    EXPECT_EQ(walk(kNPCBase), (std::vector<xBase*>{npc, viewer, jet, jet2}));
    EXPECT_EQ(walk(kJet), (std::vector<xBase*>{jet, jet2}));
    // The scene has no object of type 58 itself. The walk still finds the one of its sub-type 233.
    EXPECT_EQ(walk(kGroupBase), (std::vector<xBase*>{group}));
    EXPECT_EQ(scene->SubTypeCount(kNPCBase), 4u);
    EXPECT_EQ(scene->SubTypeCount(kGroupBase), 1u);
    EXPECT_EQ(scene->SubTypeCount(kSceneObjType), 6u);
}

TEST_F(zSceneStoreTest, TheSaveHeaderCountsTheRewardsAndTheSlotTextNamesTheLevel)
{
    Fixtures::LogicWorld world;
    const struct
    {
        uint64_t uid;
        const char* name;
        int count;
    } counters[] = {
        {0x41, "Reward_MemoryObj_01_Counter_reference", 2},
        {0x42, "Reward_MemoryObj_02_Counter_reference", 0},
        {0x43, "Reward_MemoryObj_24_Counter_reference", 1},
        {0x44, "COLLECTIBLE_HAPPY_POINT_COUNTER_reference", 37},
        {0x45, "COLLECTIBLE_LIFE_reference", 4},
    };
    for (const auto& c : counters)
    {
        auto* counter = world.Add<xCounter>(c.uid, "Counter", {{"Value", c.count}});
        ASSERT_NE(counter, nullptr);
        // The counters are named but not filed in the scene, so the header can find them by these
        // names only.
        world.Name(c.uid, c.name);
    }
    // 0x104 is 260. The header keeps the low byte, so sceneIdx becomes 4.
    globals.maxLevelUnlocked = 0x104;
    TRC::SaveDataHeader header = TRC::EmptySaveDataHeader();
    zSceneSaveHeader(scene, &header);
    EXPECT_EQ(header.sceneIdx, 4);
    // Counts the reward counters above zero, not their sum: 2, 0 and 1 give 2.
    EXPECT_EQ(header.happinessObjects, 2);
    EXPECT_EQ(header.happinessPoints.get(), 37u);
    // One less than the counter's 4.
    EXPECT_EQ(header.lives, 3);
    globals.maxLevelUnlocked = 0;

    // The slot's text: the last four characters of the level's path, or its
    // number when the level has no name.
    Fixtures::ParsedIni ini("LevelProgression = levels/sl00\nLevelProgression = levels/sl01\n"
                            "LevelProgression = levels/sl02\nLevelProgression = levels/sl03\n"
                            "LevelProgression = levels/sl04\n");
    zDispatcherParseINI(ini.get());
    // The header started out as an empty one, so it must be marked as used before the level text
    // appears.
    header.empty = 0;
    header.percentComplete = 40;
    const char* desc = nullptr;
    const char* details = nullptr;
    EXPECT_EQ(zSceneReadHeader(&header, &desc, &details), 4);
    EXPECT_STREQ(desc, "sl04 - 40%");
    EXPECT_STREQ(details, "PLACEHOLDER - Various details");
    // The list has levels 0 to 4, so 9 has no path and the number is shown. The call also shows
    // that details may be null.
    header.sceneIdx = 9;
    zSceneReadHeader(&header, &desc, nullptr);
    EXPECT_STREQ(desc, "9 - 40%");
    // Emptiness comes first: the index 9 and the 40 percent are still there but are not shown.
    header.empty = 1;
    zSceneReadHeader(&header, &desc, nullptr);
    EXPECT_STREQ(desc, "=SAVE_EMPTY_PLACEHOLDER");
    Fixtures::ParsedIni none("");
    zDispatcherParseINI(none.get());
}

TEST_F(zSceneStoreTest, ASaveResetBringsBackTheStateOfAFreshGame)
{
    Fixtures::LogicWorld world;
    auto* counter = world.Add<xCounter>(0x10, "Counter", {{"base", {{"baseFlags", 3}}}, {"Value", 4}});
    ASSERT_NE(counter, nullptr);
    File(counter);
    counter->count = 3;
    zSceneSave(scene, false);
    // The backup is taken while the buffer holds the count 3. The later save of 8 changes the main
    // buffer alone, so the reset can go back to 3.
    xSerialSetBackUpBuffer();
    counter->count = 8;
    globals.gameTimer = 12345;
    zSceneSave(scene, false);

    zSaveReset();
    EXPECT_EQ(counter->count, 3);
    EXPECT_EQ(globals.gameTimer, 0);
    EXPECT_TRUE(globals.timeGameAfterPortal);
    globals.timeGameAfterPortal = false;
}

std::vector<std::pair<int, uint64_t>> s_placed;

TEST_F(zSceneStoreTest, APortalWithinTheScenePlacesOnlyThePlayersThereAre)
{
    Fixtures::LogicWorld world;
    for (const uint64_t uid : {0x11, 0x12, 0x13})
        ASSERT_NE(world.Add(uid, "Counter"), nullptr);
    const auto portal = [&world](uint64_t uid, const char* path) {
        World::EntityHandleBase* handle = world.Register(
            uid, "Portal", {{"sceneID", path}, {"cameraID", 0x77}, {"directionID", {"0x11", "0x12", "0x13"}}});
        return static_cast<const Sext::xPortalAsset*>(handle ? handle->BlobData() : nullptr);
    };
    // One living player, whose placement is recorded instead of carried out. TearDown puts the
    // former calls back.
    g_sceneCalls.playerCount = [] { return 1; };
    g_sceneCalls.playerIsDead = [](int) { return false; };
    g_sceneCalls.placePlayer = [](int player, xBase* direction) { s_placed.push_back({player, direction->id}); };
    s_placed.clear();

    // Another scene: its id, nobody placed, the portal stays pending.
    scene->pendingPortal.Set(portal(0x60, "levels/xy02"));
    EXPECT_EQ(zSceneSwitch(0, false, 0), Util::FourCC("XY02"));
    EXPECT_TRUE(s_placed.empty());
    EXPECT_EQ(gNextSceneID, Util::FourCC("XY02"));

    // The same scene: three directions, one player.
    scene->pendingPortal.Set(portal(0x61, "levels/ts02"));
    // The portal names the current scene, so there is nothing to switch to and the result is 0.
    // Player 0 takes the first direction, 0x11, and the other two go unused.
    EXPECT_EQ(zSceneSwitch(0, false, 0), 0u);
    EXPECT_EQ(s_placed, (std::vector<std::pair<int, uint64_t>>{{0, 0x11}}));
    EXPECT_EQ(globals.checkPoint.initCamID, 0x77u);
    EXPECT_FALSE(scene->pendingPortal.IsPending());

    // A dead player is not moved.
    g_sceneCalls.playerIsDead = [](int) { return true; };
    scene->pendingPortal.Set(portal(0x62, "levels/ts02"));
    s_placed.clear();
    zSceneSwitch(0, true, 0);
    EXPECT_TRUE(s_placed.empty());
    globals.checkPoint.initCamID = 0;
}

// The callbacks add 1, 10 and 100, so the total tells which of them ran and how often.
int s_fadeDone = 0;

TEST_F(zSceneStoreTest, AFadeOutEndsAfterASecondAndWhenFadedOutCallsBackAtOnce)
{
    zScreenFadeSetup();
    EXPECT_FALSE(zSceneIsNotFading()) << "the set-up fades in";
    zSceneFadeUpdate(1.0f);
    EXPECT_TRUE(zSceneIsNotFading());

    s_fadeDone = 0;
    zSceneFadeOut([] { ++s_fadeDone; }, true);
    zSceneFadeUpdate(0.6f);
    EXPECT_EQ(s_fadeDone, 0);
    zSceneFadeOut([] { s_fadeDone += 10; }, true); // replaces the callback
    // Replacing the callback does not start the second again: 0.6 + 0.6 passes 1.0. The total is
    // 10 and not 11, so the first callback was dropped.
    zSceneFadeUpdate(0.6f);
    EXPECT_EQ(s_fadeDone, 10);
    zSceneFadeUpdate(1.0f);
    EXPECT_EQ(s_fadeDone, 10) << "called once";
    zSceneFadeOut([] { s_fadeDone += 100; }, false);
    EXPECT_EQ(s_fadeDone, 110) << "faded out already: at once";
    // Fades back in, so the next test does not begin on a faded-out screen.
    zSceneFadeIn();
    zSceneFadeUpdate(1.0f);
    EXPECT_TRUE(zSceneIsNotFading());
}

} // namespace
