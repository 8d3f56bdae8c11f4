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

class zPlayer;
namespace System {
class JsonWriter;
}

// The hero's kept maximum hit points, which the save's hero part writes and
// reads (null: the hero's current maximum is written, a loaded one goes to the
// hero only).
void zPlayerFrameworkSetHeroMaxHP(float* kept);

// Writes a character's own entries into its object of the state dump's
// "players" (null: none), after the common player's. Returns the writer it
// replaces, which a character class's writer calls first and its removal
// puts back.
using zPlayerDumpWriter = void (*)(System::JsonWriter& json, const zPlayer& player);
zPlayerDumpWriter zPlayerDumpSetCharacterWriter(zPlayerDumpWriter writer);
