// The older engine's generator state and its draws.
#include "Core/x/xRand.h"

#include "Engine/Math/RandomTwist.h"
#include "Engine/System/Time.h"

#include <cmath>

namespace {

// All zero, due for regeneration: unseeded draws regenerate the zero state.
Math::RandomTwist::SeedType s_state{Math::RandomTwist::N, {}};

constexpr float kTwoToMinus32 = 0x1p-32f;

} // namespace

void xrand_RandomInit()
{
    init_genrand(static_cast<uint32_t>(System::GetStartupTime().ticks));
}

void init_genrand(uint32_t s)
{
    Math::RandomTwist::MakeSeed(s_state, s);
}

uint32_t xrand_GenRandInt32()
{
    return Math::RandomTwist::Next(s_state);
}

float xrand_GenRandFloat()
{
    return static_cast<float>(xrand_GenRandInt32()) * kTwoToMinus32;
}

float xrand_GenRandFloatLessThanOne()
{
    const float r = xrand_GenRandFloat();
    return r >= 1.0f ? 0.99999f : r;
}

float xrand_GenRandFloatBetweenZeroOne()
{
    float r;
    do
        r = xrand_GenRandFloat();
    while (r == 0.0f || r == 1.0f);
    return r;
}

int32_t xrand_RandomRange(int32_t lo, int32_t hi)
{
    // In 64 bits and double precision: hi - lo + 1 overflows 32 bits for wide
    // ranges, and a float product can round up to the span itself (one past hi).
    const double span = static_cast<double>(int64_t{hi} - lo + 1);
    return static_cast<int32_t>(lo + static_cast<int64_t>(span * xrand_GenRandFloatLessThanOne()));
}

float xrand_RandomFloatRange(float a, float b)
{
    const float r = xrand_GenRandFloat();
    return a * (1.0f - r) + b * r;
}
