// The process entry of qx.
#include "Game/GameMain.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

int main(int argc, char** argv)
{
    OSInit();
    Host::SetOptions(Host::ParseOptions(argc, argv));
    return GameMain(argc, argv);
}
