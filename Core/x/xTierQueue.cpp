// The block allocator shared by the tiered queues.
#include "Core/x/xTierQueue.h"

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <climits>

uint32_t tier_queue_allocator::log2_ceil(uint32_t n)
{
    uint32_t halvings = 0;
    for (; n > 1; n >>= 1)
        ++halvings;
    return halvings;
}

bool tier_queue_allocator::init(uint32_t unit_size, uint32_t block_size, uint32_t max_blocks, eMemMgrTag tag)
{
    *this = {};
    const uint32_t blockShift = log2_ceil(block_size);
    const uint32_t slotShift = log2_ceil(max_blocks);
    // The slot ring uses 8-bit links; the queue's positions and a block's bytes are
    // 32-bit counts.
    if (unit_size == 0 || block_size == 0 || slotShift < 1 || slotShift > 8 || blockShift > 24 ||
        static_cast<uint64_t>(unit_size) << blockShift > UINT_MAX)
    {
        OSReport("tier_queue_allocator: %u-byte units, %u a block, %u blocks are out of range\n", unit_size, block_size,
                 max_blocks);
        return false;
    }
    _unit_size = unit_size;
    _block_size_shift = blockShift;
    _block_size = 1u << blockShift;
    _max_blocks_shift = slotShift;
    _max_blocks = 1u << slotShift;
    blocks = static_cast<block_data*>(xMemAlloc(Memory::GlobalHeap, _max_blocks * sizeof(block_data), 0, tag));
    const uint32_t mask = _max_blocks - 1;
    for (uint32_t i = 0; i < _max_blocks; ++i)
    {
        blocks[i].prev = static_cast<uint8_t>((i - 1) & mask);
        blocks[i].next = static_cast<uint8_t>((i + 1) & mask);
    }
    head = 0;
    return true;
}

int tier_queue_allocator::alloc_block(eMemMgrTag tag)
{
    // The last free slot stays on the ring: taking it would leave head pointing
    // at a block in use.
    if (exhausted())
        return -1;
    const uint8_t i = head;
    block_data& b = blocks[i];
    blocks[b.prev].next = b.next;
    blocks[b.next].prev = b.prev;
    head = b.next;
    if (!b.data)
        b.data = xMemAlloc(Memory::GlobalHeap, _block_size * _unit_size, 0, tag);
    b.flags |= 1;
    return i;
}

void tier_queue_allocator::free_block(int i)
{
    if (i < 0 || static_cast<uint32_t>(i) >= _max_blocks || !(blocks[i].flags & 1))
    {
        // Linking a slot that is already on the ring would tie the ring in a knot.
        OSReport("tier_queue_allocator: block %d is not handed out\n", i);
        return;
    }
    block_data& b = blocks[i];
    b.flags &= static_cast<uint16_t>(~1u);
    b.prev = blocks[head].prev;
    b.next = head;
    blocks[b.prev].next = static_cast<uint8_t>(i);
    blocks[head].prev = static_cast<uint8_t>(i);
    head = static_cast<uint8_t>(i);
}
