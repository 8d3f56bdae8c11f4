// A platform's free motion: seventeen timed channels, each started by an event,
// that move the platform along its local or the world axes, turn it about its
// local or the world axes, turn it to a set orientation, or scale it. Each
// channel runs a trapezoid speed profile (acceleration, cruise, deceleration)
// that covers exactly the amount asked, and announces its end with its own
// finish event from the platform to itself.
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

class zPlatform;
namespace Sext {
struct EventAny;
}

constexpr int kPlatFMChannels = 17;

// The free-motion channels (bit and index):
//   0-2   move along the local X, Y, Z axis
//   3-5   move along the world X, Y, Z axis
//   6-8   turn about the local X, Y, Z axis (radians)
//   9-11  turn about the world X, Y, Z axis (radians)
//   12    turn from startQuat to destQuat (amount 1)
//   13    scale all three axes (amount: the scale factor minus 1)
//   14-16 scale the X, Y, Z axis alone
enum : int
{
    PLATFM_MOVE_LOCAL_X = 0,
    PLATFM_MOVE_WORLD_X = 3,
    PLATFM_ROTATE_LOCAL_X = 6,
    PLATFM_ROTATE_WORLD_X = 9,
    PLATFM_ROTATE_TO_ORIENTATION = 12,
    PLATFM_SCALE_UNIFORM = 13,
    PLATFM_SCALE_X = 14,
};

// A platform's channels (allocated only for free-motion platforms). Times are
// seconds left on the channel's timer, which counts down from totalTime to 0.
struct zPlatFMRunTime
{
    uint32_t animChannelFlags; // bit i: channel i running
    float timer[kPlatFMChannels];         // time left
    float totalTime[kPlatFMChannels];     // the duration
    float accelTime[kPlatFMChannels];     // the timer value at which the acceleration ends
    float decelTime[kPlatFMChannels];     // the timer value at which the deceleration begins
    float maxSpeed[kPlatFMChannels];      // the cruise speed (amount per second)
    float distRemaining[kPlatFMChannels]; // the part of the amount not yet applied
    float total_change[kPlatFMChannels];  // the amount
    xQuat startQuat; // the orientation when the orientation channel started
    xQuat destQuat;  // the orientation it turns to
};

// Starts (or restarts, replacing its schedule) channel `channel`, whose bit is
// `mask`. values: (amount, duration, acceleration time, deceleration time), or
// for the orientation channel (duration, acceleration time, deceleration
// time) with amount 1. A duration within 1e-5 of 0 becomes 1e38 (the channel
// never ends in practice); a negative duration applies the whole amount in the
// next update.
void zPlatFM_EventSetup(zPlatform* plat, const float* values, int channel, unsigned int mask);

// Every channel stopped and cleared; startQuat and destQuat = the model's
// orientation now (the platform's reset).
void zPlatFM_Reset(zPlatform* plat);

// One update of dt seconds of the running channels, in channel order, then the
// timers; a channel whose timer runs out stops and sends its finish event.
// The caller skips it while the free motion is paused.
void zPlatFM_Update(zPlatform* plat, float dt);

// FMMoveToEntity, which a move-point platform answers too.
inline constexpr uint32_t kEventFMMoveToEntity = 0x06F92919;

// The free-motion events: the channel starters, FMMoveToEntity and
// FMSetTargetOrientation. True when `event` is one of them: handled by a
// free-motion platform, ignored by a platform of another motion kind.
bool zPlatFM_Event(zPlatform* plat, uint32_t event, Sext::EventAny* params);

// Where FMMoveToEntity takes a platform: a direction's location, a move
// point's position or any other object's model position. False when the uid
// names no such live object.
bool zPlatFM_TargetPosition(uint64_t id, xVec3& out);
