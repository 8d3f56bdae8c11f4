// Objects of the Flash host that the player releases itself (by reference
// count, with delete) come from the global heap under the Scaleform tag: a
// class takes this as a base to route its new and delete there.
#pragma once

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Memory/MemTags.h"

#include <cstddef>
#include <new>

namespace Scaleform {

struct ScaleformHeapObject
{
    static void* operator new(size_t size)
    {
        void* p = Memory::AllocGlobalHeap(size, Memory::GlobalHeap, eMemMgrTag_Scaleform);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { Memory::FreeGlobalHeap(p, Memory::GlobalHeap); }
};

} // namespace Scaleform
