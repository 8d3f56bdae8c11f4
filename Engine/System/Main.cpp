// The process entry of qx.
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/TRC/Shutdown.h"
#include "Game/GameMain.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

int main(int argc, char** argv)
{
    // The callbacks before the signals: a restarted program takes the presses
    // made during its restart as soon as OSInit lets them in.
    OSSetResetCallback(TRC::ResetCallback);
    OSSetPowerCallback(TRC::PowerCallback);
    OSInit();
    Host::Options options = Host::ParseOptions(argc, argv);
    if (options.refused)
        return 1;
    Host::TakeOverFromRestart(options);
    Host::SetOptions(options);
    // A headless run draws offscreen: the driver loads while the game starts,
    // and the rasteriser draws a frame on threads of its own while the game
    // computes the next.
    if (Host::GetOptions().headless)
        GX::HostPrepareOffscreen(GX::HostRunRasterThreads());
    if (Host::GetOptions().deterministic)
        System::DeterministicRun::Begin();
    if (!Memory::IsHeapInitialized)
        Memory::InitializePhysicalMemory();
    Graphics::RenderModule::InitCriticalSection();
    const int result = GameMain(argc, argv);
    // The faults said once that went on are counted before the program ends
    // or starts again.
    OSReportRepeatCounts();
    // A reset starts the program again; every other end leaves it.
    OSCarryOutSystemEnd(argv);
    return result;
}
