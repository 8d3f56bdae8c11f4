// The console-requirement module.
#include "Engine/TRC/TRCModule.h"

#include "Engine/IO/PadNative.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/TRC/DiscErrorScreen.h"
#include "Engine/TRC/MsgBox.h"

namespace TRC {

// Hooks the console-requirement services into the engine's module schedule. Startup installs the
// disc error screen and gives the pad manager to the controller layer as its accessory checks;
// each update then steps the pads, the saves and the message boxes in that order.
TRCModule trcModule;

namespace {
System::ModuleRegistrator s_trcRegistrator(&trcModule, "TRCModule");
} // namespace

TRCModule::TRCModule()
{
    events.stage[0] = EB_STARTUP;
    events.stage[2] = EB_UPDATE;
}

const System::RelativePriority* TRCModule::GetPriority(int& count) const
{
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "IO::PadModule", EB_UPDATE},
        {System::PRIORITY_AFTER, "IO::ConsolePadDeviceModule", EB_UPDATE},
        {System::PRIORITY_BEFORE, "ScaleformModule", EB_UPDATE},
    };
    return Relations(kRelations, count);
}

void TRCModule::Startup(int)
{
    wiiDVDErrorCriticalSection.Init();
    SetDiscErrorScreen(ShowDiscErrorScreen);
    IO::PadNative::accessoryChecks = &trcPadManager;
    saveLoad.Startup();
}

void TRCModule::Update(int)
{
    trcPadManager.Update();
    saveLoad.Update();
    // Comes after the pad manager's step, so boxes posted or removed there are already in place
    // for this update.
    MsgBoxManager::Instance().Update();
}

void TRCModule::RegisterGameInterface(GameInterface* game)
{
    gameInterface = game;
}

} // namespace TRC
