// The game's entry routine: builds the type tables and the game object, names
// the game in the console's language, reads the configuration and the command
// line, and runs the game to its end.
#include "Game/GameMain.h"

#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/DeterministicRun.h"
#include "Engine/System/Game.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/Util/RTTID.h"
#include "Game/GameControls.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"

#include <cstdio>

namespace {

constexpr unsigned int kBuildNumber = 437;
// The console's system configuration is still being read.
constexpr uint32_t kSCStatusBusy = 1;
// The game's title in each of the console's ten languages (English for a
// language number outside the table).
constexpr const char* kGameTitles[10] = {"qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx"};
constexpr uint8_t kLanguageEnglish = 1;

} // namespace

bool GameStartHost(int argc, char** argv, const char* version, int& exitCode)
{
    // The callbacks before the signals: a restarted program takes the presses
    // made during its restart as soon as OSInit lets them in.
    OSSetResetCallback(TRC::ResetCallback);
    OSSetPowerCallback(TRC::PowerCallback);
    OSInit();
    Host::Options options = Host::ParseOptions(argc, argv);
    exitCode = 0;
    if (options.help)
    {
        Host::PrintUsage(stdout);
        GamePrintControls(stdout);
        return false;
    }
    if (options.version)
    {
        std::printf("%s\n", version);
        return false;
    }
    if (options.refused)
    {
        exitCode = Host::kRefusedExitCode;
        return false;
    }
    Host::TakeOverFromRestart(options);
    Host::SetOptions(options);
    // The scene's programs are linked on threads of their own while the game
    // goes on, and kept for the next run.
    GX::HostSetProgramLinking(GX::HostRunLinkThreads(), GX::HostProgramCacheDir());
    // The rasteriser draws a frame on threads of its own while the game
    // computes the next, as many in a window as headless. The offscreen
    // context opens while the game starts (loading the driver is half of it):
    // a headless run draws with it, and so does a windowed one whose driver
    // turns out to be a software rasteriser (GX::HostWindowWantsGL).
    GX::HostSetRasterThreads(GX::HostRunRasterThreads());
    GX::HostPrepareOffscreen(GX::HostRunRasterThreads());
    if (Host::GetOptions().deterministic)
        System::DeterministicRun::Begin();
    if (!Memory::IsHeapInitialized)
        Memory::InitializePhysicalMemory();
    Graphics::RenderModule::InitCriticalSection();
    return true;
}

void GameSetUp(System::Game& game, int argc, char** argv)
{
    Util::RTTID_TableInit();
    game.buildNumber = kBuildNumber;
    while (SCCheckStatus() == kSCStatusBusy)
    {
    }
    uint8_t language = SCGetLanguage();
    if (language >= 10)
        language = kLanguageEnglish;
    game.gameName = kGameTitles[language];
    System::Game::LoadDefaultStartupConfig();
    game.ReadCommandLine(argc, argv);
}

int GameMain(int argc, char** argv)
{
    System::Game game;
    GameSetUp(game, argc, argv);
    game.Run();
    return 0;
}
