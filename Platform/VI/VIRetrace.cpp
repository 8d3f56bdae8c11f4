// Retraces, frame buffers and black-out of the video interface on the host.
#include "Platform/OS/HostOptions.h"
#include "Platform/VI/VI.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using RetraceClock = std::chrono::steady_clock;

// The display settings: those on show, and those given since the last flush.
struct VIDisplay
{
    void* frameBuffer = nullptr;
    bool black = false;
    VITVMode tvMode = VI_TVMODE_NTSC_PROG;
};

struct VIState
{
    std::mutex mutex;
    bool realTime = false;
    uint32_t retraces = 0;          // retraces counted so far
    RetraceClock::time_point epoch; // when retrace 0 happened, at the current rate
    VIDisplay shown;
    VIDisplay next;       // as set since the last flush
    bool flushed = false; // `next` takes effect at the next retrace
    void (*present)(void*) = nullptr;
};

VIState& VI()
{
    static VIState state;
    return state;
}

// One retrace, in ns: 50 Hz for PAL, 60/1.001 Hz for the 60 Hz formats.
std::chrono::nanoseconds RetracePeriod(VITVMode mode)
{
    const bool pal = mode / 4 == VI_PAL;
    return std::chrono::nanoseconds(pal ? 20000000 : 16683350);
}

// Counts the retraces that have passed; a flushed setting takes effect at the
// first of them.
void VIAdvance(VIState& vi, uint32_t retraces)
{
    if (retraces <= vi.retraces)
        return;
    vi.retraces = retraces;
    if (!vi.flushed)
        return;
    // A new rate counts on from this retrace.
    const auto at = vi.epoch + retraces * RetracePeriod(vi.shown.tvMode);
    vi.shown = vi.next;
    vi.flushed = false;
    vi.epoch = at - retraces * RetracePeriod(vi.shown.tvMode);
}

// Retraces that real time has reached.
void VICatchUp(VIState& vi)
{
    if (!vi.realTime)
        return;
    const auto elapsed = RetraceClock::now() - vi.epoch;
    VIAdvance(vi, static_cast<uint32_t>(elapsed / RetracePeriod(vi.shown.tvMode)));
}

// A value of what is on show now, the retraces that have passed counted first.
template <class Read>
auto VIShown(Read read)
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    VICatchUp(vi);
    return read(vi);
}

} // namespace

void VIInit()
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.realTime = !Host::GetOptions().headless;
    vi.retraces = 0;
    vi.epoch = RetraceClock::now();
    // The scan and rate stay as the hardware had them.
    vi.shown = {nullptr, false, vi.shown.tvMode};
    vi.next = vi.shown;
    vi.flushed = false;
}

void VIHostSetRealTimeRetraces(bool realTime)
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.realTime = realTime;
    vi.epoch = RetraceClock::now() - vi.retraces * RetracePeriod(vi.shown.tvMode);
}

void VIConfigure(const GXRenderModeObj* mode)
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.next.tvMode = mode->viTVmode;
}

void VISetNextFrameBuffer(void* frameBuffer)
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.next.frameBuffer = frameBuffer;
}

void VISetBlack(bool black)
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.next.black = black;
}

void VIFlush()
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    VICatchUp(vi);
    vi.flushed = true;
}

void VIWaitForRetrace()
{
    VIState& vi = VI();
    std::unique_lock lock(vi.mutex);
    VICatchUp(vi);
    const uint32_t target = vi.retraces + 1;
    if (!vi.realTime)
    {
        VIAdvance(vi, target);
        return;
    }
    const RetraceClock::time_point at = vi.epoch + target * RetracePeriod(vi.shown.tvMode);
    lock.unlock();
    std::this_thread::sleep_until(at);
    lock.lock();
    VIAdvance(vi, target);
    void (*present)(void*) = vi.present;
    void* shown = vi.shown.black ? nullptr : vi.shown.frameBuffer;
    lock.unlock();
    if (present && shown)
        present(shown);
}

void VIHostCountRetrace()
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    VICatchUp(vi);
    VIAdvance(vi, vi.retraces + 1);
    if (vi.realTime)
        vi.epoch = RetraceClock::now() - vi.retraces * RetracePeriod(vi.shown.tvMode);
}

uint32_t VIGetRetraceCount()
{
    return VIShown([](const VIState& vi) { return vi.retraces; });
}

uint32_t VIGetNextField()
{
    // Fields alternate with each retrace; the first retrace shows the upper one.
    return VIGetRetraceCount() & 1;
}

void* VIGetCurrentFrameBuffer()
{
    return VIShown([](const VIState& vi) { return vi.shown.frameBuffer; });
}

void* VIHostSettledFrameBuffer()
{
    return VIShown([](const VIState& vi) { return vi.flushed ? vi.next.frameBuffer : vi.shown.frameBuffer; });
}

bool VIIsBlack()
{
    return VIShown([](const VIState& vi) { return vi.shown.black; });
}

uint32_t VIGetScanMode()
{
    switch (VIHostGetTvMode() % 4)
    {
    case 1:
        return VI_NON_INTERLACE;
    case 2:
        return VI_PROGRESSIVE;
    default:
        return VI_INTERLACE;
    }
}

VITVMode VIHostGetTvMode()
{
    return VIShown([](const VIState& vi) { return vi.shown.tvMode; });
}

uint32_t VIGetDTVStatus()
{
    return 1;
}

void VIHostSetPresenter(void (*present)(void* xfb))
{
    VIState& vi = VI();
    std::lock_guard lock(vi.mutex);
    vi.present = present;
}
