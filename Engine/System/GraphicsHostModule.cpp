// The graphics processor's host context as a module: at render start-up, before
// the display module starts the graphics library, it opens GL on the game
// window, or offscreen through EGL for a window without OpenGL (which shows the
// pictures through its surface) and in a headless run (which copies the display
// only when a screenshot is asked for); at render shut-down, after
// the display module, it writes the screenshot asked for with --screenshot (the
// picture on the screen after the last frame) and closes the context. Pictures
// at other times are written through WriteScreenshot.
#include "Engine/System/GraphicsHost.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RenderFrame.h"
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

    void RenderStartup(int) override
    {
        SDL_Window* window = Platform::WindowGet();
        GX::HostOpen(window);
        // Without a window only a screenshot reads the display buffer.
        if (!window && Host::GetOptions().screenshot.empty())
            GX::HostSetDisplayCopies(false);
    }

    void RenderShutdown(int) override
    {
        const std::string& path = Host::GetOptions().screenshot;
        if (!path.empty())
            WriteScreenshot(path);
        GX::HostClose();
    }
};

GraphicsHostModule s_graphicsHostModule;
ModuleRegistrator s_graphicsHostRegistrator(&s_graphicsHostModule, "System::GraphicsHostModule");

} // namespace

void WriteScreenshot(const std::string& path)
{
    GX::Picture picture;
    // The context is the render loop's: read while it holds no frame.
    Graphics::RenderLoopEnterCS();
    const bool shown = GX::HostCurrentPicture(picture);
    Graphics::RenderLoopExitCS();
    if (!shown)
    {
        // Nothing was ever copied for display: the screen is black at the
        // video mode's frame-buffer size.
        OSReport("qx: no picture was shown; the screenshot is black\n");
        const GXRenderModeObj* mode = Graphics::Display::GetRenderModeObj();
        picture.width = mode->fbWidth;
        picture.height = mode->xfbHeight;
        picture.pixels.assign(size_t(picture.width) * picture.height * 4, 0);
        for (size_t i = 3; i < picture.pixels.size(); i += 4)
            picture.pixels[i] = 255;
    }
    if (!Host::GetOptions().picturesAsDrawn)
        picture = GX::ShownPicture(picture);
    std::string error;
    if (Platform::WritePng(path.c_str(), picture, &error))
        OSReport("qx: screenshot %s written (%dx%d)\n", path.c_str(), picture.width, picture.height);
    else
        OSReport("qx: the screenshot was not written: %s\n", error.c_str());
}

} // namespace System
