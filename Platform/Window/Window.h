// The game window on the host: one plain SDL window, made in one place so that
// the renderer can attach its context to it. Keyboard and mouse input need it;
// headless runs make none.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace Platform {

// Opens the window (title "qx", client area width x height pixels), with
// OpenGL when `withGL` asks for it and the video driver has it. Returns false
// when there is no display to show it on, or SDL or the window cannot be made;
// WindowError then says why.
bool WindowOpen(int width, int height, bool withGL);
const char* WindowError();
// Closes the window and SDL's video; nothing when none is open.
void WindowClose();
// The open window, or null.
SDL_Window* WindowGet();
// Handles the window's pending events once a frame; closing the window, or
// the host asking the program to quit, presses the power button. Every event
// also goes to the listener, if one is set.
void WindowPumpEvents();
// The one taker of the window's events besides the window itself (the host's
// controllers: keys and mouse buttons); null stops them.
using WindowEventListener = void (*)(const SDL_Event& event, void* context);
void WindowSetEventListener(WindowEventListener listener, void* context);

} // namespace Platform
