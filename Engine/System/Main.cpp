// The process entry of qx.
#include "Game/GameMain.h"
#include "Platform/OS/OS.h"

int main(int argc, char** argv)
{
    if (!GameStartHost(argc, argv))
        return 1;
    const int result = GameMain(argc, argv);
    // A reset starts the program again; every other end leaves it.
    OSCarryOutSystemEnd(argv);
    return result;
}
