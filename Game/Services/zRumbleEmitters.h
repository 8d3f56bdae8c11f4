// What combat asks of the rumble: an attack's rumble emitter (a scene object)
// given a shake magnitude and started on a player's pad. The rumble installs
// its own; until then the stand-in starts nothing and says so once at
// start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

class xBase;

class zRumbleEmitters
{
public:
    virtual ~zRumbleEmitters() = default;
    // xRumble::emitterBase::SetShakeMagnitude of the emitter object.
    virtual void SetShakeMagnitude(xBase* /*emitter*/, float /*magnitude*/) {}
    // xRumble::Manager::Add(viewportIndex, the pad at the game port, emitter).
    virtual void Add(unsigned /*viewportIndex*/, int /*gamePort*/, xBase* /*emitter*/) {}
};

// The installed zRumbleEmitters (the stand-in until one is installed).
inline zServiceSeam<zRumbleEmitters> g_rumbleEmitters;
