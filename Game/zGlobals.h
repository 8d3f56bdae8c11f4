// The older engine's run-time state, `globals` (engine part `xGlobals`, which
// `xglobals` points at). Only the fields that the built subsystems read are here
// so far, in the order of the full object, with the initial values the game
// gives them; the game's start-up (which reads most of them from "qx09.ini")
// and the remaining fields come with the game frame.
#pragma once

#include <cstdint>

class xBase;
class zCinematic;
struct xUpdateCullMgr;
struct zScene;

struct xGlobals
{
    xUpdateCullMgr* updateMgr = nullptr; // the scene's update culling
    int sceneFirst = 1;                  // the first scene since boot
    int option_vibration[4] = {};        // vibration option per player
    int default_option_subtitles = 0;
    int option_subtitles = 0;            // subtitles on
    unsigned int dumpCutscene = 0;       // the cutscene-dump switch
    bool NoPadCheck = false;             // no controller message (debug switch)
    bool skippableCutscenes = false;
    bool autoSaveFeature = false;
    zScene* sceneCur = nullptr;          // the current scene
    bool enableHUD = false;
    unsigned int autoSaveSlot = 0;       // save slot of the autosave (1 to 3; 0: none)
    bool clearXSerializer = false;       // skip restoring the scene from the save state at set-up
    bool AutoSaving = false;             // an autosave is running
    bool acceptButtonFlipped = false;    // the accept and cancel buttons are swapped
    int playerPort = -1;                 // game ports of players 1 and 2 (-1: none)
    int player2Port = -1;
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
    float Gravity = 30.0f;
};

struct zCheckPoint
{
    uint64_t initCamID = 0;
};

struct zGlobals : xGlobals
{
    zGlobalSettings settings;
    zCheckPoint checkPoint;
    uint64_t curCheckPointUID = 0; // the active checkpoint
    uint32_t playerTag[4] = {};    // character tag per player
    zCinematic* runningCinematic = nullptr;
    xBase* autoSaveRequestor = nullptr; // asked for the autosave
    int64_t gameTimer = 0;              // play time, console ticks
    int64_t lastGameTick = 0;           // tick when play time last resumed
    int maxLevelUnlocked = 0;
    bool fmvPlaying = false;            // a full-screen movie plays
    bool loadSavedCheckpoint = false;
    bool timingGame = false;            // play time is being counted
    bool timeGameAfterPortal = false;   // count from the next scene's start
    bool resettingSave = false;
    zGlobalDemoType demoType = zDT_NONE;
    uint32_t subGameType = 0;
    float BWSwitchTime = 0.0f;          // black-and-white switch, seconds
    float BWSwitchTimerTick = 0.0f;
    bool BWSwitchReversed = false;
    bool EverDieInStoryLevel = false;
};

extern zGlobals globals;
extern xGlobals* const xglobals;
