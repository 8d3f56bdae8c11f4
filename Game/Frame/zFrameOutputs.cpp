// The pictures and state dumps asked for at frames of play.
#include "Game/Frame/zFrameOutputs.h"

#include "Engine/System/GraphicsHost.h"
#include "Engine/System/StateDump.h"
#include "Platform/OS/HostOptions.h"

#include <algorithm>
#include <vector>

namespace {

// Writes the screenshot and the state dump when their frame lists hold the frame just counted. The
// lookup is a binary search, so both lists must be in ascending order or a listed frame can be
// missed.
bool Listed(const std::vector<int>& frames, uint32_t frame)
{
    return std::binary_search(frames.begin(), frames.end(), static_cast<int>(frame));
}

} // namespace

void zFrameOutputsAfterFrame(uint32_t frame)
{
    const Host::Options& host = Host::GetOptions();
    if (Listed(host.screenshotFrames, frame))
        System::WriteScreenshot(Host::FrameFileName(host.screenshot, static_cast<int>(frame)));
    if (Listed(host.dumpFrames, frame))
        System::WriteStateDump(Host::FrameFileName(host.dumpState, static_cast<int>(frame)).c_str());
}
