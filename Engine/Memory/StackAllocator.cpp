// Thread stacks, stack allocators and the frame allocators.
#include "Engine/Memory/StackAllocator.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/Rounding.h"
#include "Platform/OS/OS.h"

namespace Memory {

namespace {

// Both sides of the thread stack round with this one value: an allocation of 20 bytes raises the
// top by 32, and releasing 20 lowers it by 32 again.
constexpr unsigned long kStackGranule = 16;

// The calling thread's stack: the raw block from the heap and the allocator in it.
struct ThreadStackRecord
{
    // Kept as the heap returned it, because the heap must get this address back and not the
    // rounded start that the allocator uses.
    void* bufferBase = nullptr;
    int bufferSize = 0;
    StackAllocator allocator;
};

// The record has no destructor that frees its block, so a thread that created a stack has to call
// DestroyThreadStack before it ends.
thread_local ThreadStackRecord t_stack;

} // namespace

void StaticStackAllocator::Create(void* start, int size)
{
    buffer = mark = static_cast<uint8_t*>(start);
    // A negative size counts as zero, which leaves no free bytes, so any request above zero bytes
    // is refused.
    bufferEnd = buffer + (size > 0 ? size : 0);
}

void* StackAllocator::Alloc(size_t size)
{
    if (size > GetFreeSize())
    {
        OSReport("StackAllocator: %zu bytes asked, %zu free; refused\n", size, GetFreeSize());
        return nullptr;
    }
    void* p = mark;
    mark += size;
    return p;
}

void StackAllocator::Free(size_t size)
{
    const size_t used = static_cast<size_t>(mark - buffer);
    if (size > used)
    {
        OSReport("StackAllocator: %zu bytes released, %zu in use\n", size, used);
        // Clamping leaves the top at the start of the buffer. Without it the top would drop below
        // the buffer and later allocations would overwrite foreign memory.
        size = used;
    }
    mark -= size;
}

int StackAllocator::PushAlign(unsigned long align)
{
    const uintptr_t m = reinterpret_cast<uintptr_t>(mark);
    // The mask works only for powers of two. With the top at 0x1008 and align 16 the result is
    // 0x1010, and 8 is returned; passing that 8 to Free undoes the step. A top that is already
    // aligned also returns 0.
    const uintptr_t aligned = (m + align - 1) & ~static_cast<uintptr_t>(align - 1);
    if (aligned > reinterpret_cast<uintptr_t>(bufferEnd))
        return 0;
    mark = reinterpret_cast<uint8_t*>(aligned);
    return static_cast<int>(aligned - m);
}

void CreateThreadStack(int size, int)
{
    // The old stack goes first, even when size is 0, so pointers into it are dead after this call.
    DestroyThreadStack();
    if (size <= 0)
        return;
    const unsigned long size16 = RoundUp(static_cast<unsigned long>(size), kStackGranule);
    // One extra granule pays for rounding the start up: a size of 100 becomes 112 and 128 bytes
    // are requested, so 112 remain wherever the block begins.
    void* base = AllocGlobalHeap(size16 + kStackGranule, GlobalHeapMain, 16, eMemMgrTag_BufferAllocation, false);
    if (!base)
    {
        OSReport("CreateThreadStack: no memory for a %lu-byte stack\n", size16);
        return;
    }
    t_stack.bufferBase = base;
    t_stack.bufferSize = static_cast<int>(size16);
    const uintptr_t start = RoundUp(reinterpret_cast<uintptr_t>(base), kStackGranule);
    t_stack.allocator.Create(reinterpret_cast<void*>(start), static_cast<int>(size16));
}

void DestroyThreadStack()
{
    if (t_stack.bufferBase)
        FreeGlobalHeap(t_stack.bufferBase, GlobalHeapMain);
    // Clearing the record makes GetThreadStackAllocator return null, so a second call does
    // nothing.
    t_stack = ThreadStackRecord();
}

StackAllocator* GetThreadStackAllocator()
{
    return t_stack.bufferBase ? &t_stack.allocator : nullptr;
}

void* AllocThreadStack(unsigned long size)
{
    StackAllocator* stack = GetThreadStackAllocator();
    return stack ? stack->Alloc(RoundUp(size, kStackGranule)) : nullptr;
}

void FreeThreadStack(unsigned long size)
{
    // Sizes are rounded per call, so release each allocation by its own size: two of 20 bytes take
    // 64, but one release of 40 gives back only 48.
    if (StackAllocator* stack = GetThreadStackAllocator())
        stack->Free(RoundUp(size, kStackGranule));
}

ThreadStackMarkSentry::ThreadStackMarkSentry()
{
    StackAllocator* stack = GetThreadStackAllocator();
    mark_ = stack ? stack->mark : nullptr;
}

ThreadStackMarkSentry::~ThreadStackMarkSentry()
{
    // Without a stack at construction the mark is null and nothing is restored. The stack must not
    // be recreated during the sentry's life, since the mark points into the old buffer.
    if (StackAllocator* stack = GetThreadStackAllocator(); stack && mark_)
        stack->mark = mark_;
}

SingleBufferAllocator updateFrameAllocator;
SingleBufferAllocator renderFrameAllocator;

void* SingleBufferAllocator::Alloc(unsigned long size)
{
    if (size > static_cast<unsigned long>(bufferSize - pos))
        return nullptr;
    void* p = buffer + pos;
    pos += static_cast<int>(size);
    return p;
}

void* SingleBufferAllocator::AllocAligned(unsigned long size, unsigned long align)
{
    if (align < 16)
        align = 16;
    if ((align & (align - 1)) != 0)
    {
        OSReport("SingleBufferAllocator: alignment %lu is not a power of two\n", align);
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer);
    // The address is aligned, not the offset. With a buffer at a multiple of 32, pos 20, size 40
    // and align 32, the start is offset 32, the size rounds to 64 and pos becomes 96.
    const uintptr_t start = RoundUp(base + static_cast<uintptr_t>(pos), align);
    const unsigned long room = static_cast<unsigned long>(bufferSize);
    // The skipped bytes are tested first, so that the subtraction in the second test cannot wrap
    // below zero.
    if (start - base > room || RoundUp(size, align) > room - (start - base))
        return nullptr;
    pos = static_cast<int>(start - base + RoundUp(size, align));
    return reinterpret_cast<void*>(start);
}

void SwapRenderFrameBuffers()
{
    // There is a single buffer, so the swap only rewinds it; memory handed out before this call
    // will be handed out again.
    renderFrameAllocator.Reset();
}

} // namespace Memory
