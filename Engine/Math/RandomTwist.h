// Mersenne-twister (MT19937) random numbers of the newer engine.
#pragma once

#include <cstdint>

namespace Math {

struct RandomTwist
{
    static constexpr int N = 624;

    struct SeedType
    {
        int index;   // next word of v to temper; N when v must be regenerated
        uint32_t v[N];
    };

    // The standard MT19937 initialisation from one 32-bit seed.
    static void MakeSeed(SeedType& state, uint32_t seed);
    // The next 32-bit number of the sequence.
    static uint32_t Next(SeedType& state);

    void Seed(uint32_t value) { MakeSeed(seed, value); }
    uint32_t Next() { return Next(seed); }

    SeedType seed;
};

} // namespace Math
