// The process entry of qx.
#include "Game/GameMain.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "qx/BuildInfo.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (!GameStartHost(argc, argv, "qx " QX_VERSION " (commit " QX_COMMIT ")", exitCode))
        return exitCode;
    // The game's reader takes the root as "-path=" alone.
    std::vector<std::string> gameArgs = Host::GameArguments(argc, argv, Host::GetOptions());
    std::vector<char*> gameArgv;
    for (std::string& arg : gameArgs)
        gameArgv.push_back(arg.data());
    gameArgv.push_back(nullptr);
    const int result = GameMain(static_cast<int>(gameArgs.size()), gameArgv.data());
    // The faults said once that went on are counted before the program ends
    // or starts again.
    OSReportRepeatCounts();
    // A reset starts the program again; every other end leaves it.
    OSCarryOutSystemEnd(argv);
    return result;
}
