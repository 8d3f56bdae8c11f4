// WAV files of 16-bit PCM.
#include "Platform/Audio/Wav.h"

#include <cstring>

namespace Audio {

namespace {

// Builds the header of a PCM WAV file and parses such files from memory. The Put and Get helpers
// move single bytes, lowest first, so the format's little-endian fields come out the same on any
// host. WavHeader writes no samples, and its sizes already count the data that must follow.
// ReadWav walks the chunks in file order, takes the format from the first part of its chunk and
// stops at the first data chunk.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

std::vector<uint8_t> WavHeader(int channels, int rate, uint32_t frames)
{
    const uint32_t blockAlign = uint32_t(channels) * 2;
    const uint64_t data = uint64_t(frames) * blockAlign;
    // The RIFF size field holds this value plus 36, so the data size is capped to keep that sum
    // within 32 bits. The product is 64-bit so that the cap sees the true size: 2^30 stereo frames
    // make 4 GiB and are capped.
    const uint32_t dataSize = data > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(data);
    // The header's 44 bytes in one block from the start (growing it byte by
    // byte also trips GCC's overflow warning in optimised builds).
    std::vector<uint8_t> out;
    out.reserve(44);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The 44 header bytes less the 8 of the RIFF id and this size field.
    Put32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint16_t(channels));
    Put32(out, uint32_t(rate));
    // Bytes per second: 48000 Hz in stereo gives 192000.
    Put32(out, uint32_t(rate) * blockAlign);
    Put16(out, uint16_t(blockAlign));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataSize);
    return out;
}

// The output is cleared first. After a failure it may hold a channel count and rate, but no
// samples.
bool ReadWav(const uint8_t* data, size_t size, WavData& out, std::string& error)
{
    out = WavData{};
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    // Chunks: a four-character id, a 32-bit size, the body padded to even length.
    for (size_t at = 12; at + 8 <= size;)
    {
        const uint8_t* chunk = data + at;
        const uint32_t length = Get32(chunk + 4);
        // Written as a subtraction, which the loop condition keeps from going below zero; adding
        // the length to the position could overflow a 32-bit size_t.
        if (length > size - at - 8)
        {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 16)
            {
                error = "the format chunk is too short";
                return false;
            }
            const uint16_t format = Get16(body), channels = Get16(body + 2), bits = Get16(body + 14);
            const uint32_t rate = Get32(body + 4);
            if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate == 0 || rate > 192000)
            {
                error = "not 16-bit PCM of one or two channels at a rate up to 192 kHz";
                return false;
            }
            out.channels = channels;
            out.rate = int(rate);
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // The channel count is a divisor below and is still 0 until a format chunk has been
            // accepted.
            if (!haveFormat)
            {
                error = "the data comes before the format";
                return false;
            }
            // Only whole frames are kept: 10 bytes of stereo are 5 samples, of which 4 remain.
            const size_t count = length / 2 / size_t(out.channels) * size_t(out.channels);
            out.samples.resize(count);
            for (size_t k = 0; k < count; ++k)
                out.samples[k] = int16_t(Get16(body + 2 * k));
            return true;
        }
        // An odd body is followed by a pad byte that its length leaves out, so a length of 5
        // advances by 14.
        at += 8 + length + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

} // namespace Audio
