// Render-side frame calls of the frame step and the frame-dump state.
#include "Engine/Graphics/RenderFrame.h"

#include "Engine/Graphics/Channel.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/GX/GX.h"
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
    Channel::Create(nullptr, nullptr);
    PostRenderChannel::Create(nullptr, nullptr);
    System::ModuleManager::RenderStartup();
}

void StopRenderThread()
{
    Channel::Destroy();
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
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    SceneGraph::RenderFrame();
    System::ModuleManager::RenderFrameEnd();
    Memory::SwapRenderFrameBuffers();
    System::ModuleManager::SwapRender();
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
