// Typed allocation helpers: one call per allocation site that names where the
// memory comes from (a global heap, the thread's stack, an explicit stack, the
// update frame) and its tag; and AbstractAllocator, for code that takes its
// memory source at run time.
#pragma once

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/StackAllocator.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Memory {

// One-value tag types that select an allocator.
enum ThreadStackEnum
{
    ThreadStack
};
enum UpdateFrameEnum
{
    UpdateFrame
};
enum EntityPoolEnum
{
    EntityPool
};

namespace Detail {

// count * sizeof(T), or 0 when that overflows.
template <typename T>
unsigned long ArrayBytes(unsigned long count)
{
    return count > static_cast<unsigned long>(-1) / sizeof(T) ? 0 : count * sizeof(T);
}

template <typename T>
T* Construct(void* p, unsigned long count)
{
    if (!p)
        return nullptr;
    T* first = static_cast<T*>(p);
    std::uninitialized_default_construct_n(first, count);
    return first;
}

// The start of the whole object, for freeing through a base pointer.
template <typename T>
void* ObjectStart(T* p)
{
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<void*>(p);
    else
        return p;
}

} // namespace Detail

// --- Global heap ------------------------------------------------------------------

// count elements from the heap (align 0 counts as 1; the heap raises it to 16),
// default-constructed.
template <typename T>
T* NewArray(GlobalHeapEnum heap, eMemMgrTag tag, unsigned long count, unsigned long align = 1)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    if (!bytes)
        return nullptr;
    return Detail::Construct<T>(AllocGlobalHeap(bytes, heap, align ? align : 1, tag, false), count);
}

// One object from the heap, constructed with args.
template <typename T, typename... Args>
T* New(GlobalHeapEnum heap, eMemMgrTag tag, Args&&... args)
{
    void* p = AllocGlobalHeap(sizeof(T), heap, alignof(T) > 16 ? alignof(T) : 16, tag, false);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys the object (through its virtual destructor) and frees it.
template <typename T>
void Delete(GlobalHeapEnum heap, T* p)
{
    if (!p)
        return;
    void* start = Detail::ObjectStart(p);
    p->~T();
    FreeGlobalHeap(start, heap);
}

template <typename T>
void DeleteArray(GlobalHeapEnum heap, T* p, unsigned long count)
{
    if (!p)
        return;
    std::destroy_n(p, count);
    FreeGlobalHeap(p, heap);
}

// Entity-pool memory is global-heap memory.
template <typename T>
void DeleteArray(EntityPoolEnum, T* p, unsigned long)
{
    FreeGlobalHeap(p, GlobalHeap);
}

// --- Stacks -----------------------------------------------------------------------

// count elements on the calling thread's stack (rounded up to 16 bytes).
template <typename T>
T* NewArray(ThreadStackEnum, eMemMgrTag, unsigned long count)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    return bytes ? Detail::Construct<T>(AllocThreadStack(bytes), count) : nullptr;
}

// Releases the most recent thread-stack array; count must match its allocation.
template <typename T>
void DeleteArray(ThreadStackEnum, T* p, unsigned long count)
{
    if (!p)
        return;
    std::destroy_n(p, count);
    FreeThreadStack(Detail::ArrayBytes<T>(count));
}

// count elements at the allocator's top, with no rounding.
template <typename T>
T* NewArray(StackAllocator& allocator, eMemMgrTag, unsigned long count)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    return bytes ? Detail::Construct<T>(allocator.Alloc(bytes), count) : nullptr;
}

// --- Update frame -------------------------------------------------------------------

// count elements at the next multiple of align (at least 16); null when the
// frame's scratch is used up.
template <typename T>
T* NewArray(UpdateFrameEnum, eMemMgrTag, unsigned long count, unsigned long align)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    return bytes ? Detail::Construct<T>(updateFrameAllocator.AllocAligned(bytes, align ? align : 1), count)
                 : nullptr;
}

// count elements at the current position, the size rounded up to 16.
template <typename T>
T* NewArray(UpdateFrameEnum, eMemMgrTag, unsigned long count)
{
    const unsigned long bytes = Detail::ArrayBytes<T>(count);
    return bytes ? Detail::Construct<T>(updateFrameAllocator.Alloc((bytes + 15) & ~15ul), count) : nullptr;
}

// --- Run-time choice --------------------------------------------------------------

struct AbstractAllocator
{
    void* (*allocCB)(AbstractAllocator* self, unsigned long size, eMemMgrTag tag);
    void (*freeCB)(AbstractAllocator* self, void* p, unsigned long size);

    void* Alloc(unsigned long size, eMemMgrTag tag) { return allocCB(this, size, tag); }
    void Free(void* p, unsigned long size) { freeCB(this, p, size); }
};

extern AbstractAllocator aaGlobalHeap;
extern AbstractAllocator aaThreadStack;
extern AbstractAllocator aaUpdateFrame;
extern AbstractAllocator aaRenderFrame;
extern AbstractAllocator aaEntityPool;

} // namespace Memory

// Raw bytes on the calling thread's stack, and on the update frame at an alignment.
void* operator new(size_t size, Memory::ThreadStackEnum, eMemMgrTag tag) noexcept;
void* operator new(size_t size, Memory::UpdateFrameEnum, size_t align, eMemMgrTag tag) noexcept;
// Releases thread-stack bytes; the pointer is not consulted.
void operator delete[](void* p, Memory::ThreadStackEnum, size_t size) noexcept;
