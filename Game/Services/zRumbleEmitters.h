// What combat, the players and the game loop ask of the rumble: an attack's
// rumble emitter (a scene object) given a shake magnitude and started on a
// player's pad, the players' composite effects started on theirs, each frame of
// a player's pad rumble, and the stops and resets of the game's states. The
// rumble installs its own; the stand-in starts nothing.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;

class zPlayerInput;
struct xVec3;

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
    virtual void SetShakeMagnitude(xBase* /*emitter*/, float /*magnitude*/) = 0;
    // xRumble::Manager::Add(viewportIndex, the pad at the game port, emitter).
    virtual void Add(unsigned /*viewportIndex*/, int /*gamePort*/, xBase* /*emitter*/) = 0;
    // xRumble::Manager::Add(viewportIndex, input, effect) of a composite effect.
    virtual void AddComposite(unsigned /*viewportIndex*/, zPlayerInput* /*input*/,
                              const zRumbleCompositeEffect& /*effect*/) = 0;
    // xRumble::Manager::Update: one frame of the rumble of a player's pad, at
    // the player's position (seconds; paused: the game is paused).
    virtual void Update(zPlayerInput* input, const xVec3& position, float dt, bool paused) = 0;
    // xRumble::Manager::Reset: every pad's effects cleared, motors stopped.
    virtual void Reset() = 0;
    // xRumble::Manager::StopRumbling: every human pad's motor stopped.
    virtual void StopRumbling() = 0;
};

// The stand-in: starts no rumble.
class zRumbleEmittersStandIn : public zRumbleEmitters
{
public:
    void Update(zPlayerInput*, const xVec3&, float, bool) override {}
    void Reset() override {}
    void StopRumbling() override {}
    void SetShakeMagnitude(xBase* /*emitter*/, float /*magnitude*/) override {}
    void Add(unsigned /*viewportIndex*/, int /*gamePort*/, xBase* /*emitter*/) override {}
    void AddComposite(unsigned /*viewportIndex*/, zPlayerInput* /*input*/,
                      const zRumbleCompositeEffect& /*effect*/) override
    {
    }
};

// The installed zRumbleEmitters (the stand-in until one is installed).
inline zServiceSeam<zRumbleEmitters, zRumbleEmittersStandIn> g_rumbleEmitters{zSubsystems::rumble,
                                                                              "attack and player rumble"};
