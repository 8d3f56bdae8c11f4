// What the bounce objects (trampolines, springboards and the bouncers of
// trampolines and NPCs) share: the events a bounce sends and the hand-over of
// a launch velocity to a player.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class zPlayer;

namespace zBounceEvents {
// From the hero to the bouncer it bounces on for the first time in a row.
constexpr uint32_t kBounceEnter = 0x12E439D5;
// From the hero to the bouncer it bounced on before (also when its bounce ends).
constexpr uint32_t kBounceLeave = 0x2B22FDD3;
// From a bouncer's owner to itself after each bounce.
constexpr uint32_t kBounced = 0x8DC39991;
} // namespace zBounceEvents

// The player leaves at `velocity` (units a second): the frame's velocity to
// apply (frame mode 0x4) and the character controller's linear velocity.
void zBounceLaunchPlayer(zPlayer* player, const xVec3& velocity);
