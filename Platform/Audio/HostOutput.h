// Where the mix goes on the host. OpenAL Soft mixes on its loopback device
// only when asked, so every run asks once a frame for the frame's stretch of
// sound: a windowed run hands it to the sound device (through SDL), any run
// may write it to a WAV file (--audio-capture), and a run with neither still
// mixes, so that sounds end when they would be heard to end.
#pragma once

#include <cstdint>
#include <string>

namespace Audio {

// The mix's form: 48 kHz, stereo, 16-bit.
constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;

// Mixes `frames` frames into `out` (interleaved stereo); silence while no
// event system plays.
void HostRender(int16_t* out, int frames);
// Waits until the layer's loader has done every load asked for so far.
void HostWaitIdle();

// Opens the run's outputs: the capture file (empty: none) and, with `device`,
// the host's sound device. False when the capture file cannot be written (the
// run goes on without it); a missing device is said once and the run plays
// silently.
bool HostOutputOpen(const std::string& capturePath, bool device);
// One frame of the run: `seconds` of the mix made and handed on. A run with a
// device and no fixed frame time follows the device's clock instead.
void HostOutputFrame(double seconds, bool fixedTime);
// Finishes the capture (its header gets the length) and closes the device.
void HostOutputClose();
// Frames mixed since the outputs opened.
int64_t HostOutputFrames();

} // namespace Audio
