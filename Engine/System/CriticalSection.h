// The engine's general lock: a mutex that the owning thread may enter again.
#pragma once

#include "Platform/OS/OS.h"

#include <atomic>

namespace System {

class CriticalSection
{
public:
    // Constant-initialised, so a static lock is usable before static construction.
    constexpr CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Resets the lock to free: recursion count 0, a fresh mutex.
    void Init();
    // Takes the lock; the owner only counts one more entry.
    void Enter();
    // Gives back one entry; the last one releases the lock.
    void Exit();

    // Entries of the owner (0 when free).
    int refcount = 0;
    OSMutex mutex;
    std::atomic<OSThread*> owner{nullptr};
};

// Holds a critical section for one scope.
class CriticalSectionScope
{
public:
    explicit CriticalSectionScope(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CriticalSectionScope() { cs_.Exit(); }
    CriticalSectionScope(const CriticalSectionScope&) = delete;
    CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;

private:
    CriticalSection& cs_;
};

} // namespace System
