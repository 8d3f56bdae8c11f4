// Per-frame globals of the update thread.
#pragma once

#include "Engine/Math/RandomTwist.h"

namespace Globals {

// Seconds of the current update frame; written once per frame step before any
// update handler runs.
extern float dt;
// 0 after start-up; incremented at the very start of every frame step.
extern int updateFrameNumber;
// The update thread's random numbers, seeded with kUpdateRandomSeed at start-up.
extern Math::RandomTwist updateRandomizer;
// Environment light kit handle, owned by the environment set-up.
extern void* g_EnviromentLightKit;

constexpr unsigned kUpdateRandomSeed = 824465048; // 0x31245698

} // namespace Globals
