// Cost of one frame step with the registered modules, against a plain loop that
// sends the same events straight to the same modules. The whole step includes a
// processor yield (a system call) that the loops do not make.
#include "Engine/System/Game.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/OS.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using System::Module;

// The events of one frame step, in the order the step sends them.
constexpr Module::EventType kFrameEvents[] = {
    Module::EVENT_RENDER_FRAME_BEGIN, Module::EVENT_STEP_BEGIN, Module::EVENT_UPDATE, Module::EVENT_STEP_END,
    Module::EVENT_SWAP_UPDATE,        Module::EVENT_RENDER_FRAME_END, Module::EVENT_SWAP_RENDER,
};

void FrameStep_qx(benchmark::State& state)
{
    OSFakeClock clock;
    OSSetClock(&clock);
    System::Game::LoadDefaultStartupConfig();
    System::Game game;
    game.Startup();
    for (auto _ : state)
    {
        clock.AdvanceSeconds(1.0 / 60.0);
        benchmark::DoNotOptimize(game.Step());
    }
    state.counters["modules"] = System::ModuleManager::GetModuleCount();
    game.Shutdown();
    OSSetClock(nullptr);
}

// Every registered module gets every frame event through a virtual call, with no
// stages, order or enable flags.
void FrameStep_baseline(benchmark::State& state)
{
    std::vector<Module*> modules;
    for (System::ModuleRegistrator* r = System::ModuleRegistrator::head; r; r = r->next)
        modules.push_back(r->mod);
    for (auto _ : state)
    {
        for (Module::EventType e : kFrameEvents)
        {
            const Module::Handler handler = Module::HandlerOf(e);
            for (Module* m : modules)
                if (m->events.stage[0] & (1 << e))
                    (m->*handler)(0);
        }
        benchmark::ClobberMemory();
    }
}

// The same events through the module manager's prepared per-binding arrays: the
// dispatch's own cost without the clock read and the processor yield of a step.
void FrameStep_dispatch(benchmark::State& state)
{
    System::ModuleManager::Create();
    for (auto _ : state)
    {
        for (Module::EventType e : kFrameEvents)
            System::ModuleManager::DispatchEvent(e);
        benchmark::ClobberMemory();
    }
    System::ModuleManager::Destroy();
}

BENCHMARK(FrameStep_baseline)->Name("FrameStep/baseline");
BENCHMARK(FrameStep_dispatch)->Name("FrameStep/dispatch");
BENCHMARK(FrameStep_qx)->Name("FrameStep/qx");

} // namespace
