// The console-requirement module: once a frame, after the controllers are read
// and before the user interface runs, it watches the controllers the game uses,
// steps the save service and updates the system message boxes.
#pragma once

#include "Engine/System/Module.h"
#include "Engine/TRC/SaveLoad.h"
#include "Engine/TRC/TRCPadManager.h"

namespace TRC {

class GameInterface;

class TRCModule : public System::Module
{
public:
    TRCModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Update(int stage) override;

    // The game's interface (the game registers it once at boot; null until then).
    void RegisterGameInterface(GameInterface* game);

    TRCPadManager trcPadManager;
    SaveLoad saveLoad;
    GameInterface* gameInterface = nullptr;
};

extern TRCModule trcModule;

} // namespace TRC
