// What the older engine's core asks of the user interface.
#pragma once

#include <cstdint>

// The pause menu's type.
uint32_t zUIGetPauseType();

// The user interface takes input (off while a controller is missing, among others).
namespace zUI {
extern bool bAllowInput;
}

struct UIMgr
{
    static bool uiDisabledWhenPadMissing; // input held off for a missing controller
    static bool alreadyPaused;            // the pause for a missing controller was made
};

// The front-end menu runs.
bool zFrontEndMenuRunning();
