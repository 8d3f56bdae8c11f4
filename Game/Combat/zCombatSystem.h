// The combat system: once a frame, after all players have updated, the melee
// hit machinery (zCombat::PostUpdate) of every player and NPC that listed
// itself during its own update runs, in listing order. At most 96 entities are
// listed a frame; the list is emptied when the scene's update starts.
#pragma once

#include <cstdint>

class xEnt;

constexpr int kCombatListSize = 96;

// A scene starts: the list and globals.boundUpdateTime at 0.
void zCombatSystemInit();
// First in every scene update: the list emptied.
void zCombatSystemFrameStart();
// Lists `ent` for this frame's combat update when its model has an animation
// player whose first layer has a state, it has a combat object and fewer than
// 96 are listed; otherwise nothing (no report).
void zCombatSystemUpdateEntity(xEnt* ent, float dt);
// The listed entities' combat post-updates; counts globals.boundUpdateTime
// when any is listed.
void zCombatSystemUpdate(float dt);

// The entities listed this frame (until the next frame start).
int zCombatSystemListed();
xEnt* zCombatSystemEntity(int index);

// Puts the combat system in the game's combat place (init at scene start,
// update in the game loop) and its scene duties (init at scene start, the
// frame start first in the scene update); its removal puts the stand-in back.
void zCombatSystemInstall();
void zCombatSystemRemove();
