/*
 * Checks conversion, arithmetic and order of tick counts, and the time since startup.
 */
#include "Engine/System/Time.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

namespace {

using System::Time;

TEST(Time, SecondsAndTicksConvertThroughTheTimeBase)
{
    System::TimePrivate::Init();
    const Time second(1.0f);
    EXPECT_NEAR(static_cast<double>(second.ticks), OSGetBusClock() / 4.0, 1.0) << "the integer part of the quotient";
    EXPECT_FLOAT_EQ(second.Seconds(), 1.0f);
    EXPECT_FLOAT_EQ(second.Milliseconds(), 1000.0f);
}

TEST(Time, ArithmeticAndOrder)
{
    // An integer argument is a count of ticks, where the float above was seconds.
    const Time a(100ll), b(40ll);
    EXPECT_EQ((a + b).ticks, 140);
    EXPECT_EQ((a - b).ticks, 60);
    Time c = a;
    c += b;
    c -= Time(10ll);
    EXPECT_EQ(c.ticks, 130);
    EXPECT_LT(b, a);
    EXPECT_EQ(a, Time(100ll));
}

TEST(Time, StartupTimeIsCloseToZeroJustAfterStartup)
{
    OSFakeClock clock;
    // A clock that does not start at zero shows that Init takes the current tick as its origin.
    clock.ticks = 5000000;
    OSSetClock(&clock);
    System::TimePrivate::Init();
    EXPECT_EQ(System::GetStartupTime().ticks, 0);
    clock.AdvanceSeconds(0.25);
    EXPECT_FLOAT_EQ(System::GetStartupTime().Seconds(), 0.25f);
    // The fake clock is a local, so it must be taken out before it goes.
    OSSetClock(nullptr);
}

} // namespace
