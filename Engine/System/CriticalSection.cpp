// Recursive lock over the OS mutex.
#include "Engine/System/CriticalSection.h"

namespace System {

void CriticalSection::Init()
{
    refcount = 0;
    owner.store(nullptr, std::memory_order_relaxed);
    OSInitMutex(&mutex);
}

void CriticalSection::Enter()
{
    OSThread* self = OSGetCurrentThread();
    // Only the owner itself can see itself as owner, so the check needs no lock.
    if (owner.load(std::memory_order_relaxed) == self && refcount > 0)
    {
        ++refcount;
        return;
    }
    OSLockMutex(&mutex);
    refcount = 1;
    owner.store(self, std::memory_order_relaxed);
}

void CriticalSection::Exit()
{
    if (--refcount == 0)
    {
        owner.store(nullptr, std::memory_order_relaxed);
        OSUnlockMutex(&mutex);
    }
}

} // namespace System
