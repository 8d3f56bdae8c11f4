// Named engine threads: a portable priority scale mapped onto the OS's 0..31, an
// OS stack from the global heap, a stack allocator of their own, and the
// ThreadStart/ThreadStop module events around their body.
#pragma once

#include "Engine/System/SyncEvent.h"
#include "Platform/OS/OS.h"

namespace System {

enum ThreadPriority
{
    TP_INVALID = -1,
    TP_IDLE,
    TP_LOWEST,
    TP_BELOW_NORMAL,
    TP_NORMAL,
    TP_ABOVE_NORMAL,
    TP_HIGHEST,
    TP_REALTIME,
    MAX_TP
};

class Thread
{
public:
    class Runnable
    {
    public:
        virtual ~Runnable() = default;
        // The thread's body.
        virtual void Run() = 0;
    };

    static constexpr int kDefaultStackSize = 0x8000;

    // The OS priority (0 most urgent, 31 least) of a portable one; anything
    // outside the scale counts as TP_NORMAL.
    static int MapPriority(ThreadPriority priority);

    // Makes the suspended thread: an OS stack of stackSize bytes (0x8000 for 0)
    // and a stack allocator of extraStackSize bytes once it runs. The fourth and
    // fifth arguments are kept for their callers and not used. False when the
    // memory or the OS thread cannot be had.
    bool Create(const char* threadName, int stackSize, int extraStackSize, int, int, ThreadPriority threadPriority);
    // Runs r->Run() on the thread.
    void Start(Runnable* r);
    // Ends the thread's engine life from inside: ThreadStop, its stack allocator
    // freed, the stop event signalled.
    void RunningStop();
    void WaitForStop();
    // Frees the OS thread record and stack; call after WaitForStop.
    void Destroy();

    long priority = 0; // OS priority
    void* stackBase = nullptr;
    unsigned int startStackSize = 0;
    OSThread* id = nullptr;
    Runnable* runee = nullptr;
    const char* name = nullptr;
    SyncEvent stopEvent;
    int extraStackSize = 0;

private:
    static void* RunCallback(void* self);
};

} // namespace System
