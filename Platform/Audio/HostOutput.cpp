// The run's outputs of the mix: the capture file and the sound device.
#include "Platform/Audio/HostOutput.h"

#include "Platform/Audio/Wav.h"
#include "Platform/OS/OS.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Audio {

namespace {

// Renders the mix in stretches and passes the same samples to a capture file and a sound device,
// either of which may be absent. All state is in the single s_out, which opening resets. Each
// frame call works out how much to render, from the device's queue or from the elapsed time, and
// closing completes the file's header.
struct Outputs
{
    std::FILE* capture = nullptr;
    std::string capturePath;
    SDL_AudioDeviceID device = 0;
    double pending = 0.0; // frames owed to the next render, below one
    int64_t frames = 0;
    std::vector<int16_t> block;
};
Outputs s_out;

// What a device keeps queued: about three frames of a 60 Hz run.
constexpr uint32_t kDeviceQueueFrames = kOutputRate / 20;

void OpenDevice()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        OSReport("qx: no sound device (%s): the game plays silently\n", SDL_GetError());
        return;
    }
    // The callback stays null, which is what lets SDL_QueueAudio feed the device.
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    SDL_AudioSpec got{};
    // The last 0 allows no changes to the format, so SDL converts if the hardware differs and the
    // queue always takes the mix's own form.
    s_out.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!s_out.device)
    {
        OSReport("qx: no sound device (%s): the game plays silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL opens devices paused.
    SDL_PauseAudioDevice(s_out.device, 0);
}

} // namespace

bool HostOutputOpen(const std::string& capturePath, bool device)
{
    // Anything still open is closed first, since the reset below would lose its handles.
    HostOutputClose();
    s_out = Outputs{};
    bool ok = true;
    if (!capturePath.empty())
    {
        s_out.capture = std::fopen(capturePath.c_str(), "wb");
        if (s_out.capture)
        {
            // A header for zero frames holds the place until the length is known.
            const std::vector<uint8_t> header = WavHeader(kOutputChannels, kOutputRate, 0);
            std::fwrite(header.data(), 1, header.size(), s_out.capture);
            s_out.capturePath = capturePath;
        }
        else
        {
            OSReport("qx: --audio-capture=%s: the file cannot be written; the run goes on without it\n",
                     capturePath.c_str());
            ok = false;
        }
    }
    if (device)
        OpenDevice();
    return ok;
}

void HostOutputFrame(double seconds, bool fixedTime)
{
    int frames = 0;
    if (s_out.device && !fixedTime)
    {
        // The device's clock paces the mix: it is kept a little ahead of it.
        const uint32_t queued = SDL_GetQueuedAudioSize(s_out.device) / (kOutputChannels * sizeof(int16_t));
        // The target is 48000 / 20 = 2400 frames: with 1600 queued, 800 are rendered, and with
        // 2400 or more none.
        frames = queued < kDeviceQueueFrames ? int(kDeviceQueueFrames - queued) : 0;
    }
    else
    {
        // A long stall is cut to 0.25 s, or 12000 frames. The fraction carries over so that
        // rounding does not drift: 1/70 s is 685.71 frames, so the first call renders 685 and the
        // second 686.
        s_out.pending += std::max(0.0, std::min(seconds, 0.25)) * kOutputRate;
        frames = int(s_out.pending);
        s_out.pending -= frames;
    }
    if (frames <= 0)
        return;
    s_out.block.resize(size_t(frames) * kOutputChannels);
    HostRender(s_out.block.data(), frames);
    s_out.frames += frames;
    const size_t bytes = s_out.block.size() * sizeof(int16_t);
    // A short write ends only the capture; the device below still gets this block.
    if (s_out.capture && std::fwrite(s_out.block.data(), 1, bytes, s_out.capture) != bytes)
    {
        OSReport("qx: --audio-capture=%s: writing failed; the capture ends here\n", s_out.capturePath.c_str());
        std::fclose(s_out.capture);
        s_out.capture = nullptr;
    }
    // SDL copies the samples, so the block can be reused next frame.
    if (s_out.device)
        SDL_QueueAudio(s_out.device, s_out.block.data(), uint32_t(bytes));
}

void HostOutputClose()
{
    if (s_out.capture)
    {
        // The header's sizes, now that the length is known.
        const int64_t written = std::ftell(s_out.capture);
        // A frame takes 4 bytes, so a file position of 4044 means 1000 frames. A failed ftell
        // gives -1 and counts as none.
        const uint32_t frames = written > 44 ? uint32_t((written - 44) / (kOutputChannels * 2)) : 0;
        const std::vector<uint8_t> header = WavHeader(kOutputChannels, kOutputRate, frames);
        std::fseek(s_out.capture, 0, SEEK_SET);
        std::fwrite(header.data(), 1, header.size(), s_out.capture);
        // Closing flushes buffered data, so a late write error shows up here.
        if (std::fclose(s_out.capture) != 0)
            OSReport("qx: --audio-capture=%s: the file could not be finished\n", s_out.capturePath.c_str());
        s_out.capture = nullptr;
    }
    if (s_out.device)
    {
        SDL_CloseAudioDevice(s_out.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s_out.device = 0;
    }
}

int64_t HostOutputFrames()
{
    return s_out.frames;
}

} // namespace Audio
