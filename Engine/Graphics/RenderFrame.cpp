// Render-side frame calls of the frame step and the frame-dump state.
#include "Engine/Graphics/RenderFrame.h"

#include "Engine/System/ModuleManager.h"

#include <sched.h>

namespace Graphics {

bool frameDumpInProgress = false;
float frameDumpFPS = 30.0f;
char frameDumpFileName[45] = {};

void StartRenderThread()
{
    System::ModuleManager::RenderStartup();
}

void StopRenderThread()
{
    System::ModuleManager::RenderShutdown();
}

void FrameStepBegin()
{
    System::ModuleManager::RenderFrameBegin();
}

void FrameStepEnd()
{
    System::ModuleManager::SwapUpdate();
    System::ModuleManager::RenderFrameEnd();
    System::ModuleManager::SwapRender();
    // Let threads of equal priority (file input) run between frames.
    sched_yield();
}

const char* frameDumpGetNextFileName()
{
    return frameDumpInProgress ? frameDumpFileName : nullptr;
}

float frameDumpGetFPS()
{
    return frameDumpFPS;
}

} // namespace Graphics
