// The effects of runtime entities (a laser shot's trail and its spawn,
// looping, ping, death and timeout effects): the effects subsystem's answer
// to the companion's seam, installed at start-up.
#pragma once

#include "Game/Services/zRuntimeEntityFX.h"

#include <vector>

zRuntimeEntityEffects& zRuntimeEntityEffectsBuilt();

// The companions between their Spawned and their Killed (or Exit), for the
// state dump.
const std::vector<const zRuntimeEntityFX*>& zRuntimeEntityEffectsLive();
