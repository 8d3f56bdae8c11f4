// The display's frame-rate lock: how many extra vertical retraces the flip waits
// for, from the boot configuration's "LockFramerate".
#pragma once

namespace Graphics {

// Extra retraces between two pictures: 0 shows up to 60 pictures a second, 1 up
// to 30, 2 up to 20, 3 up to 15.
extern int numVSyncWaitWii;

// Reads "[Options] LockFramerate" of the boot configuration (60 when the file
// is not loaded, 0 when the key is missing) into numVSyncWaitWii: 30 gives 1, 20
// gives 2, 15 gives 3, any other value 0.
void ReadFramerateLock();

} // namespace Graphics
