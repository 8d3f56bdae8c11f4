// The end of the program: the reset and power buttons and the requests to leave
// for the console's menu or data manager, carried out at a safe point of the
// frame loop once the game agrees.
#pragma once

#include <atomic>

namespace TRC {

// Set once the program has been asked to end; exactly one of the three targets
// below is set with it (none: power off).
extern std::atomic<bool> shutdown;
extern std::atomic<bool> restartOnShutdown;
extern std::atomic<bool> wiiMenuOnShutdown;
extern std::atomic<bool> dataMgrOnShutdown;

// Asked before the program ends; false keeps it running for another frame (a
// save being written).
using ShutdownCallback = bool (*)();

// End requests. Each only sets flags (the reset and power callbacks run from
// signal handlers on the host) and does nothing while a shutdown is already in
// progress, so the first request's target holds; only a power press during a
// pending restart is held for the restarted program (OSHoldPress).
void ResetCallback();
void PowerCallback();
void WiiMenuCallback();
void WiiDataMgrCallback();

// Installs fn (null: none) and returns the previous callback.
ShutdownCallback SetShutdownCallback(ShutdownCallback fn);
bool IsShutdownInProgress();

// Once a frame, on the main thread: with a request pending and the shutdown
// callback agreeing, stops the controllers' motors and ends the program through
// the console's restart, return-to-menu, data-manager or shut-down call. Those
// return on the host (Platform/OS/OS.h); the frame loop then ends.
void ProcessShutdown();

// Forgets a request, for a new run in the same process (tests).
void ClearShutdown();

} // namespace TRC
