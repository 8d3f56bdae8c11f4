// The console's restart, return-to-menu and shut-down calls on the host: the end
// is recorded, the program shuts down, and the entry point carries it out.
#include "Platform/OS/OS.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> s_end{OS_END_NONE};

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
}

void OSCarryOutSystemEnd(char** argv)
{
    if (OSGetSystemEnd() != OS_END_RESTART || !argv || !argv[0])
        return;
    std::fflush(nullptr);
    // The running executable, whatever path or name it was started under.
    execv("/proc/self/exe", argv);
    OSReport("qx: cannot restart the program: %s\n", std::strerror(errno));
}
