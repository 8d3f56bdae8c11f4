// Engine modules: every service of the engine is a static System::Module that
// registers itself before main, says which events it takes in which of the four
// stages, and which named modules it must run before or after.
#pragma once

namespace System {

class Module;

enum PriorityOrder
{
    PRIORITY_BEFORE = 0, // this module runs before the associate
    PRIORITY_AFTER = 1,  // this module runs after the associate
};

// One relation of a module to another, valid in the events of `events` (a bit set
// of Module::EventBit). The associate is named by its registration name, so a
// module can relate to one that lives in another library or is not built at all:
// a relation whose associate is not among the ordered modules is ignored.
struct RelativePriority
{
    PriorityOrder order;
    const char* associate;
    int events;
};

class Module
{
public:
    enum EventType
    {
        EVENT_STARTUP,
        EVENT_SHUTDOWN,
        EVENT_STEP_BEGIN,
        EVENT_STEP_END,
        EVENT_FINAL_STEP_END,
        EVENT_FIRST_UPDATE,
        EVENT_UPDATE,
        EVENT_RENDER_STARTUP,
        EVENT_RENDER_SHUTDOWN,
        EVENT_RENDER_FRAME_BEGIN,
        EVENT_RENDER_FRAME_END,
        EVENT_THREAD_START,
        EVENT_THREAD_STOP,
        EVENT_SWAP_UPDATE,
        EVENT_SWAP_RENDER,
        EVENT_COUNT
    };

    // Bit e of a stage word stands for event e.
    enum EventBit
    {
        EB_STARTUP = 1 << EVENT_STARTUP,
        EB_SHUTDOWN = 1 << EVENT_SHUTDOWN,
        EB_STEP_BEGIN = 1 << EVENT_STEP_BEGIN,
        EB_STEP_END = 1 << EVENT_STEP_END,
        EB_FINAL_STEP_END = 1 << EVENT_FINAL_STEP_END,
        EB_FIRST_UPDATE = 1 << EVENT_FIRST_UPDATE,
        EB_UPDATE = 1 << EVENT_UPDATE,
        EB_RENDER_STARTUP = 1 << EVENT_RENDER_STARTUP,
        EB_RENDER_SHUTDOWN = 1 << EVENT_RENDER_SHUTDOWN,
        EB_RENDER_FRAME_BEGIN = 1 << EVENT_RENDER_FRAME_BEGIN,
        EB_RENDER_FRAME_END = 1 << EVENT_RENDER_FRAME_END,
        EB_THREAD_START = 1 << EVENT_THREAD_START,
        EB_THREAD_STOP = 1 << EVENT_THREAD_STOP,
        EB_SWAP_UPDATE = 1 << EVENT_SWAP_UPDATE,
        EB_SWAP_RENDER = 1 << EVENT_SWAP_RENDER,
    };

    static constexpr int STAGE_COUNT = 4;
    static constexpr int BINDING_COUNT = EVENT_COUNT * STAGE_COUNT; // binding = event * 4 + stage

    struct EventSet
    {
        int stage[STAGE_COUNT];
    };

    using Handler = void (Module::*)(int stage);

    Module();
    virtual ~Module();

    virtual void Touch() {}
    // The module's relations; the base module has none.
    virtual const RelativePriority* GetPriority(int& count) const;

    virtual void Startup(int) {}
    virtual void Shutdown(int) {}
    virtual void StepBegin(int) {}
    virtual void StepEnd(int) {}
    virtual void FinalStepEnd(int) {}
    virtual void FirstUpdate(int) {}
    virtual void Update(int) {}
    virtual void RenderStartup(int) {}
    virtual void RenderShutdown(int) {}
    virtual void RenderFrameBegin(int) {}
    virtual void RenderFrameEnd(int) {}
    virtual void ThreadStart(int) {}
    virtual void ThreadStop(int) {}
    virtual void SwapUpdate(int) {}
    virtual void SwapRender(int) {}

    // The handler that receives event e.
    static Handler HandlerOf(EventType e);
    static const char* EventName(EventType e);

    const char* name = nullptr;
    EventSet events;
    int contextFlags = 0;
    // Context flag bit 1: the loader's modules leave the boot files and the boot
    // configuration alone.
    static constexpr int kContextNoBootFiles = 2;
    short eventBindingIndices[BINDING_COUNT]; // position in each binding, -1 when absent
    bool enabled = true;

protected:
    // For GetPriority implementations: returns a static relation table and its size.
    template <int N>
    static const RelativePriority* Relations(const RelativePriority (&table)[N], int& count)
    {
        count = N;
        return table;
    }
};

// One static record per module: links it into the registration list.
class ModuleRegistrator
{
public:
    ModuleRegistrator(Module* mod, const char* name);

    Module* mod;
    ModuleRegistrator* next;

    static ModuleRegistrator* head;
    static int size;
    static bool commit; // set when the order has been created
};

} // namespace System
