// The game's start-up on the whole engine: a game root with "qx09.ini", the
// boot packs and a boot scene, read through the fake drive and stepped frame by
// frame as the program steps them, with the user interface a recording fake.
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Tests/Game/Frame/SceneRunFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zMainBootTest {

using Fixtures::SceneObject;
using Fixtures::ScenePack;

// The screens of the boot and the front-end menu, as a user interface that
// records what is asked of it.
// The players a scene start initialises, by index with their record's number.
class RecordingPlayers : public zGamePlayersStandIn
{
public:
    void InitAndReset(int player, const Sext::xEntPlayerAsset* record) override
    {
        initialised.push_back({player, record->PlayerIndex.get()});
    }
    std::vector<std::pair<int, uint32_t>> initialised;
};

class BootUI : public zGameUIStandIn
{
public:
    bool StrapScreenStart(uint64_t asset) override
    {
        log.push_back("strap start " + std::to_string(asset));
        return asset != 0;
    }
    bool StrapScreenStep() override
    {
        log.push_back("strap step");
        return ++strapFrames == 3;
    }
    void StrapScreenStop() override { log.push_back("strap stop"); }
    void StrapScreenDelete() override { log.push_back("strap delete"); }
    void SetPauseType(uint32_t type) override { log.push_back("pause type " + std::to_string(type)); }
    bool MenuAvailable() override { return menu; }
    bool MenuInitLoad(uint32_t scene, const char* path) override
    {
        log.push_back(std::string("menu load ") + xUtil_idtag2string(scene, 0) + " " + path);
        return true;
    }
    bool MenuSetup() override
    {
        log.push_back("menu setup");
        return true;
    }
    uint32_t MenuLoop(const char*& path) override
    {
        log.push_back("menu loop");
        path = "xy02";
        return Util::FourCC("XY02");
    }
    void MenuExit() override { log.push_back("menu exit"); }

    std::vector<std::string> log;
    int strapFrames = 0;
    bool menu = false;
};

// A pack of the boot, named by its path.
Tools::Json BootPack(const char* tag, const std::vector<Tools::Json>& blobs)
{
    Tools::Json parcel = {{"kind", "P"}, {"blobs", blobs}};
    Tools::Json entry = {{"name", std::string("/qx09/global_scenes/") + tag}, {"parcels", Tools::Json::array({parcel})}};
    return {{"path", std::string("packs/") + tag + ".pak"}, {"domains", Tools::Json::array({entry})}};
}

class zMainBootTest : public Fixtures::SceneRun
{
protected:
    void SetUp() override { SceneRun::SetUp(); }
    void TearDown() override
    {
        SceneRun::TearDown();
        zGameServicesReset();
    }

    // Builds the root with the ini's keys, the boot packs and the scenes xy01
    // (the boot scene: a counter, or the objects given) and xy02, and starts
    // the engine.
    void StartGame(const Tools::Json& gameIni, bool withIni = true, std::vector<Tools::Json> bootScene = {})
    {
        Tools::Json root = Tools::Json::object();
        if (withIni)
            root["gameIni"] = gameIni;
        root["packs"] = Tools::Json::array({
            BootPack("wrst", {{{"uid", 0x900}, {"text", "strap"}},
                              {{"uid", 0x9A0},
                               {"type", "UIDReference"},
                               {"record", {{"nameHash", xStrHash("WristStrap_reference")}, {"target", 0x900}}}}}),
            BootPack("font", {{{"uid", 0x901}, {"text", "font"}}}),
            BootPack("bulk", {{{"uid", 0x902}, {"text", "bulk"}}}),
            ScenePack("xy01", bootScene.empty() ? std::vector<Tools::Json>{SceneObject(0x10, "Counter", {{"Value", 3}})}
                                                : bootScene),
            ScenePack("xy02", {SceneObject(0x20, "Counter", {{"Value", 4}})}),
        });
        Install(Build(root));
        Start();
        // The game's start-up installs the text system's interface: the
        // recording one replaces it.
        g_game.ui = &ui;
        xReportOnce::ResetAll();
    }

    static Tools::Json PlayerRecord(uint64_t uid, uint32_t number)
    {
        return {{"uid", uid}, {"type", "Player"}, {"flags", 1}, {"record", {{"PlayerIndex", number}}}};
    }

    static eModGameState ModuleState() { return EngineOG::zMainOGModuleInstance.gameState; }

    // Steps until the module is in `state`; the game state when the front end
    // handed over (the first step in eSceneInit) is kept.
    bool StepUntilModule(eModGameState state)
    {
        return StepUntil([this, state] {
            if (ModuleState() == eSceneInit && !handedOver)
            {
                handedOver = true;
                stateAtHandOver = zGameStateGet();
            }
            wrstLoaded = wrstLoaded || FindDomain("/qx09/global_scenes/wrst") != nullptr;
            return ModuleState() == state;
        });
    }

    BootUI ui;
    bool handedOver = false;
    bool wrstLoaded = false;
    Sext::eGameStateCombined stateAtHandOver = eState_Game_Dead;
};

TEST_F(zMainBootTest, WithoutTheMenuTheBootSkipsTheStrapAndStartsTheBootSceneForTheFirstTime)
{
    StartGame({{"BOOT", "XY01"}, {"ShowMenuOnBoot", 0}});
    ASSERT_TRUE(StepUntilModule(eSceneGameplay)) << Reports();
    EXPECT_FALSE(wrstLoaded) << "the strap's pack is never loaded";
    EXPECT_EQ(ui.log, std::vector<std::string>{"strap delete"}) << "no strap screen: none to delete";
    EXPECT_EQ(stateAtHandOver, eState_Game_FirstTime);
    EXPECT_TRUE(globals.firstStartPressed);
    EXPECT_EQ(globals.playerPort, 0);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(Scene()->sceneID, Util::FourCC("XY01"));
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);
    EXPECT_EQ(gameInitState, eFinishingMovies);
    EXPECT_EQ(Reports().find("passes through them"), std::string::npos) << "the menu was switched off";

    // Back to the front end: now the menu runs and starts the scene it chose.
    ui.menu = true;
    zGameStateSwitchEvent(eState_Game_Exit);
    ASSERT_TRUE(StepUntilModule(eGameInit)) << Reports();
    ASSERT_TRUE(StepUntilModule(eSceneGameplay)) << Reports();
    EXPECT_EQ(ui.log, (std::vector<std::string>{"strap delete", "menu load MNUS /qx09/global_scenes/mnus",
                                                "menu load MNUS /qx09/global_scenes/mnus", "menu setup",
                                                "menu loop", "menu exit"}));
    EXPECT_EQ(Scene()->sceneID, Util::FourCC("XY02"));
    EXPECT_STREQ(gameScene, "xy02");
}

TEST_F(zMainBootTest, TheStrapScreenPlaysFromItsPackWhichGoesAgainAfterwards)
{
    StartGame({{"BOOT", "XY01"}});
    ASSERT_TRUE(StepUntilModule(eSceneGameplay)) << Reports();
    EXPECT_EQ(ui.log, (std::vector<std::string>{"strap start " + std::to_string(0x900), "pause type 4",
                                                "strap step", "strap step", "strap step", "strap stop",
                                                "pause type 0", "strap delete"}));
    EXPECT_TRUE(wrstLoaded);
    EXPECT_EQ(FindDomain("/qx09/global_scenes/wrst"), nullptr) << "unloaded after the screen";
    EXPECT_NE(FindDomain("/qx09/global_scenes/bulk"), nullptr) << "the global pack stays";
    EXPECT_EQ(Scene()->sceneID, Util::FourCC("XY01"));
    EXPECT_NE(Reports().find("passes through them to its start scene"), std::string::npos) << Reports();
    EXPECT_EQ(globals.autoSaveSlot, 1u) << "without a menu the game plays on slot 1";
}

TEST_F(zMainBootTest, WithoutTheIniEverySettingIsItsDefaultAndTheFrontEndWaits)
{
    StartGame({}, false);
    ASSERT_TRUE(StepUntilModule(eGameInit)) << Reports();
    Steps(5);
    EXPECT_EQ(ModuleState(), eGameInit) << "no start scene to pass through to";
    EXPECT_EQ(Scene(), nullptr);
    EXPECT_TRUE(globals.showMenuOnBoot);
    EXPECT_FLOAT_EQ(globals.settings.Gravity, 30.0f);
    EXPECT_NE(Reports().find("qx09.ini: not found in the game root"), std::string::npos) << Reports();
    EXPECT_NE(Reports().find("names no start scene"), std::string::npos) << Reports();
}

TEST_F(zMainBootTest, EachPlayerStartsFromTheRecordOfItsNumberAndRecordsNumberedOutsideOneToFourAreLeftOut)
{
    RecordingPlayers players;
    globals.players.numPlayers = 2;
    StartGame({{"BOOT", "XY01"}, {"ShowMenuOnBoot", 0}},
              true, {PlayerRecord(0x51, 2), PlayerRecord(0x52, 7), PlayerRecord(0x53, 0), PlayerRecord(0x54, 1)});
    // The game frame's calls go to the recording players in place of the
    // framework the start-up installed (whose container would keep none of them).
    zPlayerFrameworkRemove();
    g_game.players = &players;
    ASSERT_TRUE(StepUntilModule(eSceneGameplay)) << Reports();
    globals.players.numPlayers = 0;
    EXPECT_EQ(players.initialised, (std::vector<std::pair<int, uint32_t>>{{0, 1}, {1, 2}}));
    EXPECT_NE(Reports().find("a player record has the player number 7 (not 1 to 4); it is left out"),
              std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("the player number 0 (not 1 to 4)"), std::string::npos) << Reports();
}

TEST_F(zMainBootTest, AStartSceneWhosePackTheDirectoryDoesNotKnowStartsWithoutIt)
{
    StartGame({{"BOOT", "QQ01"}, {"ShowMenuOnBoot", 0}});
    ASSERT_TRUE(StepUntilModule(eSceneGameplay)) << Reports();
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(Scene()->sceneID, Util::FourCC("QQ01"));
    EXPECT_NE(Reports().find("zSceneInit: the pack 'qq01' cannot be loaded (it is not in the domain directory); the "
                             "scene 'QQ01' starts without it"),
              std::string::npos)
        << Reports();
}

} // namespace zMainBootTest
