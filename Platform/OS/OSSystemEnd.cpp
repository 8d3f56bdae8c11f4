// The console's restart, return-to-menu and shut-down calls on the host: the end
// is recorded, the program shuts down, and the entry point carries it out.
#include "Platform/OS/OS.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> s_end{OS_END_NONE};
// Presses made once a restart is recorded, for the restarted program.
std::atomic<bool> s_heldReset{false};
std::atomic<bool> s_heldPower{false};

sigset_t ButtonSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

void Record(OSSystemEnd end)
{
    int none = OS_END_NONE;
    s_end.compare_exchange_strong(none, end);
}

} // namespace

void OSRestart(uint32_t)
{
    Record(OS_END_RESTART);
}

void OSReturnToMenu()
{
    Record(OS_END_RETURN_TO_MENU);
}

void OSReturnToDataManager()
{
    Record(OS_END_DATA_MANAGER);
}

void OSShutdownSystem()
{
    Record(OS_END_SHUTDOWN);
}

OSSystemEnd OSGetSystemEnd()
{
    return static_cast<OSSystemEnd>(s_end.load());
}

void OSResetSystemEnd()
{
    s_end.store(OS_END_NONE);
    s_heldReset.store(false);
    s_heldPower.store(false);
}

void OSHoldPress(bool power)
{
    (power ? s_heldPower : s_heldReset).store(true);
}

void OSPassButtonsToRestart()
{
    // Blocked signals stay pending across exec, and the mask is inherited: a
    // press between here and the new program's OSInit waits for its handlers
    // instead of ending the process with the signal's default action.
    const sigset_t signals = ButtonSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (s_heldReset.exchange(false))
        raise(SIGUSR1);
    if (s_heldPower.exchange(false))
        raise(SIGTERM);
}

void OSReleaseButtonSignals()
{
    const sigset_t signals = ButtonSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void OSCarryOutSystemEnd(char** argv)
{
    if (OSGetSystemEnd() != OS_END_RESTART || !argv || !argv[0])
        return;
    std::fflush(nullptr);
    OSPassButtonsToRestart();
    // The running executable, whatever path or name it was started under.
    execv("/proc/self/exe", argv);
    const int error = errno;
    OSReleaseButtonSignals();
    OSReport("qx: cannot restart the program: %s\n", std::strerror(error));
}
