// The console's power button on the host: signals and host options press it.
#include "Platform/OS/OS.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> s_powerPressed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "pressed from a signal handler");

extern "C" void OnTerminationSignal(int)
{
    s_powerPressed.store(true, std::memory_order_relaxed);
}

} // namespace

void OSInit()
{
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void OSPressPowerButton()
{
    s_powerPressed.store(true, std::memory_order_relaxed);
}

bool OSPowerButtonPressed()
{
    return s_powerPressed.load(std::memory_order_relaxed);
}

void OSReleasePowerButton()
{
    s_powerPressed.store(false, std::memory_order_relaxed);
}
