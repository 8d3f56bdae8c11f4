// The player framework installed into the game as one set: the answers to
// the core's questions about players, the player packs (the roster), the game
// frame's and the scene's calls, what combat asks of players, the players'
// parts of the save state and the scene duties the players own.
#pragma once

// Installs the whole set in place of the stand-ins (false, reported, when a
// set is installed already); the remove puts the stand-ins back.
bool zPlayerFrameworkInstall();
void zPlayerFrameworkRemove();
// Whether the set is installed: the players of `globals` are then the roster's.
bool zPlayerFrameworkInstalled();
