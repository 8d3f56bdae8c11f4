// Auto-reset event over an OS condition and mutex.
#include "Engine/System/SyncEvent.h"

namespace System {

void SyncEvent::Create()
{
    OSInitCond(&cond);
    OSInitMutex(&mutex);
    signalled = false;
}

void SyncEvent::Wait()
{
    OSLockMutex(&mutex);
    while (!signalled)
        OSWaitCond(&cond, &mutex);
    signalled = false;
    OSUnlockMutex(&mutex);
}

void SyncEvent::Signal()
{
    OSLockMutex(&mutex);
    signalled = true;
    OSSignalCond(&cond);
    OSUnlockMutex(&mutex);
}

} // namespace System
