// End requests and their processing in the frame loop.
#include "Engine/TRC/Shutdown.h"

#include "Engine/IO/ConsolePadDevice.h"
#include "Platform/OS/OS.h"
#include "Platform/Pad/Pad.h"
#include "Platform/VI/VI.h"

namespace TRC {

std::atomic<bool> shutdown{false};
std::atomic<bool> restartOnShutdown{false};
std::atomic<bool> wiiMenuOnShutdown{false};
std::atomic<bool> dataMgrOnShutdown{false};

namespace {

std::atomic<ShutdownCallback> s_shutdownCallback{nullptr};
// Claimed by the first request, so two requests at once (a signal and the main
// thread) cannot both set a target.
std::atomic<bool> s_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "requested from signal handlers");

// False when an earlier request holds.
bool RequestEnd(std::atomic<bool>* target)
{
    bool expected = false;
    if (!s_requested.compare_exchange_strong(expected, true))
        return false;
    if (target)
        target->store(true);
    // Published last: whoever sees `shutdown` sees its target.
    shutdown.store(true);
    return true;
}

// Blanks the picture before the program ends: black, the television format's
// interlaced standard mode, black again.
void ShutdownBlankVideo()
{
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    const VITVFormat format = VIGetTvFormat();
    VIConfigure(format == VI_PAL       ? &GXPal528IntDf
                : format == VI_EURGB60 ? &GXEurgb60Hz480IntDf
                                       : &GXNtsc480IntDf);
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
}

} // namespace

void ResetCallback()
{
    RequestEnd(&restartOnShutdown);
}

void PowerCallback()
{
    // Power pressed while a restart is pending is not lost: the restarted
    // program gets the press (the console's power button would turn it off).
    if (!RequestEnd(nullptr) && restartOnShutdown.load())
        OSHoldPress(true);
}

void WiiMenuCallback()
{
    RequestEnd(&wiiMenuOnShutdown);
}

void WiiDataMgrCallback()
{
    RequestEnd(&dataMgrOnShutdown);
}

ShutdownCallback SetShutdownCallback(ShutdownCallback fn)
{
    return s_shutdownCallback.exchange(fn);
}

bool IsShutdownInProgress()
{
    return shutdown.load();
}

void ProcessShutdown()
{
    // After the end call the host's run is ending: nothing more to do.
    if (!shutdown.load() || OSGetSystemEnd() != OS_END_NONE)
        return;
    ShutdownBlankVideo();
    if (const ShutdownCallback callback = s_shutdownCallback.load(); callback && !callback())
        return;
    IO::ConsolePadDevice::StopAllRumble();
    // The next program finds every GameCube pad calibrated afresh.
    PADRecalibrate(PAD_CHAN0_BIT | PAD_CHAN1_BIT | PAD_CHAN2_BIT | PAD_CHAN3_BIT);

    if (restartOnShutdown.load())
    {
        OSDebugReport("OSRestart called!\n");
        OSRestart(0);
    }
    else if (wiiMenuOnShutdown.load())
    {
        OSDebugReport("OSReturnToMenu called!\n");
        OSReturnToMenu();
    }
    else if (dataMgrOnShutdown.load())
    {
        OSDebugReport("OSReturnToDataManager called!\n");
        OSReturnToDataManager();
    }
    else
    {
        OSDebugReport("OSShutdownSystem called!\n");
        OSShutdownSystem();
    }
}

void ClearShutdown()
{
    shutdown.store(false);
    restartOnShutdown.store(false);
    wiiMenuOnShutdown.store(false);
    dataMgrOnShutdown.store(false);
    s_requested.store(false);
}

} // namespace TRC
