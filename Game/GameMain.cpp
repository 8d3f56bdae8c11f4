// The game's entry routine: builds the type tables and the game object, names
// the game in the console's language, reads the configuration and the command
// line, and runs the game to its end.
#include "Game/GameMain.h"

#include "Engine/System/Game.h"
#include "Engine/Util/RTTID.h"
#include "Platform/SC/SC.h"

namespace {

constexpr unsigned int kBuildNumber = 437;
// The console's system configuration is still being read.
constexpr uint32_t kSCStatusBusy = 1;
// The game's title in each of the console's ten languages (English for a
// language number outside the table).
constexpr const char* kGameTitles[10] = {"qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx", "qx"};
constexpr uint8_t kLanguageEnglish = 1;

} // namespace

int GameMain(int argc, char** argv)
{
    Util::RTTID_TableInit();
    System::Game game;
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
    game.Run();
    return 0;
}
