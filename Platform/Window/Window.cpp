// The SDL game window and its event pump.
#include "Platform/Window/Window.h"

#include "Platform/OS/OS.h"

#include <SDL.h>

namespace Platform {

namespace {
SDL_Window* s_window = nullptr;
} // namespace

bool WindowOpen(int width, int height)
{
    if (s_window)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        OSReport("qx: cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    s_window = SDL_CreateWindow("qx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!s_window)
    {
        OSReport("qx: cannot open a %dx%d window: %s\n", width, height, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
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

void WindowPumpEvents()
{
    if (!s_window)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        const bool closed = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                            event.window.windowID == SDL_GetWindowID(s_window);
        if (event.type == SDL_QUIT || closed)
            OSPressPowerButton();
    }
}

} // namespace Platform
