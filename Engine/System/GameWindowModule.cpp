// The game window's module: on the host it opens the window (unless the run is
// headless) before the controllers start, so that keyboard and mouse can be
// read, pumps the window's events at the start of every frame before the
// controllers are sampled, and closes the window after the controllers stop.
#include "Engine/System/Module.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Platform/Window/Window.h"

namespace System {

namespace {

class GameWindowModule : public Module
{
public:
    GameWindowModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_BEGIN; }

    const RelativePriority* GetPriority(int& count) const override
    {
        static const RelativePriority kRelations[] = {
            {PRIORITY_BEFORE, "IO::ConsolePadDeviceModule", EB_STARTUP | EB_STEP_BEGIN},
            {PRIORITY_AFTER, "IO::ConsolePadDeviceModule", EB_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override
    {
        const Host::Options& options = Host::GetOptions();
        if (options.headless ||
            Platform::WindowOpen(options.windowWidth, options.windowHeight, GX::HostWindowWantsGL()))
            return;
        // A windowed run without its window would run on unseen: stop at once.
        OSReport("qx: cannot open the game window: %s; --headless runs without one\n", Platform::WindowError());
        OSExitProcess(1);
    }

    void StepBegin(int) override { Platform::WindowPumpEvents(); }

    void Shutdown(int) override { Platform::WindowClose(); }
};

GameWindowModule s_gameWindowModule;
ModuleRegistrator s_gameWindowRegistrator(&s_gameWindowModule, "System::GameWindowModule");

} // namespace

} // namespace System
