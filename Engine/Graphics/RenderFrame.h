// The render side of the frame step. The renderer runs on the main thread: these
// calls start and stop no thread; they send the render events to the modules.
#pragma once

#include "Engine/System/CriticalSection.h"

namespace Graphics {

// Held while a frame is drawn; code that changes render memory outside the frame
// takes it through RenderLoopEnterCS/RenderLoopExitCS. Recursive.
extern System::CriticalSection renderThreadCriticalSection;
void RenderLoopEnterCS();
void RenderLoopExitCS();

class RenderModule
{
public:
    // Called by main before anything renders: a free render lock.
    static void InitCriticalSection();
};

// Sends RenderStartup to every module (after the modules' Startup).
void StartRenderThread();
// Sends RenderShutdown to every module (before the modules' Shutdown).
void StopRenderThread();
// Start of a frame step: RenderFrameBegin to every module.
void FrameStepBegin();
// End of a frame step: swaps the update side over and draws the frame.
void FrameStepEnd();

// Frame dumps: while one is in progress the frame step uses the dump's fixed
// time step, so a dumped run is deterministic.
extern bool frameDumpInProgress;
extern float frameDumpFPS;
extern char frameDumpFileName[45];

// The next dump file's name while a dump is in progress, else null.
const char* frameDumpGetNextFileName();
float frameDumpGetFPS();

} // namespace Graphics
