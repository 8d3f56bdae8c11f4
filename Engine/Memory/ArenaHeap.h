// The heap over one physical arena: first-fit, two-ended (a positive alignment
// allocates from the low end, a negative one from the high end), a size header on
// every block. Free blocks are kept in address order and merged with free
// neighbours; a bit per granule marks where free blocks start, so a freed block
// finds its place in the list without walking the blocks around it.
// The block freed last waits to be merged until the next call: when that call
// asks for a block that the merge and the first-fit search would give back as it
// was (nothing below it is free, and the request takes it whole), it is handed
// out again at once. Every other call merges it first, so what the heap hands
// out and reports is the same as when every free merged at once.
// With small-block lists (the program's arenas have them), a freed block of 64
// to 1,024 payload bytes waits in the list of its size instead (or, while
// that size has none, as its spare, apart from the list), and the next request
// of that size takes it back without a search. The lists give their
// blocks to the free list before a search would fail, before a report of free
// space and before a block grows in place, so that no request fails and no
// report differs for memory the lists hold.
// Thread-safe: every operation holds the heap's own lock, which costs no lock
// traffic while one thread uses the heap (a biased System::CriticalSection).
#pragma once

#include "Engine/Memory/GranuleMap.h"
#include "Engine/Memory/Poison.h"
#include "Engine/System/CriticalSection.h"

#include <cstddef>
#include <cstdint>

namespace Memory {

class ArenaHeap
{
public:
    static constexpr size_t kGranule = 16; // block sizes and payload addresses

    // Lays the heap over [start, start + size); the range is trimmed to whole
    // granules. False when it holds no block at all.
    bool Create(void* start, size_t size);

    // A block of at least `size` bytes whose payload is aligned to |align| (a power
    // of two; anything below 16 counts as 16). align >= 0 takes the lowest fitting
    // address, align < 0 the highest. Null when nothing fits.
    void* Alloc(size_t size, int align)
    {
        mutex_.Enter();
        Block* reused = nullptr;
        if (align >= 0 && align <= static_cast<int>(kGranule))
        {
            reused = listsOn_ ? TakeListed(size) : nullptr;
            if (!reused)
                reused = ReusePending(size);
        }
        void* p = reused ? reused->Payload() : AllocSearching(size, align);
        mutex_.Exit();
        return p;
    }
    // Returns a block. False (and nothing changes) when p is not a live block of
    // this heap.
    bool Free(void* p)
    {
        mutex_.Enter();
        Block* b = LiveBlockOf(p);
        if (b && !(listsOn_ && List(b)))
            Park(b);
        mutex_.Exit();
        return b != nullptr;
    }

    // Small-block lists on or off (off gives their blocks back). Switched on
    // before the heap is shared by threads.
    void UseSmallBlockLists(bool on);
    // The short paths of the lists for the thread the heap's lock favours: a
    // listed block for a request of `size` bytes with alignment 16 from the low
    // end, and a live block into its list. Null and false leave the request to
    // Alloc and Free: the lock does not favour the thread, the list is empty or
    // full, no list keeps that size, or p is no live block.
    [[gnu::always_inline]] void* AllocListedByFavour(size_t size)
    {
        if (!listsOn_ || !mutex_.TryEnterByFavour())
            return nullptr;
        Block* b = TakeListed(size);
        mutex_.ExitByFavour();
        return b ? b->Payload() : nullptr;
    }
    [[gnu::always_inline]] bool FreeListedByFavour(void* p)
    {
        if (!listsOn_ || !mutex_.TryEnterByFavour())
            return false;
        Block* b = LiveBlockOf(p);
        const bool listed = b && List(b);
        mutex_.ExitByFavour();
        return listed;
    }

    // Grows or shrinks a block where it lies. False when it cannot.
    bool Resize(void* p, size_t size);

    // Payload bytes of a live block (at least what was asked for).
    size_t GetSize(const void* p) const;
    bool Contains(const void* p) const
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= begin_ && a < end_;
    }
    // Sum of the payload bytes of every free block.
    size_t GetTotalFreeSize();
    // The largest block that one allocation with alignment 16 can still get.
    size_t GetAllocatableSize();

    // The heap's lock still favours the one thread that has used it.
    bool IsBiased() const { return mutex_.IsBiased(); }

    uintptr_t Begin() const { return begin_; }
    uintptr_t End() const { return end_; }

    // Low four bits of a block's size word: which state the block is in. Anything
    // else is not a block header, which lets Free refuse stray pointers.
    static constexpr size_t kStateMask = 0xF;
    static constexpr size_t kLive = 0xB;
    static constexpr size_t kFree = 0x4;
    static constexpr size_t kPending = 0xD; // freed last, not merged yet
    static constexpr size_t kListed = 0x7;  // freed into a small-block list
    static constexpr size_t kHeader = 16;   // size word and the size of the block before
    static constexpr size_t kMinBlock = 32; // header and the two free-list links
    // Payload sizes the small-block lists keep, and the most bytes (headers
    // included) they hold at once.
    static constexpr size_t kListedMin = 64;
    static constexpr size_t kListedMax = 1024;
    static constexpr size_t kListedBytes = 1u << 20; // besides one spare block of each size

    // Header of every block.
    struct Block
    {
        size_t size;     // whole block in bytes, header included, | state
        size_t prevSize; // whole bytes of the block just below, 0 for the first block
        // Free blocks only, in the payload:
        Block* nextFree;
        Block* prevFree;

        size_t Bytes() const { return size & ~kStateMask; }
        bool IsFree() const { return (size & kStateMask) == kFree; }
        bool IsLive() const { return (size & kStateMask) == kLive; }
        uintptr_t Address() const { return reinterpret_cast<uintptr_t>(this); }
        void* Payload() { return reinterpret_cast<char*>(this) + kHeader; }
    };

private:
    // Whole bytes of a block whose payload holds `size` bytes.
    static size_t WholeBytes(size_t size) { return kHeader + ((size ? size : 1) + kGranule - 1) / kGranule * kGranule; }

    // The block freed last, live again, when a request of `size` bytes with
    // alignment 16 from the low end would get it back unchanged from the merge
    // and the first-fit search (see Park); else null.
    Block* ReusePending(size_t size)
    {
        Block* b = pending_;
        if (!b || size > end_ - begin_)
            return nullptr;
        const size_t keep = WholeBytes(size);
        const size_t bytes = b->Bytes();
        if (keep > bytes || keep <= pendingFloor_)
            return nullptr;
        pending_ = nullptr;
        b->size = bytes | kLive;
        UnpoisonRange(b->Payload(), bytes - kHeader);
        return b;
    }
    // A block of the list for `size` bytes, live again; null when that list is
    // empty or no list keeps that size.
    [[gnu::always_inline]] Block* TakeListed(size_t size)
    {
        constexpr size_t kLow = kListedMin - kGranule + 1; // the least size whose payload is kListedMin
        if (size - kLow > kListedMax - kLow)
            return nullptr; // a size below kLow wraps: outside too
        const size_t bytes = WholeBytes(size);
        const size_t k = bytes / kGranule;
        // A block freed while its size had no spare waits apart from the list:
        // a request that follows a free of its size takes it back with one
        // load and one store, and no load from the block.
        Block* b = spares_[k];
        if (b)
        {
            spares_[k] = nullptr;
        }
        else
        {
            // Every block of a list has the list's size, so the header is
            // written and never read: the block's link is the one load from it.
            Block*& head = lists_[k];
            b = head;
            if (!b)
                return nullptr;
            head = b->nextFree;
            // The next request of this size reads that block's link, which lies
            // on the cache line after the header when the header ends a line:
            // fetch the link's line now (an integer address, as head may be null).
            const uintptr_t link = reinterpret_cast<uintptr_t>(head) + offsetof(Block, nextFree);
            __builtin_prefetch(reinterpret_cast<const void*>(link));
            listedBytes_ -= bytes;
        }
        b->size = bytes | kLive;
        UnpoisonRange(b->Payload(), bytes - kHeader);
        return b;
    }
    // Puts a live block into the list of its payload size; false when no list
    // keeps that size or the lists are full. With no spare of its size, the
    // block waits as the spare.
    [[gnu::always_inline]] bool List(Block* b)
    {
        const size_t bytes = b->Bytes();
        if (bytes - kHeader < kListedMin || bytes - kHeader > kListedMax)
            return false;
        const size_t k = bytes / kGranule;
        if (!spares_[k])
        {
            spares_[k] = b;
            sparesHeld_ = true;
        }
        else
        {
            if (listedBytes_ + bytes > kListedBytes)
                return false;
            Block*& head = lists_[k];
            b->nextFree = head;
            head = b;
            listedBytes_ += bytes;
        }
        b->size = bytes | kListed;
        PoisonRange(reinterpret_cast<char*>(b) + kMinBlock, bytes - kMinBlock);
        return true;
    }
    // Every listed block into the free list.
    [[gnu::noinline]] void ReleaseListed();

    // Keeps a block just freed apart from the free list until the next call,
    // after merging the one kept before.
    void Park(Block* b)
    {
        if (pending_)
            SettlePending();
        const size_t bytes = b->Bytes();
        b->size = bytes | kPending;
        // Freed memory is unaddressable until it is handed out again, but for
        // the free-list links.
        PoisonRange(reinterpret_cast<char*>(b) + kMinBlock, bytes - kMinBlock);
        pending_ = b;
        pendingFloor_ = ReuseFloor(b);
    }
    // Out of line, so that the short paths of Alloc and Free stay small.
    [[gnu::noinline]] void* AllocSearching(size_t size, int align);
    // Merges the block freed last into the free list.
    [[gnu::noinline]] void SettlePending();
    // Requests of whole bytes above the floor (and at most the block's) get the
    // parked block b back unchanged. With nothing free below it, b merged would
    // be the lowest free block, the first fit, and its payload would lie at its
    // start. Placing a request leaves b as it is now when the request takes it
    // whole: when it uses all of b (a free upper neighbour stays the tail it
    // would be split off as), or, with no free upper neighbour to join it, when
    // the tail is too small to stand as a block.
    size_t ReuseFloor(const Block* b) const
    {
        const size_t bytes = b->Bytes();
        if (freeHead_ && freeHead_->Address() < b->Address())
            return bytes; // nothing is served from b before the merge
        const Block* up = Next(b);
        return up && up->IsFree() ? bytes - 1 : bytes - kMinBlock;
    }
    void Release(Block* b); // a block into the free list, merged with free neighbours

    Block* FindFit(size_t size, size_t align, bool fromTop, uintptr_t* payload) const;
    void Place(Block* b, uintptr_t payload, size_t size);
    // The free list and the map of free-block starts change together here.
    void LinkBefore(Block* b, Block* next); // next null: at the tail
    void UnlinkFree(Block* b);
    void ReplaceFree(Block* old, Block* b);  // b takes old's place in the list
    void InsertFree(Block* b);               // by address
    size_t GranuleOf(const Block* b) const;
    Block* Split(Block* b, size_t keep);
    Block* Next(const Block* b) const
    {
        const uintptr_t n = b->Address() + b->Bytes();
        return n < end_ ? reinterpret_cast<Block*>(n) : nullptr;
    }
    Block* Prev(const Block* b) const;
    Block* LiveBlockOf(const void* p) const
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a < begin_ + kHeader || a >= end_ || (a & (kGranule - 1)) != 0)
            return nullptr;
        Block* b = reinterpret_cast<Block*>(a - kHeader);
        // A header swallowed by a merged free block is poisoned: not a live block.
        return !IsPoisoned(b) && b->IsLive() ? b : nullptr;
    }

    mutable System::CriticalSection mutex_;
    uintptr_t begin_ = 0;
    uintptr_t end_ = 0;
    Block* freeHead_ = nullptr; // lowest free block
    Block* freeTail_ = nullptr; // highest free block
    Block* pending_ = nullptr;  // the block freed last, not merged yet (neither live nor free)
    size_t pendingFloor_ = 0;   // see ReuseFloor
    GranuleMap freeStarts_;     // granules where a free block starts
    bool listsOn_ = false;
    bool sparesHeld_ = false;                                  // a spare may be held (until ReleaseListed)
    size_t listedBytes_ = 0;                                   // whole bytes of the listed blocks but the spares
    Block* lists_[(kHeader + kListedMax) / kGranule + 1] = {};  // by whole bytes / granule, linked by nextFree
    Block* spares_[(kHeader + kListedMax) / kGranule + 1] = {}; // one block of each size, apart from its list
};

} // namespace Memory
