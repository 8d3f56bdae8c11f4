// Recursive lock over the OS mutex, optionally favouring one thread.
//
// The favoured thread enters by storing favouredInside_ and then reading bias_
// with only a compiler barrier between the two; a thread that ends the favour
// stores bias_ and then reads favouredInside_ after a process-wide barrier
// (membarrier), which puts a full memory barrier into every running thread of the
// process. Either the favoured thread sees the favour ending and takes the
// mutex instead, or the other thread sees it inside and waits for it to leave:
// they are never both inside.
#include "Engine/System/CriticalSection.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace System {

namespace {

// Registers the process for the barrier once; false where the host lacks it.
bool ProcessBarrierAvailable()
{
    static const bool registered = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
}

void ProcessBarrier()
{
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        OSPanic(__FILE__, __LINE__, "CriticalSection: the process-wide barrier failed after it was registered\n");
}

} // namespace

void CriticalSection::Init()
{
    refcount = 0;
    owner.store(nullptr, std::memory_order_relaxed);
    bias_.store(kUnbiased, std::memory_order_relaxed);
    favoured_.store(0, std::memory_order_relaxed);
    favouredInside_.store(false, std::memory_order_relaxed);
    heldByFavour_ = false;
    OSInitMutex(&mutex);
}

void CriticalSection::InitBiased()
{
    Init();
    if (ProcessBarrierAvailable())
        bias_.store(kBiased, std::memory_order_relaxed);
}

void CriticalSection::EnterShared(uintptr_t self)
{
    uintptr_t unclaimed = 0;
    if (bias_.load(std::memory_order_acquire) == kBiased &&
        favoured_.compare_exchange_strong(unclaimed, self, std::memory_order_acq_rel))
    {
        Enter(); // favoured from now on
        return;
    }
    OSThread* thread = OSGetCurrentThread();
    // Only the owner itself can see itself as owner, so the check needs no lock.
    if (owner.load(std::memory_order_relaxed) == thread && refcount > 0)
    {
        ++refcount;
        return;
    }
    OSLockMutex(&mutex);
    if (bias_.load(std::memory_order_acquire) == kBiased)
    {
        // Another thread is favoured: end the favour (under the mutex, so only
        // one thread does) and wait until that thread is outside.
        bias_.store(kEnding, std::memory_order_relaxed);
        ProcessBarrier();
        while (favouredInside_.load(std::memory_order_acquire))
            OSYieldThread();
        bias_.store(kShared, std::memory_order_release);
    }
    refcount = 1;
    heldByFavour_ = false;
    owner.store(thread, std::memory_order_relaxed);
}

void CriticalSection::ExitShared()
{
    owner.store(nullptr, std::memory_order_relaxed);
    OSUnlockMutex(&mutex);
}

} // namespace System
