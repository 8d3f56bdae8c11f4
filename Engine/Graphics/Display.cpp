// The display's frame-rate lock.
#include "Engine/Graphics/Display.h"

#include "Engine/AssetManager/INIFile.h"
#include "Engine/System/Game.h"

namespace Graphics {

int numVSyncWaitWii = 0;

void ReadFramerateLock()
{
    int rate = 60;
    Configs::INIAccess ini;
    if (System::config && ini.FindINI(System::config->loader.bootINIFile))
    {
        ini.GotoSection("Options");
        rate = ini.GetValueInt("LockFramerate", 0);
    }
    switch (rate)
    {
    case 30: numVSyncWaitWii = 1; break;
    case 20: numVSyncWaitWii = 2; break;
    case 15: numVSyncWaitWii = 3; break;
    default: numVSyncWaitWii = 0; break;
    }
}

} // namespace Graphics
