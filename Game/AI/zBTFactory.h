// The behaviour-tree pool: one paged factory per scene over a block of the
// scene's memory level. Every behaviour-tree task, iterator and delegate, every
// scheduler's queues and entries and the searches' working objects come from it,
// zero-filled, and all of them go at once when the scene ends.
#pragma once

#include "Engine/Memory/Factory.h"

#include <new>
#include <utility>

class zBTFactory
{
public:
    static constexpr unsigned kBlockSize = 0xB2000; // 729,088 bytes
    static constexpr unsigned kPageSize = 8192;

    // Takes the block from the current memory level and lays the factory over
    // it; false, reported, when the level has no room (the pool then hands out
    // nothing).
    static bool SceneInit();
    // Forgets every block at once; the memory goes with the scene's level.
    static void SceneExit();
    static bool IsLive() { return factory.pagesNum != 0; }

    // A zero-filled block of at least size bytes, or null when the pool has none.
    static void* Allocate(unsigned size);
    static void Destroy(void* block);

    // A T constructed in a pool block; null when the pool is exhausted.
    template <class T, class... A>
    static T* Create(A&&... args)
    {
        static_assert(alignof(T) <= 16, "pool blocks are 16-byte aligned at best");
        void* p = Allocate(sizeof(T));
        return p ? new (p) T(std::forward<A>(args)...) : nullptr;
    }
    // Runs T's destructor and returns its block; null is ignored.
    template <class T>
    static void Destroy(T* object)
    {
        if (!object)
            return;
        object->~T();
        Destroy(static_cast<void*>(object));
    }

    static Memory::Factory factory;
};
