// The particle and object kinds of effect resource.
#include "Game/Effects/zFXParticleKind.h"

#include "Schema/Sext/Effects.h"

namespace FX {

zFXParticleKind g_fxParticleKind;
zFXObjectKind g_fxObjectKind;

bool ParticleKindTraits::Burst(const System& system)
{
    return system.mAsset->ParticleData.Emit.Burst.get();
}

bool ObjectKindTraits::Burst(const System& system)
{
    return system.mAsset->ObjectData.Emit.Burst.get();
}

} // namespace FX
