// The game's entry routine: builds the game object, reads the configuration and
// the command line, and runs the game to its end.
#include "Game/GameMain.h"

#include "Engine/System/Game.h"

namespace {
constexpr unsigned int kBuildNumber = 437;
} // namespace

int GameMain(int argc, char** argv)
{
    System::Game game;
    game.buildNumber = kBuildNumber;
    System::Game::LoadDefaultStartupConfig();
    game.ReadCommandLine(argc, argv);
    game.Run();
    return 0;
}
