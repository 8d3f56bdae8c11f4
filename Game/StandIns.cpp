// Stand-ins for services of subsystems that are not built yet; each answers as
// its subsystem does when nothing is going on. The module stand-in of the game
// frame names them once at start-up.
#include "Core/x/xTRCPad.h"
#include "Game/zUI.h"

// The user interface: no pause menu.
uint32_t zUIGetPauseType()
{
    return 0;
}

// The game's controller records: none is in any state.
bool xTRCPadFindFirstPadState(int& i, xTRCPadState)
{
    i = -1;
    return false;
}

int xTRCPadGetPadPort(int)
{
    return -1;
}
