// Particle systems and object systems as effect resources: each event of an
// effect that names one runs an instance of it, placed at the event's frame.
#pragma once

#include "Game/Effects/zFXInstanceKind.h"
#include "Game/Effects/zFXObjectSystem.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"

namespace FX {

struct ParticleKindTraits
{
    using Instance = Particles::SystemInstance;
    using System = Particles::zFXParticleSystem;
    static bool Burst(const System& system);
    // Particle systems have no forced age rate.
    static void SetForcedAgeRate(Instance&, float) {}
};

struct ObjectKindTraits
{
    using Instance = Objects::SystemInstance;
    using System = Objects::zFXObjectSystem;
    static bool Burst(const System& system);
    static void SetForcedAgeRate(Instance& instance, float rate) { instance.SetForcedAgeRate(rate); }
};

using zFXParticleKind = zFXInstanceKind<ParticleKindTraits>;
using zFXObjectKind = zFXInstanceKind<ObjectKindTraits>;

extern zFXParticleKind g_fxParticleKind;
extern zFXObjectKind g_fxObjectKind;

} // namespace FX
