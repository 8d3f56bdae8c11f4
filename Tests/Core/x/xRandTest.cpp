/*
 * Compares the global random generator draw by draw with std::mt19937, then checks the ranges of
 * the float and integer forms built on it. The generator's state is shared by the whole process,
 * so a test that needs known draws seeds first, and the unseeded case runs in a process of its
 * own.
 */
#include "Core/x/xRand.h"

#include "Engine/System/Time.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

namespace {

TEST(xrand, IsTheStandardMersenneTwister)
{
    init_genrand(5489);
    EXPECT_EQ(xrand_GenRandInt32(), 3499211612u); // the published first value
    for (uint32_t seed : {5489u, 1u, 0xDEADBEEFu})
    {
        // Seeding again must also reset the position in the state, which the 1500 draws of the
        // previous seed left partway through.
        init_genrand(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 1500; ++i) // across two regenerations
            ASSERT_EQ(xrand_GenRandInt32(), reference()) << "seed " << seed << " draw " << i;
    }
}

// Before any seeding the state is all zero: every draw is 0. Run in a fresh
// process, where nothing has seeded the generator yet.
TEST(xrandDeathTest, UnseededDrawsAreZero)
{
    // The threadsafe style runs the test binary anew for the child; a plain fork would inherit the
    // state seeded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uint32_t any = 0;
            for (int i = 0; i < 700; ++i)
                any |= xrand_GenRandInt32();
            std::exit(any == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(xrand, RandomInitSeedsFromTheTicksSinceStartup)
{
    OSFakeClock clock;
    // The difference from startupTicks is 0x100003039, which cuts down to 0x3039 = 12345, the
    // reference's seed.
    clock.ticks = System::TimePrivate::startupTicks + 0x100000000LL + 12345; // only the low 32 bits count
    OSSetClock(&clock);
    xrand_RandomInit();
    // The fake clock is a local, so it must be detached before it goes out of scope.
    OSSetClock(nullptr);
    std::mt19937 reference(12345u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(xrand_GenRandInt32(), reference());
}

TEST(xrand, FloatFormsStayInTheirRanges)
{
    init_genrand(77);
    for (int i = 0; i < 20000; ++i)
    {
        const float f = xrand_GenRandFloat();
        ASSERT_TRUE(f >= 0.0f && f <= 1.0f);
        const float below = xrand_GenRandFloatLessThanOne();
        ASSERT_TRUE(below >= 0.0f && below < 1.0f);
        const float open = xrand_GenRandFloatBetweenZeroOne();
        ASSERT_TRUE(open > 0.0f && open < 1.0f);
        const float r = xrand_RandomFloatRange(2.0f, 4.0f);
        ASSERT_TRUE(r >= 2.0f && r <= 4.0f);
    }
}

TEST(xrand, RandomRangeIncludesBothEnds)
{
    init_genrand(78);
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(xrand_RandomRange(3, 3), 3);
        const int32_t v = xrand_RandomRange(0, 1);
        ASSERT_TRUE(v == 0 || v == 1);
        seen.insert(v);
        const int32_t d = xrand_RandomRange(-2, 2);
        ASSERT_TRUE(d >= -2 && d <= 2);
        // The offset maps -2..2 to 8..12, clear of the 0 and 1 stored above, so one set can count
        // both ranges.
        seen.insert(10 + d);
    }
    EXPECT_EQ(seen.size(), 2u + 5u);

    // Wide ranges neither overflow nor pass their ends.
    for (int i = 0; i < 10000; ++i)
    {
        // The distance between these ends is 4294967295, which does not fit in int32_t.
        const int32_t w = xrand_RandomRange(INT32_MIN, INT32_MAX);
        ASSERT_TRUE(w >= INT32_MIN && w <= INT32_MAX);
        const int32_t big = xrand_RandomRange(0, 100000000);
        ASSERT_TRUE(big >= 0 && big <= 100000000) << big;
    }
}

} // namespace
