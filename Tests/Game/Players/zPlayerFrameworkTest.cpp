// The player framework installed as one set: every place answers from the
// real players, the players' save parts (the inventory, then the hero's
// maximum hit points), the scene duties the players own, the scene's calls,
// what combat asks, and the state dump's "players" section.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xSerial.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Players/zPlayerInventory.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Services/zPlayerServices.h"
#include "Tests/fixtures/ParsedIni.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace PlayerTests {
namespace {

using Util::FourCC;

// Checks the player framework through the tables by which other code reaches it: the queries,
// combat, the scene's calls and steps, the save parts and the pad manager. The fixture installs
// the set before each test and removes it afterwards, so a test that removes it must install it
// again before it ends. Players from MakePlayer stand in the global container, where the queries
// find them by slot. Tests also change globals and the shared inventory, and must leave them as
// they found them. The duties listed here must be present with the set and absent without it.
const zSceneDuty kPlayersDuties[] = {
    SCENE_DUTY_PLAYER_CONTAINER,       SCENE_DUTY_START_PLAYER_INVENTORY, SCENE_DUTY_SETUP_PLAYERS,
    SCENE_DUTY_SETUP_INVENTORY_OBJECT, SCENE_DUTY_RESET_PLAYERS,          SCENE_DUTY_EXIT_PLAYERS,
    SCENE_DUTY_EXIT_PLAYER_RESOURCES,  SCENE_DUTY_EXIT_PLAYER_FRAMEWORK, SCENE_DUTY_SETUP_PAD_MANAGER,
    SCENE_DUTY_UPDATE_SCREEN_ADJUST,   SCENE_DUTY_RESET_PADS,            SCENE_DUTY_EXIT_PADS,
};

class zPlayerFrameworkTest : public PlayerWorld
{
protected:
    // The duty table is saved before the players' duties are cleared, so TearDown can bring back
    // exactly what was there. Clearing them first means that a duty found later comes from this
    // installation.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        duties = zSceneSaveDuties();
        zSceneRemoveDuties(SCENE_OWNER_PLAYERS);
        ASSERT_TRUE(zPlayerFrameworkInstall());
    }
    // Undoes SetUp in the opposite order. The set goes first, so that its removal cannot take
    // duties out of the table that has just been restored.
    void TearDown() override
    {
        zPlayerFrameworkRemove();
        zSceneRestoreDuties(duties);
        zGameServicesReset();
        PlayerWorld::TearDown();
    }

    // The scene's duty table as it stood before the test, held from SetUp to TearDown.
    zSceneDutySet duties{};
};

TEST_F(zPlayerFrameworkTest, TheWholeSetIsInstalledInEveryPlaceAndRemovedTheSameWay)
{
    EXPECT_FALSE(zPlayerServicesStandIn());
    EXPECT_FALSE(g_playerCombat.StandIn());
    EXPECT_FALSE(zPlayerInputNS::padPlayers.StandIn());
    EXPECT_NE(g_game.players, g_gameStandIns.players);
    ASSERT_NE(g_sceneCalls.playerCount, nullptr);
    for (zSceneDuty duty : kPlayersDuties)
        EXPECT_TRUE(zSceneDutyInstalled(duty)) << g_sceneDutyTable[duty].name;
    EXPECT_TRUE(zSavePartInstalled(SAVE_PART_PLAYER_INVENTORY));
    EXPECT_TRUE(zSavePartInstalled(SAVE_PART_HERO_MAX_HP));
    EXPECT_FALSE(zPlayerFrameworkInstall()) << "a second set is refused";

    zPlayerFrameworkRemove();
    EXPECT_TRUE(zPlayerServicesStandIn());
    EXPECT_TRUE(g_playerCombat.StandIn());
    EXPECT_TRUE(zPlayerInputNS::padPlayers.StandIn());
    EXPECT_EQ(g_game.players, g_gameStandIns.players);
    for (zSceneDuty duty : kPlayersDuties)
        EXPECT_FALSE(zSceneDutyInstalled(duty)) << g_sceneDutyTable[duty].name;
    // TearDown removes the set once more, so it is put back; this also shows that a removal leaves
    // every place free for a new installation.
    ASSERT_TRUE(zPlayerFrameworkInstall());
}

TEST_F(zPlayerFrameworkTest, TheQueriesAndCombatAnswerFromThePlayers)
{
    // Without a second port the player in slot 1 is driven by the AI, which is why IsAI(1) is true
    // and its input port is -1 below.
    globals.player2Port = -1;
    zTestPlayer* first = MakePlayer(0, {{"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}}});
    zTestPlayer* second = MakePlayer(1);
    second->eName = PLAYER_GRUMWICK;
    // Only the first player gets combat data. CombatHitPoints therefore succeeds for slot 0 and
    // fails for slot 1, although a player stands there.
    first->GiveCombat(4.0f);
    globals.playerTag[1] = FourCC("PLYP");

    // Slots 2 and 3 hold no player. The queries must still answer for them: null, -1, no flags,
    // hidden and control off, and the ones that fill an argument return false.
    const zPlayerQueries& queries = zPlayers();
    EXPECT_EQ(queries.Player(0), first);
    EXPECT_EQ(queries.Player(2), nullptr);
    EXPECT_EQ(queries.PlayerName(1), PLAYER_GRUMWICK);
    EXPECT_EQ(queries.PlayerName(3), -1);
    EXPECT_EQ(queries.CurrentActionID(first), 0);
    EXPECT_FALSE(queries.IsAI(0));
    EXPECT_TRUE(queries.IsAI(1));
    EXPECT_EQ(queries.InputGamePort(0), 0);
    EXPECT_EQ(queries.InputGamePort(1), -1);
    EXPECT_EQ(queries.PlayerTagIndex(FourCC("PLYP")), 1);
    EXPECT_EQ(queries.PlayerTagIndex(FourCC("PLYT")), -1);
    EXPECT_FALSE(queries.AllControlOff());
    EXPECT_FALSE(queries.IsHidden(0));
    EXPECT_TRUE(queries.IsHidden(3));
    xVec3 where{};
    ASSERT_TRUE(queries.ModelPosition(0, where));
    EXPECT_FLOAT_EQ(where.z, 3.0f);
    xMat4x3 matrix{};
    ASSERT_TRUE(queries.ModelMatrix(0, matrix));
    EXPECT_FLOAT_EQ(matrix.pos.y, 2.0f);
    EXPECT_FALSE(queries.ModelMatrix(2, matrix));
    where = {};
    ASSERT_TRUE(queries.PositionToTarget(0, where));
    EXPECT_FLOAT_EQ(where.x, 1.0f);
    EXPECT_FALSE(queries.PositionToTarget(2, where));
    first->zPlayerFlags = 0x10000;
    EXPECT_EQ(queries.PlayerFlags(0), 0x10000u);
    EXPECT_EQ(queries.PlayerFlags(2), 0u);
    first->controlOff = 0;
    EXPECT_FALSE(queries.ControlOff(0));
    first->controlOff = 1;
    EXPECT_TRUE(queries.ControlOff(0));
    EXPECT_TRUE(queries.ControlOff(2)) << "no player has no control";
    ASSERT_NE(first->playerInput, nullptr);
    EXPECT_EQ(queries.PlayerInput(0), first->playerInput);
    EXPECT_EQ(queries.PlayerInput(2), nullptr);
    float current = 0, maximum = 0;
    EXPECT_TRUE(queries.CombatHitPoints(0, current, maximum));
    EXPECT_FALSE(queries.CombatHitPoints(1, current, maximum));
    EXPECT_FLOAT_EQ(queries.CurrentHitPoints(first), 4.0f);
    EXPECT_EQ(zPlayerHero(), first);

    EXPECT_EQ(g_playerCombat->GetCombat(first), first->GetCombat());
    EXPECT_FALSE(g_playerCombat->IsDead(first));
    zCombatDamageInfo info;
    // The damage equals the 4 hit points given above, so a single hit takes the player to 0 and it
    // counts as dead.
    info.damage = 4.0f;
    EXPECT_TRUE(g_playerCombat->Damage(first, info));
    EXPECT_TRUE(g_playerCombat->IsDead(first));
    EXPECT_FALSE(g_playerCombat->Damage(Object(90, 0xC001), info)) << "no player";
}

// The 'PLYE' area as the scene's save wrote it: marker, inventory, maximum.
struct PlayerArea
{
    int marker = 0;
    char inventory[zPlayerInventory::kSaveBytes] = {};
    float maximum = 0.0f;
};

// Reads the area in the order the save parts wrote it. The reader keeps its place between calls,
// so a field left out or read in another order would shift everything after it, the maximum
// included.
PlayerArea ReadPlayerArea()
{
    PlayerArea area;
    xSerial reader;
    reader.setClient(FourCC("PLYE"));
    reader.Read_b1(&area.marker);
    for (char& byte : area.inventory)
        reader.Read(&byte);
    reader.Read(&area.maximum);
    return area;
}

TEST_F(zPlayerFrameworkTest, TheSavePartsCarryTheInventoryThenTheHerosMaximumHitPoints)
{
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    // The globals and the inventory outlive the test, so both are copied here and put back at the
    // end.
    const zGlobals savedGlobals = globals;
    const zPlayerInventory before = zPlayer::inventory;
    zPlayer::inventory = zPlayerInventory();
    zPlayer::inventory.Init();
    zPlayer::inventory.SetCostumeBought(3, 2);
    zPlayer::inventory.SetSelectedCostume(3, 2);

    // Without a hero the maximum written is the starting 4.
    zSceneSave(&scene, false);
    PlayerArea area = ReadPlayerArea();
    EXPECT_EQ(area.marker, 1);
    // Each character has four bytes, one per costume: character 3, costume 2 is byte 3 * 4 + 2 =
    // 14.
    EXPECT_EQ(area.inventory[3 * 4 + 2], 1) << "owned: character 3, costume 2";
    // The owned costumes of six characters fill 6 * 4 = 24 bytes; the worn costume of each
    // follows, so character 3 is at byte 27.
    EXPECT_EQ(area.inventory[24 + 3], 2) << "worn by character 3";
    EXPECT_FLOAT_EQ(area.maximum, 4.0f);

    // With a hero: its maximum, read back as both its maximum and current.
    zTestPlayer* hero = MakePlayer(0);
    hero->GiveCombat(7.0f);
    zSceneSave(&scene, false);
    EXPECT_FLOAT_EQ(ReadPlayerArea().maximum, 7.0f);
    // The inventory is emptied and the hit points are lowered to values that differ from the saved
    // ones, so the checks after the load cannot pass on leftovers. The current hit points are
    // saved nowhere: they go from 0.5 to 7 because the load fills them from the maximum.
    zPlayer::inventory = zPlayerInventory();
    hero->SetMaximumHitPoints(1.0f);
    hero->SetCurrentHitPoints(0.5f);
    zSceneLoad(&scene, false);
    EXPECT_FLOAT_EQ(hero->GetMaximumHitPoints(), 7.0f);
    EXPECT_FLOAT_EQ(hero->GetCurrentHitPoints(), 7.0f);
    EXPECT_EQ(zPlayer::inventory.GetSelectedCostume(3), 2);
    EXPECT_EQ(zPlayer::inventory.costumeBought[3][2], 1);

    // The maximum is read as the common player loads it: above the game's
    // highest maximum it is brought down to 10.
    hero->SetMaximumHitPoints(12.0f);
    zSceneSave(&scene, false);
    // The save writes 12 unchanged; the limit of 10 is applied only when the value is loaded.
    EXPECT_FLOAT_EQ(ReadPlayerArea().maximum, 12.0f);
    hero->SetMaximumHitPoints(1.0f);
    zSceneLoad(&scene, false);
    EXPECT_FLOAT_EQ(hero->GetMaximumHitPoints(), 10.0f);
    EXPECT_FLOAT_EQ(hero->GetCurrentHitPoints(), 10.0f);
    zPlayer::inventory = before;
    globals = savedGlobals;
    xSerialShutdown();
}

TEST_F(zPlayerFrameworkTest, TheDutiesCutTheContainerAndSetUpResetAndExitEachPlayer)
{
    zTestPlayer* first = MakePlayer(0);
    zTestPlayer* second = MakePlayer(1);
    // One player record in the scene: the container keeps one player.
    scene.baseInfo[zPlayer::kType].PushBack(first);
    // The container duty runs in this step and takes the number of players from the scene's list
    // of player records. One record gives numPlayers 1 and an empty slot 1, even though a second
    // player had been made.
    zSceneRunStep(SCENE_STEP_INIT_ACTORS, &scene);
    scene.baseInfo[zPlayer::kType].Remove(first);
    EXPECT_EQ(globals.players.numPlayers, 1);
    EXPECT_EQ(globals.players.playerArray[1], nullptr);
    // The cut dropped the second player from the container, so it is put back by hand; the reset
    // and exit steps then have two players to visit.
    globals.players.playerArray[1] = second;
    globals.players.numPlayers = 2;

    first->DisablePlayer();
    second->DisablePlayer();
    zSceneRunStep(SCENE_STEP_RESET_PLAYERS, &scene);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());

    // The frame must exist before the exit step, or finding it null afterwards would show nothing.
    ASSERT_NE(first->frame, nullptr);
    zSceneRunStep(SCENE_STEP_EXIT_PLAYERS, &scene);
    EXPECT_EQ(first->frame, nullptr) << "scene exit forgets the frame";
    EXPECT_EQ(first->playerInput, nullptr) << "and the pad";
}

TEST_F(zPlayerFrameworkTest, APortalsDirectionPlacesThePlayerUpright)
{
    zTestPlayer* player = MakePlayer(0);
    auto* direction = xBaseNew<zDirection>(nullptr);
    direction->typeID = zDirection::kType;
    direction->SetLocation(4, 5, 6);
    direction->SetYaw(0.5f);
    // Goes through the scene's call table, as scene code does, rather than calling the player
    // directly.
    g_sceneCalls.placePlayer(0, direction);
    const xMat4x3& m = player->Model()->Mat;
    EXPECT_FLOAT_EQ(m.pos.x, 4.0f);
    EXPECT_FLOAT_EQ(m.pos.z, 6.0f);
    // The yaw is read back from the facing vector: for 0.5 it is (sin 0.5, 0, cos 0.5), about
    // (0.479, 0, 0.878), and atan2 of x and z gives 0.5 again. An up vector with y of 1 rules out
    // any tilt.
    EXPECT_NEAR(std::atan2(m.at.x, m.at.z), 0.5f, 1e-5f);
    EXPECT_NEAR(m.up.y, 1.0f, 1e-6f);
    // The frame keeps an angle of its own, which must agree with the model matrix after the move.
    EXPECT_FLOAT_EQ(player->frame->rot.angle, 0.5f);
    EXPECT_EQ(g_sceneCalls.playerCount(), 1);
    EXPECT_FALSE(g_sceneCalls.playerIsDead(0));
    direction->Deactivate();
}

TEST_F(zPlayerFrameworkTest, TheStateDumpListsThePlayersTheMappingAndTheInventory)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", 1}, {"y", 0}, {"z", 0}}}});
    player->GiveCombat(3.0f);
    player->TurnControlOff(CONTROL_OWNER_UI, false);
    // The outer "players" is the section of the dump; the list of players inside it has the same
    // name.
    const nlohmann::json dump = nlohmann::json::parse(System::BuildStateDump())["players"];
    ASSERT_EQ(dump["players"].size(), 1u);
    const nlohmann::json& entry = dump["players"][0];
    EXPECT_EQ(entry["eName"], PLAYER_TUMBELZUNT);
    EXPECT_EQ(entry["position"], (nlohmann::json{1.0, 0.0, 0.0}));
    EXPECT_EQ(entry["action"], 0);
    EXPECT_EQ(entry["state"], "Idle");
    // The owners that hold control off are written as a hexadecimal string of bits; here the UI is
    // the only one.
    EXPECT_EQ(entry["controlOff"], "0x2000");
    EXPECT_EQ(entry["hitPoints"], (nlohmann::json{3.0, 3.0}));
    EXPECT_EQ(entry["input"], "human");
    EXPECT_EQ(entry["port"], 0);
    EXPECT_EQ(entry["floor"], nullptr);
    EXPECT_EQ(entry["driver"], nullptr);
    EXPECT_TRUE(dump.contains("mapping"));
    EXPECT_EQ(dump["inventory"]["worn"].size(), 6u);

    // Without the set, what the container holds is not read as players.
    zPlayerFrameworkRemove();
    // The player made above still stands in the container. The list is empty because the set that
    // knows how to read it is gone, while the section itself is still written.
    EXPECT_TRUE(nlohmann::json::parse(System::BuildStateDump())["players"]["players"].empty());
    ASSERT_TRUE(zPlayerFrameworkInstall());
}

// "Set Player" {index, name} and "Player 2 Join Drop" {joined} as a HUD-settings
// object got them.
std::vector<std::string>& HudLog()
{
    // The event handler is a plain function without a place for its own data, so the log is a
    // static shared by all who call this. A test has to clear it before the events it wants to
    // see.
    static std::vector<std::string> log;
    return log;
}

// The parameters are read by byte offset: the index at 0 and the name at 4, each 32 bits, and the
// joined value at 0 in 16 bits. An event that is unknown, or whose parameters cannot be read, is
// logged as "other", so it breaks a comparison instead of passing unseen.
int RecordHud(xBase*, xBase*, uint32_t event, Sext::EventAny* params)
{
    int32_t index = 0, name = 0;
    int16_t joined = 0;
    if (event == Util::EventId("Set Player") && zEntEventParam(params, 0, index) && zEntEventParam(params, 4, name))
        HudLog().push_back("set player " + std::to_string(index) + " " + std::to_string(name));
    else if (event == Util::EventId("Player 2 Join Drop") && zEntEventParam(params, 0, joined))
        HudLog().push_back("join drop " + std::to_string(joined));
    else
        HudLog().push_back("other");
    return 0;
}

TEST_F(zPlayerFrameworkTest, EachPlayerTakesItsInputFromThePadManagerAndTellsTheHud)
{
    constexpr uint32_t kHudSettings = 218;
    xBase* hud = Object(kHudSettings, 0x4855440000000001ull);
    hud->eventFunc = RecordHud;
    // Listing the object under the HUD-settings type is what lets the players' events reach
    // RecordHud.
    scene.baseInfo[kHudSettings].PushBack(hud);
    using zPlayerInputNS::padManager;
    const std::string tumbelzunt = std::to_string(PLAYER_TUMBELZUNT);
    globals.player2Port = -1;
    const struct
    {
        const char* what;
        bool human;
        std::vector<std::string> last; // the HUD's last events
    } cases[] = {
        {"the first player", true, {"set player 0 " + tumbelzunt}},
        {"the second without a second port", false, {"set player 1 -1", "join drop 0"}},
        {"the third", false, {"set player 2 -1"}},
    };
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto& c = cases[slot];
        SCOPED_TRACE(c.what);
        HudLog().clear();
        zTestPlayer* player = MakePlayer(slot);
        ASSERT_NE(player->playerInput, nullptr);
        EXPECT_EQ(player->IsAI(), !c.human);
        // A slot has an entry in both tables, and the kind of player decides which one holds its
        // pad. The entry's owner and pad must match the player's own pointer.
        const PadData& data = (c.human ? padManager.humanPads : padManager.aiPads)[slot];
        EXPECT_EQ(data.owner, player);
        EXPECT_EQ(data.pad, player->playerInput);
        const std::vector<std::string>& log = HudLog();
        // The size is checked first because stepping back further than the log is long would leave
        // the vector. Only the last events are compared, so earlier ones sent while the player was
        // made do not matter.
        ASSERT_GE(log.size(), c.last.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - c.last.size(), log.end()), c.last);
    }

    // The frame lets a slot's pads go: the player has no input and the slot is free.
    zPlayer* second = globals.players.playerArray[1];
    // Only slot 1 is let go. It must be free in the human and the AI table alike, while the first
    // player keeps port 0.
    g_game.players->DisconnectPad(1);
    EXPECT_EQ(second->playerInput, nullptr);
    EXPECT_EQ(padManager.humanPads[1].owner, nullptr);
    EXPECT_EQ(padManager.aiPads[1].owner, nullptr);
    EXPECT_EQ(zPlayers().InputGamePort(1), -1);
    EXPECT_EQ(zPlayers().InputGamePort(0), 0);

    // With a second port the second player takes the free human input, joins the
    // first viewport and is active for a while.
    globals.player2Port = 1;
    // The viewport and the timer start at values other than the expected 0 and 2, so both checks
    // show that connecting changed them.
    second->viewportIndex = 1;
    second->activeTimer = 0.0f;
    HudLog().clear();
    // Connecting again looks at the port afresh: the player that was an AI is now human, and the
    // HUD gets its real name in place of the -1 sent before.
    second->GetPadConnected();
    EXPECT_FALSE(second->IsAI());
    EXPECT_EQ(padManager.humanPads[1].owner, second);
    EXPECT_EQ(padManager.humanPads[1].pad, second->playerInput);
    EXPECT_EQ(second->viewportIndex, 0);
    EXPECT_FLOAT_EQ(second->activeTimer, 2.0f);
    ASSERT_GE(HudLog().size(), 2u);
    EXPECT_EQ(std::vector<std::string>(HudLog().end() - 2, HudLog().end()),
              (std::vector<std::string>{"set player 1 " + tumbelzunt, "join drop 1"}));
    // Takes the object out of the scene's list again, so the list is left without the entry this
    // test added.
    scene.baseInfo[kHudSettings].Remove(hud);
}

} // namespace
} // namespace PlayerTests
