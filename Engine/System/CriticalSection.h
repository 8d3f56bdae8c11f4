// The engine's general lock: a mutex that the owning thread may enter again.
//
// A lock made with InitBiased favours the first thread that enters it: while no
// other thread has entered, that thread enters and exits with plain stores, no
// atomic read-modify-write and no mutex call. The first entry of any other
// thread ends the favour for good: it waits until the favoured thread is
// outside, and from then on every entry takes the mutex. The heaps use this, so
// that a heap used by one thread costs no lock traffic while a heap shared by
// threads still locks.
#pragma once

#include "Platform/OS/OS.h"

#include <atomic>
#include <cstdint>

namespace System {

namespace Detail {
// One object per thread; its address names the thread to a biased lock for as
// long as the thread lives (to the end of its thread-local destructors).
inline constinit thread_local char tLockIdentity = 0;
} // namespace Detail

class CriticalSection
{
public:
    // Constant-initialised, so a static lock is usable before static construction.
    constexpr CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Resets the lock to free: recursion count 0, a fresh mutex, no favour.
    void Init();
    // Init, and the lock will favour the first thread that enters it (where the
    // host offers the process-wide barrier that ending the favour needs).
    void InitBiased();

    // Takes the lock; the owner only counts one more entry. The favoured
    // thread's entries stay inline here; every other entry takes the mutex.
    void Enter()
    {
        if (!EnterByFavour())
            EnterShared(Self());
    }

    // Gives back one entry; the last one releases the lock.
    void Exit()
    {
        if (--refcount != 0)
            return;
        if (heldByFavour_)
            favouredInside_.store(false, std::memory_order_release);
        else
            ExitShared();
    }

    // Enters when the lock favours the calling thread, which is not inside it
    // yet, and returns true; else returns false with the lock untouched. For
    // short paths that call nothing while inside and fall back on a locked path
    // (which also takes a nested entry) when it fails: the entry costs a few
    // plain loads and stores and keeps no count.
    [[gnu::always_inline]] bool TryEnterByFavour()
    {
        if (favoured_.load(std::memory_order_relaxed) != Self() || favouredInside_.load(std::memory_order_relaxed))
            return false;
        return ClaimFavour();
    }

    // Gives back an entry that TryEnterByFavour made.
    [[gnu::always_inline]] void ExitByFavour() { favouredInside_.store(false, std::memory_order_release); }

    // True while the lock favours a thread, or will favour the next to enter.
    bool IsBiased() const { return bias_.load(std::memory_order_relaxed) == kBiased; }

    // Entries of the holder (0 when free).
    int refcount = 0;
    OSMutex mutex;
    // The holder while it holds the mutex; a hold by favour leaves it null.
    std::atomic<OSThread*> owner{nullptr};

private:
    enum Bias : int
    {
        kUnbiased, // the mutex only
        kBiased,   // favoured_ (or, while it is 0, the next thread to enter) enters without the mutex
        kEnding,   // another thread is ending the favour
        kShared,   // the favour has ended: the mutex only
    };

    // Enter's favoured entry: as TryEnterByFavour, and counts a nested entry.
    bool EnterByFavour()
    {
        if (favoured_.load(std::memory_order_relaxed) != Self())
            return false;
        // Only this thread ever sets favouredInside_: when set, the lock is this
        // thread's own hold, also while another thread ends the favour.
        if (favouredInside_.load(std::memory_order_relaxed))
        {
            ++refcount;
            return true;
        }
        if (!ClaimFavour())
            return false;
        refcount = 1;
        heldByFavour_ = true;
        return true;
    }

    // The favoured thread, outside the lock, marks itself inside and keeps the
    // hold unless another thread is ending the favour.
    [[gnu::always_inline]] bool ClaimFavour()
    {
        favouredInside_.store(true, std::memory_order_relaxed);
        // The compiler keeps the store before the load; the processor is made
        // to by the other side's process-wide barrier (.cpp).
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (bias_.load(std::memory_order_acquire) == kBiased)
            return true;
        favouredInside_.store(false, std::memory_order_release); // the favour is ending
        return false;
    }

    // Every entry but the favoured thread's: claims an unclaimed favour, counts
    // the mutex holder's own entries again, or takes the mutex, ending another
    // thread's favour first.
    void EnterShared(uintptr_t self);
    void ExitShared();

    static uintptr_t Self() { return reinterpret_cast<uintptr_t>(&Detail::tLockIdentity); }

    std::atomic<int> bias_{kUnbiased};
    std::atomic<uintptr_t> favoured_{0};      // the favoured thread's identity, set once
    std::atomic<bool> favouredInside_{false}; // the favoured thread holds the lock
    bool heldByFavour_ = false;               // the current hold took no mutex (read by the holder)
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
