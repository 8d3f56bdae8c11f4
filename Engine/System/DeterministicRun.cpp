// Deterministic runs: the virtual clock and the settling of file work between
// frames.
#include "Engine/System/DeterministicRun.h"

#include "Engine/Graphics/Display.h"
#include "Engine/IO/MediaHandler.h"
#include "Platform/Audio/HostOutput.h"
#include "Platform/NAND/NAND.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

namespace System::DeterministicRun {

namespace {

// The virtual clock starts as a console would after some minutes of uptime, so
// that nothing mistakes its early readings for "never".
constexpr double kStartSeconds = 1000.0;

OSFakeClock s_clock;
bool s_active = false;

} // namespace

void Begin()
{
    s_clock.ticks = 0;
    s_clock.AdvanceSeconds(kStartSeconds);
    OSSetClock(&s_clock);
    // The host's locale would choose these; a run must not depend on the machine.
    SCHostSetLanguage(SC_LANG_ENGLISH);
    VIHostSetTvFormat(VI_NTSC);
    s_active = true;
}

bool Active()
{
    return s_active;
}

void FrameBoundary()
{
    if (IO::MediaMogul* mogul = IO::MediaMogul::Get())
        mogul->WaitSettled();
    NANDHostWaitIdle();
    Audio::HostWaitIdle();
    s_clock.AdvanceSeconds(FramePeriod());
}

double FramePeriod()
{
    const VITVFormat format = VIGetTvFormat();
    const double fieldsPerSecond = format == VI_PAL || format == VI_DEBUG_PAL ? 50.0 : 60.0;
    return (1 + Graphics::numVSyncWaitWii) / fieldsPerSecond;
}

} // namespace System::DeterministicRun
