// The older engine's run-time state, `globals` (engine part `xGlobals`). Only the
// fields that the built subsystems read are here so far, with the initial values
// the game gives them; the game's start-up (which reads most of them from
// "qx09.ini") and the remaining fields come with the game frame.
#pragma once

#include <cstdint>

struct zScene;

struct xGlobals
{
    int sceneFirst = 1;               // the first scene since boot
    int option_vibration[4] = {};     // vibration option per player
    int option_subtitles = 0;         // subtitles on
    zScene* sceneCur = nullptr;       // the current scene
    bool enableHUD = false;
    bool acceptButtonFlipped = false; // the accept and cancel buttons are swapped
    int playerPort = -1;              // game port of player 1 (-1: none)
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

struct zGlobals : xGlobals
{
    uint32_t playerTag[4] = {}; // character tag per player
    zGlobalDemoType demoType = zDT_NONE;
    uint32_t subGameType = 0;
};

extern zGlobals globals;
