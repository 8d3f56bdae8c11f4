// SDL, loaded when the program first calls it. Each SDL function the program
// calls is defined here under SDL's own name and forwards to the library's,
// which the first call loads. A headless run calls none, so it never loads SDL
// and the 45 libraries SDL needs (audio servers, X11, Wayland and their codecs
// and helpers): mapping and relocating them took about 40 ms, a quarter of a
// headless run of one frame, before the graphics driver could start loading.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The library of the SDL 2 ABI the headers describe.
constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

// Without the library the program cannot go on: it ends as when the dynamic
// loader finds a library missing.
[[noreturn]] void SdlMissing(const char* what)
{
    std::fprintf(stderr, "qx: %s\n", what);
    std::_Exit(127);
}

void* SdlLibrary()
{
    static void* const library = [] {
        void* handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            SdlMissing(dlerror());
        return handle;
    }();
    return library;
}

void* SdlSymbol(const char* name)
{
    void* symbol = dlsym(SdlLibrary(), name);
    if (!symbol)
        SdlMissing(dlerror());
    return symbol;
}

} // namespace

// Defines SDL's function `Name` (as SDL.h declares it, which the compiler
// checks) as a call of the library's, looked up on the first call.
#define QX_SDL_FORWARD(Return, Name, Params, Args)                                    \
    extern "C" Return SDLCALL Name Params                                             \
    {                                                                                 \
        static const auto call = reinterpret_cast<decltype(&Name)>(SdlSymbol(#Name)); \
        return call Args;                                                             \
    }

// Start-up, errors and the environment.
QX_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags))
QX_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
QX_SDL_FORWARD(const char*, SDL_GetError, (void), ())
QX_SDL_FORWARD(char*, SDL_getenv, (const char* name), (name))
QX_SDL_FORWARD(int, SDL_setenv, (const char* name, const char* value, int overwrite), (name, value, overwrite))
QX_SDL_FORWARD(Uint64, SDL_GetPerformanceCounter, (void), ())
QX_SDL_FORWARD(Uint64, SDL_GetPerformanceFrequency, (void), ())

// The window and its events.
QX_SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), ())
QX_SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
               (title, x, y, w, h, flags))
QX_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window))
QX_SDL_FORWARD(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
QX_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
QX_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
QX_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event))
QX_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event))

// The window's GL context.
QX_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
QX_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
QX_SDL_FORWARD(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
QX_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))
QX_SDL_FORWARD(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
QX_SDL_FORWARD(int, SDL_GL_SetSwapInterval, (int interval), (interval))
QX_SDL_FORWARD(void, SDL_GL_SwapWindow, (SDL_Window * window), (window))

// The window's own pixels, where a software rasteriser's pictures are shown.
QX_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
QX_SDL_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
QX_SDL_FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
QX_SDL_FORWARD(int, SDL_LockSurface, (SDL_Surface * surface), (surface))
QX_SDL_FORWARD(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface))
QX_SDL_FORWARD(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
QX_SDL_FORWARD(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))
QX_SDL_FORWARD(int, SDL_ConvertPixels,
               (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst,
                int dst_pitch),
               (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))

// Keyboard and mouse.
QX_SDL_FORWARD(const Uint8*, SDL_GetKeyboardState, (int* numkeys), (numkeys))
QX_SDL_FORWARD(SDL_Window*, SDL_GetMouseFocus, (void), ())
QX_SDL_FORWARD(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))

// Game controllers.
QX_SDL_FORWARD(int, SDL_NumJoysticks, (void), ())
QX_SDL_FORWARD(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index))
QX_SDL_FORWARD(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index))
QX_SDL_FORWARD(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
QX_SDL_FORWARD(void, SDL_GameControllerClose, (SDL_GameController * controller), (controller))
QX_SDL_FORWARD(const char*, SDL_GameControllerName, (SDL_GameController * controller), (controller))
QX_SDL_FORWARD(SDL_bool, SDL_GameControllerGetAttached, (SDL_GameController * controller), (controller))
QX_SDL_FORWARD(void, SDL_GameControllerUpdate, (void), ())
QX_SDL_FORWARD(Sint16, SDL_GameControllerGetAxis, (SDL_GameController * controller, SDL_GameControllerAxis axis),
               (controller, axis))
QX_SDL_FORWARD(Uint8, SDL_GameControllerGetButton, (SDL_GameController * controller, SDL_GameControllerButton button),
               (controller, button))
QX_SDL_FORWARD(int, SDL_GameControllerRumble,
               (SDL_GameController * controller, Uint16 low_frequency_rumble, Uint16 high_frequency_rumble,
                Uint32 duration_ms),
               (controller, low_frequency_rumble, high_frequency_rumble, duration_ms))
QX_SDL_FORWARD(SDL_bool, SDL_GameControllerHasSensor, (SDL_GameController * controller, SDL_SensorType type),
               (controller, type))
QX_SDL_FORWARD(int, SDL_GameControllerSetSensorEnabled,
               (SDL_GameController * controller, SDL_SensorType type, SDL_bool enabled), (controller, type, enabled))
QX_SDL_FORWARD(int, SDL_GameControllerGetSensorData,
               (SDL_GameController * controller, SDL_SensorType type, float* data, int num_values),
               (controller, type, data, num_values))

// The sound device the mix is queued on.
QX_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
               (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                int allowed_changes),
               (device, iscapture, desired, obtained, allowed_changes))
QX_SDL_FORWARD(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
QX_SDL_FORWARD(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
QX_SDL_FORWARD(int, SDL_QueueAudio, (SDL_AudioDeviceID dev, const void* data, Uint32 len), (dev, data, len))
QX_SDL_FORWARD(Uint32, SDL_GetQueuedAudioSize, (SDL_AudioDeviceID dev), (dev))

#undef QX_SDL_FORWARD
