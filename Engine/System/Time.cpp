// Time base and the "Time" module.
#include "Engine/System/Time.h"

#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

namespace System {

namespace TimePrivate {
// Converts between OS ticks, a quarter of the bus clock, and seconds. The scales have usable
// initial values; the "Time" module's start-up calls Init, which sets them again and records the
// starting tick. Until then startupTicks is 0 and GetStartupTime equals GetTime.
long long startupTicks = 0;
double secondsPerTick = 4.0 / OSGetBusClock();
double millisecondsPerTick = 1000.0 * 4.0 / OSGetBusClock();

void Init()
{
    startupTicks = OSGetTime();
    secondsPerTick = 1.0 / (OSGetBusClock() / 4);
    millisecondsPerTick = 1000.0 * secondsPerTick;
}
} // namespace TimePrivate

Time::Time(float seconds)
    : ticks(static_cast<long long>(static_cast<unsigned long long>(seconds / TimePrivate::secondsPerTick)))
{
}

float Time::Seconds() const
{
    // A float holds about seven digits, so subtract two Times first and convert the difference,
    // not the reverse.
    return static_cast<float>(TimePrivate::secondsPerTick * static_cast<double>(ticks));
}

float Time::Milliseconds() const
{
    return static_cast<float>(TimePrivate::millisecondsPerTick * static_cast<double>(ticks));
}

Time GetTime()
{
    return Time(static_cast<long long>(OSGetTime()));
}

Time GetStartupTime()
{
    return Time(static_cast<long long>(OSGetTime() - TimePrivate::startupTicks));
}

namespace {

class TimeModule : public Module
{
public:
    TimeModule() { events.stage[0] = EB_STARTUP; }
    void Startup(int) override { TimePrivate::Init(); }
};

TimeModule s_timeModule;
ModuleRegistrator s_timeRegistrator(&s_timeModule, "Time");

} // namespace

} // namespace System
