// The game's state machine and loop on a scene the test makes by hand: the
// frame time, the game modes and the events of a state change, the pause rules,
// the order of one frame of play, and the switch through a portal to the same
// scene. The later subsystems are recording fakes.
#include "Core/x/xGameServices.h"
#include "Core/x/xSerial.h"
#include "Core/x/xTRCPad.h"
#include "Engine/System/Game.h"
#include "Engine/System/Globals.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/UI/zUI.h"
#include "Game/UI/zUIMgr.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace zGameTest {

// Drives the game's states and frame loop and compares what they did with an expected list. The
// fakes turn calls into short texts through Note, which appends them to the list g_log points to,
// so the order across separate subsystems can be checked in one comparison. The fixture points
// g_log at its own log, hands the fakes to g_game and makes the current scene TS01. A test then
// sets fields of the fakes or of globals to choose a path, and switches state, updates the mode or
// runs the loop body. TearDown puts the shared state back.
std::vector<std::string>* g_log = nullptr;

// Without a log the text is dropped, so a fake may be called before SetUp or after TearDown
// without writing to a list that is gone.
void Note(const std::string& what)
{
    if (g_log)
        g_log->push_back(what);
}

class FakePlayers : public zGamePlayersStandIn
{
public:
    void InputUpdate() override { Note("input"); }
    void ResetStats(int i) override { Note("reset stats " + std::to_string(i)); }
    void Update(int i, zScene*, float) override { Note("player " + std::to_string(i)); }
    void UpdateRumble(int i, bool paused, float) override
    {
        Note("rumble " + std::to_string(i) + (paused ? " paused" : ""));
    }
    void StoreCheckPoint(uint64_t id) override
    {
        Note("checkpoint " + std::to_string(id));
        zGamePlayersStandIn::StoreCheckPoint(id);
    }
};

class FakeCombat : public zGameCombatStandIn
{
public:
    void Update(float) override { Note("combat"); }
};

class FakePhysics : public zGamePhysicsWorld
{
public:
    void UpdateSimWorld(float) override { Note("physics"); }
};

class FakeBombs : public zGameBombsStandIn
{
public:
    void UpdateInUpdate() override { Note("bombs damage"); }
    void UpdateInHavok() override { Note("bombs resolve"); }
};

class FakeCameras : public zGameCamerasStandIn
{
public:
    void RefreshPausedCamera() override { Note("paused camera"); }
};

class FakeEffects : public zGameEffectsStandIn
{
public:
    void LensFlareUpdate(float) override { Note("lens flares"); }
    void ParticleBatchPreRender() override { Note("particles"); }
};

class FakeSound : public zGameSoundStandIn
{
public:
    void PauseAllExceptUI(bool pause) override { Note(pause ? "sound pause" : "sound resume"); }
    void UnpauseFadeIn() override { Note("sound fade in"); }
    void MuteCategory(const char* category, bool mute) override
    {
        Note(std::string(mute ? "mute " : "unmute ") + category);
    }
};

class FakeRumble : public zRumbleEmittersStandIn
{
public:
    void StopRumbling() override { Note("rumble stop"); }
};

// A widget the manager draws: its drawing is noted.
class NotedWidget : public zUI
{
public:
    NotedWidget() : zUI(nullptr)
    {
        // The asset pointer refers to the widget's own member, so a copy of the widget would point
        // into the original.
        asset = &record;
        visible = true;
        current.color = 0xFFFFFFFF;
    }
    uint64_t GetSortKey() const override { return 0; }
    void DoRender() const override { Note("ui render"); }

    Sext::zUIPart record{};
};

class FakeUI : public zGameUIStandIn
{
public:
    bool IsLetterboxed() override { return letterboxed; }
    void SubtitlesUpdate(float) override { Note("subtitles"); }
    void PrintTopText() override { Note("top text"); }
    void SetPauseType(uint32_t type) override { pauseType = type; }
    uint32_t GetPauseType() override { return pauseType; }
    bool PauseMoviePlaying() override { return pauseMovie; }
    bool CinematicAllObjectsUpdate(zCinematic*) override { return cinematicAll; }
    bool CinematicPlayersUpdate(zCinematic*) override { return cinematicPlayers; }
    bool CinematicPhysicsUpdates(zCinematic*) override { return cinematicPhysics; }
    float CinematicTimeMultiplier(zCinematic*) override { return cinematicTime; }
    void CinematicPause(zCinematic*, bool pause) override { Note(pause ? "cinematic pause" : "cinematic resume"); }

    uint32_t pauseType = 0;
    bool pauseMovie = false;
    // While this is true a running cinematic does not pause the game. Tests clear it to get a
    // cinematic that does, and set cinematicPlayers to let the players run on through it.
    bool cinematicAll = true;
    bool cinematicPlayers = false;
    bool cinematicPhysics = false;
    float cinematicTime = 1.0f;
    bool letterboxed = false;
};

// One visible player with control on; the pad at `activePort` is in use.
class FakeQueries : public zPlayerQueriesNone
{
public:
    bool IsHidden(int) const override { return false; }
    bool AllControlOff() const override { return false; }
    bool PadActive(int port) const override { return port == activePort; }
    // No port is numbered -1, so by default no pad counts as in use.
    int activePort = -1;
};

class RecordingResources : public zPlayerResourcesNone
{
public:
    void SetNextScene(uint32_t id) override { nextScene = id; }
    uint32_t nextScene = 0;
};

class LogModule : public zModule
{
public:
    void Timestep(float) override { Note("module timestep"); }
    void PostPlayerTimestep(float) override { Note("module post player"); }
    void SceneReset() override { Note("module reset"); }
};

// Installed as the duty that updates driven links, so the text "scene" marks where that scene step
// falls within a frame.
void NoteScene(zScene*, float)
{
    Note("scene");
}

// A stand-in of the running cinematic (only its address is used).
zCinematic* const kCinematic = reinterpret_cast<zCinematic*>(uintptr_t(0x1000));

// Gives each test a fresh scene, a full set of fakes and an empty log. Shared state is copied away
// in SetUp before it is changed and copied back in TearDown, so one test's pads, duties or globals
// do not reach the next.
class zGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log = &log;
        g_game = {&players, &combat, &physics, &bombs, &cameras, &effects, g_gameStandIns.effectSpawns, &sound, &ui,
                  &levelObjects, g_gameStandIns.destructibles, g_gameStandIns.drivenLinks};
        duties_ = zSceneSaveDuties();
        std::copy(std::begin(g_sceneQueries), std::end(g_sceneQueries), queries_);
        calls_ = g_sceneCalls;
        // Copied before sceneCur is set below, so restoring it in TearDown also takes the pointer
        // to the deleted scene out of globals.
        saved_ = globals;
        std::copy(std::begin(gTrcPad), std::end(gTrcPad), pads_);
        // An empty set first, so that only the game's own duties and NoteScene are installed while
        // a test runs.
        zSceneRestoreDuties({});
        zGameInstallSceneServices();
        zSceneInstallDuty(SCENE_DUTY_UPDATE_DRIVEN_LINKS, SCENE_OWNER_WORLD_OBJECTS, NoteScene);
        zSetPlayerResources(&resources);
        g_rumbleEmitters.Install(&rumble);
        // The scene comes from the main global heap and has to be deleted from that same heap, as
        // TearDown does.
        scene = Memory::New<zScene>(Memory::GlobalHeapMain, eMemMgrTag_Scene);
        // The id decides which portals lead back here: "levels/ts01" means this scene and
        // "levels/ts02" another one.
        scene->sceneID = Util::FourCC("TS01");
        globals.sceneCur = scene;
        zModuleMgr_Lists_Startup();
    }

    void TearDown() override
    {
        zModule::Mgr_Shutdown();
        Memory::Delete(Memory::GlobalHeapMain, scene);
        zSetPlayerQueries(nullptr);
        zSetPlayerResources(nullptr);
        g_rumbleEmitters.Install(nullptr);
        zSceneRestoreDuties(duties_);
        std::copy(std::begin(queries_), std::end(queries_), g_sceneQueries);
        g_sceneCalls = calls_;
        globals = saved_;
        std::copy(std::begin(pads_), std::end(pads_), gTrcPad);
        Globals::dt = 0.0f;
        zGameServicesReset();
        zGameResetState();
        PerfDisplay::superSlow = false;
        PerfDisplay::frameSkip = 0;
        // The log is a member of the fixture and dies with it, so the pointer is cleared here.
        // Doing it last lets calls made during the teardown still find a live list.
        g_log = nullptr;
    }

    // A hand-made object of a type, filed in the scene and watched.
    xBase* Object(uint32_t type)
    {
        // The list owns each object through its own allocation, so the raw pointers filed in the
        // scene stay good when the vector grows.
        made.push_back(std::make_unique<World::xOGEntity>(nullptr));
        xBase* object = made.back().get();
        object->typeID = object->baseType = type;
        object->baseFlags = XBASE_ENABLED;
        // The size is read after the push, so the first object gets 0xF001, the second 0xF002, and
        // no two in a test share an id.
        object->id = 0xF000 + made.size();
        scene->baseInfo[type].PushBack(object);
        return object;
    }

    // Declared first, so it is built before the other members and destroyed after them, including
    // the objects in made.
    Fixtures::LogicWorld world; // the entity manager and the test's memory level
    std::vector<std::string> log;
    FakePlayers players;
    FakeCombat combat;
    FakePhysics physics;
    FakeBombs bombs;
    FakeCameras cameras;
    FakeEffects effects;
    FakeSound sound;
    FakeUI ui;
    FakeRumble rumble;
    zGameWorldStandIn levelObjects;
    RecordingResources resources;
    zScene* scene = nullptr;
    std::vector<std::unique_ptr<World::xOGEntity>> made;

private:
    zSceneDutySet duties_ = {};
    zSceneQueryFn queries_[SCENE_QUERY_COUNT] = {};
    zSceneCalls calls_ = {};
    zGlobals saved_;
    _tagTRCPadInfo pads_[kTRCPadCount];
};

TEST_F(zGameTest, TheFrameTimeIsClampedScaledAndSlowedDown)
{
    // Each row gives the raw step and what is left of it. 0.5 is cut to 0.1 and 0 is raised to
    // 0.00001, so the time never becomes zero. Slowdown 2 quarters 0.016 to 0.004. In the last row
    // slowdown 1 halves 0.02 to 0.01 and the cinematic's factor 2 brings it back to 0.02.
    const struct
    {
        float step;
        uint32_t slowdown;
        Sext::eGameStateCombined state;
        bool afterMovie;
        float cinematicTime; // 0: no cinematic
        float expected;
    } cases[] = {
        {0.5f, 0, eState_Game_Playing, false, 0, 0.1f},
        {0.0f, 0, eState_Game_Playing, false, 0, 0.00001f},
        {0.016f, 2, eState_Game_Playing, false, 0, 0.004f},
        {0.016f, 2, eState_Pause_Pause, false, 0, 0.016f}, // no slowdown while paused
        {0.05f, 0, eState_Game_Playing, true, 0, 0.016666668f},
        {0.05f, 0, eState_Game_Playing, true, 0.5f, 0.008333334f}, // the movie's 1/60 s, then the cinematic
        {0.02f, 1, eState_Game_Playing, false, 2.0f, 0.02f},
    };
    for (const auto& c : cases)
    {
        zGameStateSwitch(c.state);
        globals.slowdown = c.slowdown;
        globals.fmvJustFinished = c.afterMovie;
        // A cinematic time of 0 in the table stands for no cinematic at all, so the pointer is
        // null and the factor is not meant to be used.
        globals.runningCinematic = c.cinematicTime > 0 ? kCinematic : nullptr;
        ui.cinematicTime = c.cinematicTime;
        EXPECT_FLOAT_EQ(zGameFrameTime(c.step), c.expected) << c.step << " slowdown " << c.slowdown;
        EXPECT_FALSE(globals.fmvJustFinished) << "the movie's frame is taken once";
    }
    EXPECT_FLOAT_EQ(gRealTimeElapsed, 0.02f) << "before clamping and scaling";
}

TEST_F(zGameTest, DebugSwitchesAlmostStopTheFrameTime)
{
    PerfDisplay::superSlow = true;
    // The result is the same smallest step that a raw time of 0 gives, so game time still creeps
    // forward.
    EXPECT_FLOAT_EQ(zGameFrameTime(0.016f), 0.00001f);
    PerfDisplay::superSlow = false;
    PerfDisplay::frameSkip = 3;
    std::vector<float> times;
    // The global frame counter serves as the loop variable, because the frame skip goes by it.
    // With a skip of 3, frames 0 and 3 get the full time and frames 1, 2, 4 and 5 the smallest
    // step.
    for (gFrameCount = 0; gFrameCount < 6; ++gFrameCount)
        times.push_back(zGameFrameTime(0.016f));
    EXPECT_EQ(times, (std::vector<float>{0.016f, 0.00001f, 0.00001f, 0.016f, 0.00001f, 0.00001f}));
}

TEST_F(zGameTest, TheModeFollowsTheState)
{
    // The index is the state's number: 0 and 1 are Title, 2 to 5 Pause and 6 to 10 Game. Number 11
    // and, below, -1 lie outside the states and give eGameMode_Count, which stands for no mode.
    const eGameMode modes[] = {eGameMode_Title, eGameMode_Title, eGameMode_Pause, eGameMode_Pause,
                               eGameMode_Pause, eGameMode_Pause, eGameMode_Game,  eGameMode_Game,
                               eGameMode_Game,  eGameMode_Game,  eGameMode_Game,  eGameMode_Count};
    for (int state = 0; state < 12; ++state)
        EXPECT_EQ(GameModeFromGameState(Sext::eGameStateCombined(state)), modes[state]) << state;
    EXPECT_EQ(GameModeFromGameState(Sext::eGameStateCombined(-1)), eGameMode_Count);
    // Dead belongs to Game mode, yet the mode is still eGameMode_Count here. The current mode is
    // therefore kept on its own and set by a switch, not worked out from the state when asked.
    EXPECT_EQ(zGameStateGet(), eState_Game_Dead) << "before the first switch";
    EXPECT_EQ(zGameModeGet(), eGameMode_Count);
}

TEST_F(zGameTest, AStateChangeTellsTheDispatchersAndAModeChangePausesSoundAndCinematic)
{
    xBase* dispatcher = Object(78);
    xBase* counter = Object(76);
    dispatcher->eventFunc = [](xBase*, xBase*, uint32_t, Sext::EventAny*) { return 0; };
    world.Spy(dispatcher);
    Fixtures::LogicWorld::Watch(counter);
    globals.runningCinematic = kCinematic;

    zGameStateSwitch(eState_Game_Playing);
    ASSERT_EQ(world.received.size(), 1u) << "only the dispatcher hears of it";
    EXPECT_EQ(world.received[0], (Fixtures::ReceivedEvent{0, dispatcher->id, kEventGameStateChanged, nullptr}));
    // The event carries the new state's number in four bytes with the highest first, so Playing,
    // which is 7, arrives as 0, 0, 0, 7.
    EXPECT_EQ(world.received[0].bytes, (std::vector<uint8_t>{0, 0, 0, 7}));
    EXPECT_TRUE(log.empty()) << "from no mode into Game";

    zGameStateSwitch(eState_Game_Playing);
    EXPECT_EQ(world.received.size(), 1u) << "the same state again sends nothing";

    zGameStateSwitch(eState_Pause_Pause);
    EXPECT_EQ(log, (std::vector<std::string>{"sound pause", "cinematic pause"}));
    log.clear();
    // The portal is made pending before play resumes, and the expected list then ends with the
    // master sound muted, after the resume and the fade in.
    scene->pendingPortal.Set("levels/ts02");
    zGameStateSwitch(eState_Game_Playing);
    EXPECT_EQ(log, (std::vector<std::string>{"sound resume", "sound fade in", "cinematic resume", "mute master"}));
    // One event each for Playing, Pause and Playing again; the repeated switch in between added
    // none.
    EXPECT_EQ(world.received.size(), 3u);
}

TEST_F(zGameTest, ASwitchEventTimesThePlayAndExitPreparesTheMenu)
{
    OSFakeClock clock;
    OSSetClock(&clock);
    globals.timingGame = true;
    zGameStateSwitch(eState_Game_Playing);
    // Play is counted from this tick. The clock moves on to 1000 before the pause, so the timer
    // gains 1000 - 0 = 1000.
    globals.lastGameTick = 0;
    clock.Advance(1000);
    zGameStateSwitchEvent(eState_Pause_Pause);
    EXPECT_EQ(globals.gameTimer, 1000) << "Game to Pause adds the play time";
    clock.Advance(500);
    // The clock has moved to 1500, but a switch to the state already held counts as no change, so
    // the timer stays at 1000.
    zGameStateSwitchEvent(eState_Pause_Pause);
    EXPECT_EQ(globals.gameTimer, 1000) << "no change, no timer";
    zGameStateSwitchEvent(eState_Game_Playing);
    EXPECT_EQ(globals.lastGameTick, 1500) << "Pause to Game restarts it";
    // The clock is a local of this test, so it is taken out before it goes out of scope.
    OSSetClock(nullptr);

    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    // Any value other than zero would do; it lets the later read of 0 show that the buffer was
    // cleared.
    xSerialBuffer()[100] = 0x5A;
    zGameStateSwitchEvent(eState_Game_Exit);
    EXPECT_EQ(xSerialBuffer()[100], 0) << "the save state is wiped";
    EXPECT_EQ(resources.nextScene, Util::FourCC("MNUS"));
    xSerialShutdown();
}

TEST_F(zGameTest, PauseRules)
{
    // With no player queries installed nobody counts as having control, so a pause is refused even
    // in the Playing state.
    zSetPlayerQueries(nullptr);
    zGameStateSwitch(eState_Game_Playing);
    EXPECT_FALSE(zGameIsPaused());
    EXPECT_EQ(zGameOkToPause(), 0) << "nobody has control";
    FakeQueries queries;
    zSetPlayerQueries(&queries);
    EXPECT_EQ(zGameOkToPause(), 1);
    ui.pauseMovie = true;
    EXPECT_EQ(zGameOkToPause(), 0);
    ui.pauseMovie = false;

    // A cinematic that keeps the other objects still pauses the game.
    globals.runningCinematic = kCinematic;
    // The game state stays Playing here, so zGameIsPaused looks at the running cinematic as well
    // as at the state.
    ui.cinematicAll = false;
    EXPECT_TRUE(zGameIsPaused());
    EXPECT_TRUE(zGameIsInPureCinematic());
    ui.cinematicAll = true;
    EXPECT_FALSE(zGameIsPaused());
    globals.runningCinematic = nullptr;

    // Only in the scene, and not while it starts or switches.
    ui.pauseType = PAUSE_STATS;
    // The state and the players would allow a pause by now. What still refuses it is the ostrich
    // value, which the next line moves to InScene.
    EXPECT_FALSE(zGamePauseIfPossible(eState_Pause_Pause)) << "still loading";
    zGameSetOstrich(eGameOstrich_InScene);
    // The state the game is in refuses, whatever pause is asked for.
    for (const Sext::eGameStateCombined current : {eState_Game_FirstTime, eState_Game_SceneSwitch})
    {
        zGameStateSwitch(current);
        for (const Sext::eGameStateCombined asked : {eState_Game_FirstTime, eState_Pause_Pause})
        {
            EXPECT_FALSE(zGamePauseIfPossible(asked)) << static_cast<int>(current) << " " << static_cast<int>(asked);
            EXPECT_EQ(zGameStateGet(), current);
            EXPECT_EQ(ui.pauseType, PAUSE_STATS) << "nothing changes";
        }
    }
    zGameStateSwitch(eState_Game_Playing);
    log.clear();
    EXPECT_TRUE(zGamePauseIfPossible(eState_Pause_Pause));
    EXPECT_EQ(zGameStateGet(), eState_Pause_Pause);
    // The ordinary pause replaces the PAUSE_STATS left from before, whereas the join pause below
    // leaves the type that was set for it.
    EXPECT_EQ(ui.pauseType, PAUSE_NORMAL);
    EXPECT_EQ(log, (std::vector<std::string>{"sound pause", "rumble stop"}));
    EXPECT_TRUE(zGameIsPaused());
    EXPECT_EQ(zGameOkToPause(), 0) << "paused already";

    // A join or upgrade pause keeps its type; a second pause changes nothing.
    zGameStateSwitch(eState_Game_Playing);
    ui.pauseType = PAUSE_JOIN;
    EXPECT_TRUE(zGamePauseIfPossible(eState_Pause_Join));
    EXPECT_EQ(ui.pauseType, PAUSE_JOIN);
    // The game is already in the join pause, so this call is ignored and the state does not become
    // Misc.
    zGamePause(eState_Pause_Misc);
    EXPECT_EQ(zGameStateGet(), eState_Pause_Join);
}

TEST_F(zGameTest, AFrameOfPlayRunsInItsOrder)
{
    FakeQueries queries;
    zSetPlayerQueries(&queries);
    // One player gives one "player 0" and one "rumble 0" per frame in the lists below.
    globals.players.numPlayers = 1;
    LogModule module;
    zModuleMgr_RegisterModule(&module, 0x4D4F4431, "module", MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_NORMAL);
    zGameLoopStartup();
    NotedWidget widget;
    zUIMgrClearList();
    zUIMgrAppend(&widget);
    // The order matters most around physics: the bombs' damage is noted before the world's step
    // and their resolving after it. Players move before combat, and drawing comes last.
    const std::vector<std::string> playing = {
        "input",   "scene",  "module timestep", "player 0",    "subtitles",  "module post player", "combat",
        "bombs damage", "physics", "bombs resolve", "rumble 0", "lens flares", "particles", "top text", "ui render"};

    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY);
    EXPECT_EQ(log, playing);

    // Paused: the world stands; the camera is only refreshed.
    zGameStateSwitch(eState_Pause_Pause);
    log.clear();
    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY);
    // Against the playing list, the player, subtitles, combat, both bomb calls and physics are
    // gone. The scene duty and both module calls still run, so a module has to allow for being
    // called during a pause.
    EXPECT_EQ(log, (std::vector<std::string>{"input", "scene", "module timestep", "module post player",
                                             "rumble 0 paused", "paused camera", "lens flares", "particles",
                                             "top text", "ui render"}));

    // A cinematic that pauses the world but lets the players run.
    zGameStateSwitch(eState_Game_Playing);
    globals.runningCinematic = kCinematic;
    ui.cinematicAll = false;
    ui.cinematicPlayers = true;
    log.clear();
    zGameLoopBody();
    // Here the players and subtitles run and the rumble is not told of a pause, yet combat, bombs
    // and physics stand still and the camera is only refreshed. The widget is still listed but is
    // not drawn in this frame.
    EXPECT_EQ(log, (std::vector<std::string>{"input", "scene", "module timestep", "player 0", "subtitles",
                                             "module post player", "rumble 0", "paused camera", "lens flares",
                                             "particles", "top text"}));
    globals.runningCinematic = nullptr;
    // The manager holds a pointer to the local widget, so the list is emptied before the widget
    // goes out of scope.
    zUIMgrClearList();
}

TEST_F(zGameTest, TheLoopCountsFramesSetsTheOstrichAndAnswersTheMode)
{
    zGameLoopStartup();
    EXPECT_EQ(ostrich_delay, 10);
    // The delay starts at 10 and these ten frames use it up while the scene still counts as
    // loading. Only the eleventh frame finds it spent and changes the ostrich, which is why the
    // scene's frame count ends at 11.
    for (int frame = 0; frame < 10; ++frame)
        zGameLoopBody();
    EXPECT_EQ(zGameGetOstrich(), eGameOstrich_Loading);
    zGameLoopBody();
    EXPECT_EQ(zGameGetOstrich(), eGameOstrich_InScene) << "after 10 frames of the scene";
    EXPECT_EQ(gSceneFrameCount, 11u);

    // A state of Game mode other than Playing or SceneSwitch ends the scene.
    zGameStateSwitch(eState_Game_Dead);
    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_TO_MENU);
    // Leaving after a pause: once unpaused.
    zGameStateSwitch(eState_Pause_Pause);
    // The wish to leave is kept for as long as the game is paused. The first loop body after the
    // return to Playing turns it into the Exit state and clears it.
    gExitAfterPause = true;
    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY);
    EXPECT_TRUE(gExitAfterPause);
    zGameStateSwitch(eState_Game_Playing);
    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_TO_MENU);
    EXPECT_EQ(zGameStateGet(), eState_Game_Exit);
    EXPECT_FALSE(gExitAfterPause);
}

TEST_F(zGameTest, AfterTheAttractTimeoutWithoutPadActivityTheGameGoesBackToTheAttractScreen)
{
    FakeQueries queries;
    zSetPlayerQueries(&queries);
    globals.settings.AttractModeDuringGameplay = 1; // second
    globals.firstStartPressed = true;
    // One sixteenth of a second is exact in binary, so 16 frames take the 1 second clock to
    // exactly 0 with no rounding error.
    Globals::dt = 0.0625f;
    // One pad of each kind is set up: active, missing, and reconnected but still marked as
    // missing. Going back to the attract screen has to treat each differently, as the table at the
    // end shows.
    gTrcPad[0] = {0, TRC_PadActive, TRC_PadStatePresent};
    gTrcPad[1] = {1, TRC_PadMissing, TRC_PadStateMissingDuringGameplay};
    gTrcPad[2] = {2, TRC_PadInserted, TRC_PadStateMissingDuringGameplay};
    zGameLoopStartup();

    // The active pad in use restarts the clock; a letterboxed screen stops it.
    queries.activePort = 0;
    // Twenty frames are more than the 17 an idle game needs, so staying in the loop shows that the
    // pad kept restarting the clock.
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY);
    queries.activePort = -1;
    ui.letterboxed = true;
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY);
    ui.letterboxed = false;

    // Idle: 16 frames bring the clock to 0, the 17th below; a portal taken in
    // that frame is forgotten.
    for (int frame = 0; frame < 16; ++frame)
        EXPECT_EQ(zGameLoopBody(), GAME_LOOP_STAY) << frame;
    // Set just before the frame that runs out of time, so the timeout and the portal meet in one
    // frame and the timeout has to win.
    scene->pendingPortal.Set("levels/ts02");
    EXPECT_EQ(zGameLoopBody(), GAME_LOOP_TO_MENU);
    EXPECT_EQ(zGameStateGet(), eState_Game_Exit);
    EXPECT_FALSE(globals.firstStartPressed);
    EXPECT_FALSE(scene->pendingPortal.IsPending());
    EXPECT_EQ(ui.pauseType, PAUSE_MAINMENU);
    // By port (the records are re-ordered every frame): the active pad is only
    // inserted again, the missing one forgotten, the reconnected one present.
    const struct
    {
        _tagTRCState state;
        _tagTRCPadState padstate;
    } pads[] = {{TRC_PadInserted, TRC_PadStatePresent},
                {TRC_Unknown, TRC_PadStateUnknown},
                {TRC_PadInserted, TRC_PadStatePresent}};
    for (int port = 0; port < 3; ++port)
    {
        const auto record = std::find_if(std::begin(gTrcPad), std::end(gTrcPad),
                                          [port](const _tagTRCPadInfo& pad) { return pad.id == port; });
        // The search may come back empty, and the checks below read through its result, so the
        // test stops here if the port has no record.
        ASSERT_NE(record, std::end(gTrcPad)) << port;
        EXPECT_EQ(record->state, pads[port].state) << port;
        EXPECT_EQ(record->padstate, pads[port].padstate) << port;
    }
    EXPECT_FLOAT_EQ(sAttractMode_timer, 1.0f) << "restarted";
}

// Lies outside the test because the placePlayer hook is a lambda without captures and can write
// only to something with static lifetime.
std::vector<std::pair<int, uint64_t>> s_placed;

TEST_F(zGameTest, APortalToTheSameScenePlacesThePlayersAtTheRecordedMarkersOrResetsTheScene)
{
    xBase* markers[2] = {world.Add(0x11, "Counter"), world.Add(0x12, "Counter")};
    ASSERT_NE(markers[0], nullptr);
    ASSERT_NE(markers[1], nullptr);
    // The hook replaces the real placing of players and notes only who goes to which marker.
    // TearDown drops it when it restores g_sceneCalls.
    g_sceneCalls.placePlayer = [](int player, xBase* marker) { s_placed.push_back({player, marker->id}); };
    s_placed.clear();
    globals.players.numPlayers = 1;

    zGameStateSwitch(eState_Game_SceneSwitch);
    // This names the current scene TS01 in lower case with a folder, and it still has to count as
    // the same scene.
    scene->pendingPortal.Set("levels/ts01");
    sPlayerMarkerStartID[0] = 0x11;
    sPlayerMarkerStartID[1] = 0x12;
    // Two markers are recorded but there is one player, so only 0x11 is used. Both entries are
    // cleared all the same, which keeps 0x12 from turning up at a later portal.
    sPlayerMarkerStartTotal = 2;
    EXPECT_EQ(zGameUpdateMode(), 0);
    EXPECT_EQ(s_placed, (std::vector<std::pair<int, uint64_t>>{{0, 0x11}})) << "one player: only player 0";
    EXPECT_EQ(sPlayerMarkerStartTotal, 0u);
    EXPECT_EQ(sPlayerMarkerStartID[1], 0u);
    EXPECT_TRUE(scene->pendingPortal.IsPending()) << "the players moved; the scene was not reset";
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);
    EXPECT_EQ(log, (std::vector<std::string>{"checkpoint 0", "reset stats 0"}));

    // No marker recorded: the portal is taken and the scene reset.
    LogModule module;
    zModuleMgr_RegisterModule(&module, 0x4D4F4431, "module", MODULE_PRIORITY_NORMAL, MODULE_PRIORITY_NORMAL);
    // The portal from the first part is still pending and the marker count is now 0, so the same
    // switch takes the other path. The modules are reset before the checkpoint is stored and the
    // player's stats are reset.
    zGameStateSwitch(eState_Game_SceneSwitch);
    log.clear();
    EXPECT_EQ(zGameUpdateMode(), 0);
    EXPECT_FALSE(scene->pendingPortal.IsPending());
    EXPECT_EQ(log, (std::vector<std::string>{"module reset", "checkpoint 0", "reset stats 0"}));
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);

    // Another scene: the next scene is set and the loop moves on.
    zGameStateSwitch(eState_Game_SceneSwitch);
    scene->pendingPortal.Set("levels/ts02");
    // A result of 1 tells the loop to leave this scene, where the two switches to the same scene
    // above gave 0.
    EXPECT_EQ(zGameUpdateMode(), 1);
    globals.players.numPlayers = 0;
}

TEST_F(zGameTest, APortalRecordsAtMostFourStartMarkers)
{
    World::EntityHandleBase* handle =
        world.Register(0x60, "Portal",
                       {{"sceneID", "levels/ts02"},
                        {"directionID", {"0x21", "0x22", "0x23", "0x24", "0x25"}}});
    ASSERT_NE(handle, nullptr);
    // The portal is given here as its asset and not as a bare scene name, since the marker ids are
    // read from the asset's directionID list.
    scene->pendingPortal.Set(static_cast<const Sext::xPortalAsset*>(handle->BlobData()));
    zGameStateSwitch(eState_Game_SceneSwitch);
    EXPECT_EQ(zGameUpdateMode(), 1);
    EXPECT_EQ(sPlayerMarkerStartTotal, 4u);
    // The portal lists five markers and the array has room for four, so 0x25 is dropped and the
    // first four keep their order.
    EXPECT_EQ(std::vector<uint64_t>(std::begin(sPlayerMarkerStartID), std::end(sPlayerMarkerStartID)),
              (std::vector<uint64_t>{0x21, 0x22, 0x23, 0x24}));
}

} // namespace zGameTest

namespace zGameTest {

TEST_F(zGameTest, TheShutdownCallbackMarksTheForcedExit)
{
    // Cleared first, so the check below cannot pass on an old value, and cleared again at the end
    // so that later tests do not run with a forced exit pending.
    System::gSysForceExit = false;
    EXPECT_TRUE(ShutdownCB()) << "nothing is saving and the sound may stop";
    EXPECT_TRUE(System::gSysForceExit);
    System::gSysForceExit = false;
}

} // namespace zGameTest
