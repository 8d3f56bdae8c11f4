// The graphics processor on the host: the GL context it draws with, the back
// ends it feeds, presenting a display buffer in the window and screenshots.
//
// A windowed run draws with the window's GL context (SDL); a headless run with
// an offscreen EGL context (Mesa's surfaceless platform), so no display server
// is needed. Where no GL 3.3 context can be made the host says so once and
// draws with the CPU reference instead.
#pragma once

#include "Platform/GX/GXBackend.h"

#include <string>

struct SDL_Window;

namespace GX {

class GLPipe;
class Reference;

// Opens the context for `window` (null: offscreen) and installs the back end.
// With `alsoReference` the CPU reference draws every call too (tests). Returns
// false when GL could not be had; the CPU reference then draws alone.
bool HostOpen(SDL_Window* window, bool alsoReference = false);
void HostClose();
bool HostHasGL();
GLPipe* HostGL();
Reference* HostReference();

// Shows the display buffer of `xfb` in the window (nothing headless).
void HostPresent(void* xfb);
// Notes the display buffer the video interface shows from now on.
void HostSetShownBuffer(const void* xfb);

// The picture the player would see: the display buffer last shown, else the
// last one copied. False when no picture was ever copied.
bool HostCurrentPicture(Picture& out);
// Writes `picture` as an 8-bit RGB PNG. False (after a report) on failure.
bool WritePng(const std::string& path, const Picture& picture);

} // namespace GX
