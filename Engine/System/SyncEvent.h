// Auto-reset event: one signal releases one waiter.
#pragma once

#include "Platform/OS/OS.h"

namespace System {

class SyncEvent
{
public:
    constexpr SyncEvent() = default;
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    // Fresh condition and mutex; not signalled.
    void Create();
    // Blocks until the event is signalled, then clears the signal.
    void Wait();
    // Sets the signal and wakes the waiters; the first to run takes it.
    void Signal();

    OSCond cond;
    OSMutex mutex;
    bool signalled = false;
};

} // namespace System
