// Engine threads over the OS threads.
#include "Engine/System/Thread.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/ModuleManager.h"

#include <new>

namespace System {

// Runs a Runnable on an OS thread whose stack and record come from the global heap. Create makes
// the thread, Start resumes it, and RunCallback wraps Run between the thread-start event and
// RunningStop. The owner must call WaitForStop before Destroy, which frees the memory the thread
// runs on. MapPriority turns the scale round, as the OS counts down to the most urgent: TP_IDLE
// gives 31, TP_REALTIME 0, and TP_INVALID falls back to the 16 of TP_NORMAL.
int Thread::MapPriority(ThreadPriority p)
{
    static const int kOSPriority[MAX_TP] = {31, 26, 21, 16, 11, 6, 0};
    return p >= TP_IDLE && p < MAX_TP ? kOSPriority[p] : kOSPriority[TP_NORMAL];
}

bool Thread::Create(const char* threadName, int stackSize, int extraStack, int, int, ThreadPriority threadPriority)
{
    name = threadName;
    extraStackSize = extraStack;
    runee = nullptr;
    stopEvent.Create();
    startStackSize = stackSize > 0 ? static_cast<unsigned>(stackSize) : kDefaultStackSize;
    priority = MapPriority(threadPriority);
    stackBase = Memory::AllocGlobalHeap(startStackSize, Memory::GlobalHeap, 16, eMemMgrTag_System, false);
    void* record = Memory::AllocGlobalHeap(sizeof(OSThread), Memory::GlobalHeap, 16, eMemMgrTag_System, false);
    if (!stackBase || !record)
    {
        OSReport("Thread %s: no memory for its stack or record\n", threadName ? threadName : "");
        Memory::FreeGlobalHeap(record, Memory::GlobalHeap);
        Memory::FreeGlobalHeap(stackBase, Memory::GlobalHeap);
        stackBase = nullptr;
        return false;
    }
    id = new (record) OSThread;
    // The OS is given the upper end of the block because the stack grows downwards: stackBase +
    // 0x8000 for the default size.
    if (!OSCreateThread(id, RunCallback, this, static_cast<char*>(stackBase) + startStackSize, startStackSize,
                        static_cast<int32_t>(priority), OS_THREAD_ATTR_DETACH))
    {
        Destroy();
        return false;
    }
    return true;
}

void Thread::Start(Runnable* r)
{
    // Set before the resume, since the new thread reads runee as soon as it runs.
    runee = r;
    OSResumeThread(id);
}

void* Thread::RunCallback(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    Memory::CreateThreadStack(thread->extraStackSize, 0);
    ModuleManager::DispatchEvent(Module::EVENT_THREAD_START);
    thread->runee->Run();
    thread->RunningStop();
    return nullptr;
}

void Thread::RunningStop()
{
    // Sent before the stack allocator goes, so handlers still run with it in place.
    ModuleManager::DispatchEvent(Module::EVENT_THREAD_STOP);
    Memory::DestroyThreadStack();
    runee = nullptr;
    // The owner may destroy the thread as soon as this is signalled.
    stopEvent.Signal();
}

void Thread::WaitForStop()
{
    // The wait consumes the signal, so one stop answers one call; a second call would block.
    stopEvent.Wait();
}

void Thread::Destroy()
{
    Memory::FreeGlobalHeap(id, Memory::GlobalHeap);
    Memory::FreeGlobalHeap(stackBase, Memory::GlobalHeap);
    id = nullptr;
    stackBase = nullptr;
}

} // namespace System
