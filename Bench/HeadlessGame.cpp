// A benchmark child's headless game.
#include "Bench/HeadlessGame.h"

#include "Game/GameMain.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/Physics/hkpCharacterProxy.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace Bench {

bool HeadlessGame::Start(const std::string& root, bool draw)
{
    words[0] = "qx";
    words[1] = "-path=" + root;
    words[2] = "--headless";
    words[3] = "--deterministic";
    // The pointers aim into the strings of words, so those must not change from here on; argv[4]
    // stays null and ends the list.
    for (int i = 0; i < 4; ++i)
        argv[i] = words[i].data();
    int exitCode = 0;
    if (!GameStartHost(4, argv, "qx", exitCode))
        return false;
    GameSetUp(game, 4, argv);
    game.Startup();
    // Set only after Startup returns, so the destructor does not shut down a game whose host
    // refused to start.
    started = true;
    drawn = draw;
    return true;
}

void HeadlessGame::Step()
{
    game.Step();
    if (frames++ == 0 && !drawn)
        GX::SetBackends(nullptr, nullptr);
}

bool HeadlessGame::StepUntilTheLevelPlays(int limit)
{
    // The test comes before each step: with a limit of 3, three frames run, and the fourth test
    // gives up unless a proxy exists by then.
    for (int i = 0; hkpCharacterProxy::getLiveProxies().empty(); ++i)
    {
        if (i == limit)
        {
            fprintf(stderr, "the level did not start within %d frames\n", limit);
            return false;
        }
        Step();
    }
    return true;
}

void HeadlessGame::StopDrawing()
{
    GX::SetBackends(nullptr, nullptr);
    drawn = false;
}

HeadlessGame::~HeadlessGame()
{
    if (started)
        game.Shutdown();
}

std::string MakeTempDir(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so on success pattern holds the real name.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace Bench
