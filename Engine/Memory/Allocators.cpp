// Allocator instances for run-time choice, the raw allocation operators and the
// memory module that owns the frame allocators.
#include "Engine/Memory/Allocators.h"

#include "Engine/Memory/Rounding.h"
#include "Engine/System/Module.h"

namespace Memory {

namespace {

// Adapts the global heap, the thread stack and the two frame allocators to the callback pair of
// AbstractAllocator, so code holding one can switch memory source without knowing which it has. A
// module obtains the frame blocks at startup stage 0 and returns them at shutdown stage 0. The
// frame callbacks draw on the allocators it sets up, so they depend on that stage having run.
void* HeapAlloc(AbstractAllocator*, unsigned long size, eMemMgrTag tag)
{
    return AllocGlobalHeap(size, GlobalHeap, 16, tag, false);
}

void HeapFree(AbstractAllocator*, void* p, unsigned long)
{
    FreeGlobalHeap(p, GlobalHeap);
}

void* StackAlloc(AbstractAllocator*, unsigned long size, eMemMgrTag)
{
    return AllocThreadStack(size);
}

// The pointer is ignored: only the size says how much to release, so frees must run in reverse
// order of allocation with the same sizes.
void StackFree(AbstractAllocator*, void*, unsigned long size)
{
    FreeThreadStack(size);
}

void* UpdateFrameAlloc(AbstractAllocator*, unsigned long size, eMemMgrTag)
{
    // Rounding the size keeps the next plain allocation on a 16-byte boundary: 20 bytes advance
    // the position by 32.
    return updateFrameAllocator.Alloc(RoundUp(size, 16));
}

void* RenderFrameAlloc(AbstractAllocator*, unsigned long size, eMemMgrTag)
{
    return renderFrameAllocator.Alloc(RoundUp(size, 16));
}

// Frame memory goes all at once at the end of the frame.
void FrameFree(AbstractAllocator*, void*, unsigned long) {}

// The update frame's block: its allocator uses the first 0xF0000 bytes from the
// first 16-byte boundary. The render frame gets a token block and no room.
constexpr unsigned long kUpdateFrameBlock = 1966112;
constexpr int kUpdateFrameSize = 0xF0000;
void* s_updateFrameBlock = nullptr;
void* s_renderFrameBlock = nullptr;

class AllocModule : public System::Module
{
public:
    AllocModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_FIRST_UPDATE; }

    void Startup(int stage) override
    {
        if (stage != 0)
            return;
        s_updateFrameBlock = AllocGlobalHeap(kUpdateFrameBlock, GlobalHeapMain, 32, eMemMgrTag_BufferAllocation, false);
        s_renderFrameBlock = AllocGlobalHeap(16, GlobalHeapMain, 16, eMemMgrTag_BufferAllocation, false);
        const uintptr_t start = (reinterpret_cast<uintptr_t>(s_updateFrameBlock) + 15) & ~uintptr_t(15);
        // If the block could not be obtained, the allocator gets a null start and zero capacity.
        updateFrameAllocator = {s_updateFrameBlock ? reinterpret_cast<uint8_t*>(start) : nullptr,
                                s_updateFrameBlock ? kUpdateFrameSize : 0, 0};
        renderFrameAllocator = {static_cast<uint8_t*>(s_renderFrameBlock), 0, 0};
    }

    void Shutdown(int stage) override
    {
        if (stage != 0)
            return;
        // The heap needs the pointer it returned, which is why the block is kept apart from the
        // rounded start.
        FreeGlobalHeap(s_updateFrameBlock, GlobalHeapMain);
        FreeGlobalHeap(s_renderFrameBlock, GlobalHeapMain);
        s_updateFrameBlock = s_renderFrameBlock = nullptr;
        updateFrameAllocator = {};
        renderFrameAllocator = {};
    }
};

AllocModule s_allocModule;
System::ModuleRegistrator s_allocRegistrator(&s_allocModule, "Memory::AllocModule");

} // namespace

AbstractAllocator aaGlobalHeap = {HeapAlloc, HeapFree};
AbstractAllocator aaThreadStack = {StackAlloc, StackFree};
AbstractAllocator aaUpdateFrame = {UpdateFrameAlloc, FrameFree};
AbstractAllocator aaRenderFrame = {RenderFrameAlloc, FrameFree};
// Shares the heap callbacks, matching DeleteArray for EntityPool, which also frees to GlobalHeap.
AbstractAllocator aaEntityPool = {HeapAlloc, HeapFree};

} // namespace Memory

// Being noexcept, a null result makes a new expression skip the constructor and yield null.
void* operator new(size_t size, Memory::ThreadStackEnum, eMemMgrTag) noexcept
{
    return Memory::AllocThreadStack(size);
}

void* operator new(size_t size, Memory::UpdateFrameEnum, size_t align, eMemMgrTag) noexcept
{
    return Memory::updateFrameAllocator.AllocAligned(size, align ? align : 1);
}

// A delete expression cannot supply these extra arguments, so callers name this operator
// explicitly and pass the allocated byte count.
void operator delete[](void*, Memory::ThreadStackEnum, size_t size) noexcept
{
    Memory::FreeThreadStack(size);
}
