// Engine time: a 64-bit count of OS ticks, and the time module that fixes the
// tick rate at start-up.
#pragma once

#include <compare>

namespace System {

struct Time
{
    Time() = default;
    explicit Time(long long t) : ticks(t) {}
    // A duration of `seconds`: the integer part of seconds / secondsPerTick.
    explicit Time(float seconds);

    // This time (a duration) in seconds, the product formed in double precision.
    float Seconds() const;
    // In milliseconds, the same way.
    float Milliseconds() const;

    Time operator+(Time o) const { return Time(ticks + o.ticks); }
    Time operator-(Time o) const { return Time(ticks - o.ticks); }
    Time& operator+=(Time o)
    {
        ticks += o.ticks;
        return *this;
    }
    Time& operator-=(Time o)
    {
        ticks -= o.ticks;
        return *this;
    }
    auto operator<=>(const Time&) const = default;

    long long ticks = 0;
};

// OS time now.
Time GetTime();
// OS time since the time module started.
Time GetStartupTime();

namespace TimePrivate {
extern long long startupTicks;     // OS time at start-up
extern double secondsPerTick;      // 1 / (bus clock / 4)
extern double millisecondsPerTick; // 1000 * secondsPerTick
// Reads the time base; the time module's Startup calls it.
void Init();
} // namespace TimePrivate

} // namespace System
