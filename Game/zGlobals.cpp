// The game's one global state object.
#include "Game/zGlobals.h"

zGlobals globals;
xGlobals* const xglobals = &globals;
