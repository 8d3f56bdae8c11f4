// The older engine's run-time state: the one global object `globals` (class
// zGlobals, engine part xGlobals, which `xglobals` points at for core code that
// only knows the engine part). Every field has its initial value here, so the
// object is constant-initialised: it holds these values before any static
// constructor of any file runs, whatever their order. "ini" marks the fields
// the game's start-up reads from "qx09.ini" (zMainInit); they start at the
// file's defaults. The run-time part is reset at every boot
// (zGlobalsResetRunTime).
#pragma once

#include "Core/x/xGlobals.h"
#include "Core/x/xVec3.h"

#include <cstdint>

class xBase;
class zCinematic;
struct zAssetPickupTable;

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

// The run-time part of globals as every boot starts it (zMainInit's first step).
void zGlobalsResetRunTime();
