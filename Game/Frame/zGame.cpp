// The game's state machine and loop.
#include "Game/Frame/zGame.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGroup.h"
#include "Core/x/xST.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xUIDMgr.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/Scaleform/SFWrap.h"
#include "Engine/System/Game.h"
#include "Engine/System/Globals.h"
#include "Engine/System/Time.h"
#include "Engine/TRC/SaveData.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zFrameOutputs.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerResources.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>

// Drives a scene from loading through play to exit. zGameInit and zGameSetup are polled until they
// report completion, zGameLoopStartup then enters the playing state, and zGameLoopBody runs one
// frame per call, its answer saying whether to stay, change scene or go to the menu. State changes
// go through zGameStateSwitch, which derives the mode from the state and tells the dispatchers.
// The globals below are shared by all these steps, and zGameResetState puts most of them back to
// their starting values.
Sext::eGameStateCombined gGameState = eState_Game_Dead;
eGameMode gGameMode = eGameMode_Count;
_GameOstrich gGameOstrich = eGameOstrich_Loading;
int ostrich_delay = 0;
float sTimeElapsed = 0.0f;
float gRealTimeElapsed = 0.0f;
float sGameTime = 0.0f;
uint32_t gFrameCount = 0;
uint32_t gSceneFrameCount = 0;
// A request to leave that waits: the loop acts on it in the first frame that ends unpaused, then
// clears it.
bool gExitAfterPause = false;
float sGameOverTimer = 0.0f;
// The first two flags make a portal to the current scene count as a change of scene; zGameInit
// clears both once the scene is up.
int g_vapvokReloadVAP = 0;
int g_vapvokForcePortal = 0;
int g_vapvokResetOnly = 0;
// Start markers copied from the pending portal, one per player; only the first
// sPlayerMarkerStartTotal entries count.
uint64_t sPlayerMarkerStartID[4] = {};
uint32_t sPlayerMarkerStartTotal = 0;
float sAttractMode_timer = 0.0f;

namespace PerfDisplay {

bool superSlow = false;
int frameSkip = 0;

bool IsSuperSlowOn()
{
    return superSlow;
}

int FrameSkip()
{
    return frameSkip;
}

} // namespace PerfDisplay

namespace {

// Bounds of a normal step: a stall of 0.25 s advances the game by 0.1 s only, and a step of zero
// becomes 0.00001 s.
constexpr float kFrameTimeMin = 0.00001f;   // seconds
constexpr float kFrameTimeMax = 0.1f;       // seconds
constexpr float kFrameTimeStill = 0.000001f; // a debug frame that almost stands still
constexpr float kFrameTimeAfterMovie = 1.0f / 60.0f;
constexpr int kOstrichDelayFrames = 10;
constexpr uint32_t kDispatcherType = 78;

// zGameInit's and zGameSetup's progress.
bool s_gameInitFirstRun = true;
// 0 before the rumble reset, 1 while the scene loads, 2 while waiting for the save system.
int s_gameInitStage = 0;
int s_gameSetupState = 0;
bool s_soundPreloadInProgress = false;

// Loop timing statistics (a debug display's): the sums of the time from one
// loop to the next and of the particle pre-render, in ticks, and their averages.
int64_t gloop_time = 0;
// Added to after the statistics are taken, so at each update it covers exactly the gloop_ct loops
// already counted.
int64_t gwait_time = 0;
uint32_t gloop_ct = 0;
float gloop_time_secs = 0.0f;
float gloop_net_time_secs = 0.0f;
float gwait_time_secs = 0.0f;
// Zero means that no loop has been timed yet.
int64_t s_lastLoopTick = 0;

float TicksToSeconds(int64_t ticks)
{
    return System::Time(static_cast<long long>(ticks)).Seconds();
}

void GameUpdateLoopStatistics()
{
    const int64_t now = OSGetTime();
    // The first call has no earlier tick to measure from, so it only records one; this also keeps
    // the divisor below at one or more.
    if (s_lastLoopTick != 0)
    {
        gloop_time += now - s_lastLoopTick;
        ++gloop_ct;
        gloop_time_secs = TicksToSeconds(gloop_time) / static_cast<float>(gloop_ct);
        gwait_time_secs = TicksToSeconds(gwait_time) / static_cast<float>(gloop_ct);
        gloop_net_time_secs = gloop_time_secs - gwait_time_secs;
    }
    s_lastLoopTick = now;
}

void GameTransitioningModeGameToPause()
{
    g_game.sound->PauseAllExceptUI(true);
    if (globals.runningCinematic)
        g_game.ui->CinematicPause(globals.runningCinematic, true);
}

// Undoes GameTransitioningModeGameToPause, for the sound and for a cinematic that is still
// running.
void GameTransitioningModePauseToGame()
{
    g_game.sound->PauseAllExceptUI(false);
    g_game.sound->UnpauseFadeIn();
    if (globals.runningCinematic)
        g_game.ui->CinematicPause(globals.runningCinematic, false);
    // With a portal pending the scene is about to be left, so the sound just resumed is muted
    // again; zGameSetup lifts the mute.
    if (globals.sceneCur && globals.sceneCur->pendingPortal.IsPending())
        g_game.sound->MuteCategory("master", true);
}

// The clamp keeps player loops inside the four-entry arrays, such as the start markers and the
// player records.
int GamePlayerCount()
{
    return std::clamp(globals.players.numPlayers, 0, 4);
}

void GameResetPlayerStats()
{
    for (int i = 0; i < GamePlayerCount(); ++i)
        g_game.players->ResetStats(i);
}

} // namespace

// The hash is looked up among the assets first, so a name without an asset gives 0.
uint64_t zGameAssetUID(const char* name)
{
    const uint32_t hash = xStrHash(name);
    return xUIDMgrFindAsset(hash, nullptr) ? xUIDMgrFindUID(hash) : 0;
}

// Turns the host's step into the game's step. The order matters: debug stills come before the
// clamp, while the movie, cinematic and slowdown rules come after it and may leave the range.
float zGameFrameTime(float step)
{
    float dt = step;
    if (PerfDisplay::IsSuperSlowOn())
        dt = kFrameTimeStill;
    const int skip = PerfDisplay::FrameSkip();
    // With a skip of 4, frames 0, 4 and 8 keep their full step and the frames between them almost
    // stand still.
    if (skip > 1 && gFrameCount % static_cast<uint32_t>(skip) != 0)
        dt = kFrameTimeStill;
    // Taken before the clamp, so on a still frame this holds 0.000001 while the game steps by
    // 0.00001.
    gRealTimeElapsed = dt;
    dt = std::clamp(dt, kFrameTimeMin, kFrameTimeMax);
    // One-shot: the first frame after a movie takes 1/60 s in place of its measured time, which
    // may include the movie.
    if (globals.fmvJustFinished)
    {
        globals.fmvJustFinished = false;
        dt = kFrameTimeAfterMovie;
    }
    if (globals.runningCinematic)
        dt *= g_game.ui->CinematicTimeMultiplier(globals.runningCinematic);
    // Each unit of slowdown halves the step: at 3, a step of 0.016 s becomes 0.002 s. The limit of
    // 31 keeps the exponent small whatever the setting.
    if (globals.slowdown != 0 && !zGameIsPaused())
        dt = std::ldexp(dt, -static_cast<int>(std::min(globals.slowdown, 31u)));
    return dt;
}

namespace {

bool GameSaveSystemBusy()
{
    return TRC::trcModule.saveLoad.IsSaveSystemBusy();
}

// The same scene through a portal: the players go to the recorded start
// markers, or the scene is reset when none is recorded.
void GameSwitchWithinScene()
{
    // The markers were recorded by zGameUpdateMode when the portal was taken.
    if (sPlayerMarkerStartTotal > 0)
    {
        const int count = std::min(static_cast<int>(sPlayerMarkerStartTotal), GamePlayerCount());
        for (int i = 0; i < count && g_sceneCalls.placePlayer; ++i)
        {
            // A marker with no live object leaves its player where they stand.
            if (xBase* marker = zSceneFindObject(sPlayerMarkerStartID[i]))
                g_sceneCalls.placePlayer(i, marker);
        }
        // The markers serve once; left in place they would turn the next switch within the scene
        // into a placement instead of a reset.
        std::fill(std::begin(sPlayerMarkerStartID), std::end(sPlayerMarkerStartID), 0);
        sPlayerMarkerStartTotal = 0;
    }
    else
    {
        // The portal is cleared before the reset so that the request does not outlive it.
        globals.sceneCur->pendingPortal.Clear();
        zSceneReset();
    }
    // The checkpoint is stored after the move or reset, so it holds the new positions.
    g_game.players->StoreCheckPoint(0);
    zGameStateSwitch(eState_Game_Playing);
    GameResetPlayerStats();
}

// The attract timeout during gameplay: after AttractModeDuringGameplay
// seconds without any pad activity (the clock stands while letterboxed) the
// game goes back to the attract screen, and the pads to their state before
// anyone pressed start.
void GameUpdateAttractMode(float dt)
{
    const uint8_t seconds = globals.settings.AttractModeDuringGameplay;
    // A setting of zero turns the timeout off.
    if (seconds == 0)
        return;
    if (!g_game.ui->IsLetterboxed())
        sAttractMode_timer -= dt;
    for (int i = 0; i < 4; ++i)
    {
        const int port = xTRCPadGetPadPort(i);
        // Activity on an active pad winds the clock back to its full length; a port below zero
        // means the record has no pad.
        if (xTRCPadGetStateIdx(i) == TRC_PadActive && port >= 0 && zPlayers().PadActive(port))
            sAttractMode_timer = seconds;
    }
    if (sAttractMode_timer >= 0.0f)
        return;
    // Active pads fall back to merely inserted, so that start has to be pressed again, and missing
    // pads become unknown so that they are detected afresh.
    for (_tagTRCPadInfo& pad : gTrcPad)
    {
        if (pad.state == TRC_PadActive)
            pad.state = TRC_PadInserted;
        else if (pad.state == TRC_PadMissing)
        {
            pad.state = TRC_Unknown;
            pad.padstate = TRC_PadStateUnknown;
        }
        else if (pad.state == TRC_PadInserted && pad.padstate == TRC_PadStateMissingDuringGameplay)
            pad.padstate = TRC_PadStatePresent;
    }
    xTRCClearPadMsg();
    globals.firstStartPressed = false;
    if (globals.sceneCur)
        globals.sceneCur->pendingPortal.Clear();
    g_game.ui->SetPauseType(PAUSE_MAINMENU);
    zGameStateSwitchEvent(eState_Game_Exit);
    // Wound up again because a clock left below zero would trigger the exit again on the next
    // frame.
    sAttractMode_timer = seconds;
}

// The game frame's duties in the scene's lifecycle (the game modules' hooks and
// the viewports), and what the scene asks of the
// game's state machine.
template <void (*Hook)()>
void GameSceneHook(zScene*, float)
{
    // Adapts a hook without parameters to the duty signature; the scene and the step are dropped.
    Hook();
}

void GameModulesTimestep(zScene*, float dt)
{
    zModule::Mgr_Timestep(dt);
}

bool GameSceneSwitching()
{
    return gGameState == eState_Game_SceneSwitch;
}

void GameSceneStateSwitch(int state)
{
    zGameStateSwitch(static_cast<Sext::eGameStateCombined>(state));
}

} // namespace

// Connects the scene code to the game frame. Every duty is registered under one owner, which lets
// zGameRemoveSceneServices drop them together; a query or call added here must be cleared there by
// hand.
void zGameInstallSceneServices()
{
    const struct
    {
        zSceneDuty duty;
        zSceneDutyFn fn;
    } duties[] = {
        {SCENE_DUTY_MODULES_PREPARE, GameSceneHook<zModule::Mgr_ScenePrepare>},
        {SCENE_DUTY_MODULES_INIT, GameSceneHook<zModule::Mgr_SceneInit>},
        {SCENE_DUTY_MODULES_POST_INIT, GameSceneHook<zModule::Mgr_ScenePostInit>},
        {SCENE_DUTY_MODULES_SETUP, GameSceneHook<zModule::Mgr_SceneSetup>},
        {SCENE_DUTY_MODULES_POST_SETUP, GameSceneHook<zModule::Mgr_ScenePostSetup>},
        {SCENE_DUTY_MODULES_RESET, GameSceneHook<zModule::Mgr_SceneReset>},
        {SCENE_DUTY_MODULES_EXIT, GameSceneHook<zModule::Mgr_SceneExit>},
        {SCENE_DUTY_MODULES_FINISH, GameSceneHook<zModule::Mgr_SceneFinish>},
        {SCENE_DUTY_MODULES_TIMESTEP, GameModulesTimestep},
        {SCENE_DUTY_RESET_VIEWPORTS, GameSceneHook<zViewportReset>},
        {SCENE_DUTY_RESET_VIEWPORTS_SETUP, GameSceneHook<zViewportSceneSetup>},
    };
    for (const auto& duty : duties)
        zSceneInstallDuty(duty.duty, SCENE_OWNER_GAME_FRAME, duty.fn);
    g_sceneQueries[SCENE_QUERY_PAUSED] = zGameIsPaused;
    g_sceneQueries[SCENE_QUERY_SCENE_SWITCHING] = GameSceneSwitching;
    g_sceneCalls.gameStateSwitch = GameSceneStateSwitch;
    g_sceneCalls.startLoadingScreen = zSceneStartLoadingScreen;
}

void zGameRemoveSceneServices()
{
    zSceneRemoveDuties(SCENE_OWNER_GAME_FRAME);
    g_sceneQueries[SCENE_QUERY_PAUSED] = nullptr;
    g_sceneQueries[SCENE_QUERY_SCENE_SWITCHING] = nullptr;
    g_sceneCalls.gameStateSwitch = nullptr;
    g_sceneCalls.startLoadingScreen = nullptr;
}

void zSceneStartLoadingScreen(uint32_t fromScene, uint32_t toScene)
{
    g_game.ui->LoadingScreenStart(fromScene, toScene);
}

// Works on the numeric order of the states: 0 and 1 are title, 2 to 5 pause, 6 to 10 game, and
// anything else gives eGameMode_Count. Reordering the enumeration would break it.
eGameMode GameModeFromGameState(Sext::eGameStateCombined state)
{
    const int s = static_cast<int>(state);
    if (s >= 6 && s <= 10)
        return eGameMode_Game;
    if (s >= 2 && s <= 5)
        return eGameMode_Pause;
    if (s >= 0 && s <= 1)
        return eGameMode_Title;
    return eGameMode_Count;
}

Sext::eGameStateCombined zGameStateGet()
{
    return gGameState;
}

eGameMode zGameModeGet()
{
    return gGameMode;
}

_GameOstrich zGameGetOstrich()
{
    return gGameOstrich;
}

void zGameSetOstrich(_GameOstrich ostrich)
{
    gGameOstrich = ostrich;
}

// The mode changes first, so the sound and cinematic transitions run while gGameState still holds
// the old state. Switching to the current state sends no event.
void zGameStateSwitch(Sext::eGameStateCombined state)
{
    const eGameMode mode = GameModeFromGameState(state);
    if (mode != gGameMode)
    {
        if (gGameMode == eGameMode_Game && mode == eGameMode_Pause)
            GameTransitioningModeGameToPause();
        else if (gGameMode == eGameMode_Pause && mode == eGameMode_Game)
            GameTransitioningModePauseToGame();
        gGameMode = mode;
    }
    if (state == gGameState)
        return;
    // Stored before the event goes out, so a dispatcher that asks for the state sees the new one.
    // FE_YES delivers to disabled dispatchers too.
    gGameState = state;
    Sext::EventNotifyDispatcher_CombinedGameState params;
    params.param0 = state;
    zEntEventAllOfType(nullptr, 0, kEventGameStateChanged, &params, sizeof params, kDispatcherType, FE_YES);
}

// Adds the side effects of a change: leaving for the menu, and stopping or restarting the game
// timer. Callers of plain zGameStateSwitch get neither.
void zGameStateSwitchEvent(Sext::eGameStateCombined state)
{
    const Sext::eGameStateCombined oldState = gGameState;
    const eGameMode oldMode = gGameMode;
    zGameStateSwitch(state);
    if (gGameState == oldState)
        return;
    if (state == eState_Game_Exit)
    {
        // Leaving drops the serialized scene state and makes the menu the next scene; the timer is
        // not touched on this path.
        xSerialWipeMainBuffer();
        zPlayerResourcesSetNextScene(kSceneIDMenuStart);
        return;
    }
    if (!globals.timingGame)
        return;
    // Counts played time only. With lastGameTick at 1000, a pause at 1500 adds 500; resuming at
    // 4000 sets the tick to 4000, so the 2500 paused ticks are left out.
    if (oldMode == eGameMode_Game && gGameMode == eGameMode_Pause)
        globals.gameTimer += OSGetTime() - globals.lastGameTick;
    else if (oldMode == eGameMode_Pause && gGameMode == eGameMode_Game)
        globals.lastGameTick = OSGetTime();
}

bool zGameCinematicRunning()
{
    return globals.runningCinematic != nullptr;
}

bool zGameFMVPlaying()
{
    return globals.fmvPlaying;
}

// Title mode counts as paused, and so does a cinematic that does not let all objects update.
bool zGameIsPaused()
{
    if (gGameMode == eGameMode_Pause || gGameMode == eGameMode_Title)
        return true;
    return zGameIsInPureCinematic();
}

bool zGameIsInPureCinematic()
{
    return globals.runningCinematic && !g_game.ui->CinematicAllObjectsUpdate(globals.runningCinematic);
}

// Answers 0 for no, 1 for yes and 2 when a pad went missing during gameplay. The pad is checked
// before the movie and the fade, so 2 is returned even while those would refuse a pause.
int zGameOkToPause()
{
    if (zGameIsPaused() || zPlayers().AllControlOff())
        return 0;
    int record = 0;
    if (xTRCPadFindFirstPadState(record, TRC_PadStateMissingDuringGameplay))
        return 2;
    return !g_game.ui->PauseMoviePlaying() && zSceneIsNotFading() ? 1 : 0;
}

void zGamePause(Sext::eGameStateCombined state)
{
    // A second pause does not replace the state of the first.
    if (gGameMode == eGameMode_Pause)
        return;
    g_game.ui->LetterboxOff();
    zGameStateSwitch(state);
    g_game.ui->RumbleStopAll();
}

// Returns true even when the game is already paused, in which case zGamePause leaves the state as
// it was.
bool zGamePauseIfPossible(Sext::eGameStateCombined state)
{
    // The state the game is in decides, not the one the pause would keep.
    if (gGameOstrich != eGameOstrich_InScene || g_game.ui->FrontEndMenuRunning() ||
        gGameState == eState_Game_SceneSwitch || gGameState == eState_Game_FirstTime)
        return false;
    // Types 2 and 3 survive; any other type is replaced by 0 before the pause begins.
    const uint32_t pauseType = g_game.ui->GetPauseType();
    if (pauseType != 2 && pauseType != 3)
        g_game.ui->SetPauseType(0);
    zGamePause(state);
    return true;
}

// Called repeatedly while the scene loads: 0 means call again, 1 means ready, -1 means the scene
// failed. Progress is kept in s_gameInitStage between calls, and both end results rewind it for
// the next scene.
int zGameInit(uint32_t sceneID, const char* path)
{
    if (s_gameInitFirstRun)
    {
        zSceneStartLoadingScreen(0, 0);
        GameResetPlayerStats();
        globals.LoadingScene = true;
        s_gameInitFirstRun = false;
        const uint64_t icons[1] = {zGameAssetUID("Save_Icon_01_UIDRef")};
        TRC::trcModule.saveLoad.SetupImages(zGameAssetUID("Save_Banner_UIDRef"), icons);
        TRC::SetShutdownCallback(ShutdownCB);
    }
    else
        g_game.ui->LoadingScreenStep();

    if (s_gameInitStage == 0)
    {
        g_game.ui->RumbleReset();
        s_gameInitStage = 1;
    }
    if (s_gameInitStage == 1)
    {
        const int ready = zSceneInit(sceneID, g_vapvokReloadVAP != 0, path);
        if (ready < 0)
        {
            s_gameInitStage = 0;
            s_gameInitFirstRun = true;
            globals.LoadingScene = false;
            return -1;
        }
        if (ready == 0)
            return 0;
        // Cleared only now because zSceneInit is given the reload flag on every call while it
        // loads.
        g_vapvokReloadVAP = 0;
        g_vapvokForcePortal = 0;
        g_game.players->InputUpdate();
        // Needs the finished scene, since the player records are read from its assets.
        zGameInitPlayer(sceneID);
        zViewportSceneEnter(*globals.sceneCur);
        s_gameInitStage = 2;
        return 0;
    }
    // Holds the scene back while the save system is busy, unless it is merely freeing its
    // resources.
    if (GameSaveSystemBusy() && !TRC::trcModule.saveLoad.IsFreeingResources())
        return 0;
    s_gameInitStage = 0;
    g_game.effects->RibbonPoolInit();
    globals.LoadingScene = false;
    s_gameInitFirstRun = true;
    return 1;
}

void zGameInitPlayer(uint32_t)
{
    // The scene's player records by player number (1 to 4).
    Sext::xEntPlayerAsset* records[4] = {};
    const int count = xSTAssetCountByType(kPlayerOGType);
    for (int n = 0; n < count; ++n)
    {
        uint32_t size = 0;
        auto* record = static_cast<Sext::xEntPlayerAsset*>(xSTFindAssetByType(kPlayerOGType, n, &size));
        // A record too short for the structure is skipped before any field is read.
        if (!record || size < sizeof(Sext::xEntPlayerAsset))
            continue;
        const uint32_t number = record->PlayerIndex;
        if (number < 1 || number > 4)
        {
            OSReport("zGameInitPlayer: a player record has the player number %u (not 1 to 4); it is left out\n",
                     number);
            continue;
        }
        // Player numbers start at 1, so number 3 fills entry 2. When two records share a number,
        // the later one wins.
        records[number - 1] = record;
    }
    for (int i = 0; i < GamePlayerCount(); ++i)
    {
        if (!records[i])
        {
            OSReport("zGameInitPlayer: the scene has no record for player %d\n", i + 1);
            continue;
        }
        // The chosen character is written into the scene's record first, because the player is
        // initialized from that record.
        records[i]->ChrAsset.Set(zPlayerResourcesGetCharacterAssetID(globals.playerTag[i], static_cast<uint32_t>(i)));
        g_game.players->InitAndReset(i, records[i]);
    }
}

// Polled until it returns true. The first call starts the sound preload; later calls wait for the
// preload and the loading screen, and the remaining steps then run in a single call.
bool zGameSetup()
{
    if (s_gameSetupState == 0)
    {
        globals.beforeFirstFrame = true;
        g_game.sound->FixAssets();
        g_game.sound->PreloadStart();
        s_soundPreloadInProgress = true;
        s_gameSetupState = 1;
    }
    // PreloadStep is not called again once it has reported the end, even if the waits below take
    // more calls.
    if (s_soundPreloadInProgress && !g_game.sound->PreloadStep())
        return false;
    s_soundPreloadInProgress = false;
    // During a shutdown the setup stays unfinished, so the scene does not start.
    if (TRC::IsShutdownInProgress())
        return false;
    g_game.ui->LoadingScreenSetDone(true);
    if (!g_game.ui->LoadingScreenReadyToTerminate())
        return false;

    Scaleform::SFWrap_LoadTextures();
    zSceneSetup();
    // Saved state is applied over the freshly set-up scene, so it has to follow zSceneSetup.
    if (!globals.clearXSerializer)
        zSceneLoad(globals.sceneCur, false);
    g_game.players->StoreCheckPoint(0);
    g_game.sound->FixAssets();
    g_game.sound->PauseMaster(false);
    g_game.sound->SetCategoryVolume("SFX", 0.0f);
    g_game.sound->MuteCategory("master", false);
    g_game.sound->StartMasterFade();
    xGroup::AddAllPlayers();
    zEntEventAllOfType(nullptr, 0, kEventDispatcherSceneSetup, nullptr, kDispatcherType, FE_YES);
    // Every object receives one event before the next is sent, so the late handlers can count on
    // SceneBegin having gone round.
    for (const uint32_t event : {eEventSceneBegin, eEventSceneBeginLate, eEventSceneEnter})
        zEntEventAll(nullptr, 0, event, nullptr);
    if (gLevelChanged)
        zEntEventAll(nullptr, 0, eEventLevelBegin, nullptr);
    if (xglobals->updateMgr)
        xUpdateCull_Update(xglobals->updateMgr, 100);
    zViewportSceneSetup();
    // Replaces the checkpoint stored above, now that the scene events and the viewport setup have
    // run.
    g_game.players->StoreCheckPoint(0);
    globals.beforeFirstFrame = false;
    s_gameSetupState = 0;
    if (!globals.showMenuOnBoot)
        TRC::trcModule.trcPadManager.EnforcePadActivity(0);
    return true;
}

// Runs after zGameSetup and before the first zGameLoopBody; it rewinds the per-scene counters and
// the attract clock.
void zGameLoopStartup()
{
    // Ten loop frames count this down and the eleventh sets eGameOstrich_InScene; while another
    // value stands, zGamePauseIfPossible refuses.
    ostrich_delay = kOstrichDelayFrames;
    if (globals.timeGameAfterPortal)
    {
        globals.lastGameTick = OSGetTime();
        globals.timingGame = true;
    }
    zGameStateSwitch(eState_Game_Playing);
    sAttractMode_timer = globals.settings.AttractModeDuringGameplay;
    numResets = 0;
    gSceneFrameCount = 0;
    globals.fmvJustFinished = false;
}

// Runs one frame in a fixed order. Simulation steps stop while paused, but the pads, rumble,
// modules, effects and interface go on.
int zGameLoopBody()
{
    // 1. The pending autosave.
    if (globals.needAutoSave && !GameSaveSystemBusy() && !Graphics::HasMovie())
    {
        // The request stays set until no save and no movie is in the way, so an autosave is
        // delayed rather than lost.
        zSceneSaveGameIfPossible();
        globals.needAutoSave = false;
    }
    // 2. The frame time; 3. the loop statistics.
    sTimeElapsed = zGameFrameTime(Globals::dt);
    GameUpdateLoopStatistics();
    // 4. The pads and the controller requirements.
    g_game.players->InputUpdate();
    for (int port = 0; port < 4; ++port)
        xTRCUpdate(port);
    // 5. The attract timeout during gameplay.
    GameUpdateAttractMode(sTimeElapsed);
    // 6. The scene.
    const float dt = sTimeElapsed;
    globals.update_dt = dt;
    // Sampled before the scene update, so that players, physics and cameras follow one answer even
    // if the scene pauses the game during this frame.
    const bool paused = zGameIsPaused();
    zSceneUpdate(dt);
    // 7. The players and the subtitles.
    zCinematic* cinematic = globals.runningCinematic;
    if (!paused || (cinematic && g_game.ui->CinematicPlayersUpdate(cinematic)))
    {
        for (int i = 0; i < GamePlayerCount(); ++i)
        {
            if (!zPlayers().IsHidden(i))
                g_game.players->Update(i, globals.sceneCur, dt);
        }
        g_game.ui->SubtitlesUpdate(dt);
    }
    // 8. The game modules after the players.
    zModule::Mgr_PostPlayerTimestep(dt);
    // 9. Combat, bombs and the physics world.
    if (!paused || (cinematic && g_game.ui->CinematicPhysicsUpdates(cinematic)))
    {
        g_game.combat->Update(dt);
        // The bombs are updated on both sides of the physics step, so the order of these calls
        // matters.
        g_game.bombs->UpdateInUpdate();
        g_game.physics->UpdateSimWorld(dt);
        g_game.bombs->UpdateInHavok();
    }
    // 10. Rumble.
    for (int i = 0; i < GamePlayerCount(); ++i)
        g_game.players->UpdateRumble(i, gGameMode == eGameMode_Pause, dt);
    // 11. The cameras.
    if (!paused)
        zViewportUpdate(dt);
    else
        g_game.cameras->RefreshPausedCamera();
    // 12. Lens flares, the particle batch and the top text.
    g_game.effects->LensFlareUpdate(dt);
    const int64_t waitStart = OSGetTime();
    g_game.effects->ParticleBatchPreRender();
    gwait_time += OSGetTime() - waitStart;
    g_game.ui->PrintTopText();
    // 13. The mode.
    const int result = zGameUpdateMode();
    // 14. Frame counts and the ostrich.
    ++gFrameCount;
    ++gSceneFrameCount;
    // The count has already been raised, so the first frame after a state reset is frame 1.
    zFrameOutputsAfterFrame(gFrameCount);
    if (ostrich_delay <= 0)
        gGameOstrich = eGameOstrich_InScene;
    else
        --ostrich_delay;
    // 15. The user interface.
    g_game.ui->Render();
    // 16. Leaving after a pause.
    if (!zGameIsPaused() && gExitAfterPause)
    {
        // Done after the mode update, so the exit state is first handled there in the next frame,
        // although the answer below already sees it.
        zGameStateSwitchEvent(eState_Game_Exit);
        gExitAfterPause = false;
    }
    // 17. The answer.
    if (gGameMode == eGameMode_Game && gGameState != eState_Game_Playing && gGameState != eState_Game_SceneSwitch)
        return GAME_LOOP_TO_MENU;
    return result ? GAME_LOOP_NEXT_SCENE : GAME_LOOP_STAY;
}

// Returns 1 only when a portal leads out of the loaded scene; the loop then answers
// GAME_LOOP_NEXT_SCENE.
int zGameUpdateMode()
{
    if (gGameMode != eGameMode_Game)
        return 0;
    switch (gGameState)
    {
    case eState_Game_Playing:
        // Game time advances by the scaled step, and only in the playing state, so slowdown slows
        // it and pauses stop it.
        iTimeGameAdvance(sTimeElapsed);
        if (g_game.players->UserSceneReset())
        {
            g_vapvokResetOnly = 0;
            zSceneReset();
        }
        break;
    case eState_Game_SceneSwitch:
    {
        // The state is kept, so the switch is tried again every frame until saving and movies have
        // ended.
        if (GameSaveSystemBusy() || Graphics::HasMovie() || !globals.sceneCur)
            break;
        const zPortalPending& portal = globals.sceneCur->pendingPortal;
        const uint32_t id = portal.GetSceneID();
        // The same scene id normally means a move within the scene; either flag forces a full
        // change.
        if (id != globals.sceneCur->sceneID || g_vapvokReloadVAP || g_vapvokForcePortal)
        {
            // The markers are copied out because the portal belongs to the scene that is about to
            // be left.
            const int markers = std::min(portal.GetDirectionIDCount(), 4);
            for (int i = 0; i < markers; ++i)
                sPlayerMarkerStartID[i] = portal.GetDirectionID(i);
            sPlayerMarkerStartTotal = static_cast<uint32_t>(markers);
            zMainSetNextScene(id, portal.GetScenePath());
            return 1;
        }
        GameSwitchWithinScene();
        break;
    }
    case eState_Game_Exit:
        sGameOverTimer = 0.0f;
        break;
    default:
        break;
    }
    return 0;
}

// Answers true once no save is running and the sound is ready; each call also advances the save
// data, so it must be called again after a false.
bool ShutdownCB()
{
    System::gSysForceExit = true;
    TRC::g_saveData.Update(0.0f);
    return !TRC::g_saveData.isSaving && g_game.sound->ReadyToExit();
}

void zGameExit()
{
    g_game.ui->RumbleReset();
    zViewportSceneExit();
    // The reload flag is still set here; zGameInit clears it after the next scene has loaded.
    zSceneExit(g_vapvokReloadVAP != 0);
}

void iTimeSetGame(float seconds)
{
    sGameTime = seconds;
}

void iTimeGameAdvance(float seconds)
{
    sGameTime += seconds;
}

// Returns the state machine to its values before the first scene. The loop statistics, the attract
// clock and ostrich_delay are left alone; zGameLoopStartup sets the last two.
void zGameResetState()
{
    gGameState = eState_Game_Dead;
    gGameMode = eGameMode_Count;
    gGameOstrich = eGameOstrich_Loading;
    s_gameInitFirstRun = true;
    s_gameInitStage = 0;
    s_gameSetupState = 0;
    s_soundPreloadInProgress = false;
    gExitAfterPause = false;
    g_vapvokReloadVAP = g_vapvokForcePortal = g_vapvokResetOnly = 0;
    std::fill(std::begin(sPlayerMarkerStartID), std::end(sPlayerMarkerStartID), 0);
    sPlayerMarkerStartTotal = 0;
    sGameTime = 0.0f;
    gFrameCount = gSceneFrameCount = 0;
}
