// The older engine's random numbers: one Mersenne twister (MT19937, the same core
// as the newer engine's Math::RandomTwist) for the whole program, seeded from the
// clock at start-up. Main thread only.
#pragma once

#include <cstdint>

// Seeds the generator with the low 32 bits of the ticks since start-up.
void xrand_RandomInit();
// The standard MT19937 seeding; the next draw regenerates the state.
void init_genrand(uint32_t s);

// The next 32-bit value. Before any seeding the state is all zero and every draw
// gives 0.
uint32_t xrand_GenRandInt32();
// u 2^-32 for the next value u converted to float: in [0, 1]; 1 is reachable
// because the conversion rounds.
float xrand_GenRandFloat();
// The same with a result of 1 or more replaced by 0.99999.
float xrand_GenRandFloatLessThanOne();
// The same, drawing again while the result is exactly 0 or 1: in (0, 1).
float xrand_GenRandFloatBetweenZeroOne();
// An integer in [lo, hi], both ends included.
int32_t xrand_RandomRange(int32_t lo, int32_t hi);
// a (1 - r) + b r for r = xrand_GenRandFloat().
float xrand_RandomFloatRange(float a, float b);
