// Stand-ins for services of subsystems that are not built yet; each answers as
// its subsystem does when nothing is going on. The module stand-in of the game
// frame names them once at start-up.
#include "Game/zUI.h"

// The user interface: no pause menu.
uint32_t zUIGetPauseType()
{
    return 0;
}

// The user interface's input switches, which nothing reads until it exists.
namespace zUI {
bool bAllowInput = true;
}
bool UIMgr::uiDisabledWhenPadMissing = false;
bool UIMgr::alreadyPaused = false;

// No front-end menu runs.
bool zFrontEndMenuRunning()
{
    return false;
}
