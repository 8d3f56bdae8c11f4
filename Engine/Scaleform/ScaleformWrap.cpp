// The SFWrap_ facade: each function is one coordinator call.
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/Scaleform/SFWrap.h"

namespace Scaleform {

namespace {

// Finds the view the coordinator holds for a listener. The result can be null, so each caller
// tests it before use and drops the request when there is no view.
ViewNode* SFWrapView(World::ScaleformOGAsset* listener)
{
    return Coordinator::GetCoord()->GetMovieByAsset(listener);
}

} // namespace

void SFWrap_Pause(World::ScaleformOGAsset* listener)
{
    Coordinator::GetCoord()->PauseMovie(listener);
}

void SFWrap_Unpause(World::ScaleformOGAsset* listener)
{
    Coordinator::GetCoord()->UnpauseMovie(listener);
}

void SFWrap_Clear(World::ScaleformOGAsset* listener)
{
    Coordinator::GetCoord()->ClearMovie(listener);
}

void SFWrap_Unclear(World::ScaleformOGAsset* listener)
{
    Coordinator::GetCoord()->UnclearMovie(listener);
}

void SFWrap_ForceGarbageCollect(World::ScaleformOGAsset* listener)
{
    // A view can exist while its pMovieUpd is still null, so both are tested before the collection
    // is asked for.
    if (ViewNode* view = SFWrapView(listener); view && view->pMovieUpd)
        view->pMovieUpd->ForceCollectGarbage();
}

// The pointer type of args picks among the four overloads. A bare null fits them all equally, so a
// call without arguments has to cast its null to one of the types.
void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const float* args)
{
    Coordinator::GetCoord()->InvokeASFunc(listener, path, count, args);
}

void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const int* args)
{
    Coordinator::GetCoord()->InvokeASFunc(listener, path, count, args);
}

void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const char** args)
{
    Coordinator::GetCoord()->InvokeASFunc(listener, path, count, args);
}

void SFWrap_InvokeASFunc(World::ScaleformOGAsset* listener, const char* path, unsigned count, const GFxValue* args)
{
    Coordinator::GetCoord()->InvokeASFunc(listener, path, count, args);
}

void SFWrap_SetASVariable(World::ScaleformOGAsset* listener, const char* path, int value)
{
    // The coordinator takes a float, which holds whole numbers exactly only up to 16777216;
    // 16777217 would arrive as 16777216.
    Coordinator::GetCoord()->SetASVariable(listener, path, static_cast<float>(value));
}

void SFWrap_SetASArray(World::ScaleformOGAsset* listener, const char* path, unsigned count, const GFxValue* args)
{
    Coordinator::GetCoord()->SetASArray(listener, path, count, args);
}

void SFWrap_SetButtonState(World::ScaleformOGAsset* listener, int buttons, bool baselineOnly)
{
    // With baselineOnly the view just stores buttons as the state the next call is compared with,
    // so buttons already held raise no key-down. Otherwise held arrows repeat by Globals::dt on
    // each call, which expects one call a frame.
    if (ViewNode* view = SFWrapView(listener))
        view->SetButtonState(buttons, baselineOnly);
}

void SFWrap_SetMouseState(World::ScaleformOGAsset* listener, unsigned mouse, float x, float y, int buttons)
{
    // Pointers 0 to 3 are accepted and only changes raise events. A reading of x 0, y 0 lands on
    // stage position 320, 240.
    if (ViewNode* view = SFWrapView(listener))
        view->SetMouseState(mouse, x, y, buttons);
}

void SFWrap_LoadTextures()
{
    Coordinator::GetCoord()->LoadTextures();
}

void SFWrap_RefreshViewports()
{
    Coordinator::GetCoord()->RefreshViewports();
}

void SFWrap_StopAllMovies()
{
    Coordinator::GetCoord()->StopAllMovies();
}

void SFWrap_BroadcastEvent(eSFEventType e)
{
    Coordinator::GetCoord()->BroadcastEvent(e);
}

bool SFWrap_IsWidescreen()
{
    // The first call settles the answer and the coordinator keeps it. A missing screen view or UI
    // viewport also settles it, as false, so ask only once the screen is set up.
    return Coordinator::GetCoord()->IsWidescreen();
}

} // namespace Scaleform
