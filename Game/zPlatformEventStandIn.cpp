// Stand-ins for the platform's event table and free-motion channels until
// their own definitions (zPlatformEvent.cpp, zPlatFM.cpp) are linked in: weak,
// so those take their place; events are ignored and no channel runs.
#include "Game/zPlatFM.h"
#include "Game/zPlatform.h"

__attribute__((weak)) int zPlatformEventCB(xBase*, xBase*, unsigned int, Sext::EventAny*)
{
    return 0;
}

__attribute__((weak)) void zPlatFM_Reset(zPlatform*) {}

__attribute__((weak)) void zPlatFM_Update(zPlatform*, float) {}
