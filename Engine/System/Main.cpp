// The process entry of qx.
#include "Game/GameMain.h"
#include "Platform/OS/OS.h"

int main(int argc, char** argv)
{
    if (!GameStartHost(argc, argv))
        return 1;
    const int result = GameMain(argc, argv);
    // The faults said once that went on are counted before the program ends
    // or starts again.
    OSReportRepeatCounts();
    // A reset starts the program again; every other end leaves it.
    OSCarryOutSystemEnd(argv);
    return result;
}
