// The stand-in for the hero on foot until the hero is built: a common player
// named as the hero that runs all eighteen common actions together (the one
// character in which the complete idle, walk, run, jump, fall, land, ledge and
// defeated actions play), enters them as a character would (walk start from
// idle, the jump, hit and custom sequences from the ground states, the fall to
// death from the fall), reads the hero's movement tuning and answers the
// hero-only queries as a hero at rest (no goo, no power-up). The roster's
// first kind ("PLYS") creates it; the hero replaces the create function.
#pragma once

#include "Game/Players/zCommonPlayer.h"

class zPlayer;

// Creates the stand-in (its memory from the player tag); null when memory is short.
zPlayer* zStandInHeroCreate();
