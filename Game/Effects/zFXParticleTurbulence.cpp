// The shared turbulence field and its lattice.
#include "Game/Effects/zFXParticleTurbulence.h"

#include "Core/x/xRand.h"
#include "Game/Effects/zFXEmitVolume.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace FX::Particles::MotionSystems {

namespace {

// Keeps one array of random vectors alive while Turbulence objects exist and turns a particle's
// position into a velocity change from it. The constructor and destructor count users in
// sNumTurbulence, so the array comes with the first and goes with the last. Refresh replaces one
// entry per call, which makes the field drift instead of jump. Force needs a living user, because
// GetPoint reads the array without a check.
std::unique_ptr<xVec3[]> sTurbulenceField;
int sNumTurbulence = 0;
int sNextAdd = 0;

xVec3 RandomVector()
{
    const float x = 2.0f * FX::Locator::RandU() - 1.0f;
    const float y = 2.0f * FX::Locator::RandU() - 1.0f;
    const float z = 2.0f * FX::Locator::RandU() - 1.0f;
    return {x, y, z};
}

// The fractional part of v in [0, 1); 0 for a value that is not finite (a
// range of 0 gives an infinite scale).
float Frac(float v)
{
    if (!std::isfinite(v))
        return 0.0f;
    const float f = v - std::floor(v);
    // For a tiny negative v the subtraction rounds up to exactly 1, which would land one cell past
    // the lattice, so it wraps to 0.
    return f < 1.0f ? f : 0.0f;
}

// A stored count held to what an unsigned value can take.
uint32_t ToUnsigned(float v)
{
    // The negated test also sends NaN to 0. The limit below is the largest float under 2^32;
    // casting anything larger would be undefined.
    if (!(v > 0.0f))
        return 0;
    return v >= 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(v);
}

} // namespace

Turbulence::Turbulence(const Sext::ParticleData::UpdateData::TurbulenceSystem& entry)
    : mStrengthMax(entry.Strength.get()),
      mUpdateRate(ToUnsigned(entry.UpdateRate.get())),
      mDim(std::min(entry.Dimension.get(), kMaxDim)),
      mInvRange(1.0f / entry.Range.get())
{
    if (sNumTurbulence++ == 0)
    {
        sTurbulenceField = std::make_unique<xVec3[]>(kFieldSize);
        for (int i = 0; i < kFieldSize; ++i)
            sTurbulenceField[i] = RandomVector();
        sNextAdd = 0;
    }
}

Turbulence::~Turbulence()
{
    if (--sNumTurbulence == 0)
        sTurbulenceField.reset();
}

void Turbulence::Refresh()
{
    if (!sTurbulenceField)
        return;
    sNextAdd = (sNextAdd + 1) % kFieldSize;
    sTurbulenceField[sNextAdd] = RandomVector();
}

bool Turbulence::FieldExists()
{
    return sTurbulenceField != nullptr;
}

int Turbulence::Users()
{
    return sNumTurbulence;
}

const xVec3& Turbulence::GetPoint(uint32_t i)
{
    return sTurbulenceField[i % kFieldSize];
}

float Turbulence::GetStrength(float d2)
{
    // The weight is 1 at the corner, 0 one cell away and negative beyond, down to about -0.73 at
    // the cell's far corner. The tiny addend hardly changes it.
    return 1.0f - std::sqrt(d2 + 1e-24f);
}

int16_t Turbulence::NextIndex(int16_t index) const
{
    // The low 16 random bits act as a fraction of the rate, and 64 bits keep the product from
    // overflowing. With rate 100 and bits 0x8000 the step is 50, so index 230 moves to 280 % 250 =
    // 30.
    const uint64_t step = (uint64_t{mUpdateRate} * (xrand_GenRandInt32() & 0xFFFFu)) >> 16;
    const uint64_t start = index < 0 ? 0 : static_cast<uint64_t>(index);
    return static_cast<int16_t>((start + step) % kFieldSize);
}

xVec3 Turbulence::Force(const xVec3& loc, int16_t index, float dt) const
{
    const float dim = static_cast<float>(mDim);
    const float c[3] = {Frac(loc.x * mInvRange) * dim, Frac(loc.y * mInvRange) * dim, Frac(loc.z * mInvRange) * dim};
    uint32_t lo[3], hi[3];
    float f[3];
    for (int k = 0; k < 3; ++k)
    {
        lo[k] = std::min(static_cast<uint32_t>(c[k]), mDim > 0 ? mDim - 1 : 0u);
        f[k] = c[k] - static_cast<float>(lo[k]);
        // The last cell's upper corner wraps to corner 0, so the field repeats without a seam.
        // With mDim 4, c = 3.25 gives lo 3, f 0.25 and hi 0.
        hi[k] = lo[k] + 1 == mDim ? 0 : lo[k] + 1;
    }
    const uint32_t offset = index < 0 ? 0 : static_cast<uint32_t>(index);
    xVec3 sum = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner)
    {
        uint32_t at[3];
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const bool upper = (corner >> k) & 1;
            at[k] = upper ? hi[k] : lo[k];
            const float d = upper ? 1.0f - f[k] : f[k];
            d2 += d * d;
        }
        const uint32_t lattice = at[0] + at[1] * mDim + at[2] * mDim * mDim;
        sum += GetPoint(lattice + offset) * GetStrength(d2);
    }
    return sum * (mStrengthMax * dt);
}

} // namespace FX::Particles::MotionSystems
