// WAV files of 16-bit PCM: the tools' sample sources, the host's captures of
// the mix and the tests that read them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Audio {

struct WavData
{
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples; // interleaved frames
    int Frames() const { return channels ? int(samples.size()) / channels : 0; }
};

// The header of a 16-bit PCM WAV file (44 bytes) for `frames` frames.
std::vector<uint8_t> WavHeader(int channels, int rate, uint32_t frames);

// Reads a WAV file of 16-bit PCM in memory; `error` says why it was refused.
bool ReadWav(const uint8_t* data, size_t size, WavData& out, std::string& error);

} // namespace Audio
