// The console operating system's time base and report channel, on the host.
//
// Time is a 64-bit count of OS ticks. The host's tick is one nanosecond of the
// monotonic clock, presented as a bus clock of 4 GHz so that the engine's
// "seconds per tick = 1 / (bus clock / 4)" arithmetic holds unchanged.
#pragma once

#include <cstdarg>
#include <cstdint>

using OSTime = int64_t;

// A source of OS time. The real one reads the monotonic clock; tests install a
// fake one so that frame times are exact.
class OSClock
{
public:
    virtual ~OSClock() = default;
    virtual OSTime Now() = 0;
};

// A clock that moves only when told to.
class OSFakeClock : public OSClock
{
public:
    OSTime Now() override { return ticks; }
    void Advance(OSTime delta) { ticks += delta; }
    void AdvanceSeconds(double seconds);

    OSTime ticks = 0;
};

// Start-up of the OS layer: installs the host's stand-ins for the console's
// buttons (SIGINT and SIGTERM press the power button).
void OSInit();

// The console's power button on the host. Pressing is async-signal-safe; the
// frame loop polls the state once per frame.
void OSPressPowerButton();
bool OSPowerButtonPressed();
void OSReleasePowerButton();

// Ticks of the current clock.
OSTime OSGetTime();
// The bus clock in Hz; the time base runs at a quarter of it.
uint32_t OSGetBusClock();
// Installs a clock (null restores the monotonic clock). Not thread-safe: set it
// before threads that read the time start.
void OSSetClock(OSClock* clock);

// Diagnostics to standard error (or to the installed sink).
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);

// Receives every report as formatted text; tests use it to check diagnostics.
using OSReportSink = void (*)(const char* text, void* context);
void OSSetReportSink(OSReportSink sink, void* context);

// Reports the message and ends the process at once.
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
