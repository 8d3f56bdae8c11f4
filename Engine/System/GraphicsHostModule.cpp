// The graphics processor's host context as a module: at render start-up, before
// the display module starts the graphics library, it opens GL on the game
// window (offscreen through EGL in a headless run); at render shut-down, after
// the display module, it writes the screenshot asked for with --screenshot (the
// picture on the screen after the last frame) and closes the context.
#include "Engine/System/Module.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Platform/Window/Window.h"

namespace System {

namespace {

class GraphicsHostModule : public Module
{
public:
    GraphicsHostModule() { events.stage[0] = EB_RENDER_STARTUP | EB_RENDER_SHUTDOWN; }

    const RelativePriority* GetPriority(int& count) const override
    {
        static const RelativePriority kRelations[] = {
            {PRIORITY_BEFORE, "Display", EB_RENDER_STARTUP},
            {PRIORITY_AFTER, "Display", EB_RENDER_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }

    void RenderStartup(int) override { GX::HostOpen(Platform::WindowGet()); }

    void RenderShutdown(int) override
    {
        const std::string& path = Host::GetOptions().screenshot;
        if (!path.empty())
        {
            GX::Picture picture;
            if (!GX::HostCurrentPicture(picture))
            {
                // Nothing was ever shown: the screen is black at the drawing size.
                OSReport("qx: no picture was shown; the screenshot is black\n");
                picture.width = 640;
                picture.height = 456;
                picture.rgba.assign(size_t(picture.width) * picture.height * 4, 0);
            }
            if (GX::WritePng(path, picture))
                OSReport("qx: screenshot %s written (%dx%d)\n", path.c_str(), picture.width, picture.height);
        }
        GX::HostClose();
    }
};

GraphicsHostModule s_graphicsHostModule;
ModuleRegistrator s_graphicsHostRegistrator(&s_graphicsHostModule, "System::GraphicsHostModule");

} // namespace

} // namespace System
