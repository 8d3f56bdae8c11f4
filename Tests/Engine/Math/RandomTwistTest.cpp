/*
 * Compares RandomTwist draw by draw with std::mt19937 for several seeds, including 0 and the
 * largest, and checks the state MakeSeed leaves before a draw.
 */
#include "Engine/Math/RandomTwist.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(RandomTwist, MatchesTheStandardMT19937)
{
    for (uint32_t seed : {5489u, 824465048u, 0u, 0xFFFFFFFFu})
    {
        Math::RandomTwist twist;
        twist.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) // crosses three regenerations
            ASSERT_EQ(twist.Next(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(RandomTwist, MakeSeedIsTheStandardInitialisation)
{
    Math::RandomTwist::SeedType state;
    Math::RandomTwist::MakeSeed(state, 5489u);
    EXPECT_EQ(state.v[0], 5489u);
    // Word 1 is 1812433253 * (5489 ^ (5489 >> 30)) + 1 modulo 2^32.
    EXPECT_EQ(state.v[1], 1301868182u);
    EXPECT_EQ(state.index, Math::RandomTwist::N); // the first draw regenerates
}

} // namespace
