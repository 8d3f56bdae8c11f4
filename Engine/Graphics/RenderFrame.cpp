// Render-side frame calls of the frame step and the frame-dump state.
#include "Engine/Graphics/RenderFrame.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/OS.h"

namespace Graphics {

bool frameDumpInProgress = false;
float frameDumpFPS = 30.0f;
char frameDumpFileName[45] = {};
System::CriticalSection renderThreadCriticalSection;

void RenderModule::InitCriticalSection()
{
    renderThreadCriticalSection.Init();
}

void RenderLoopEnterCS()
{
    renderThreadCriticalSection.Enter();
}

void RenderLoopExitCS()
{
    renderThreadCriticalSection.Exit();
}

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
    RenderLoopEnterCS();
    System::ModuleManager::RenderFrameEnd();
    Memory::SwapRenderFrameBuffers();
    System::ModuleManager::SwapRender();
    // The frame is done: show it. (The screen's render target will flip from
    // inside the frame's drawing once the scene graph draws.)
    Display::Flip();
    RenderLoopExitCS();
    // Let threads of equal priority (file input) run between frames.
    OSYieldThread();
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
