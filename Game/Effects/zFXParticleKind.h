// Particle systems as an effect resource: each event of an effect that names a
// particle system runs one instance of it, placed at the event's frame.
#pragma once

#include "Game/Effects/zFXResourceKind.h"

namespace FX {

class zFXParticleKind final : public zFXResourceKind
{
public:
    size_t EntrySize() const override;
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override;
    bool EndsByItself(const zFXSpawn& spawn, uint32_t event) const override;
    eFXState Start(zFXSpawn& spawn, uint32_t event, void* entry) override;
    void Update(zFXSpawn& spawn, uint32_t event, void* entry, const xMat4x3& frame, bool initial, bool emit) override;
    bool PlacedWhenUnattached() const override { return false; }
    void Stop(zFXSpawn& spawn, uint32_t event, void* entry, bool hard) override;
    bool Finished(const zFXSpawn& spawn, uint32_t event, const void* entry) const override;
    void Release(zFXSpawn& spawn, uint32_t event, void* entry) override;
    bool SoundPosition(const zFXSpawn& spawn, uint32_t event, const void* entry, xVec3& at) const override;
    void SetVisible(zFXSpawn& spawn, uint32_t event, void* entry, bool visible) override;
    void PreloadStep(zFXSpawn& spawn, uint32_t event, void* entry, float dt) override;
    void SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) override {}
};

extern zFXParticleKind g_fxParticleKind;

} // namespace FX
