// The console's reset and power buttons on the host: signals and host options
// press them, and each press calls the installed callback.
#include "Platform/OS/OS.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> s_powerPressed{false};
std::atomic<OSResetCallback> s_resetCallback{nullptr};
std::atomic<OSPowerCallback> s_powerCallback{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<OSPowerCallback>::is_always_lock_free,
              "pressed from a signal handler");

extern "C" void OnPowerSignal(int)
{
    OSPressPowerButton();
}

extern "C" void OnResetSignal(int)
{
    OSPressResetButton();
}

void Install(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

void OSInit()
{
    // SA_RESETHAND: the handler runs once, so a second signal ends the process
    // even when the program refuses to end (a save that never finishes).
    Install(SIGINT, OnPowerSignal, SA_RESETHAND);
    Install(SIGTERM, OnPowerSignal, SA_RESETHAND);
    Install(SIGUSR1, OnResetSignal, SA_RESTART);
    // A restarted program inherits the button signals blocked, with the presses
    // made during the restart pending: they arrive now, at the handlers.
    OSReleaseButtonSignals();
}

OSResetCallback OSSetResetCallback(OSResetCallback callback)
{
    return s_resetCallback.exchange(callback);
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback)
{
    return s_powerCallback.exchange(callback);
}

void OSPressResetButton()
{
    if (OSGetSystemEnd() == OS_END_RESTART)
    {
        OSHoldPress(false);
        return;
    }
    if (const OSResetCallback callback = s_resetCallback.load())
        callback();
    else
        OSRestart(0);
}

void OSPressPowerButton()
{
    if (OSGetSystemEnd() == OS_END_RESTART)
    {
        OSHoldPress(true);
        return;
    }
    s_powerPressed.store(true);
    if (const OSPowerCallback callback = s_powerCallback.load())
        callback();
    else
        OSShutdownSystem();
}

bool OSPowerButtonPressed()
{
    return s_powerPressed.load();
}

void OSReleasePowerButton()
{
    s_powerPressed.store(false);
}
