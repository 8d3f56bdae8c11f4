// The scene store on the whole engine: the scene's packs load, its objects are
// filed by type, the update list holds the updating types in table order, the
// kinds are set up in the fixed order, and the update, reset and exit work on
// the scene's objects.
#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xTimer.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zSceneDependency.h"
#include "Game/Frame/zSceneKinds.h"
#include "Schema/Sext/Scene.h"
#include "Tests/Game/Frame/SceneRunFixture.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Ini/IniWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fixtures::SceneObject;
using Fixtures::ScenePack;

// Gives the type's id as the 32-bit value that indexes scene->baseInfo and that the kind field of
// the update table holds, so tests can name types instead of numbers.
uint32_t TypeOf(const char* name)
{
    return static_cast<uint32_t>(Util::RTTID_FindName(name));
}

// Each test first hands its packs to StartWith and then enters a scene; tests with dependencies
// parse them between the two, because entering the scene is what loads them. StartTestScene does
// both steps for the tests that share one scene.
class zSceneTest : public Fixtures::SceneRun
{
protected:
    // Scene "TS01": timers (one runs in pause), a counter, a function
    // generator, a script, an event spy, a reference, and a data-only asset of a
    // type outside xSceneObj.
    void StartTestScene(std::vector<Tools::Json> extra = {})
    {
        // The Script stands last among the scene objects, after the Function_Generator, so that
        // pack order differs from update order and a test can tell the two apart.
        std::vector<Tools::Json> blobs = {
            SceneObject(0x91, "Timer", {{"Value", 3.0}}),
            SceneObject(0x92, "Timer", {{"Value", 3.0}, {"runsInPause", true}}),
            SceneObject(0x76, "Counter", {{"Value", 5}}),
            SceneObject(0x208, "Function_Generator"),
            SceneObject(0x101, "EventSpy"),
            SceneObject(0x206, "Reference", {{"initial", 0x76}}),
            SceneObject(0x89, "Script", {{"ScaleFactor", 1.0}}),
            {{"uid", 0x1000}, {"type", "Destructible"}, {"flags", 1}, {"record", Tools::Json::object()}},
        };
        // Extra objects go after the standard ones, so the order of the standard ones stays the
        // same for every caller.
        blobs.insert(blobs.end(), extra.begin(), extra.end());
        StartWith({ScenePack("TS01.VO", blobs)});
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // test body still runs on after the failure.
        ASSERT_TRUE(EnterScene("TS01")) << Reports();
    }

    // T has to match the type the uid was given in the pack: 0x91 and 0x92 are xTimer, 0x76 is
    // xCounter. Tests assert the result before use where a null would otherwise be dereferenced
    // unexplained.
    template <class T>
    static T* Object(uint64_t uid)
    {
        return xBaseCast<T>(zSceneFindObject(uid));
    }
};

TEST_F(zSceneTest, ObjectsAreFiledByTypeAndTheUpdateListFollowsTheTable)
{
    StartTestScene();
    zScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->sceneID, Util::FourCC("TS01"));
    EXPECT_EQ(scene->flags, 1);
    EXPECT_FLOAT_EQ(scene->gravity, globals.settings.Gravity);

    struct Count
    {
        const char* type;
        unsigned long count;
    };
    // The Destructible is in the pack like the others but must count 0, which shows that loading
    // an asset does not by itself file it as a scene object.
    for (const Count& c : {Count{"Timer", 2}, Count{"Counter", 1}, Count{"Function_Generator", 1},
                           Count{"EventSpy", 1}, Count{"Reference", 1}, Count{"Script", 1},
                           Count{"Destructible", 0}})
        EXPECT_EQ(scene->baseInfo[TypeOf(c.type)].Size(), c.count) << c.type;
    // Two timers and one each of the other five kinds make 7; the Destructible lies outside this
    // base type and is not in the sum.
    EXPECT_EQ(scene->SubTypeCount(kSceneObjType), 7u);

    // Timer (table entry 2), Script (3), Function_Generator (76): table order,
    // each type's objects in list order; the other kinds never.
    std::vector<uint64_t> updated;
    for (int i = 0; i < scene->update_list.Size(); ++i)
    {
        // An object on the list carries its own position in ogUpdateIdx, so the index and the list
        // must change together. An object that is not on it holds -1, as the counter shows below.
        updated.push_back(scene->update_list.At(i)->id);
        EXPECT_EQ(scene->update_list.At(i)->ogUpdateIdx, i);
        EXPECT_TRUE(scene->update_list.ShouldUpdate(i));
    }
    // The pack lists 0x208 before 0x89, yet the Script at entry 3 is updated before the
    // Function_Generator at entry 76. The two timers share one entry and keep their pack order.
    EXPECT_EQ(updated, (std::vector<uint64_t>{0x91, 0x92, 0x89, 0x208}));
    EXPECT_EQ(Object<xCounter>(0x76)->ogUpdateIdx, -1);

    // The table holds exactly the 81 updating types, each once.
    std::vector<uint32_t> types;
    for (const zSceneUpdateKind& kind : g_sceneUpdateKinds)
    {
        EXPECT_TRUE(Util::IsType(kind.type, kSceneObjType)) << kind.type;
        // The count runs before the type is added, so a type listed twice fails at its second
        // entry and is named there.
        EXPECT_EQ(std::count(types.begin(), types.end(), kind.type), 0) << kind.type;
        types.push_back(kind.type);
    }
    // The size together with the first and last type catches an entry added, dropped or moved at
    // either end. Update order depends on this table, so a change to it changes the order in which
    // objects run.
    EXPECT_EQ(types.size(), 81u);
    EXPECT_EQ(types.front(), TypeOf("Platform"));
    EXPECT_EQ(types.back(), TypeOf("Player_Location_Ent_Connector"));
}

TEST_F(zSceneTest, ASceneWithoutParametersGetsTheDefaultRecord)
{
    StartTestScene();
    // The standard pack holds no asset of type Scene, so the pointer must lead to a filled-in
    // default record instead of being null.
    const Sext::Scene* parameters = Scene()->parameters;
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->MaxBombs.get(), 20);
    EXPECT_EQ(parameters->ExtraIdleDelay.get(), 5);
    EXPECT_FLOAT_EQ(parameters->LODFadeDistance.get(), 4.0f);
    EXPECT_EQ(parameters->DefaultMusic.get(), 0u);
}

TEST_F(zSceneTest, AScenesOwnRecordIsItsParameters)
{
    StartTestScene({{{"uid", 0x246}, {"type", "Scene"}, {"flags", 1}, {"record", {{"MaxBombs", 7}}}}});
    ASSERT_NE(Scene()->parameters, nullptr);
    EXPECT_EQ(Scene()->parameters->MaxBombs.get(), 7);
    // This compares addresses, not contents: the parameters are the asset's own record in the
    // entity manager, not a copy of it.
    EXPECT_EQ(Scene()->parameters, World::GetEntityManager()->FindAsset(0x246));
}

TEST_F(zSceneTest, AnUpdateOfNoTimeChangesNothingAndPauseStopsAllButTheTimersThatRunInPause)
{
    StartTestScene();
    xTimer* still = Object<xTimer>(0x91);
    xTimer* inPause = Object<xTimer>(0x92);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(inPause, nullptr);
    // Both timers are set running the same way, so the runsInPause flag is the one difference left
    // between them.
    for (xTimer* timer : {still, inPause})
        zEntEvent(nullptr, timer, eEventRun, nullptr);
    // A value other than zero is needed here, or an update that wrongly cleared the offset would
    // go unnoticed.
    g_sceneScreenAdjust.offsetx = 0.1f;

    zSceneUpdate(0.0f);
    EXPECT_FLOAT_EQ(still->secondsLeft, 3.0f);
    EXPECT_FLOAT_EQ(inPause->secondsLeft, 3.0f);
    EXPECT_FLOAT_EQ(g_sceneScreenAdjust.offsetx, 0.1f);

    // With no pause both timers lose the full step, 3.0 - 0.5 = 2.5, which gives the paused step
    // below a common starting point.
    zSceneUpdate(0.5f);
    EXPECT_FLOAT_EQ(still->secondsLeft, 2.5f);
    EXPECT_FLOAT_EQ(inPause->secondsLeft, 2.5f);

    g_sceneQueries[SCENE_QUERY_PAUSED] = [] { return true; };
    // The same step under pause: the timer with runsInPause goes from 2.5 to 2.0 while the other
    // stays at 2.5.
    zSceneUpdate(0.5f);
    EXPECT_FLOAT_EQ(still->secondsLeft, 2.5f);
    EXPECT_FLOAT_EQ(inPause->secondsLeft, 2.0f);
    // The screen offset is a global, so the test puts it back by hand.
    g_sceneScreenAdjust.offsetx = 0.0f;
}

TEST_F(zSceneTest, AResetSendsAForcedResetOutsideTheSpecialKinds)
{
    StartTestScene();
    xTimer* timer = Object<xTimer>(0x91);
    xCounter* counter = Object<xCounter>(0x76);
    // The objects are first moved away from their stored state: the timer runs one second, from 3
    // to 2, the counter drops from 5 to 2, and both are disabled. Without this the checks after
    // the reset would pass even if it did nothing.
    zEntEvent(nullptr, timer, eEventRun, nullptr);
    zSceneUpdate(1.0f);
    zEntEvent(nullptr, timer, eEventDisable, nullptr);
    counter->count = 2;
    zEntEvent(nullptr, counter, eEventDisable, nullptr);
    ASSERT_FLOAT_EQ(timer->secondsLeft, 2.0f);

    // The count is read here rather than taken as zero. zSceneReset returns the number of resets
    // before its own, so the first call gives the value read and the second gives one more.
    const int resets = numResets;
    EXPECT_EQ(zSceneReset(), resets);
    EXPECT_EQ(zSceneReset(), resets + 1);
    // The disabled timer took the forced "Reset": stopped, its time anew, its
    // flags as stored; the counter was reset by the scene itself.
    EXPECT_EQ(timer->state, 0);
    EXPECT_FLOAT_EQ(timer->secondsLeft, 3.0f);
    EXPECT_TRUE(xBaseIsEnabled(timer));
    EXPECT_EQ(counter->count, 5);
    EXPECT_TRUE(xBaseIsEnabled(counter));
}

TEST_F(zSceneTest, TheStateDumpShowsTheScene)
{
    // Before any scene is entered the dump must still work and show a null scene.
    EXPECT_NE(System::BuildStateDump().find(R"("scene":null)"), std::string::npos);
    StartTestScene();
    const std::string dump = System::BuildStateDump();
    // The text is compared exactly, so the order of the keys matters as well as the counts. The
    // updateList of 4 is the two timers, the script and the function generator. The match stops at
    // the opening quote of the fade state, leaving its value open.
    EXPECT_NE(dump.find(R"("scene":{"id":"TS01","objects":{"Counter":1,"Script":1,"Timer":2,"EventSpy":1,)"
                        R"("Reference":1,"Function_Generator":1},"updateList":4,"culling":{"entities":0,"active":0,"entries":0,)"
                        R"("groups":0},"fade":{"state":")"),
              std::string::npos)
        << dump;
}

TEST_F(zSceneTest, APackThatCannotBeLoadedIsLeftOutAndTheSceneStartsWithoutIt)
{
    // A pack the directory does not know and a pack it lists whose file is
    // broken go by one rule: the scene starts without the pack, and the report
    // names the pack and why; the broken one's domain is dumped with it.
    StartWith({ScenePack("TS01.VO", {SceneObject(0x91, "Timer")}), ScenePack("CC01.VO", {SceneObject(0xC1, "Counter")})},
              "packs/CC01.VO.pak");
    Tools::IniWriter ini(Tools::IniDialect::Game);
    // The value names the dependency first and then the scene that needs it. No pack called
    // levels/dd00 was given to StartWith, which sets up the second case.
    ini.Set("Scene Dependencies", "SceneDependency", "levels/dd00 TS01");
    Fixtures::ParsedIni parsed(ini.Text());
    zSceneDependency::ParseSceneDependencies(parsed.get());
    // The three cases fail at different points: the scene's own pack is unknown, a dependency is
    // unknown while the scene's pack is good, and a listed pack cannot be read. Only in the second
    // does an object remain, the timer of TS01.
    const struct
    {
        const char* what;
        const char* scene;
        std::string report;
        std::vector<std::string> dumped; // parts of the state dump
    } cases[] = {
        {"a scene the directory does not know", "QQ01",
         "zSceneInit: the pack 'QQ01' cannot be loaded (it is not in the domain directory); the scene 'QQ01' "
         "starts without it",
         {R"("scene":{"id":"QQ01","objects":{})"}},
        {"a dependency the directory does not know", "TS01",
         "zSceneInit: the pack 'levels/dd00' cannot be loaded (it is not in the domain directory); the scene "
         "'TS01' starts without it",
         {R"("scene":{"id":"TS01","objects":{"Timer":1})"}},
        {"a listed pack whose file is cut short", "CC01",
         "zSceneInit: the pack 'CC01.VO' cannot be loaded (reading the pack header); the scene 'CC01' starts "
         "without it",
         {R"({"name":"cc01.vo","status":"FAILED","failure":"reading the pack header",)",
          R"("scene":{"id":"CC01","objects":{})"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Entering must succeed even though a pack is missing; the failure shows in the report and
        // the dump, not in the result.
        ASSERT_TRUE(EnterScene(c.scene)) << Reports();
        EXPECT_NE(Reports().find(c.report), std::string::npos) << Reports();
        // The dump has to be taken before zSceneExit, while there is still a scene to show.
        const std::string dump = System::BuildStateDump();
        for (const std::string& part : c.dumped)
            EXPECT_NE(dump.find(part), std::string::npos) << part << " in " << dump;
        zSceneExit(0);
    }
    // Neither the good packs nor the failed ones may leave a lock behind after the scenes are
    // left.
    EXPECT_EQ(XST_cnt_locked(), 0);
}

TEST_F(zSceneTest, LeavingASceneKeepsTheDependencyTheNextSceneSharesAndLeavingForNoneUnloadsAll)
{
    StartWith({ScenePack("AA01.VO", {SceneObject(0xA1, "Timer")}), ScenePack("AB01.VO", {SceneObject(0xB1, "Timer")}),
               ScenePack("levels/dd00", {SceneObject(0xD1, "Counter")})});
    Tools::IniWriter ini(Tools::IniDialect::Game);
    // Both lines use the same key, and both must take effect: each ties levels/dd00 to one of the
    // two scenes.
    ini.Set("Scene Dependencies", "SceneDependency", "levels/dd00 AA01");
    ini.Set("Scene Dependencies", "SceneDependency", "levels/dd00 AB01");
    Fixtures::ParsedIni parsed(ini.Text());
    zSceneDependency::ParseSceneDependencies(parsed.get());
    // The level count before the first scene is the mark that the last check returns to.
    const int levels = gxMemWatermark.numWatermarks;
    const uint32_t aa01 = Util::FourCC("AA01");
    const uint32_t ab01 = Util::FourCC("AB01");
    const uint32_t dd00 = Util::FourCC("DD00");

    ASSERT_TRUE(EnterScene("AA01")) << Reports();
    EXPECT_NE(XST_find_bySID(aa01, XST_KIND_MAIN), nullptr);
    EXPECT_NE(XST_find_bySID(dd00, XST_KIND_MAIN), nullptr);
    // The one Counter, 0xD1, is in levels/dd00 and not in AA01.VO, so a count of 1 proves the
    // dependency's objects were filed.
    EXPECT_EQ(Scene()->baseInfo[TypeOf("Counter")].Size(), 1u) << "the dependency's objects are the scene's too";
    // The pointer is kept for comparing addresses later: the same address after the exit and the
    // next entry means the pack stayed loaded.
    const st_STRAN_SCENE* dependency = XST_find_bySID(dd00, XST_KIND_MAIN);

    // The portal must be set before the exit, since zSceneExit takes the next scene from it, here
    // AB01, and keeps the packs which that scene shares.
    Scene()->pendingPortal.Set("levels/ab01");
    zSceneExit(0);
    EXPECT_EQ(Scene(), nullptr);
    EXPECT_EQ(gNextSceneID, ab01);
    EXPECT_EQ(XST_find_bySID(aa01, XST_KIND_MAIN), nullptr);
    EXPECT_EQ(XST_find_bySID(dd00, XST_KIND_MAIN), dependency) << "kept, not loaded again";

    ASSERT_TRUE(EnterScene("AB01")) << Reports();
    EXPECT_EQ(XST_find_bySID(dd00, XST_KIND_MAIN), dependency);
    // The two locked packs are AB01 and DD00; a count of 3 would mean AA01 was still held.
    EXPECT_EQ(XST_cnt_locked(), 2);
    // The single timer is 0xB1, so AA01's 0xA1 is gone. The kept dependency's counter is filed
    // again for the new scene.
    EXPECT_EQ(Scene()->baseInfo[TypeOf("Timer")].Size(), 1u);
    EXPECT_EQ(Scene()->baseInfo[TypeOf("Counter")].Size(), 1u);

    // With 0 there is no next scene to share anything, so this exit unloads the dependency too.
    gNextSceneID = 0;
    zSceneExit(0);
    EXPECT_EQ(XST_cnt_locked(), 0);
    EXPECT_EQ(gxMemWatermark.numWatermarks, levels) << "every level the scenes opened is closed";
    zSceneDependency::Reset();
}

TEST_F(zSceneTest, AnAssetThatTheSceneAndItsDependencyBothHoldIsFiledOnce)
{
    // Both tables of contents list the uid 0x91, and both reach its one handle.
    StartWith({ScenePack("AA01.VO", {SceneObject(0x91, "Timer")}),
               ScenePack("levels/dd00", {SceneObject(0x91, "Timer"), SceneObject(0xD1, "Timer")})});
    Tools::IniWriter ini(Tools::IniDialect::Game);
    ini.Set("Scene Dependencies", "SceneDependency", "levels/dd00 AA01");
    Fixtures::ParsedIni parsed(ini.Text());
    zSceneDependency::ParseSceneDependencies(parsed.get());
    ASSERT_TRUE(EnterScene("AA01")) << Reports();
    // The asset count goes by the packs' tables, 1 in AA01 and 2 in dd00, and so counts 0x91
    // twice. The scene files by object and gets 2: 0x91 and 0xD1.
    EXPECT_EQ(xSTAssetCountByType(TypeOf("Timer")), 3);
    EXPECT_EQ(Scene()->baseInfo[TypeOf("Timer")].Size(), 2u);
    // The update list must agree, or the shared timer would be updated twice in a frame and run at
    // double speed.
    EXPECT_EQ(Scene()->update_list.Size(), 2);
    zSceneDependency::Reset();
}

TEST_F(zSceneTest, ASceneLeftWithTheBaseKeptIsGoneAndTheNextStartsOnTheKeptLevel)
{
    StartWith({ScenePack("AA01.VO", {SceneObject(0xA1, "Timer")}), ScenePack("AB01.VO", {SceneObject(0xB1, "Timer")})});
    const int levels = gxMemWatermark.numWatermarks;
    ASSERT_TRUE(EnterScene("AA01")) << Reports();
    Scene()->pendingPortal.Set("levels/ab01");
    // The argument 1 keeps the base level open but still unlocks every pack, as the two checks on
    // locks and levels show.
    zSceneExit(1);
    EXPECT_EQ(Scene(), nullptr) << "the scene's record goes with it, not only the pointer";
    EXPECT_EQ(XST_cnt_locked(), 0);
    EXPECT_GT(gxMemWatermark.numWatermarks, levels) << "the scene-start level stays for the base";

    // The 1 here pairs with the 1 given to the exit before it: this scene starts on the level that
    // was kept.
    ASSERT_TRUE(EnterScene("AB01", 1)) << Reports();
    EXPECT_EQ(Scene()->baseInfo[TypeOf("Timer")].Size(), 1u);
    gNextSceneID = 0;
    // Leaving with 0 closes the kept level as well, so the count comes back to its value before
    // the first scene.
    zSceneExit(0);
    EXPECT_EQ(Scene(), nullptr);
    EXPECT_EQ(gxMemWatermark.numWatermarks, levels) << "every level the two scenes opened is closed";
}

TEST(zScenePathToID, TheFourCharactersAfterTheLastSlashNameTheScene)
{
    struct Case
    {
        const char* path;
        const char* id;
    };
    // The id is upper-cased, text past the fourth character is ignored, and a path without a slash
    // is read from its start. The name wmns is a special case that gives MNUS, the same id as
    // mnus.
    const Case cases[] = {
        {"levels/sl01", "SL01"}, {"levels/wmns01", "MNUS"}, {"xy12abc", "XY12"}, {"a/b/c/mnus", "MNUS"},
        {"Levels/Ab09.x", "AB09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zScenePathToID(c.path), Util::FourCC(c.id)) << c.path;

    Fixtures::ReportCapture reports;
    // Fewer than four characters after the last slash give 0, however long the whole path is:
    // lv/ab has five characters but two in its name, and levels/ has none.
    for (const char* shortName : {"lv/ab", "abc", "", "levels/"})
        EXPECT_EQ(zScenePathToID(shortName), 0u) << shortName;
    // A null path is accepted and gives 0, the value that also stands for no next scene in
    // gNextSceneID.
    EXPECT_EQ(zScenePathToID(nullptr), 0u);
    EXPECT_NE(reports.text.find("'lv/ab' names no scene"), std::string::npos) << reports.text;
}

} // namespace
