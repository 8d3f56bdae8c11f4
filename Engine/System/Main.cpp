// The process entry of qx.
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Game/GameMain.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

int main(int argc, char** argv)
{
    OSInit();
    Host::SetOptions(Host::ParseOptions(argc, argv));
    if (!Memory::IsHeapInitialized)
        Memory::InitializePhysicalMemory();
    Graphics::RenderModule::InitCriticalSection();
    return GameMain(argc, argv);
}
