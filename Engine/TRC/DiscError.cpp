// Disc error states and the wait for a good drive.
#include "Engine/TRC/DiscError.h"

#include "Engine/IO/DVDWrap.h"
#include "Engine/System/Game.h"
#include "Platform/OS/OS.h"

namespace TRC {

// Turns the drive's state into a few errors and holds a thread until the error is over.
// QuickDVDStateCheck waits out a busy drive on top of GetDVDErrorState, and the other checks build
// on it: WaitForGoodDVDState blocks at once, while DVDStateCheckDelayedError only sets a flag for
// DoForcedDVDCheck. The display is a callback in s_screen; without one the thread reports and
// polls. A shutdown ends both polling loops.
System::CriticalSection wiiDVDErrorCriticalSection;
std::atomic<bool> doForcedDVDCheck{false};

namespace {

std::atomic<DiscErrorScreen> s_screen{nullptr};

// Between two looks at a drive that is not ready: one video frame.
constexpr uint32_t kPollMicroseconds = 16667;

const char* ErrorName(WiiDVDError error)
{
    switch (error)
    {
    case WiiDVD_NoDisk:
        return "no disc";
    case WiiDVD_WrongDisk:
        return "wrong disc";
    case WiiDVD_RetryError:
        return "the disc could not be read";
    default:
        return "drive busy";
    }
}

// The wait without a display: report, then poll until the drive is good.
void WaitOutDiscError(DVDFileInfo* file, WiiDVDError error)
{
    OSReport("Disc error: %s; waiting for the drive\n", ErrorName(error));
    // Busy also keeps the loop going, so a drive that passes from no disc through busy is waited
    // for until it is ready.
    while (!IsShutdownInProgress() && GetDVDErrorState(file) != WiiDVD_Ready)
        OSSleepMicroseconds(kPollMicroseconds);
}

} // namespace

WiiDVDError GetDVDErrorState(DVDFileInfo* file)
{
    // Without a file the state starts as waiting, which leads straight to the drive's own status
    // below.
    int32_t state = file ? DVDGetCommandBlockStatus(&file->cb) : DVD_STATE_WAITING;
    if (state == DVD_STATE_WAITING)
        state = DVDGetDriveStatus();
    switch (state)
    {
    case DVD_STATE_BUSY:
    case DVD_STATE_MOTOR_STOPPED:
    case DVD_STATE_PAUSING:
        return WiiDVD_Busy;
    case DVD_STATE_NO_DISK:
        return WiiDVD_NoDisk;
    case DVD_STATE_WRONG_DISK:
        return WiiDVD_WrongDisk;
    case DVD_STATE_RETRY:
        return WiiDVD_RetryError;
    default:
        return WiiDVD_Ready;
    }
}

WiiDVDError QuickDVDStateCheck(DVDFileInfo* file, bool noWait)
{
    WiiDVDError error = GetDVDErrorState(file);
    while (error == WiiDVD_Busy && !noWait && !IsShutdownInProgress())
    {
        OSSleepMicroseconds(1000);
        error = GetDVDErrorState(file);
    }
    // Ready may therefore mean a drive that is still busy, as happens with noWait set.
    if (error == WiiDVD_Busy || IsShutdownInProgress())
        return WiiDVD_Ready;
    return error;
}

WiiDVDError DVDStateCheckDelayedError(DVDFileInfo* file, bool noWait)
{
    const WiiDVDError error = QuickDVDStateCheck(file, noWait);
    // Written on success too, so a later good check cancels a pending forced one.
    doForcedDVDCheck = error != WiiDVD_Ready;
    return error;
}

WiiDVDError WaitForGoodDVDState(DVDFileInfo* file, bool noWait)
{
    if (QuickDVDStateCheck(file, noWait) == WiiDVD_Ready)
        return WiiDVD_Ready;
    // Held for the whole display. If two threads meet a missing disc, the second gets in once the
    // first is done, checks again and returns Ready if the disc is back.
    System::CriticalSectionScope display(wiiDVDErrorCriticalSection);
    // Another thread may have shown the error meanwhile.
    const WiiDVDError error = QuickDVDStateCheck(file, noWait);
    if (error != WiiDVD_Ready)
    {
        // Loaded once, so the pointer tested is the one called even if another thread swaps the
        // display.
        if (const DiscErrorScreen screen = s_screen.load())
            screen(file, error);
        else
            WaitOutDiscError(file, error);
    }
    return error;
}

void ShowDiscError(DiscAccessType, const char*)
{
    // Looks at the drive alone, and with noWait a busy drive shows nothing.
    WaitForGoodDVDState(nullptr, true);
}

WiiDVDError DoForcedDVDCheck()
{
    if (!doForcedDVDCheck.load())
        return WiiDVD_Ready;
    const char* bootFile = System::config ? System::config->loader.bootINIFile : "boot.ini";
    const WiiDVDError error = static_cast<WiiDVDError>(IO::DVDWrap::ForceTestRead(bootFile));
    // Cleared only after the read, so a flag set while it ran is dropped as well.
    doForcedDVDCheck = false;
    return error;
}

void SetDiscErrorScreen(DiscErrorScreen screen)
{
    s_screen = screen;
}

} // namespace TRC
