// What combat and the players ask of the rumble: an attack's rumble emitter (a
// scene object) given a shake magnitude and started on a player's pad, and the
// players' composite effects started on theirs. The rumble installs
// its own; until then the stand-in starts nothing and says so once at
// start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;

class zPlayerInput;

// A rumble made of a time, an intensity, a kind and the shake it gives (the
// common player's effects; unset values 0).
struct zRumbleCompositeEffect
{
    uint32_t id; // the player rumble id
    float time;  // seconds
    float intensity;
    uint32_t type;
    float param1;
    float shakeMagnitude;
    float shakeCycleMax;
    float shakeRotationalMagnitude;
};

class zRumbleEmitters
{
public:
    virtual ~zRumbleEmitters() = default;
    // xRumble::emitterBase::SetShakeMagnitude of the emitter object.
    virtual void SetShakeMagnitude(xBase* /*emitter*/, float /*magnitude*/) {}
    // xRumble::Manager::Add(viewportIndex, the pad at the game port, emitter).
    virtual void Add(unsigned /*viewportIndex*/, int /*gamePort*/, xBase* /*emitter*/) {}
    // xRumble::Manager::Add(viewportIndex, input, effect) of a composite effect.
    virtual void AddComposite(unsigned /*viewportIndex*/, zPlayerInput* /*input*/,
                              const zRumbleCompositeEffect& /*effect*/)
    {
    }
};

// The installed zRumbleEmitters (the stand-in until one is installed).
inline zServiceSeam<zRumbleEmitters> g_rumbleEmitters;
