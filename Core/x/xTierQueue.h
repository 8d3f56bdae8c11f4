// A double-ended queue of fixed-size elements stored in blocks that an allocator
// shared by many queues hands out. The allocator keeps its free block slots on a
// ring; a slot's memory is taken from the current memory level, zero-filled, the
// first time the slot is handed out, and kept for reuse after that. One slot is
// never handed out (an 8-bit ring cannot be empty), so an allocator of S slots
// lends at most S - 1 blocks.
//
// A queue addresses its elements by position, modulo 128 blocks' worth: the
// front grows downward (push_front) and the back shrinks (pop_back); position p
// lies in block position p >> shift of the queue, whose allocator slot is
// blocks[p >> shift].
#pragma once

#include "Engine/Memory/MemTags.h"

#include <cstdint>

struct tier_queue_allocator
{
    struct block_data
    {
        uint8_t prev; // free ring links (slot indices)
        uint8_t next;
        uint16_t flags; // bit 0: handed out
        void* data;     // the block's memory; null until first handed out
    };

    // The number of halvings until n <= 1: floor(log2 n), exact for powers of two.
    static uint32_t log2_ceil(uint32_t n);

    // Sets the allocator up: units of unit_size bytes, block_size units a block and
    // max_blocks slots (both rounded down to powers of two; 2 to 256 slots), the
    // slot table from the current memory level (tag), every slot free on a ring
    // linked i - 1 <-> i <-> i + 1 with head 0. False, and unusable, when the
    // sizes are out of range.
    bool init(uint32_t unit_size, uint32_t block_size, uint32_t max_blocks, eMemMgrTag tag);

    // Takes slot head off the ring (head moves to its next) and returns it, giving
    // it memory (tag) when it has none yet. -1 when only one free slot is left.
    int alloc_block(eMemMgrTag tag);
    // Puts a handed-out slot back on the ring just before head and makes it head;
    // its memory stays with it. Any other index is refused with a report.
    void free_block(int i);
    // Only the slot that is never handed out is free.
    bool exhausted() const { return blocks[head].next == head; }

    block_data* blocks = nullptr;
    uint32_t _unit_size = 0;  // bytes per element
    uint32_t _block_size = 0; // elements per block, a power of two
    uint32_t _block_size_shift = 0;
    uint32_t _max_blocks = 0; // slots, a power of two up to 256
    uint32_t _max_blocks_shift = 0;
    uint8_t head = 0; // a free slot
};

template <class T>
class tier_queue
{
public:
    static constexpr uint32_t kBlockPositions = 128;

    class iterator
    {
    public:
        iterator(uint32_t pos, const tier_queue* q) : position(pos), queue(q) {}
        iterator& operator+=(int n)
        {
            position = (position + static_cast<uint32_t>(n)) & queue->wrap_mask;
            return *this;
        }
        iterator& operator++() { return *this += 1; }
        T& operator*() const { return *queue->at(position); }
        T* operator->() const { return queue->at(position); }
        bool operator==(const iterator& o) const { return position == o.position; }

        uint32_t position;
        const tier_queue* queue;
    };

    // An empty queue on allocator a, whose units must be T's. False (and the queue
    // stays unusable) when they are not.
    bool init(tier_queue_allocator* a);

    uint32_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    // True when push_front would be refused: it needs a new block and the
    // allocator has none to lend, or the queue already spans all its positions.
    bool front_full() const;
    // Adds an element (as its block left it) before the front; false when
    // front_full() (nothing changes). A new block comes from the allocator (tag).
    bool push_front(eMemMgrTag tag);
    // Drops the back element, returning its block when it was the block's last;
    // with one element or none left, clears the queue.
    void pop_back();
    // Returns every block that holds an element; the queue is then empty.
    void clear();

    iterator begin() const { return iterator(first, this); }
    iterator end() const { return iterator((first + _size) & wrap_mask, this); }

    uint32_t first = 0; // position of the front
    uint32_t _size = 0;
    uint32_t wrap_mask = 0; // positions - 1
    tier_queue_allocator* alloc = nullptr;
    uint8_t blocks[kBlockPositions] = {}; // allocator slot of each block position

private:
    uint32_t block_mask() const { return alloc->_block_size - 1; }
    uint32_t block_of(uint32_t pos) const { return pos >> alloc->_block_size_shift; }
    uint32_t back() const { return (first + _size - 1) & wrap_mask; }
    T* at(uint32_t pos) const
    {
        auto* data = static_cast<uint8_t*>(alloc->blocks[blocks[block_of(pos)]].data);
        return reinterpret_cast<T*>(data + (pos & block_mask()) * sizeof(T));
    }
    // A full queue: the next position down is taken by the back, or its block is.
    bool positions_full() const
    {
        if (_size == 0)
            return false;
        if (_size >= wrap_mask)
            return true;
        return (first & block_mask()) == 0 && block_of((first - 1) & wrap_mask) == block_of(back());
    }
};

template <class T>
bool tier_queue<T>::init(tier_queue_allocator* a)
{
    first = 0;
    _size = 0;
    alloc = nullptr;
    wrap_mask = 0;
    if (!a || !a->blocks || a->_unit_size != sizeof(T))
        return false;
    alloc = a;
    wrap_mask = (kBlockPositions << a->_block_size_shift) - 1;
    return true;
}

template <class T>
bool tier_queue<T>::front_full() const
{
    return ((first & block_mask()) == 0 && alloc->exhausted()) || positions_full();
}

template <class T>
bool tier_queue<T>::push_front(eMemMgrTag tag)
{
    if (positions_full())
        return false;
    const bool newBlock = (first & block_mask()) == 0;
    int slot = 0;
    if (newBlock && (slot = alloc->alloc_block(tag)) < 0)
        return false;
    first = (first - 1) & wrap_mask;
    ++_size;
    if (newBlock)
        blocks[block_of(first)] = static_cast<uint8_t>(slot);
    return true;
}

template <class T>
void tier_queue<T>::pop_back()
{
    if (_size <= 1)
    {
        clear();
        return;
    }
    const uint32_t pos = back();
    --_size;
    if ((pos & block_mask()) == 0)
        alloc->free_block(blocks[block_of(pos)]);
}

template <class T>
void tier_queue<T>::clear()
{
    if (_size > 0)
    {
        const uint32_t last = block_of(back());
        for (uint32_t b = block_of(first);; b = (b + 1) & (kBlockPositions - 1))
        {
            alloc->free_block(blocks[b]);
            if (b == last)
                break;
        }
    }
    first = 0;
    _size = 0;
}
