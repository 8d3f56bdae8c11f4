// Render-side frame calls of the frame step and the frame-dump state.
#include "Engine/Graphics/RenderFrame.h"

#include "Engine/Graphics/Channel.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHost.h"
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

// Whoever holds the render lock draws: the host's GL context goes with it, so
// that the disc-error screen's thread can draw while the main thread waits.
void RenderLoopEnterCS()
{
    renderThreadCriticalSection.Enter();
    GX::HostAcquireContext();
}

void RenderLoopExitCS()
{
    GX::HostReleaseContext();
    renderThreadCriticalSection.Exit();
}

void StartRenderThread()
{
    Channel::Create(nullptr, nullptr);
    PostRenderChannel::Create(nullptr, nullptr);
    // Render start-up opens the context and draws the first picture under the
    // lock, so that the context is free again afterwards.
    RenderLoopEnterCS();
    System::ModuleManager::RenderStartup();
    RenderLoopExitCS();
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
