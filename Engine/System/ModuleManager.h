// The module manager: orders the modules of every (event, stage) binding once at
// start-up and dispatches the events along those orders.
#pragma once

#include "Engine/System/Module.h"

namespace System {

class ModuleManager
{
public:
    // Orders every registered module. Returns false when the relations of some
    // binding form a cycle; the cycle is reported and that binding keeps the
    // registration order, so the program still runs every module.
    static bool Create();
    // Orders the given modules instead of the registered ones (tools and tests).
    static bool Create(Module* const* modules, int count);
    static void Destroy();

    static void Startup();
    static void Shutdown();
    // Sends event e through its four stages, in each stage to the enabled
    // subscribers in their order.
    static void DispatchEvent(Module::EventType e);

    static void RenderStartup() { DispatchEvent(Module::EVENT_RENDER_STARTUP); }
    static void RenderShutdown() { DispatchEvent(Module::EVENT_RENDER_SHUTDOWN); }
    static void RenderFrameBegin() { DispatchEvent(Module::EVENT_RENDER_FRAME_BEGIN); }
    static void RenderFrameEnd() { DispatchEvent(Module::EVENT_RENDER_FRAME_END); }
    static void SwapUpdate() { DispatchEvent(Module::EVENT_SWAP_UPDATE); }
    static void SwapRender() { DispatchEvent(Module::EVENT_SWAP_RENDER); }

    // The ordered subscribers of binding (event * 4 + stage).
    static int GetSubscriberCount(int binding);
    static Module* GetSubscriber(int binding, int position);

    static int GetModuleCount();
    static Module* GetModule(int index);
};

} // namespace System
