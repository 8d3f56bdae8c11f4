// Tasking: the list of job processors that the tasking module starts after the
// other modules' first start-up stage and stops at shut-down, and the core job
// processor's shell. This program adds no processor and the core processor gets
// no slots, so both stand ready without running anything.
#pragma once

#include "Engine/System/CriticalSection.h"
#include "Engine/System/SyncEvent.h"
#include "Engine/System/Thread.h"

namespace System {

class JobProcessor
{
public:
    virtual ~JobProcessor() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

namespace Tasking {
constexpr int kMaxProcessors = 4;
// Adds a processor to the list the tasking module starts and stops; false when
// the list is full or not made yet.
bool AddProcessor(JobProcessor* processor);
int GetProcessorCount();
} // namespace Tasking

// Worker threads that take jobs from prioritised queues. Each slot owns a thread.
class CoreJobProcessor : public JobProcessor
{
public:
    static constexpr int kMaxSlots = 8;

    class Slot : public Thread::Runnable
    {
    public:
        // Waits for work until the processor is told to stop.
        void Run() override;

        CoreJobProcessor* owner = nullptr;
        Thread thread;
    };

    // Gives the processor a worker thread; false when all slots are taken or the
    // thread cannot be made.
    bool AddSlot(const char* name, ThreadPriority priority);
    // Clears done and starts every slot's thread.
    void Start() override;
    // Sets done, wakes the slots and waits for each to stop.
    void Stop() override;

    static CoreJobProcessor singleton;

    Slot slots[kMaxSlots];
    int slotCount = 0;
    CriticalSection jobAccessCS;
    SyncEvent addJobEvent;
    SyncEvent completeJobEvent;
    bool done = true;
};

} // namespace System
