// Movable memory volumes: large blocks of memory carved once at start-up, each
// managed by its own first-fit allocator whose blocks are named by handles.
//
// A volume begins with its allocation table; the allocatable space (the mound)
// follows, 64-byte aligned. Every entry of the table is on exactly one of three
// lists: unused, free (sorted by address) or allocated (sorted by address).
// Blocks never move: the compactor only merges free neighbours, once a frame.
// Free space is poisoned under AddressSanitizer, so a use of a released block
// is caught.
#pragma once

#include <cstdint>

namespace Domains {

struct MemHandle;
class MemVolume;

// The kind of memory a block holds; one static instance per kind. A volume
// enters each kind once in its manager's callback list and names it in reports.
class MemCallbacks
{
public:
    explicit constexpr MemCallbacks(const char* kind) : kind(kind) {}

    const char* const kind;
};

// At most 16 kinds of memory; a handle keeps its kind's index.
struct MemCallbackList
{
    static constexpr int kMaxCallbacks = 16;

    // The kind's index, entering it when new; -1 when the list is full.
    int IndexOf(MemCallbacks* callbacks);

    MemCallbacks* memCBList[kMaxCallbacks] = {};
    int numCallbacks = 0;
};

// Whoever manages a volume's contents. Volumes record their owner; no
// operation of an owner is called yet.
class MemOwner
{
public:
    virtual ~MemOwner() = default;
};

// Where lent memory's contents wait until it is returned (the flash cache).
class MemoryParking
{
public:
    virtual ~MemoryParking() = default;
    // Saves the `size` bytes at `mem`; a key, 0 when they could not be saved.
    virtual int CacheMemory(void* mem, int size) = 0;
    // Writes the bytes saved from `mem` back there.
    virtual void RestoreMemory(void* mem) = 0;
};

// One block of a volume, or an unused entry of its table.
struct AllocEntry
{
    enum : int8_t
    {
        STATUS_UNUSED = 0,
        STATUS_FREE = 1,
        STATUS_ALLOCATED = 2,
    };

    AllocEntry* next;
    AllocEntry* prev;
    int8_t status;
    int8_t isPrimary;  // 1 for a block in use
    int8_t volIndex;   // the volume of a block in use, -1 otherwise
    int8_t unusedPad;
    char* baseAddr;
    int actualAmt;     // bytes
    MemHandle* memHandle; // the owner of a block in use
};

// What the program holds instead of a block's address.
struct MemHandle
{
    enum : uint8_t
    {
        LOCK_LOCKED = 1 << 0,    // set while the owner fills the block
        LOCK_RELOCATED = 1 << 2, // set by a relocation hook
    };

    void* Data() const;
    int Size() const;
    void Unlock() { lockFlags &= uint8_t(~LOCK_LOCKED); }

    uint8_t lockFlags = 0;
    uint8_t memCBidx = 0;   // index of the block's kind in the callback list
    uint16_t mustAlign = 64; // alignment the block was acquired with
    AllocEntry* entry = nullptr;
};

// A list of table entries.
struct EntryList
{
    void PushFront(AllocEntry* e);
    AllocEntry* PopFront();
    void Remove(AllocEntry* e);
    void InsertBefore(AllocEntry* e, AllocEntry* before); // at the back when `before` is null
    void InsertByAddress(AllocEntry* e);

    AllocEntry* head = nullptr;
    AllocEntry* tail = nullptr;
    int count = 0;
};

struct MemAllocTable
{
    AllocEntry* entryTable = nullptr;
    int numEntries = 0;
    EntryList unusedList;
    EntryList freeList;  // sorted by address
    EntryList allocList; // sorted by address
};

// Handles come from blocks of slots taken from the global heap as needed.
class MemHandleList
{
public:
    void Init(int handlesPerBlock) { numHandlesPerBlock = handlesPerBlock; }
    // A cleared handle; null when no block of slots can be had.
    MemHandle* GrabUserHandle();
    void FreeUserHandle(MemHandle* handle);
    // Frees every block, whatever it still holds.
    void FreeAll();

private:
    struct BlockOfHandles;
    void FreeEmptyBlocks();

    BlockOfHandles* blockHead = nullptr;
    int numHandlesPerBlock = 0;
};

class MemCompactor
{
public:
    enum enStage
    {
        INACTIVE = 0,
        READY = 1,
        FREEMERGE = 2,
        TETRIS = 3,
        CLEANING = 4,
        FLATLINE = 5,
        SIRTET = 6,
    };

    // Merges free blocks that touch, once something was released.
    void Update();

    enStage stage = INACTIVE; // blocks never move, so the compactor never leaves INACTIVE
    MemVolume* memVolume = nullptr;
    bool needMerge = false;
};

// Size and capacities of a volume.
struct VolumeProps
{
    int sizeTotal; // bytes of the volume on the console, table included
    int maxAllocs; // entries of the allocation table, free fragments included
    int maxHandle; // handles per handle block
};

class MemVolume
{
public:
    // Bytes a table entry took on the console. The host's entries are larger;
    // the volume grows by the difference so that its allocatable space stays
    // what the content was sized for.
    static constexpr int kStoredAllocEntrySize = 24;

    // The bytes a block of `size` bytes takes (Acquire's rounding).
    static int64_t BlockBytes(int64_t size);
    // The bytes of the one free block a new volume of these properties holds:
    // the most it can give, for the tools that size content for it.
    static int64_t FreshFreeBytes(const VolumeProps& props);

    // Takes the volume's memory (from physical memory, second arena) and makes
    // its mound one free block. False, reported, when there is no memory.
    bool Init(int8_t index, const VolumeProps& props, MemCallbackList* callbacks);
    // Gives the memory back; every handle and block is gone.
    void Shutdown();

    // A block of at least `size` bytes (rounded up to 64) at a multiple of
    // `align` (below 0: 64; rounded up to a multiple of 64). Null, reported,
    // when the size is below 1, the kind is missing, or the volume, its table,
    // its handles or the callback list have no room.
    MemHandle* Acquire(int size, int align, MemCallbacks* callbacks);
    // Frees the handle's block; it merges with free neighbours at the next update.
    void Release(MemHandle* handle);
    // Cuts the first `size` bytes off the block of `*whole` into a block of its
    // own (kind and alignment of the whole when not given). When nothing is
    // left, the whole's handle is freed and `*whole` becomes null. Null,
    // reported, when the size is below 1 or beyond the block, or the table or
    // the handles have no room.
    MemHandle* Partition(MemHandle** whole, int size, MemCallbacks* callbacks, int align);

    // Lends `size` bytes: a block when one is free, else the volume's top,
    // whose contents are parked until RestoreMemory. Null, reported, when the
    // size is below 1 or above the mound, when parking is impossible or fails,
    // or when the previous loan is not returned yet.
    void* BorrowMemory(int size);
    // Returns the loan: releases the lent block, or puts the parked contents back.
    void RestoreMemory();

    int FreeBytes() const;
    int AllocatedBytes() const;

    int8_t volIndex = -1;
    bool useMalloc = false;
    MemOwner* memOwner = nullptr;
    MemoryParking* parking = nullptr; // where lent top-of-volume contents wait; none: no such loans
    MemHandleList memHandleList;
    MemAllocTable mat;
    MemCompactor compactor;
    MemCallbackList* callbackList = nullptr;
    char* memPoolRaw = nullptr;   // the volume's memory
    int rawSize = 0;              // bytes of it
    char* memMound = nullptr;     // start of the allocatable space
    int moundSize = 0;            // bytes from memMound to the volume's end
    MemHandle* borrowedHandle = nullptr;
    char* borrowedMem = nullptr;  // the lent top of the volume
    int borrowedSize = 0;

private:
    // The first free block that holds `size` bytes at a multiple of `align`;
    // null when none does or when the table lacks the entries to split one.
    AllocEntry* AllocFirstFit(int size, int align, bool* tableFull);
    // Poisons the free bytes within [begin, begin + size) after a loan.
    void PoisonFreeIn(char* begin, int size) const;
    void Report(const char* what, int size, int align, MemCallbacks* callbacks) const;
};

} // namespace Domains
