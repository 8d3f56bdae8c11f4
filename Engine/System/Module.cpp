// Module base and the static registration list.
#include "Engine/System/Module.h"

namespace System {

// Keeps the list of module records and maps each event to its handler and its name. A registrator
// links itself in at the head, so the list runs from the last one constructed back to the first.
// These three statics have constant initial values, so they are ready before a registrator in
// another source file is constructed.
ModuleRegistrator* ModuleRegistrator::head = nullptr;
int ModuleRegistrator::size = 0;
bool ModuleRegistrator::commit = false;

Module::Module()
{
    for (int& word : events.stage)
        word = 0;
    for (short& index : eventBindingIndices)
        index = -1;
}

Module::~Module() = default;

const RelativePriority* Module::GetPriority(int& count) const
{
    count = 0;
    return nullptr;
}

Module::Handler Module::HandlerOf(EventType e)
{
    // Indexed by EventType, so the entries must stand in the enum's order. The pointers name
    // virtual functions, so a call through one reaches the module's override.
    static const Handler kHandlers[EVENT_COUNT] = {
        &Module::Startup,        &Module::Shutdown,         &Module::StepBegin,
        &Module::StepEnd,        &Module::FinalStepEnd,     &Module::FirstUpdate,
        &Module::Update,         &Module::RenderStartup,    &Module::RenderShutdown,
        &Module::RenderFrameBegin, &Module::RenderFrameEnd, &Module::ThreadStart,
        &Module::ThreadStop,     &Module::SwapUpdate,       &Module::SwapRender,
    };
    return kHandlers[e];
}

const char* Module::EventName(EventType e)
{
    static const char* const kNames[EVENT_COUNT] = {
        "Startup",       "Shutdown",       "StepBegin",        "StepEnd",
        "FinalStepEnd",  "FirstUpdate",    "Update",           "RenderStartup",
        "RenderShutdown", "RenderFrameBegin", "RenderFrameEnd", "ThreadStart",
        "ThreadStop",    "SwapUpdate",     "SwapRender",
    };
    return kNames[e];
}

ModuleRegistrator::ModuleRegistrator(Module* module, const char* moduleName)
    : mod(module), next(head)
{
    head = this;
    ++size;
    // The module must be constructed before its registrator, or its own initialisation would set
    // the name back to null.
    module->name = moduleName;
}

} // namespace System
