// The game's state machine and loop: the game state, the game mode derived
// from it and the "ostrich" (in a scene, loading or playing a movie); the start
// of a scene (zGameInit, zGameSetup, zGameLoopStartup), the per-frame game step
// zGameLoopBody with the older engine's frame time, the mode update that
// performs portal switches and user resets (zGameUpdateMode), the end of a
// scene (zGameExit) and the pause rules.
#pragma once

#include "Core/x/xGameServices.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

enum _GameOstrich
{
    eGameOstrich_Loading = 0,
    eGameOstrich_PlayingMovie = 1,
    eGameOstrich_InScene = 2,
    eGameOstrich_Total = 3,
};

// zGameLoopBody's answers.
enum
{
    GAME_LOOP_STAY = 0,
    GAME_LOOP_NEXT_SCENE = 1,
    GAME_LOOP_TO_MENU = 2,
};

// Sent with the new state (one integer) to every dispatcher when the state changes.
constexpr uint32_t kEventGameStateChanged = 0xB32A134C;
// Sent to every dispatcher when a scene has been set up.
constexpr uint32_t kEventDispatcherSceneSetup = 0x9C6A5D64;

// 6..10 Game, 2..5 Pause, 0..1 Title, anything else Count.
eGameMode GameModeFromGameState(Sext::eGameStateCombined state);

_GameOstrich zGameGetOstrich();
void zGameSetOstrich(_GameOstrich ostrich);

// Paused in Pause and Title mode, and while a cinematic runs that does not let
// every object update.
bool zGameIsPaused();
bool zGameIsInPureCinematic();
// 0: not now; 1: yes; 2: a controller is missing during gameplay.
int zGameOkToPause();

// One step of a scene start: 1 when the scene is loaded, 0 while it loads, -1
// when it cannot start (its packs could not be loaded; reported).
int zGameInit(uint32_t sceneID, const char* path);
void zGameInitPlayer(uint32_t sceneID);
bool zGameSetup();
void zGameLoopStartup();
// The uid of the loaded asset of that name (its name record's); 0 when none.
uint64_t zGameAssetUID(const char* name);

// The older engine's frame time for the engine's step (seconds): clamped to
// [0.00001, 0.1], 1/60 s on the first frame after a movie, scaled by a running
// cinematic and, while not paused, divided by 2 to the power of "slowdown".
float zGameFrameTime(float step);
// One frame of play: GAME_LOOP_STAY, GAME_LOOP_NEXT_SCENE or GAME_LOOP_TO_MENU.
int zGameLoopBody();
// 1 when a switch to another scene was requested.
int zGameUpdateMode();
void zGameExit();
// The game's answer to the power and reset buttons: true once nothing is being
// saved and the sound is ready to stop.
bool ShutdownCB();

void iTimeSetGame(float seconds);
void iTimeGameAdvance(float seconds);

// Installs the game frame's duties (the game modules' hooks, the viewports) and
// the state machine's answers in the scene's lifecycle; the removal takes them
// out again at shutdown.
void zGameInstallSceneServices();
void zGameRemoveSceneServices();
// Starts the loading screen between two scenes (0: none), unless it runs.
void zSceneStartLoadingScreen(uint32_t fromScene, uint32_t toScene);

// Forgets every scene start in progress and puts the state machine back to
// its state before boot (a new run in the same process).
void zGameResetState();

// Debug switches of the frame time: a super-slow frame time, and a frame skip
// of N that makes N - 1 of every N frames almost stand still.
namespace PerfDisplay {
extern bool superSlow;
extern int frameSkip;
bool IsSuperSlowOn();
int FrameSkip();
} // namespace PerfDisplay

extern Sext::eGameStateCombined gGameState;
extern eGameMode gGameMode;
extern _GameOstrich gGameOstrich;
extern int ostrich_delay;
extern float sTimeElapsed;     // the older engine's frame time, seconds
extern float gRealTimeElapsed; // before clamping and scaling
extern float sGameTime;        // the game clock, seconds
extern uint32_t gFrameCount;
extern uint32_t gSceneFrameCount;
extern bool gExitAfterPause;
extern float sGameOverTimer;
extern int g_vapvokReloadVAP;
extern int g_vapvokForcePortal;
extern int g_vapvokResetOnly;
extern uint64_t sPlayerMarkerStartID[4];
extern uint32_t sPlayerMarkerStartTotal;
extern float sAttractMode_timer;
