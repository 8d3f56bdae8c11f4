// The older engine's way into the Flash movies: one free function per
// coordinator operation, each fetching the coordinator and forwarding. A movie
// is addressed by its listener; a listener without a view makes each function
// do nothing. The queued forms are performed at the view's next update, never
// at the call.
#pragma once

#include "Engine/Scaleform/ScaleformTypes.h"

namespace Scaleform {

void SFWrap_Pause(World::ScaleformOGAsset* listener);
void SFWrap_Unpause(World::ScaleformOGAsset* listener);
void SFWrap_Clear(World::ScaleformOGAsset* listener);
void SFWrap_Unclear(World::ScaleformOGAsset* listener);
// Runs the movie's garbage collection at once (not queued).
void SFWrap_ForceGarbageCollect(World::ScaleformOGAsset* listener);
void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const float* args);
void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const int* args);
// The strings are kept by pointer until the call is performed.
void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const char** args);
void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count,
                         const GFxValue* args);
// The value passes as a single-precision float (integers beyond 2^24 lose
// their low bits).
void SFWrap_SetASVariable(World::ScaleformOGAsset* listener, const char* path, int value);
void SFWrap_SetASArray(World::ScaleformOGAsset* listener, const char* path, unsigned count, const GFxValue* args);
void SFWrap_SetButtonState(World::ScaleformOGAsset* listener, int buttons, bool baselineOnly);
void SFWrap_SetMouseState(World::ScaleformOGAsset* listener, unsigned mouse, float x, float y, int buttons);
void SFWrap_LoadTextures();
// Every view asks its listener for its rectangle at the update after next
// (after a split-screen change).
void SFWrap_RefreshViewports();
void SFWrap_StopAllMovies();
void SFWrap_BroadcastEvent(eSFEventType e);
bool SFWrap_IsWidescreen();

} // namespace Scaleform
