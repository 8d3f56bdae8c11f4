// The process entry of qx.
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/TRC/Shutdown.h"
#include "Game/GameMain.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "qx/BuildInfo.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The callbacks before the signals: a restarted program takes the presses
    // made during its restart as soon as OSInit lets them in.
    OSSetResetCallback(TRC::ResetCallback);
    OSSetPowerCallback(TRC::PowerCallback);
    OSInit();
    Host::Options options = Host::ParseOptions(argc, argv);
    if (options.help)
    {
        Host::PrintUsage(stdout);
        return 0;
    }
    if (options.version)
    {
        std::printf("qx %s (commit %s)\n", QX_VERSION, QX_COMMIT);
        return 0;
    }
    if (options.refused)
        return Host::kRefusedExitCode;
    Host::TakeOverFromRestart(options);
    Host::SetOptions(options);
    // The rasteriser draws a frame on threads of its own while the game
    // computes the next, as many in a window as headless. A headless run
    // draws offscreen: the driver loads while the game starts.
    GX::HostSetRasterThreads(GX::HostRunRasterThreads());
    if (Host::GetOptions().headless)
        GX::HostPrepareOffscreen(GX::HostRunRasterThreads());
    if (Host::GetOptions().deterministic)
        System::DeterministicRun::Begin();
    if (!Memory::IsHeapInitialized)
        Memory::InitializePhysicalMemory();
    Graphics::RenderModule::InitCriticalSection();
    // The game's reader takes the root as "-path=" alone.
    std::vector<std::string> gameArgs = Host::GameArguments(argc, argv, options);
    std::vector<char*> gameArgv;
    for (std::string& arg : gameArgs)
        gameArgv.push_back(arg.data());
    gameArgv.push_back(nullptr);
    const int result = GameMain(static_cast<int>(gameArgs.size()), gameArgv.data());
    // A reset starts the program again; every other end leaves it.
    OSCarryOutSystemEnd(argv);
    return result;
}
