// The game's one global state object.
#include "Game/Frame/zGlobals.h"

// Holds the shared game state and a base-class pointer to the same object, so a write through
// either name is seen through both. The reset restores the fields it lists; others, such as
// settings and pickupTable, keep their values.
constinit zGlobals globals;
xGlobals* const xglobals = &globals;

void zGlobalsResetRunTime()
{
    globals.sceneFirst = 1;
    globals.fmvPlaying = false;
    globals.needAutoSave = false;
    globals.loadSavedCheckpoint = false;
    globals.timingGame = false;
    globals.timeGameAfterPortal = false;
    globals.resettingSave = false;
    globals.unpauseFromSystem = false;
    globals.cameraControlOff = false;
    globals.gameTimer = 0;
    globals.lastGameTick = 0;
    globals.curCheckPointUID = 0;
    globals.maxLevelUnlocked = 0;
    globals.subGameType = 0;
    globals.autoSaveSlot = 0;
    globals.autoSaveRequestor = nullptr;
    globals.AllowIdleExtra = true;
}
