// The older engine's run-time state: the one global object `globals` (class
// zGlobals, engine part xGlobals, which `xglobals` points at for core code that
// only knows the engine part). Every field has its initial value here, so the
// object is constant-initialised: it holds these values before any static
// constructor of any file runs, whatever their order. "ini" marks the fields
// the game's start-up reads from "qx09.ini" (zMainInit); they start at the
// file's defaults. The run-time part is reset at every boot
// (zGlobalsResetRunTime).
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class xBase;
class zCinematic;
class zPlayer;
struct xUpdateCullMgr;
struct zScene;
struct zAssetPickupTable;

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

enum zGlobalDemoType : uint32_t
{
    zDT_NONE = 0,
    zDT_E3 = 1,
    zDT_PUBLICITY = 2,
    zDT_OPM = 3,
    zDT_PS3 = 4,
    zDT_LAST = 5,
};

struct zGlobalSettings
{
    uint16_t AnalogMin = 0;
    uint16_t AnalogMax = 0;
    uint32_t TakeDamage = 1;            // ini: 1 unless "NoDamage"
    float DamageInvincibility = 0.7f;   // ini, seconds
    float Gravity = 30.0f;              // ini
    uint8_t AttractModeDuringGameplay = 0; // ini: idle seconds before the attract screen (0: never)
    uint8_t DisableScaleformRenderingInMasterDuringCinematics = 0; // ini
    uint8_t ShowTimecodeDuringCinematics = 0;                      // ini
    uint8_t pad = 0;
    float CameraFOV = 99.0f * 0.0174533f; // ini (degrees there), radians
};

struct zCheckPoint
{
    uint64_t initCamID = 0;
    bool* jsp_active = nullptr;
};

struct zGlobals : xGlobals
{
    zGlobalSettings settings;
    zCheckPoint checkPoint;
    uint64_t curCheckPointUID = 0;       // the active checkpoint
    uint32_t playerTag[4] = {};          // character tag per player
    zAssetPickupTable* pickupTable = nullptr;
    zCinematic* runningCinematic = nullptr;
    xBase* autoSaveRequestor = nullptr;  // asked for the autosave
    int64_t gameTimer = 0;               // play time, console ticks
    int64_t lastGameTick = 0;            // tick when play time last resumed
    char startDebugMode[32] = {};
    uint32_t noMovies = 0;               // ini
    uint32_t boundUpdateTime = 0;
    int maxLevelUnlocked = 0;
    bool bAllowMasterCheats = false;     // ini
    bool enableFriendlyFly = false;      // ini
    bool stopCurrentConversation = false;
    bool fmvJustFinished = false;        // the next frame takes 1/60 s
    bool fmvPlaying = false;             // a full-screen movie plays
    bool playerLoaded = false;
    bool needAutoSave = false;           // the game loop saves when the save system is idle
    bool loadSavedCheckpoint = false;
    bool timingGame = false;             // play time is being counted
    bool timeGameAfterPortal = false;    // count from the next scene's start
    bool resettingSave = false;
    bool unpauseFromSystem = false;
    bool cameraControlOff = false;
    uint32_t zShow4TO3Marker = 0;
    zGlobalDemoType demoType = zDT_NONE; // ini
    uint32_t subGameType = 0;
    uint32_t firstPlayerAnimSetType = 0;
    float BWSwitchTime = 0.0f;           // black-and-white switch, seconds
    float BWSwitchTimerTick = 0.0f;
    bool BWSwitchReversed = false;
    bool EverDieInStoryLevel = false;
    bool AllowIdleExtra = false;         // true from boot on
};

extern constinit zGlobals globals;
extern xGlobals* const xglobals;

// The run-time part of globals as every boot starts it (zMainInit's first step).
void zGlobalsResetRunTime();
