// The render side of the frame step. The renderer runs on the main thread: these
// calls start and stop no thread; they send the render events to the modules.
#pragma once

namespace Graphics {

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
