// Movable memory volumes: first-fit allocation, slicing, merging, lending.
#include "Engine/AssetManager/MemVolume.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/Poison.h"
#include "Engine/Memory/Rounding.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Domains {

namespace {

// Runs movable memory volumes, each one raw block with its allocation table in front and the mound
// of memory behind it. AllocEntry records move between three lists: unused, free and allocated,
// the latter two kept in address order. Acquire cuts a block from the first free one that fits,
// Partition slices an allocated one, and Release puts it back and flags the compactor, whose
// Update joins free neighbours. Users hold a MemHandle and read the address through its entry.
// BorrowMemory and RestoreMemory lend one stretch of memory at a time.
constexpr int kMinAlign = 64;    // every block starts on a cache line
// 1023 * 64; the next multiple, 65536, would not fit the 16 bits of mustAlign.
constexpr int kMaxAlign = 65472; // the largest multiple of 64 a handle records
constexpr int kLendGranule = 1024; // a loan from the top starts on a multiple of this from the mound

const char* const kVolumeNames[] = {"MAIN", "WORK", "TRACK"};

const char* VolumeName(int8_t index)
{
    return index >= 0 && index < 3 ? kVolumeNames[index] : "?";
}

MemCallbacks memCB_BorrowedMemory{"BorrowedMemory"};

} // namespace

// --- Kinds, handles, lists ------------------------------------------------------

int MemCallbackList::IndexOf(MemCallbacks* callbacks)
{
    // A kind is registered at its first use and keeps its index, which handles store in one byte.
    // -1 means that the list is full and the kind is new; known kinds are still found.
    for (int i = 0; i < numCallbacks; ++i)
    {
        if (memCBList[i] == callbacks)
            return i;
    }
    if (numCallbacks == kMaxCallbacks)
        return -1;
    memCBList[numCallbacks] = callbacks;
    return numCallbacks++;
}

void* MemHandle::Data() const
{
    return entry ? entry->baseAddr : nullptr;
}

int MemHandle::Size() const
{
    // The block's size, not the request: 100 bytes from Acquire give 128.
    return entry ? entry->actualAmt : 0;
}

void EntryList::PushFront(AllocEntry* e)
{
    InsertBefore(e, head);
}

AllocEntry* EntryList::PopFront()
{
    AllocEntry* e = head;
    if (e)
        Remove(e);
    return e;
}

void EntryList::Remove(AllocEntry* e)
{
    (e->prev ? e->prev->next : head) = e->next;
    (e->next ? e->next->prev : tail) = e->prev;
    e->next = e->prev = nullptr;
    --count;
}

// A null `before` appends at the end, which also covers the empty list, where head and tail both
// become e.
void EntryList::InsertBefore(AllocEntry* e, AllocEntry* before)
{
    e->next = before;
    e->prev = before ? before->prev : tail;
    (e->prev ? e->prev->next : head) = e;
    (before ? before->prev : tail) = e;
    ++count;
}

void EntryList::InsertByAddress(AllocEntry* e)
{
    // From the back: blocks are mostly taken and given back in address order,
    // so the place is usually at the end.
    AllocEntry* after = tail;
    while (after && reinterpret_cast<uintptr_t>(after->baseAddr) > reinterpret_cast<uintptr_t>(e->baseAddr))
        after = after->prev;
    // With blocks at 0, 128 and 512, a block at 256 passes 512, stops at 128 and goes in front of
    // 512. If the walk runs off the start, the block becomes the new head.
    InsertBefore(e, after ? after->next : head);
}

// --- Handle blocks ------------------------------------------------------------

// A block record, then its handle slots, then one next-free index per slot.
struct MemHandleList::BlockOfHandles
{
    BlockOfHandles* next;
    int inUse;
    int firstFree; // -1 when full

    MemHandle* Slots() { return reinterpret_cast<MemHandle*>(this + 1); }
    int* NextFree(int count) { return reinterpret_cast<int*>(Slots() + count); }
};

MemHandle* MemHandleList::GrabUserHandle()
{
    BlockOfHandles* block = blockHead;
    while (block && block->firstFree < 0)
        block = block->next;
    if (!block)
    {
        const size_t bytes = sizeof(BlockOfHandles) + size_t(numHandlesPerBlock) * (sizeof(MemHandle) + sizeof(int));
        void* memory = Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, alignof(MemHandle),
                                               eMemMgrTag_AssetManager, false);
        if (!memory)
            return nullptr;
        block = new (memory) BlockOfHandles{nullptr, 0, 0};
        int* nextFree = block->NextFree(numHandlesPerBlock);
        for (int i = 0; i < numHandlesPerBlock; ++i)
            nextFree[i] = i + 1 < numHandlesPerBlock ? i + 1 : -1;
        BlockOfHandles** tail = &blockHead;
        while (*tail)
            tail = &(*tail)->next;
        *tail = block;
    }
    const int slot = block->firstFree;
    block->firstFree = block->NextFree(numHandlesPerBlock)[slot];
    ++block->inUse;
    return new (block->Slots() + slot) MemHandle{};
}

void MemHandleList::FreeUserHandle(MemHandle* handle)
{
    for (BlockOfHandles* block = blockHead; block; block = block->next)
    {
        const ptrdiff_t slot = handle - block->Slots();
        if (slot < 0 || slot >= numHandlesPerBlock)
            continue;
        block->NextFree(numHandlesPerBlock)[slot] = block->firstFree;
        block->firstFree = int(slot);
        // A block is given back as soon as its last handle goes. The return that follows matters,
        // because block may be gone by then.
        if (--block->inUse == 0)
            FreeEmptyBlocks();
        return;
    }
}

void MemHandleList::FreeEmptyBlocks()
{
    // link is the pointer that leads to the block, the head or a predecessor's next, so unlinking
    // needs no special case for the first block.
    for (BlockOfHandles** link = &blockHead; *link;)
    {
        BlockOfHandles* block = *link;
        if (block->inUse != 0)
        {
            link = &block->next;
            continue;
        }
        *link = block->next;
        Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
    }
}

void MemHandleList::FreeAll()
{
    while (BlockOfHandles* block = blockHead)
    {
        blockHead = block->next;
        Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
    }
}

// --- Merging ------------------------------------------------------------------

void MemCompactor::Update()
{
    if (!needMerge)
        return;
    needMerge = false;
    EntryList& freeList = memVolume->mat.freeList;
    for (AllocEntry* e = freeList.head; e && e->next;)
    {
        AllocEntry* next = e->next;
        if (e->baseAddr + e->actualAmt != next->baseAddr)
        {
            e = next;
            continue;
        }
        // The lower block is folded into the upper one, so a run collapses in one pass. Blocks of
        // 128 at 0, 64 at 128 and 256 at 192 become first 192 at 0, then 448 at 0. This relies on
        // the free list being in address order.
        next->baseAddr = e->baseAddr;
        next->actualAmt += e->actualAmt;
        freeList.Remove(e);
        e->status = AllocEntry::STATUS_UNUSED;
        memVolume->mat.unusedList.PushFront(e);
        e = next;
    }
}

// --- Volume -------------------------------------------------------------------

int64_t MemVolume::BlockBytes(int64_t size)
{
    return Memory::RoundUp(size, kMinAlign);
}

int64_t MemVolume::FreshFreeBytes(const VolumeProps& props)
{
    // The host's allocation table takes the front of the raw block, on a line
    // of its own; the mound is the rest, in whole lines.
    const int64_t tableBytes = int64_t(props.maxAllocs) * int64_t(sizeof(AllocEntry));
    // sizeTotal counts the table at kStoredAllocEntrySize per entry. That share is replaced by the
    // real size of the host's entries, so the mound does not shrink when AllocEntry is larger.
    // Init must compute the raw size in the same way.
    const int64_t rawSize = props.sizeTotal - int64_t(props.maxAllocs) * kStoredAllocEntrySize + tableBytes;
    return (rawSize - Memory::RoundUp(tableBytes, kMinAlign)) / kMinAlign * kMinAlign;
}

bool MemVolume::Init(int8_t index, const VolumeProps& props, MemCallbackList* callbacks)
{
    volIndex = index;
    callbackList = callbacks;
    compactor.memVolume = this;
    memHandleList.Init(props.maxHandle);

    const int tableBytes = props.maxAllocs * int(sizeof(AllocEntry));
    rawSize = props.sizeTotal - props.maxAllocs * kStoredAllocEntrySize + tableBytes;
    memPoolRaw = static_cast<char*>(Memory::AllocPhysicalMemory(rawSize, kMinAlign, Memory::PHYS_MEM_SECONDARY));
    if (!memPoolRaw)
    {
        OSReport("DynaMem: no memory for volume %s (%d bytes)\n", VolumeName(index), rawSize);
        return false;
    }

    mat.entryTable = new (memPoolRaw) AllocEntry[props.maxAllocs]{};
    mat.numEntries = props.maxAllocs;
    for (int i = props.maxAllocs - 1; i >= 0; --i)
        mat.unusedList.PushFront(&mat.entryTable[i]);

    memMound = memPoolRaw + Memory::RoundUp(tableBytes, kMinAlign);
    moundSize = int(memPoolRaw + rawSize - memMound);
    AllocEntry* mound = mat.unusedList.PopFront();
    mound->status = AllocEntry::STATUS_FREE;
    mound->volIndex = -1;
    mound->baseAddr = memMound;
    mound->actualAmt = int(FreshFreeBytes(props));
    mat.freeList.PushFront(mound);
    // The mound stays poisoned except where Acquire or a loan opens it.
    Memory::PoisonRange(memMound, size_t(moundSize));
    return true;
}

void MemVolume::Shutdown()
{
    memHandleList.FreeAll();
    if (memPoolRaw)
    {
        Memory::UnpoisonRange(memPoolRaw, size_t(rawSize));
        Memory::FreePhysicalMemory(memPoolRaw, rawSize, Memory::PHYS_MEM_SECONDARY);
    }
    memPoolRaw = memMound = nullptr;
    mat = MemAllocTable{};
    borrowedHandle = nullptr;
    borrowedMem = nullptr;
}

void MemVolume::Report(const char* what, int size, int align, MemCallbacks* callbacks) const
{
    OSReport("DynaMem: volume %s: %s (%d bytes, align %d, %s)\n", VolumeName(volIndex), what, size, align,
             callbacks ? callbacks->kind : "no kind");
}

// Returns the entry outside all lists and without status or owner; Acquire fills these in. Blocks
// are searched in address order and the first that fits is cut at its low end.
AllocEntry* MemVolume::AllocFirstFit(int size, int align, bool* tableFull)
{
    *tableFull = false;
    for (AllocEntry* block = mat.freeList.head; block; block = block->next)
    {
        if (block->actualAmt < size)
            continue;
        const uintptr_t address = reinterpret_cast<uintptr_t>(block->baseAddr);
        // Bytes to skip to reach the alignment: a block at address 4160 with align 256 gives 4352
        // - 4160 = 192, so 512 bytes need a block of at least 704.
        const int front = int(Memory::RoundUp(int64_t(address), align) - int64_t(address));
        if (block->actualAmt - front < size)
            continue;

        // An entry for the block, and one for the bytes in front of it.
        if (mat.unusedList.count < 1 + (front > 0))
        {
            *tableFull = true;
            return nullptr;
        }
        if (front > 0)
        {
            AllocEntry* fragment = mat.unusedList.PopFront();
            fragment->status = AllocEntry::STATUS_FREE;
            fragment->volIndex = -1;
            fragment->baseAddr = block->baseAddr;
            fragment->actualAmt = front;
            mat.freeList.InsertBefore(fragment, block);
            block->baseAddr += front;
            block->actualAmt -= front;
        }
        AllocEntry* taken = mat.unusedList.PopFront();
        taken->baseAddr = block->baseAddr;
        taken->actualAmt = size;
        block->baseAddr += size;
        block->actualAmt -= size;
        // An exact fit gives an entry back, but one was needed before that, so even an exact fit
        // fails with an empty unused list.
        if (block->actualAmt == 0)
        {
            mat.freeList.Remove(block);
            block->status = AllocEntry::STATUS_UNUSED;
            mat.unusedList.PushFront(block);
        }
        return taken;
    }
    return nullptr;
}

MemHandle* MemVolume::Acquire(int size, int align, MemCallbacks* callbacks)
{
    if (size < 1 || !callbacks)
    {
        Report("no size or no kind", size, align, callbacks);
        return nullptr;
    }
    // A negative align and values up to 64 give 64; 100 gives 128.
    const int64_t roundedAlign = align < 0 ? kMinAlign : std::max<int64_t>(Memory::RoundUp(align, kMinAlign), kMinAlign);
    const int64_t roundedSize = Memory::RoundUp(size, kMinAlign);
    // Tested in 64 bits before narrowing, as rounding up a size near INT_MAX leaves the int range:
    // 2147483647 becomes 2147483648.
    if (roundedAlign > kMaxAlign || roundedSize > moundSize)
    {
        Report("size or alignment beyond the volume", size, align, callbacks);
        return nullptr;
    }
    const int kindIndex = callbackList->IndexOf(callbacks);
    if (kindIndex < 0)
    {
        Report("callback list full", size, align, callbacks);
        return nullptr;
    }
    MemHandle* handle = memHandleList.GrabUserHandle();
    if (!handle)
    {
        Report("no memory for handles", size, align, callbacks);
        return nullptr;
    }
    bool tableFull = false;
    AllocEntry* entry = AllocFirstFit(int(roundedSize), int(roundedAlign), &tableFull);
    if (!entry)
    {
        memHandleList.FreeUserHandle(handle);
        Report(tableFull ? "allocation table full" : "out of memory", size, align, callbacks);
        return nullptr;
    }

    handle->lockFlags = MemHandle::LOCK_LOCKED;
    handle->memCBidx = uint8_t(kindIndex);
    handle->mustAlign = uint16_t(roundedAlign);
    handle->entry = entry;
    entry->status = AllocEntry::STATUS_ALLOCATED;
    entry->isPrimary = 1;
    entry->volIndex = volIndex;
    entry->memHandle = handle;
    mat.allocList.InsertByAddress(entry);
    Memory::UnpoisonRange(entry->baseAddr, size_t(entry->actualAmt));
    return handle;
}

void MemVolume::Release(MemHandle* handle)
{
    AllocEntry* entry = handle->entry;
    // The entry must be allocated, name this very handle and belong to this volume; otherwise
    // nothing changes. The handle itself must not be null.
    if (!entry || entry->status != AllocEntry::STATUS_ALLOCATED || entry->memHandle != handle ||
        entry->volIndex != volIndex)
    {
        OSReport("DynaMem: volume %s: release of a handle that owns no block ignored\n", VolumeName(volIndex));
        return;
    }
    mat.allocList.Remove(entry);
    entry->status = AllocEntry::STATUS_FREE;
    entry->isPrimary = 0;
    entry->volIndex = -1;
    entry->memHandle = nullptr;
    mat.freeList.InsertByAddress(entry);
    // Merging is left to the compactor's next Update. Until then a request that needs two freed
    // neighbours together does not fit.
    compactor.needMerge = true;
    Memory::PoisonRange(entry->baseAddr, size_t(entry->actualAmt));
    memHandleList.FreeUserHandle(handle);
}

// Cuts the slice from the low end of an allocated block without moving data. Taking 256 from a
// block of 1024 at 0 gives a slice at 0 and leaves the caller's block with 768 at 256.
MemHandle* MemVolume::Partition(MemHandle** whole, int size, MemCallbacks* callbacks, int align)
{
    AllocEntry* source = whole && *whole ? (*whole)->entry : nullptr;
    if (!source || source->status != AllocEntry::STATUS_ALLOCATED || size < 1 || size > source->actualAmt)
    {
        Report("slice beyond its block", size, align, callbacks);
        return nullptr;
    }
    const int kindIndex = callbacks ? callbackList->IndexOf(callbacks) : (*whole)->memCBidx;
    if (kindIndex < 0 || mat.unusedList.count < 1)
    {
        Report("callback list or allocation table full", size, align, callbacks);
        return nullptr;
    }
    MemHandle* handle = memHandleList.GrabUserHandle();
    if (!handle)
    {
        Report("no memory for handles", size, align, callbacks);
        return nullptr;
    }

    AllocEntry* piece = mat.unusedList.PopFront();
    piece->status = AllocEntry::STATUS_ALLOCATED;
    piece->isPrimary = 1;
    piece->volIndex = volIndex;
    piece->baseAddr = source->baseAddr;
    piece->actualAmt = size;
    piece->memHandle = handle;
    mat.allocList.InsertBefore(piece, source);
    handle->lockFlags = MemHandle::LOCK_LOCKED;
    handle->memCBidx = uint8_t(kindIndex);
    // The alignment is recorded, not applied: the slice starts where the block started. A negative
    // value takes over the block's.
    handle->mustAlign = align < 0 ? (*whole)->mustAlign : uint16_t(std::min(align, kMaxAlign));
    handle->entry = piece;

    source->baseAddr += size;
    source->actualAmt -= size;
    // Nothing is left of the block, so its entry and handle are retired and the caller's pointer
    // is cleared; the slice's handle is now the sole owner.
    if (source->actualAmt == 0)
    {
        mat.allocList.Remove(source);
        *source = AllocEntry{};
        mat.unusedList.PushFront(source);
        memHandleList.FreeUserHandle(*whole);
        *whole = nullptr;
    }
    return handle;
}

void* MemVolume::BorrowMemory(int size)
{
    if (borrowedHandle || borrowedMem)
    {
        Report("loan refused: the previous loan is not returned", size, 0, &memCB_BorrowedMemory);
        return nullptr;
    }
    if (size < 1 || size > moundSize)
    {
        Report("loan refused: size beyond the volume", size, 0, &memCB_BorrowedMemory);
        return nullptr;
    }
    if (MemHandle* handle = Acquire(size, -1, &memCB_BorrowedMemory))
    {
        borrowedHandle = handle;
        return handle->Data();
    }

    // No free block: lend the volume's top and park what lives there.
    char* top = memMound + (moundSize - size) / kLendGranule * kLendGranule;
    // A loan of 3000 bytes from a mound of 10000 starts at 7000 / 1024 = 6 granules, offset 6144.
    // The poison is lifted first because parking covers free stretches too.
    Memory::UnpoisonRange(top, size_t(size));
    if (!parking || parking->CacheMemory(top, size) == 0)
    {
        Report("loan refused: the top of the volume cannot be parked", size, 0, &memCB_BorrowedMemory);
        // Puts the poison back on the free stretches alone; allocated blocks must stay open.
        PoisonFreeIn(top, size);
        return nullptr;
    }
    borrowedMem = top;
    borrowedSize = size;
    return top;
}

void MemVolume::RestoreMemory()
{
    if (borrowedHandle)
    {
        // Acquire hands out locked handles, so the lock is undone before the release.
        borrowedHandle->Unlock();
        Release(borrowedHandle);
        borrowedHandle = nullptr;
        return;
    }
    if (!borrowedMem)
        return;
    // Contents first, poison second: the write-back covers free stretches as well, which must be
    // open until it has finished.
    parking->RestoreMemory(borrowedMem);
    PoisonFreeIn(borrowedMem, borrowedSize);
    borrowedMem = nullptr;
    borrowedSize = 0;
}

void MemVolume::PoisonFreeIn(char* begin, int size) const
{
    char* const end = begin + size;
    for (const AllocEntry* e = mat.freeList.head; e; e = e->next)
    {
        // Cuts the free block to the range: with 6144 to 9144 lent and 4096 to 7168 free, 6144 to
        // 7168 is poisoned.
        char* const from = std::max(begin, e->baseAddr);
        char* const to = std::min(end, e->baseAddr + e->actualAmt);
        if (from < to)
            Memory::PoisonRange(from, size_t(to - from));
    }
}

int MemVolume::FreeBytes() const
{
    // A sum over all free blocks; a request of that size can still fail when they are not
    // contiguous.
    int bytes = 0;
    for (const AllocEntry* e = mat.freeList.head; e; e = e->next)
        bytes += e->actualAmt;
    return bytes;
}

int MemVolume::AllocatedBytes() const
{
    // Counts block sizes as the entries hold them, not as requested. A loan from the top adds
    // nothing, as it has no entry; one made through Acquire is included.
    int bytes = 0;
    for (const AllocEntry* e = mat.allocList.head; e; e = e->next)
        bytes += e->actualAmt;
    return bytes;
}

} // namespace Domains
