// Scratch memory without a heap search: stack allocators (one per engine thread,
// strictly last-in-first-out, with scoped marks) and the bump allocators of the
// update and render frames, emptied once per frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Memory {

// A stack over a buffer the owner provides.
struct StaticStackAllocator
{
    void Create(void* start, int size);

    uint8_t* mark = nullptr; // current top
    uint8_t* buffer = nullptr;
    uint8_t* bufferEnd = nullptr;
};

class StackAllocator : public StaticStackAllocator
{
public:
    // The top, raised by size bytes (no rounding). A request past the end is
    // reported and gives null; the top does not move.
    void* Alloc(size_t size);
    // Lowers the top by size bytes, never below the buffer.
    void Free(size_t size);
    // Raises the top to the next multiple of align (a power of two); returns the
    // bytes skipped (0 when that would pass the end).
    int PushAlign(unsigned long align);
    size_t GetFreeSize() const { return static_cast<size_t>(bufferEnd - mark); }
};

// --- Thread stacks ------------------------------------------------------------

// Gives the calling thread a stack allocator of size bytes (rounded up to 16),
// from the main global heap. Size 0 gives it none. The second argument is kept
// for its callers and not used.
void CreateThreadStack(int size, int debugSize);
// Frees the calling thread's stack allocator.
void DestroyThreadStack();
// The calling thread's stack allocator, null when it has none.
StackAllocator* GetThreadStackAllocator();
// Scratch of size bytes rounded up to 16 on the calling thread's stack; null when
// the thread has no stack or it is full.
void* AllocThreadStack(unsigned long size);
// Releases the most recent size bytes (rounded up to 16, as allocated).
void FreeThreadStack(unsigned long size);

// Releases everything the calling thread allocated on its stack during the
// sentry's life.
class ThreadStackMarkSentry
{
public:
    ThreadStackMarkSentry();
    ~ThreadStackMarkSentry();
    ThreadStackMarkSentry(const ThreadStackMarkSentry&) = delete;
    ThreadStackMarkSentry& operator=(const ThreadStackMarkSentry&) = delete;

private:
    uint8_t* mark_;
};

// --- Frame allocators -----------------------------------------------------------

// A bump allocator over one buffer, emptied all at once.
struct SingleBufferAllocator
{
    // buffer + pos, then pos += size; null when it does not fit.
    void* Alloc(unsigned long size);
    // Starts at buffer + pos rounded up to align (below 16 counts as 16) and
    // leaves pos at the end of count bytes rounded up to align; null when that
    // passes bufferSize.
    void* AllocAligned(unsigned long size, unsigned long align);
    void Reset() { pos = 0; }

    uint8_t* buffer = nullptr;
    int bufferSize = 0;
    int pos = 0;
};

// The update frame's scratch, emptied after every frame step's render side.
extern SingleBufferAllocator updateFrameAllocator;
// The render frame's scratch, emptied by the render side once per frame.
extern SingleBufferAllocator renderFrameAllocator;

void SwapRenderFrameBuffers();

} // namespace Memory
