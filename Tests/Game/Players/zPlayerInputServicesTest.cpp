// The pad manager's pieces installed in the player seam with the rest of a
// set: the frame's pad calls, the queries that read pads, the pads' scene
// duties with the screen adjustment, and the state dump's "pads" section.
#include "Core/x/xGameServices.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Players/zPlayerInputServices.h"
#include "PlayerInputFixture.h"

#include <nlohmann/json.hpp>

namespace zPlayerInputServicesTest {

using namespace zPlayerInputNS;
using PlayerInputTest::FakePlayer;

// One bit per button, so that several can be held at once in a device's mask, as RIGHT | UP is in
// the screen test.
constexpr uint32_t A = 1u << IO::PAD_BUTTON_INDEX_A;
constexpr uint32_t B = 1u << IO::PAD_BUTTON_INDEX_B;
constexpr uint32_t C = 1u << IO::PAD_BUTTON_INDEX_C;
constexpr uint32_t UP = 1u << IO::PAD_BUTTON_INDEX_UP;
constexpr uint32_t RIGHT = 1u << IO::PAD_BUTTON_INDEX_RIGHT;

// Overrides the two queries that read pads and leaves the rest to the base class.
class PadQueries : public zPlayerQueriesNone
{
public:
    // The namespace must be named: inside the class the plain name finds the member itself, which
    // would call itself without end.
    bool PadActive(int port) const override { return zPlayerInputNS::PadActive(port); }
    int InputGamePort(int index) const override { return zPlayerInputNS::InputGamePort(index); }
};

// Fill the save and load places of the service set, which these tests do not exercise.
void SaveNothing(xSerial*) {}
void LoadNothing(xSerial*, bool) {}

// The pad manager's part of the game frame's calls, with the players' own
// calls answered as if there were none.
class PadFrame final : public zPadGamePlayers
{
public:
    void InitAndReset(int, const Sext::xEntPlayerAsset*) override {}
    void ResetStats(int) override {}
    void Update(int, zScene*, float) override {}
    void UpdateRumble(int, bool, float) override {}
    void StoreCheckPoint(uint64_t) override {}
    void StoreCheckPoint(const zPlayerCheckPoint*, uint64_t) override {}
    void SetHeroPowerupState(int) override {}
    void MountFloorsAtPlayerCenter() override {}
    void ApplyCostume(World::xOGModel&) override {}
    xEntDrive* PlatformDrive(int) override { return nullptr; }
    xEnt* FloorEntity(int) override { return nullptr; }
};

// Fixture that drives the pad manager through the installed player services instead of calling it
// directly. The inputs do not exist after SetUp, so a test calls g_game.players->PadStartUp(),
// then Frame() to bind the pads, then AddPlayers(), in that order.
class PadSeam : public PlayerInputTest::Rig
{
protected:
    void SetUp() override
    {
        Rig::SetUp();
        padManager.ShutDown(); // the frame's start-up makes the inputs
        // Saved before the install, which adds the pad duties to the scene's table; TearDown puts
        // this state back.
        duties = zSceneSaveDuties();
        // The set holds pointers to the fixture's own queries, resources and frame, so it must be
        // removed before they are destroyed.
        const zPlayerServices set = {&queries,    &resources,   &frame,      [] { return 2; },
                                     [](int) { return false; }, [](int, xBase*) {}, SaveNothing, LoadNothing,
                                     SaveNothing, LoadNothing,  padDuties,   kPadDutyCount};
        ASSERT_TRUE(zPlayerServicesInstall(set));
    }

    void TearDown() override
    {
        zPlayerServicesRemove();
        zSceneRestoreDuties(duties);
        zGameServicesReset();
        // The screen test changes this global, so it is zeroed for the tests that follow.
        g_sceneScreenAdjust = {};
        Rig::TearDown();
    }

    // The pads are read and the frame's input update binds them.
    void Frame()
    {
        // A change to a Device has to be followed by a Frame() before the queries can show it.
        System::ModuleManager::DispatchEvent(System::Module::EVENT_STEP_BEGIN);
        System::ModuleManager::DispatchEvent(System::Module::EVENT_UPDATE);
        g_game.players->InputUpdate();
    }

    // Player A human-driven, player B AI-driven.
    void AddPlayers()
    {
        a.input = padManager.SetNewPlayer(a.Self(), false);
        b.input = padManager.SetNewPlayer(b.Self(), true);
        b.playerIndex = 1;
        globals.players.playerArray[0] = a.Self();
        globals.players.playerArray[1] = b.Self();
        globals.players.numPlayers = 2;
    }

    PadQueries queries;
    zPlayerResourcesNone resources;
    PadFrame frame;
    zSceneDutySet duties{};
    FakePlayer a, b;
};

// Follows calls through the seam to the manager: start-up creates the inputs, a frame binds them,
// the queries report ports and activity, and disconnecting a player frees its slot.
TEST_F(PadSeam, TheFramesPadCallsAndThePlayerQueriesReachThePadManager)
{
    EXPECT_EQ(padManager.HumanInput(0), nullptr);
    g_game.players->PadStartUp();
    ASSERT_NE(padManager.HumanInput(3), nullptr);
    ASSERT_NE(padManager.AIInput(3), nullptr);
    Frame();
    EXPECT_EQ(Human(1).GetPlayerInputPort(), 1u);
    AddPlayers();

    EXPECT_EQ(zPlayers().InputGamePort(0), 0);
    EXPECT_EQ(zPlayers().InputGamePort(1), -1) << "an AI input has no port";
    EXPECT_EQ(zPlayers().InputGamePort(2), -1) << "no player";
    EXPECT_FALSE(zPlayers().PadActive(2));
    Device(2).held = A;
    Frame();
    EXPECT_TRUE(zPlayers().PadActive(2)) << "a button";
    Device(2).held = 0;
    // One axis is enough, and a negative deflection counts as well as a positive one.
    Device(2).record.stick[0].off = {{0.0f, -0.25f}};
    Frame();
    EXPECT_TRUE(zPlayers().PadActive(2)) << "a stick off its centre";
    EXPECT_FALSE(zPlayers().PadActive(4));

    padManager.dropDelay = 1.0f;
    globals.update_dt = 0.5f;
    // Reaches the manager's own countdown: 1.0 - 0.5 leaves 0.5.
    EXPECT_FALSE(g_game.players->UserSceneReset());
    EXPECT_EQ(padManager.dropDelay, 0.5f);

    // Takes a player index and undoes both sides of the link, the player's input and the slot's
    // owner; if one were left, the two would disagree about who holds the pad.
    g_game.players->DisconnectPad(0);
    EXPECT_EQ(a.input, nullptr);
    EXPECT_EQ(padManager.humanPads[0].owner, nullptr);
    EXPECT_EQ(zPlayers().InputGamePort(0), -1);
    // The roster has 2 players, so 3 and 7 name nobody and the calls must leave B's slot as it is.
    g_game.players->DisconnectPad(3); // no player there
    g_game.players->DisconnectPad(7);
    EXPECT_EQ(padManager.aiPads[1].owner, b.Self());
}

// Runs three scene steps and looks for a trace of the manager's work after each: the set-up turns
// firstJoin on in a demo mode, the reset ends a claimed AI input, and the exit clears the owners
// and sorts by port.
TEST_F(PadSeam, TheScenesPadDutiesRunThePadManager)
{
    for (const zPlayerDuty& duty : padDuties)
        EXPECT_TRUE(zSceneDutyInstalled(duty.duty)) << g_sceneDutyTable[duty.duty].name;
    g_game.players->PadStartUp();
    Frame();
    AddPlayers();

    globals.demoType = zDT_PUBLICITY;
    padManager.firstJoin = false;
    zSceneRunStep(SCENE_STEP_SETUP_SOUND_AND_PADS, nullptr);
    EXPECT_TRUE(padManager.firstJoin);

    // Gives A both halves of slot 0, so that the reset has a claim to end while the human half
    // stays owned.
    a.input = padManager.ClaimAIPad(a.Self());
    zSceneRunStep(SCENE_STEP_RESET_PLAYERS, nullptr);
    EXPECT_EQ(padManager.aiPads[0].owner, nullptr);
    EXPECT_EQ(padManager.humanPads[0].owner, a.Self());

    // Puts two slots out of port order, so that the sort on exit has something to correct.
    padManager.humanPads[2].gamePort = 3;
    padManager.humanPads[3].gamePort = 2;
    zSceneRunStep(SCENE_STEP_EXIT_PLAYERS, nullptr);
    EXPECT_EQ(padManager.humanPads[0].owner, nullptr);
    EXPECT_EQ(padManager.aiPads[1].owner, nullptr);
    EXPECT_EQ(padManager.humanPads[2].gamePort, 2u);
}

// Each adjusted frame moves an offset by 0.001, with up going negative in y, and the offsets stop
// at 0.2 either way. B sets both to 0 and C brings back the old offsets.
TEST_F(PadSeam, AnActivePadAdjustsTheScreenWithinItsLimits)
{
    g_game.players->PadStartUp();
    Frame();
    // Pad 0 needs this active record; the end of the test shows that its buttons are ignored
    // without it.
    gTrcPad[0] = {0, TRC_PadActive, TRC_PadStatePresent};
    g_sceneScreenAdjust.enableScreenAdj = 1;
    auto adjust = [&](uint32_t held) {
        Device(0).held = held;
        Frame();
        zSceneRunStep(SCENE_STEP_UPDATE_SCREEN_ADJUST, nullptr, 1.0f / 60.0f);
    };

    adjust(RIGHT | UP);
    EXPECT_FLOAT_EQ(g_sceneScreenAdjust.offsetx, 0.001f);
    EXPECT_FLOAT_EQ(g_sceneScreenAdjust.offsety, -0.001f);
    // Together with the first frame this makes 301 steps, or 0.301 without a limit, so the offsets
    // must have stopped at exactly 0.2.
    for (int frame = 0; frame < 300; ++frame)
        adjust(RIGHT | UP);
    EXPECT_EQ(g_sceneScreenAdjust.offsetx, 0.2f);
    EXPECT_EQ(g_sceneScreenAdjust.offsety, -0.2f);

    adjust(B);
    EXPECT_EQ(g_sceneScreenAdjust.offsetx, 0.0f);
    EXPECT_EQ(g_sceneScreenAdjust.offsety, 0.0f);
    // These values are exact in binary, so they can be compared without a tolerance.
    g_sceneScreenAdjust.oldOffsetx = 0.125f;
    g_sceneScreenAdjust.oldOffsety = -0.0625f;
    adjust(C);
    EXPECT_EQ(g_sceneScreenAdjust.offsetx, 0.125f);
    EXPECT_EQ(g_sceneScreenAdjust.offsety, -0.0625f);

    // A pad whose console-requirement record is not active moves nothing.
    gTrcPad[0].state = TRC_PadInserted;
    adjust(RIGHT);
    EXPECT_EQ(g_sceneScreenAdjust.offsetx, 0.125f);
}

// Checks the dump before start-up, after a forced join and after shut-down. Owners appear as
// roster indices, or null for a half that nobody owns.
TEST_F(PadSeam, TheStateDumpShowsTheSlotsAndTheJoin)
{
    EXPECT_FALSE(nlohmann::json::parse(System::BuildStateDump())["pads"]["started"].get<bool>());
    g_game.players->PadStartUp();
    Frame();
    AddPlayers();
    Human(3).DisablePadType(PADTYPE_PAUSE);
    Human(3).SetPadType(PADTYPE_MENU);
    // No pad pressed, so B joins with the pad of its own slot; that is why every port of slot 1,
    // and player2Port, reads 1 below.
    ASSERT_NE(padManager.CheckForJoin(b.Self(), true), nullptr);

    const nlohmann::json pads = nlohmann::json::parse(System::BuildStateDump())["pads"];
    EXPECT_TRUE(pads["started"].get<bool>());
    const nlohmann::json& slots = pads["slots"];
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0]["humanOwner"], 0);
    EXPECT_EQ(slots[0]["aiOwner"], nullptr);
    EXPECT_EQ(slots[1]["humanOwner"], 1);
    EXPECT_EQ(slots[1]["gamePort"], 1);
    EXPECT_EQ(slots[1]["originalPort"], 1);
    EXPECT_EQ(slots[1]["boundPort"], 1);
    EXPECT_EQ(slots[1]["disabled"], false);
    EXPECT_EQ(slots[3]["padType"], PADTYPE_MENU);
    EXPECT_EQ(slots[3]["disabledTypes"], nlohmann::json::array({PADTYPE_PAUSE}));
    EXPECT_EQ(pads["acquiredPads"], nlohmann::json::array({0, 1, 2, 3}));
    // The full wait, since no CheckForJoinDrop has counted it down since the join; the 2.0 below
    // is likewise the untouched drop delay.
    EXPECT_EQ(pads["joinDropWait"], 4);
    EXPECT_EQ(pads["dropDelay"], 2.0);
    EXPECT_EQ(pads["firstJoin"], false);
    EXPECT_EQ(pads["playerPort"], 0);
    EXPECT_EQ(pads["player2Port"], 1);

    // Shutting down takes the inputs away but keeps the slots, so the dump has to leave out what
    // it reads from an input and still give the slot's own game port.
    padManager.ShutDown();
    const nlohmann::json slot = nlohmann::json::parse(System::BuildStateDump())["pads"]["slots"][2];
    EXPECT_FALSE(slot.contains("boundPort")) << "no input";
    EXPECT_EQ(slot["gamePort"], 2);
}

} // namespace zPlayerInputServicesTest
