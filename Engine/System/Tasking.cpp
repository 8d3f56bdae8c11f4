// The tasking modules and the core job processor's shell.
#include "Engine/System/Tasking.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"


namespace System {

namespace {

// Keeps a bounded list of job processors that the "Tasking" module starts and stops, and runs the
// worker threads of the core processor. Start-up stage 0 makes the list and stage 1 starts what
// was added in between. CoreJobProcessor::Start launches one thread per slot; each thread loops on
// addJobEvent until Stop sets done under jobAccessCS.
JobProcessor** s_processors = nullptr; // room for kMaxProcessors, made at start-up
int s_processorCount = 0;

class TaskingModule : public Module
{
public:
    TaskingModule()
    {
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
        events.stage[1] = EB_STARTUP;
    }

    void Startup(int stage) override
    {
        if (stage == 0)
        {
            s_processors = Memory::NewArray<JobProcessor*>(Memory::GlobalHeap, eMemMgrTag_System,
                                                           Tasking::kMaxProcessors);
            s_processorCount = 0;
        }
        else if (stage == 1)
        {
            // A processor added after this loop is not started here, though Shutdown still calls
            // its Stop.
            for (int i = 0; i < s_processorCount; ++i)
                s_processors[i]->Start();
        }
    }

    void Shutdown(int stage) override
    {
        if (stage != 0)
            return;
        // The processors stop while the array still exists. Only the array is freed: the list does
        // not own the processors.
        for (int i = 0; i < s_processorCount; ++i)
            s_processors[i]->Stop();
        Memory::DeleteArray(Memory::GlobalHeap, s_processors, Tasking::kMaxProcessors);
        s_processors = nullptr;
        s_processorCount = 0;
    }
};

// Takes its place after the tasking module and handles nothing.
class CoreTaskingModule : public Module
{
public:
    CoreTaskingModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE; }

    const RelativePriority* GetPriority(int& count) const override
    {
        static const RelativePriority kRelations[] = {{PRIORITY_AFTER, "Tasking", EB_STARTUP | EB_SHUTDOWN}};
        return Relations(kRelations, count);
    }
};

TaskingModule s_taskingModule;
ModuleRegistrator s_taskingRegistrator(&s_taskingModule, "Tasking");
CoreTaskingModule s_coreTaskingModule;
ModuleRegistrator s_coreTaskingRegistrator(&s_coreTaskingModule, "CoreTasking");

} // namespace

namespace Tasking {

bool AddProcessor(JobProcessor* processor)
{
    // The list is null before start-up stage 0 and again after shut-down, so both refuse a
    // processor.
    if (!s_processors || s_processorCount == kMaxProcessors)
        return false;
    s_processors[s_processorCount++] = processor;
    return true;
}

int GetProcessorCount()
{
    return s_processorCount;
}

} // namespace Tasking

CoreJobProcessor CoreJobProcessor::singleton;

// Slots must be added before Start, which launches just those present, and again after Stop, which
// resets slotCount to 0. The count grows only once the thread is made, so a failed slot is used
// again by the next call.
bool CoreJobProcessor::AddSlot(const char* name, ThreadPriority priority)
{
    if (slotCount == kMaxSlots)
        return false;
    Slot& slot = slots[slotCount];
    slot.owner = this;
    if (!slot.thread.Create(name, 0, 0, 0, 0, priority))
        return false;
    ++slotCount;
    return true;
}

void CoreJobProcessor::Slot::Run()
{
    for (;;)
    {
        // done is read before each wait. A Stop that comes between this check and the Wait is not
        // lost, because the event stays signalled until a waiter takes it.
        owner->jobAccessCS.Enter();
        const bool stop = owner->done;
        owner->jobAccessCS.Exit();
        if (stop)
        {
            owner->addJobEvent.Signal(); // pass the wake on to the next slot
            return;
        }
        owner->addJobEvent.Wait();
    }
}

void CoreJobProcessor::Start()
{
    // The events must be fresh before a thread can wait on them; Create also clears the signal
    // that the last slot left behind in an earlier Stop. done is cleared before the threads start,
    // or they would return at once.
    addJobEvent.Create();
    completeJobEvent.Create();
    jobAccessCS.Enter();
    done = false;
    jobAccessCS.Exit();
    for (int i = 0; i < slotCount; ++i)
        slots[i].thread.Start(&slots[i]);
}

// One signal releases one waiter, so with three slots the signal here frees the first, which frees
// the second, and so on. Each thread must have stopped before Destroy frees the stack it runs on.
void CoreJobProcessor::Stop()
{
    jobAccessCS.Enter();
    done = true;
    jobAccessCS.Exit();
    addJobEvent.Signal(); // every slot that sees done wakes the next
    for (int i = 0; i < slotCount; ++i)
        slots[i].thread.WaitForStop();
    for (int i = 0; i < slotCount; ++i)
        slots[i].thread.Destroy();
    slotCount = 0;
}

} // namespace System
