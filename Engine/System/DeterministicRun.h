// Deterministic runs (the host's --deterministic): every time the program reads
// is a function of the frame number, and the file work of a frame is finished
// before the next frame starts, so a run gives the same result on any machine at
// any load.
#pragma once

namespace System::DeterministicRun {

// Installs the virtual clock and the console's default settings (English, a
// 60 Hz television). Called by the entry before anything reads the time.
void Begin();
// True once Begin has run.
bool Active();
// Between two frames: waits until every asynchronous file command sent so far
// has completed, then moves the clock on by one frame period.
void FrameBoundary();
// Seconds of one frame: the video field times the retraces the display's
// frame-rate lock waits for.
double FramePeriod();

} // namespace System::DeterministicRun
