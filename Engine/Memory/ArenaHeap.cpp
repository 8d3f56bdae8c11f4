// First-fit, two-ended heap with boundary sizes and an address-ordered free list.
#include "Engine/Memory/ArenaHeap.h"

#include "Engine/Memory/Poison.h"

#include <algorithm>
#include <iterator>

namespace Memory {

namespace {

uintptr_t AlignUp(uintptr_t a, size_t align)
{
    return (a + align - 1) & ~static_cast<uintptr_t>(align - 1);
}

uintptr_t AlignDown(uintptr_t a, size_t align)
{
    return a & ~static_cast<uintptr_t>(align - 1);
}

// A header about to be written inside memory that may be poisoned.
ArenaHeap::Block* OpenHeader(uintptr_t at)
{
    UnpoisonRange(reinterpret_cast<void*>(at), ArenaHeap::kMinBlock);
    return reinterpret_cast<ArenaHeap::Block*>(at);
}

// Memory that a block gives back is unaddressable until it is handed out again:
// the payload past the free-list links, and a header swallowed by a merge. Memory
// never handed out is left alone, so the cost follows what is freed, not the
// size of the arena.
void PoisonFreed(const void* p, size_t size)
{
    PoisonRange(p, size);
}

} // namespace

bool ArenaHeap::Create(void* start, size_t size)
{
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    begin_ = AlignUp(s, kGranule);
    end_ = AlignDown(s + size, kGranule);
    // Nothing of a range laid over before is kept (its blocks are gone): a
    // heap made again starts empty.
    freeHead_ = freeTail_ = nullptr;
    pending_ = nullptr;
    pendingFloor_ = 0;
    sparesHeld_ = false;
    listedBytes_ = 0;
    std::fill(std::begin(lists_), std::end(lists_), nullptr);
    std::fill(std::begin(spares_), std::end(spares_), nullptr);
    mutex_.InitBiased();
    if (end_ <= begin_ || end_ - begin_ < kMinBlock)
    {
        begin_ = end_ = 0;
        return false;
    }
    if (!freeStarts_.Create((end_ - begin_) / kGranule))
    {
        begin_ = end_ = 0;
        return false;
    }
    Block* b = OpenHeader(begin_);
    b->size = (end_ - begin_) | kFree;
    b->prevSize = 0;
    LinkBefore(b, nullptr);
    return true;
}

ArenaHeap::Block* ArenaHeap::Prev(const Block* b) const
{
    return b->prevSize ? reinterpret_cast<Block*>(b->Address() - b->prevSize) : nullptr;
}

size_t ArenaHeap::GranuleOf(const Block* b) const
{
    return (b->Address() - begin_) / kGranule;
}

void ArenaHeap::LinkBefore(Block* b, Block* next)
{
    Block* prev = next ? next->prevFree : freeTail_;
    b->nextFree = next;
    b->prevFree = prev;
    (prev ? prev->nextFree : freeHead_) = b;
    (next ? next->prevFree : freeTail_) = b;
    freeStarts_.Set(GranuleOf(b));
}

void ArenaHeap::UnlinkFree(Block* b)
{
    (b->prevFree ? b->prevFree->nextFree : freeHead_) = b->nextFree;
    (b->nextFree ? b->nextFree->prevFree : freeTail_) = b->prevFree;
    freeStarts_.Clear(GranuleOf(b));
}

void ArenaHeap::ReplaceFree(Block* old, Block* b)
{
    b->nextFree = old->nextFree;
    b->prevFree = old->prevFree;
    (b->prevFree ? b->prevFree->nextFree : freeHead_) = b;
    (b->nextFree ? b->nextFree->prevFree : freeTail_) = b;
    // Set before clear: when both lie in one word of the map, the word never
    // looks empty on the way, which would clear and set the levels above.
    freeStarts_.Set(GranuleOf(b));
    freeStarts_.Clear(GranuleOf(old));
}

// Puts a free block into the address-ordered list before the nearest free block
// above it (found through the map of free-block starts).
void ArenaHeap::InsertFree(Block* b)
{
    const size_t next = freeStarts_.FindNext(GranuleOf(b) + 1);
    LinkBefore(b, next == GranuleMap::npos ? nullptr : reinterpret_cast<Block*>(begin_ + next * kGranule));
}

// Cuts b after `keep` bytes; the rest becomes a block of b's state (a free rest
// is linked right after b). Returns the rest.
ArenaHeap::Block* ArenaHeap::Split(Block* b, size_t keep)
{
    const size_t state = b->size & kStateMask;
    const size_t total = b->Bytes();
    Block* rest = OpenHeader(b->Address() + keep);
    rest->size = (total - keep) | state;
    rest->prevSize = keep;
    b->size = keep | state;
    if (Block* n = Next(rest))
        n->prevSize = rest->Bytes();
    if (b->IsFree())
        LinkBefore(rest, b->nextFree);
    return rest;
}

ArenaHeap::Block* ArenaHeap::FindFit(size_t size, size_t align, bool fromTop, uintptr_t* payload) const
{
    const size_t need = AlignUp(size, kGranule);
    if (!fromTop)
    {
        for (Block* b = freeHead_; b; b = b->nextFree)
        {
            const uintptr_t lo = b->Address();
            uintptr_t p = AlignUp(lo + kHeader, align);
            // A gap below the block must be able to stand as a free block.
            while (p - kHeader - lo != 0 && p - kHeader - lo < kMinBlock)
                p += align;
            if (p + need <= lo + b->Bytes())
            {
                *payload = p;
                return b;
            }
        }
        return nullptr;
    }
    for (Block* b = freeTail_; b; b = b->prevFree)
    {
        const uintptr_t lo = b->Address();
        const uintptr_t hi = lo + b->Bytes();
        if (need + kHeader > b->Bytes())
            continue;
        uintptr_t p = AlignDown(hi - need, align);
        bool fits = p >= lo + kHeader;
        while (fits && p - kHeader - lo != 0 && p - kHeader - lo < kMinBlock)
        {
            fits = p >= lo + kHeader + align;
            p -= align;
        }
        if (fits)
        {
            *payload = p;
            return b;
        }
    }
    return nullptr;
}

void ArenaHeap::Place(Block* b, uintptr_t payload, size_t size)
{
    const size_t lead = payload - kHeader - b->Address();
    if (lead)
        b = Split(b, lead);
    const size_t keep = WholeBytes(size);
    if (b->Bytes() - keep >= kMinBlock)
    {
        // The free tail takes the block's place in the list.
        Block* rest = OpenHeader(b->Address() + keep);
        rest->size = (b->Bytes() - keep) | kFree;
        rest->prevSize = keep;
        ReplaceFree(b, rest);
        b->size = keep | kLive;
        Block* n = Next(rest);
        if (n && n->IsFree())
        {
            // Swallow a free neighbour.
            UnlinkFree(n);
            rest->size = (rest->Bytes() + n->Bytes()) | kFree;
            PoisonFreed(n, kMinBlock);
            n = Next(rest);
        }
        if (n)
            n->prevSize = rest->Bytes();
    }
    else
    {
        UnlinkFree(b);
        b->size = b->Bytes() | kLive;
    }
    UnpoisonRange(b->Payload(), b->Bytes() - kHeader);
}

void ArenaHeap::UseSmallBlockLists(bool on)
{
    if (on)
    {
        // Nothing is listed yet: no lock, which would make the calling thread
        // the one the lock favours before any thread has allocated.
        listsOn_ = true;
        return;
    }
    mutex_.Enter();
    ReleaseListed();
    listsOn_ = false;
    mutex_.Exit();
}

void ArenaHeap::ReleaseListed()
{
    if (!listedBytes_ && !sparesHeld_)
        return;
    // The parked block's reuse rule looks at what lies free below it.
    SettlePending();
    for (Block*& spare : spares_)
    {
        if (Block* b = spare)
        {
            spare = nullptr;
            Release(b);
        }
    }
    for (Block*& head : lists_)
    {
        while (Block* b = head)
        {
            head = b->nextFree;
            Release(b);
        }
    }
    listedBytes_ = 0;
    sparesHeld_ = false;
}

void ArenaHeap::SettlePending()
{
    if (Block* b = pending_)
    {
        pending_ = nullptr;
        Release(b);
    }
}

void* ArenaHeap::AllocSearching(size_t size, int align)
{
    size_t a = static_cast<size_t>(align < 0 ? -static_cast<long>(align) : align);
    if (a < kGranule)
        a = kGranule;
    if ((a & (a - 1)) != 0 || size > end_ - begin_)
        return nullptr;
    if (size == 0)
        size = 1;
    SettlePending();
    uintptr_t payload = 0;
    Block* b = FindFit(size, a, align < 0, &payload);
    if (!b && (listedBytes_ || sparesHeld_))
    {
        ReleaseListed();
        b = FindFit(size, a, align < 0, &payload);
    }
    if (!b)
        return nullptr;
    Place(b, payload, size);
    return reinterpret_cast<void*>(payload);
}

void ArenaHeap::Release(Block* b)
{
    b->size = b->Bytes() | kFree;
    Block* down = Prev(b);
    Block* up = Next(b);
    if (down && down->IsFree())
    {
        down->size = (down->Bytes() + b->Bytes()) | kFree;
        if (up)
            up->prevSize = down->Bytes();
        PoisonFreed(b, kMinBlock);
        b = down;
    }
    else if (up && up->IsFree())
    {
        // Take the upper neighbour's place in the list.
        ReplaceFree(up, b);
        b->size = (b->Bytes() + up->Bytes()) | kFree;
        if (Block* n = Next(b))
            n->prevSize = b->Bytes();
        PoisonFreed(up, kMinBlock);
        up = nullptr;
    }
    else
    {
        InsertFree(b);
    }
    if (up && up->IsFree())
    {
        UnlinkFree(up);
        b->size = (b->Bytes() + up->Bytes()) | kFree;
        if (Block* n = Next(b))
            n->prevSize = b->Bytes();
        PoisonFreed(up, kMinBlock);
    }
}

bool ArenaHeap::Resize(void* p, size_t size)
{
    mutex_.Enter();
    SettlePending(); // a pending upper neighbour is free room to grow into
    Block* b = LiveBlockOf(p);
    if (!b)
    {
        mutex_.Exit();
        return false;
    }
    const size_t keep = WholeBytes(size);
    const size_t oldBytes = b->Bytes();
    if (keep > oldBytes)
    {
        ReleaseListed(); // a listed upper neighbour is room to grow into
        Block* up = Next(b);
        if (!up || !up->IsFree() || oldBytes + up->Bytes() < keep)
        {
            mutex_.Exit();
            return false;
        }
        UnlinkFree(up);
        b->size = (oldBytes + up->Bytes()) | kLive;
        if (Block* n = Next(b))
            n->prevSize = b->Bytes();
    }
    Block* rest = b->Bytes() - keep >= kMinBlock ? Split(b, keep) : nullptr;
    if (b->Bytes() > oldBytes)
        UnpoisonRange(reinterpret_cast<char*>(b) + oldBytes, b->Bytes() - oldBytes);
    mutex_.Exit();
    // The tail goes back as a block of its own.
    if (rest)
        Free(rest->Payload());
    return true;
}

size_t ArenaHeap::GetSize(const void* p) const
{
    mutex_.Enter();
    const Block* b = LiveBlockOf(p);
    const size_t size = b ? b->Bytes() - kHeader : 0;
    mutex_.Exit();
    return size;
}

size_t ArenaHeap::GetTotalFreeSize()
{
    mutex_.Enter();
    ReleaseListed();
    SettlePending();
    size_t total = 0;
    for (const Block* b = freeHead_; b; b = b->nextFree)
        total += b->Bytes() - kHeader;
    mutex_.Exit();
    return total;
}

size_t ArenaHeap::GetAllocatableSize()
{
    mutex_.Enter();
    ReleaseListed();
    SettlePending();
    size_t largest = 0;
    for (const Block* b = freeHead_; b; b = b->nextFree)
        largest = b->Bytes() - kHeader > largest ? b->Bytes() - kHeader : largest;
    mutex_.Exit();
    return largest;
}

} // namespace Memory
