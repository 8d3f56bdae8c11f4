// The engine part of the older engine's run-time state, xGlobals, which the
// game's one global object (zGlobals, Game/Frame/zGlobals.h) derives from; `xglobals`
// points at it for core code that only knows this part. Every field has its
// initial value here, so the object is constant-initialised; "ini" marks the
// fields the game's start-up reads from "qx09.ini".
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class zPlayer;
struct xUpdateCullMgr;
struct zScene;

struct zPlayerContainer
{
    zPlayer* playerArray[4] = {};
    int numPlayers = 0;
};

struct xGlobals
{
    int profile = 0;
    char profFunc[6][128] = {};            // ini: six debug function names
    xUpdateCullMgr* updateMgr = nullptr;   // the scene's update culling
    int sceneFirst = 1;                    // the first scene since boot
    char sceneStart[128] = {};             // ini "BOOT": the start scene's name, lower case
    uint32_t sceneStartID = 0;             // its scene id
    int option_vibration[4] = {};          // ini for player 1: vibration per player
    int default_option_subtitles = 0;      // ini
    int option_subtitles = 0;              // ini; forced on in some languages
    uint32_t slowdown = 0;                 // the frame time is divided by 2 to this power
    float update_dt = 0.0f;                // the game loop's last frame time, seconds
    uint32_t dumpCutscene = 0;
    uint32_t dumpCinematics = 0;           // ini
    char dumpCinematicsFilePrefix[31] = "cinematic_dump"; // ini
    float dumpCinematicsFrameRate = 30.0f; // ini
    int16_t ForceCutscene = 0;
    bool NoMusic = false;                  // ini
    bool NoSoundFX = false;                // ini
    bool NoCutscenes = false;              // ini
    bool NoPadCheck = false;               // ini
    bool skippableCutscenes = false;       // ini
    bool wiiPerformanceWarnings = false;   // ini
    bool firstStartPressed = false;        // the player started the game from the front end
    bool fromLauncher = false;
    bool skipAssertWithController = false;
    bool showReleaseMemInfo = false;
    bool realVine = false;                 // ini
    xVec3 sound3DListenerPosition[4] = {}; // per viewport
    bool FlashWIP = false;                 // ini
    bool inLoadingScreen = false;
    bool LoadingScene = false;             // zGameInit is loading a scene
    bool InitializingLoadingScreen = false;
    uint32_t minVSyncCnt = 0;
    bool autoSaveFeature = false;
    bool skipAsserts = false;              // ini
    bool beforeFirstFrame = false;         // during zGameSetup
    zPlayerContainer players;
    zScene* sceneCur = nullptr;            // the current scene
    char watermark[127] = {};              // ini
    uint8_t watermarkAlpha = 48;           // ini
    float watermarkSize = 40.0f;           // ini
    bool showMenuOnBoot = true;            // ini
    bool enableHUD = false;                // ini
    bool enableLetterboxDuringCinematic = true; // ini
    bool forceSelectDevice = false;
    bool allowPadActiveOnStart = true;
    uint32_t autoSaveSlot = 0;             // save slot of the autosave (1 to 3; 0: none)
    bool inSystemMessage = false;          // a console-requirement message is up
    bool clearXSerializer = false;         // skip restoring the scene from the save state at set-up
    bool AutoSaving = false;               // an autosave is running
    bool acceptButtonFlipped = false;      // the accept and cancel buttons are swapped
    bool allowDeviceLostTRC = false;
    int playerPort = -1;                   // game ports of players 1 and 2 (-1: none)
    int player2Port = -1;
    bool enableWireFrameDebugger = false;  // ini
    bool enableWireFrameDebuggerConvexShapes = false; // ini
    float wireFrameDebuggerDrawDistance = 15.0f;      // ini
};

extern xGlobals* const xglobals;
