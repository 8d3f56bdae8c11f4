// Host time base: nanoseconds of the monotonic clock as OS ticks.
#include "Platform/OS/OS.h"

#include <chrono>

namespace {

constexpr uint32_t kHostBusClock = 4'000'000'000u; // 1 tick = 1 ns at bus / 4

class MonotonicClock : public OSClock
{
public:
    OSTime Now() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

MonotonicClock s_monotonic;
OSClock* s_clock = &s_monotonic;

} // namespace

void OSFakeClock::AdvanceSeconds(double seconds)
{
    ticks += static_cast<OSTime>(seconds * (kHostBusClock / 4.0));
}

OSTime OSGetTime()
{
    return s_clock->Now();
}

uint32_t OSGetBusClock()
{
    return kHostBusClock;
}

void OSSetClock(OSClock* clock)
{
    s_clock = clock ? clock : &s_monotonic;
}
