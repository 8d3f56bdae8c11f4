// MT19937: initialisation, regeneration of the 624-word state and tempering.
#include "Engine/Math/RandomTwist.h"

namespace Math {
namespace {

constexpr int M = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

void Regenerate(RandomTwist::SeedType& s)
{
    constexpr int N = RandomTwist::N;
    // Ascending order in place matters: from i = 227 on, (i + M) % N wraps to words already
    // renewed in this pass (227 + 397 = 624, word 0), and word 623 pairs with the new word 0.
    for (int i = 0; i < N; ++i)
    {
        const uint32_t y = (s.v[i] & kUpper) | (s.v[(i + 1) % N] & kLower);
        s.v[i] = s.v[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    s.index = 0;
}

} // namespace

void RandomTwist::MakeSeed(SeedType& state, uint32_t seed)
{
    state.v[0] = seed;
    for (int i = 1; i < N; ++i)
        state.v[i] = 1812433253u * (state.v[i - 1] ^ (state.v[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Makes the first Next regenerate, so the raw seed words are never output.
    state.index = N;
}

uint32_t RandomTwist::Next(SeedType& state)
{
    if (state.index >= N)
        Regenerate(state);
    // Tempering changes only the copy y; Regenerate needs the untempered word.
    uint32_t y = state.v[state.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace Math
