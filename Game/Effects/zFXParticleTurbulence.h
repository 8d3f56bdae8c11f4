// Turbulence of particle systems: one field of 250 random vectors shared by
// every system that has turbulence (the first user makes it, the last frees
// it; one entry is refreshed a frame), read through a small lattice over
// space whose corners pick field entries, offset per instance slot.
#pragma once

#include "Core/x/xMath3.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>

namespace FX::Particles::MotionSystems {

class Turbulence
{
public:
    static constexpr int kFieldSize = 250;
    static constexpr uint32_t kMaxDim = 5;

    // A user of the field from a record's entry (the field is made when it
    // has no user yet).
    explicit Turbulence(const Sext::ParticleData::UpdateData::TurbulenceSystem& entry);
    ~Turbulence();
    Turbulence(const Turbulence&) = delete;
    Turbulence& operator=(const Turbulence&) = delete;

    // The frame's refresh: the next entry gets a new random vector.
    static void Refresh();
    static bool FieldExists();
    static int Users();
    // Field entry i modulo 250.
    static const xVec3& GetPoint(uint32_t i);
    // A corner's weight at squared distance d2 (in cells) from it.
    static float GetStrength(float d2);

    // A slot's offset into the field moved on by this frame's share of the
    // update rate.
    int16_t NextIndex(int16_t index) const;
    // The velocity change over dt for a particle at loc of a slot with
    // field offset `index`.
    xVec3 Force(const xVec3& loc, int16_t index, float dt) const;

    float mStrengthMax;
    uint32_t mUpdateRate;
    uint32_t mDim;
    float mInvRange;
};

} // namespace FX::Particles::MotionSystems
