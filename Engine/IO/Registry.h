// Registries of devices and device factories: entries go on a list as they
// register (newest first, linked through `registryNext`) and are used in the
// order of their `priority` (lower first), in registration order within one
// priority.
#pragma once

#include "Engine/Memory/Allocators.h"
#include "Engine/Util/QuickSort.h"

namespace IO {

// Writes the count entries of the list at head into out in that order. The sort
// keys live on the calling thread's stack during the call; false when it has no
// room for them.
template <class T>
bool OrderRegistry(T* head, int count, T** out)
{
    struct SortKey
    {
        T* entry;
        int priority;
        int order; // registration order: the first registered is 0
    };
    Memory::ThreadStackMarkSentry scratch;
    SortKey* keys = Memory::NewArray<SortKey>(Memory::ThreadStack, eMemMgrTag_IO, static_cast<unsigned long>(count));
    if (!keys)
        return false;
    int i = count;
    for (T* e = head; e && i > 0; e = e->registryNext)
    {
        --i;
        keys[i] = {e, e->priority, i};
    }
    Util::QuickSort(keys, count, sizeof(SortKey), [](const void* a, const void* b) {
        const SortKey& x = *static_cast<const SortKey*>(a);
        const SortKey& y = *static_cast<const SortKey*>(b);
        if (x.priority != y.priority)
            return x.priority > y.priority ? 1 : -1;
        return x.order > y.order ? 1 : x.order < y.order ? -1 : 0;
    });
    for (i = 0; i < count; ++i)
        out[i] = keys[i].entry;
    return true;
}

} // namespace IO
