// The disc checks of the console-requirement layer: the error state of a file or
// of the drive, waiting until the drive is good again, and whether the program is
// shutting down. The disc wrapper and the file input call them.
//
// The full-screen error display is installed by the console-requirement module
// (SetDiscErrorScreen). Until one is, a thread that meets a disc error reports it
// once and waits, polling the drive, until the error is gone or a shutdown begins:
// the same wait, without the picture.
#pragma once

#include "Engine/System/CriticalSection.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/Disc/Disc.h"

#include <atomic>

namespace TRC {

enum WiiDVDError
{
    WiiDVD_Ready = 0,
    WiiDVD_NoDisk = 1,
    WiiDVD_WrongDisk = 2,
    WiiDVD_RetryError = 3,
    WiiDVD_Busy = 4,
};

// What a failed access was doing, for the error display.
enum DiscAccessType
{
    DISC_ACCESS_OPEN = 1,
    DISC_ACCESS_READ = 2,
    DISC_ACCESS_CLOSE = 3,
};

// One disc-error display at a time; the home-button menu holds it too.
extern System::CriticalSection wiiDVDErrorCriticalSection;
// Set when a delayed check found an error; the frame loop then forces a test read.
extern std::atomic<bool> doForcedDVDCheck;

// The file's command-block state, or the drive's when there is no file or its
// request waits for the drive, as an error: busy, motor stopped and pausing are
// Busy; no disc, wrong disc and retry are errors; every other state is Ready.
WiiDVDError GetDVDErrorState(DVDFileInfo* file);
// GetDVDErrorState, asked again while Busy unless noWait is set or a shutdown is
// in progress. Ready for ready, busy, or during a shutdown; else the error.
WiiDVDError QuickDVDStateCheck(DVDFileInfo* file, bool noWait);
// QuickDVDStateCheck that leaves the error for the frame loop's forced check.
WiiDVDError DVDStateCheckDelayedError(DVDFileInfo* file, bool noWait);
// When the disc is in error, shows the error until the drive is good again (one
// display at a time; a second caller finds the error gone). Returns the error
// shown, Ready when there was none.
WiiDVDError WaitForGoodDVDState(DVDFileInfo* file, bool noWait);
// A failed access: shows the drive's error, if it has one.
void ShowDiscError(DiscAccessType access, const char* fileName);
// Once a frame: when a delayed check found an error, a test read of the boot
// configuration file shows it. Returns the error found (Ready for none).
WiiDVDError DoForcedDVDCheck();

// Shows `error` for `file` until the drive is good again or a shutdown begins.
using DiscErrorScreen = void (*)(DVDFileInfo* file, WiiDVDError error);
// Installs the display (null: report and wait without one).
void SetDiscErrorScreen(DiscErrorScreen screen);

} // namespace TRC
