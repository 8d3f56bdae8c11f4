// Stand-ins for services of subsystems that are not built yet; each answers as
// its subsystem does when nothing is going on.
#include "Core/x/xGameServices.h"

// The user interface's input switches, which nothing reads until it exists.
namespace zUI {
bool bAllowInput = true;
}
bool UIMgr::uiDisabledWhenPadMissing = false;
bool UIMgr::alreadyPaused = false;
bool UIMgr::returningToTitle = false;
