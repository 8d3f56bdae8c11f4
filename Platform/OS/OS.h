// The console operating system's time base, report channel, threads, mutexes and
// conditions, on the host.
//
// Time is a 64-bit count of OS ticks. The host's tick is one nanosecond of the
// monotonic clock, presented as a bus clock of 4 GHz so that the engine's
// "seconds per tick = 1 / (bus clock / 4)" arithmetic holds unchanged.
#pragma once

#include <pthread.h>

#include <atomic>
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

// A clock that moves only when told to: the tests' clock, and the virtual clock
// of deterministic runs. Any thread may read it while another moves it.
class OSFakeClock : public OSClock
{
public:
    OSTime Now() override { return ticks.load(std::memory_order_acquire); }
    void Advance(OSTime delta) { ticks.fetch_add(delta, std::memory_order_acq_rel); }
    void AdvanceSeconds(double seconds);

    std::atomic<OSTime> ticks{0};
};

// Start-up of the OS layer: installs the host's stand-ins for the console's
// buttons. SIGINT and SIGTERM press the power button (a second one ends the
// process at once, as holding the console's power button does); SIGUSR1 presses
// the reset button. Install the button callbacks first: a restarted program
// gets the presses made during its restart here.
void OSInit();

// --- Reset and power buttons, and the end of the program ------------------------
//
// A press calls the installed callback at once, from whatever context pressed it
// (a signal handler, the window's event pump, the frame loop), so a callback only
// sets lock-free flags. Without a callback the reset button restarts and the
// power button shuts down, as the console does.
//
// The console's restart, return-to-menu and shut-down calls do not return. On the
// host they record the end and return: the program's frame loop then ends through
// its final step and shuts its modules down, and the entry point carries out the
// end (OSCarryOutSystemEnd).

using OSResetCallback = void (*)();
using OSPowerCallback = void (*)();

// Install a callback (null: the default) and return the previous one.
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// Async-signal-safe. The pressed state stays until released. Once a restart
// is recorded a press is held for the restarted program instead (see
// OSCarryOutSystemEnd): the console's restart does not lose a button press.
void OSPressResetButton();
void OSPressPowerButton();
bool OSPowerButtonPressed();
void OSReleasePowerButton();

enum OSSystemEnd : int
{
    OS_END_NONE = 0,
    OS_END_RESTART,          // OSRestart: the program starts again
    OS_END_RETURN_TO_MENU,   // OSReturnToMenu
    OS_END_DATA_MANAGER,     // OSReturnToDataManager
    OS_END_SHUTDOWN,         // OSShutdownSystem: power off
};

// Record the end of the program; the first one recorded holds.
void OSRestart(uint32_t resetCode);
void OSReturnToMenu();
void OSReturnToDataManager();
void OSShutdownSystem();
// The end recorded, OS_END_NONE while the program runs on.
OSSystemEnd OSGetSystemEnd();
// Forgets a recorded end and the presses held for it, for a new run in the
// same process (tests).
void OSResetSystemEnd();
// Holds a press of the power (or reset) button for the restarted program: it
// reaches that program, if a restart is carried out, as soon as it starts.
// Async-signal-safe.
void OSHoldPress(bool power);
// Called by the entry point after the program has shut down. A restart executes
// the program again with the arguments it was started with (argv as main got it),
// so that every static object starts afresh as on the console's restart; every
// other end returns and the process exits. Returns after a failed restart, which
// it reports. A button signal that arrives while the new program starts, and a
// press held since the restart was recorded, reach the new program.
void OSCarryOutSystemEnd(char** argv);
// The two halves of that hand-over: block the button signals in the calling
// thread and make the held presses pending on it; let the signals in again
// (after a failed restart, and in the restarted program's OSInit).
void OSPassButtonsToRestart();
void OSReleaseButtonSignals();

// Ticks of the current clock.
OSTime OSGetTime();
// The bus clock in Hz; the time base runs at a quarter of it.
uint32_t OSGetBusClock();
// Installs a clock (null restores the monotonic clock). Not thread-safe: set it
// before threads that read the time start.
void OSSetClock(OSClock* clock);

// The standard CRC-32 (ISO-HDLC: reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF) of length bytes.
uint32_t OSCalcCRC32(const void* data, uint32_t length);

// Diagnostics to standard error (or to the installed sink).
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);

// A fault that may be met again and again (in every frame, for every object
// of a kind) is said once per cause: the first report of a text goes out, and
// each later report of the same text is only counted. OSReportRepeatCounts,
// at the end of the run, says how many more times each cause was met, once
// for each that was met again, and starts the counts afresh.
void OSReportOncePerCause(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSReportRepeatCounts();

// A word from outside data (a name read from a file, a value of an ini file),
// made safe to quote in a report: control characters, NUL bytes (of a field
// given with its length) and bytes that are not UTF-8 are written as \xNN, a
// backslash as \\. A word too long for the object is cut with "...".
class OSQuoted
{
public:
    explicit OSQuoted(const char* text, size_t length = SIZE_MAX);
    const char* c_str() const { return text_; }

private:
    char text_[256];
};

// Receives every report as formatted text; tests use it to check diagnostics.
using OSReportSink = void (*)(const char* text, void* context);
void OSSetReportSink(OSReportSink sink, void* context);

// Reports the message and ends the process at once.
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Ends the process at once with the exit code, for a run that cannot start at
// all; nothing is shut down.
[[noreturn]] void OSExitProcess(int code);

// --- Threads, mutexes and conditions ------------------------------------------
//
// A thread is created suspended and runs from its first resume. Priorities run
// from 0 (most urgent) to 31 (least); the host records them but schedules every
// thread alike. The stack the caller hands over is recorded; the host thread runs
// on a host stack of its own, since the host's C++ runtime and sanitizers need far
// more than a console stack.

using OSThreadFunc = void* (*)(void* arg);

constexpr int32_t OS_PRIORITY_MIN = 0;  // most urgent
constexpr int32_t OS_PRIORITY_MAX = 31; // least urgent
constexpr uint16_t OS_THREAD_ATTR_DETACH = 0x0001;

struct OSThread
{
    pthread_t handle;
    OSThreadFunc func;
    void* arg;
    void* stackTop;     // the caller's stack block: its top (base + size) and size
    uint32_t stackSize;
    int32_t priority;   // 0..31
    uint16_t attr;      // OS_THREAD_ATTR_*
    int32_t suspend;    // > 0 until the first resume
    bool running;       // the host thread exists
};

// A mutex; the engine's recursive lock (System::CriticalSection) is built on it.
struct OSMutex
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

struct OSCond
{
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
};

// Records a suspended thread that will run func(arg). False when the priority is
// outside 0..31.
bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, void* stackTop, uint32_t stackSize,
                    int32_t priority, uint16_t attr);
// Lowers the suspend count; the thread runs when it reaches 0. Returns the count
// before the call.
int32_t OSResumeThread(OSThread* thread);
// Waits for a thread that is not detached to end; its result goes to *result.
bool OSJoinThread(OSThread* thread, void** result);
// The calling thread's record (threads the OS layer did not create get one of
// their own on first use).
OSThread* OSGetCurrentThread();
int32_t OSGetThreadPriority(const OSThread* thread);
bool OSSetThreadPriority(OSThread* thread, int32_t priority);
// Gives the processor to other ready threads.
void OSYieldThread();
void OSSleepMicroseconds(uint32_t microseconds);

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
bool OSTryLockMutex(OSMutex* mutex);

void OSInitCond(OSCond* cond);
// Unlocks the mutex, waits for a signal and locks it again. Waits may end
// without a signal; callers wait in a loop on their own condition.
void OSWaitCond(OSCond* cond, OSMutex* mutex);
// Wakes every thread waiting on the condition.
void OSSignalCond(OSCond* cond);
