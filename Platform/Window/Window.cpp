// The SDL game window and its event pump.
#include "Platform/Window/Window.h"

#include "Platform/OS/OS.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace Platform {

namespace {
SDL_Window* s_window = nullptr;
WindowEventListener s_listener = nullptr;
void* s_listenerContext = nullptr;
char s_error[256] = {}; // why the last WindowOpen failed
} // namespace

bool WindowOpen(int width, int height, bool withGL)
{
    if (s_window)
        return true;
    s_error[0] = 0;
    // Without a display server SDL would fall back to its off-screen driver and
    // "open" a window nobody sees; a driver the user names is taken as asked.
    const bool driverChosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!driverChosen && !x11 && !wayland)
    {
        std::snprintf(s_error, sizeof s_error, "no display server (DISPLAY and WAYLAND_DISPLAY are not set)");
        return false;
    }
    if (!driverChosen)
    {
        // Only the drivers of the servers the environment names are tried, so
        // that a dead display fails here, without another driver's library
        // (Wayland's, with no server named) reporting on standard error.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (driverChosen)
            std::snprintf(s_error, sizeof s_error, "SDL video did not start: %s", SDL_GetError());
        else if (x11 && wayland)
            std::snprintf(s_error, sizeof s_error, "no display server answers at WAYLAND_DISPLAY='%s' or DISPLAY='%s'",
                          wayland, x11);
        else
            std::snprintf(s_error, sizeof s_error, "no display server answers at %s='%s'",
                          x11 ? "DISPLAY" : "WAYLAND_DISPLAY", x11 ? x11 : wayland);
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    {
        std::snprintf(s_error, sizeof s_error, "no display server could be reached (SDL fell back to '%s')", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (withGL)
    {
        // The graphics library draws into the window with an OpenGL 3.3 core context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        s_window = SDL_CreateWindow("qx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    }
    if (!s_window)
    {
        // Without OpenGL (not asked for, or the video driver has none) the
        // graphics library draws offscreen and shows its pictures through the
        // window's surface.
        s_window = SDL_CreateWindow("qx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    }
    if (!s_window)
    {
        std::snprintf(s_error, sizeof s_error, "a %dx%d window could not be made: %s", width, height, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

const char* WindowError()
{
    return s_error;
}

void WindowClose()
{
    if (!s_window)
        return;
    SDL_DestroyWindow(s_window);
    s_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Window* WindowGet()
{
    return s_window;
}

void WindowSetEventListener(WindowEventListener listener, void* context)
{
    s_listener = listener;
    s_listenerContext = context;
}

void WindowPumpEvents()
{
    if (!s_window)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (s_listener)
            s_listener(event, s_listenerContext);
        const bool closed = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                            event.window.windowID == SDL_GetWindowID(s_window);
        if (event.type == SDL_QUIT || closed)
            OSPressPowerButton();
    }
}

} // namespace Platform
