// The render side of the frame step. The renderer runs on the main thread: these
// calls start and stop no thread; they send the render events to the modules and
// draw each frame.
#pragma once

#include "Engine/System/CriticalSection.h"
#include "Engine/System/Module.h"

namespace Graphics {

// Held while a frame is drawn; code that changes render memory outside the frame
// takes it through RenderLoopEnterCS/RenderLoopExitCS. Recursive.
extern System::CriticalSection renderThreadCriticalSection;
void RenderLoopEnterCS();
void RenderLoopExitCS();

// The renderer's start-up module; it takes part in start-up, shut-down and the
// update so that modules can be ordered after it.
class RenderModule : public System::Module
{
public:
    RenderModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE; }

    // Called by main before anything renders: a free render lock.
    static void InitCriticalSection();
};

// Creates the render channels and sends RenderStartup to every module (after
// the modules' Startup).
void StartRenderThread();
// Destroys the render channel and sends RenderShutdown to every module (before
// the modules' Shutdown).
void StopRenderThread();
// Start of a frame step: RenderFrameBegin to every module.
void FrameStepBegin();
// End of a frame step: swaps the update side over and draws the frame.
void FrameStepEnd();

// Frame dumps: while one is in progress the frame step uses the dump's fixed
// time step, so a dumped run is deterministic. Nothing in this program starts one.
extern bool frameDumpInProgress;
extern float frameDumpFPS;
extern char frameDumpFileName[45];

// The next dump file's name while a dump is in progress, else null.
const char* frameDumpGetNextFileName();
float frameDumpGetFPS();

} // namespace Graphics
