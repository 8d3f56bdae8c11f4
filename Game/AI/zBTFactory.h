// The behaviour-tree pool: one paged factory per scene over a block of the
// scene's memory level. Every behaviour-tree task, iterator and delegate, every
// scheduler's queues and entries and the searches' working objects come from it,
// zero-filled, and all of them go at once when the scene ends.
//
// A block given back waits in a list of its size class instead of going back to
// the factory, and the next request of that class takes it again: a tree that
// runs the same nodes frame after frame takes nothing from the factory once it
// has run them all. The lists give every block back to the factory before a
// request would fail, so a block held there never makes a request fail: the pool
// is full when its live objects fill it.
#pragma once

#include "Engine/Memory/Factory.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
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
    // The size of the block later scenes take (kBlockSize unless set). The game
    // keeps the scene's size; a benchmark of a crowd larger than that block
    // holds (on this host every client's queues alone take a page) sets more
    // before the game starts.
    static void SetSceneBlockSize(unsigned bytes) { sceneBlockSize_ = bytes; }
    // Forgets every block at once; the memory goes with the scene's level.
    static void SceneExit();
    // Lays the pool over a block of the caller's (SceneInit takes the scene's);
    // whatever the pool held before is forgotten.
    static void Initialize(void* block, unsigned size);
    static bool IsLive() { return factory.pagesNum != 0; }

    // A zero-filled block of at least size bytes, or null when the pool has none.
    static void* Allocate(unsigned size)
    {
        const int k = ClassOf(size);
        if (Listed* block = k >= 0 ? Unlist(k) : nullptr)
        {
            // The stamp goes too, also under a request smaller than a listed block's head.
            std::memset(static_cast<void*>(block), 0, size > sizeof(Listed) ? size : sizeof(Listed));
            return block;
        }
        return TakeFromFactory(size, k);
    }
    // Allocate for a size known when compiling (every Create): a listed block is
    // cleared with straight 16-byte stores, since a memset of around a hundred
    // bytes becomes a `rep stos` whose start-up costs more than the stores.
    template <unsigned Size>
    static void* Allocate()
    {
        constexpr int k = ClassOf(Size);
        if constexpr (k >= 0)
        {
            if (Listed* block = Unlist(k))
            {
                // Rounded up to 16 bytes, still inside the block: classes are multiples of 64.
                constexpr unsigned bytes = Size > sizeof(Listed) ? Size : sizeof(Listed);
                ClearUnits(block, std::make_index_sequence<(bytes + 15) / 16>{});
                return block;
            }
        }
        return TakeFromFactory(Size, k);
    }
    // Gives a block back; null, addresses that are no block in use and blocks
    // given back already are ignored.
    static void Destroy(void* block);

    // Destroy for a block that Allocate(size) gave and nobody has given back:
    // its class follows from the size, without looking the block up.
    static void Recycle(void* block, unsigned size)
    {
        const int k = ClassOf(size);
        auto* listed = static_cast<Listed*>(block);
        if (k < 0 || listed->stamp == StampOf(listed))
        {
            Destroy(block); // the checked way
            return;
        }
        List(listed, k);
    }

    // A T constructed in a pool block; null when the pool is exhausted.
    template <class T, class... A>
    static T* Create(A&&... args)
    {
        static_assert(alignof(T) <= 16, "pool blocks are 16-byte aligned at best");
        void* p = Allocate<sizeof(T)>();
        return p ? ::new (p) T(std::forward<A>(args)...) : nullptr;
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

    // Blocks handed out and not given back.
    static unsigned BlocksInUse();
    // Blocks taken from the factory since the pool was laid out: a pool whose
    // users only take again what they gave back takes none.
    static uint64_t FactoryTakes() { return factoryTakes_; }
    // Gives every block waiting in the lists back to the factory.
    static void ReleaseListed();

    static Memory::Factory factory;

private:
    // A block waiting in a list: the link, and a stamp that marks it listed so
    // that a second Destroy of it is seen.
    struct Listed
    {
        Listed* next;
        uintptr_t stamp;
    };
    static uintptr_t StampOf(const Listed* block) { return reinterpret_cast<uintptr_t>(block) ^ kStampKey; }
    static constexpr uintptr_t kStampKey = 0x5a3c96e1f00dbeefull;
    // The pool's block sizes are the factory's default ones, 64 << k for k from
    // 0 to 7: the class of the smallest block that holds size bytes, -1 when
    // none does.
    static constexpr int ClassOf(unsigned size)
    {
        if (size <= 64)
            return 0;
        const int k = std::bit_width(size - 1) - 6;
        return k < Memory::kFactoryFormatCount ? k : -1;
    }
    // Takes a block from the factory, emptying the lists first when it has none
    // for a size of class sizeClass.
    static void* TakeFromFactory(unsigned size, int sizeClass);
    static void Forget();
    static Listed* Unlist(int sizeClass)
    {
        Listed* block = listed_[sizeClass];
        if (block)
        {
            listed_[sizeClass] = block->next;
            --listedCount_;
        }
        return block;
    }
    template <size_t... Unit>
    static void ClearUnits(void* block, std::index_sequence<Unit...>)
    {
        auto* units = static_cast<__m128i*>(block);
        (_mm_storeu_si128(units + Unit, _mm_setzero_si128()), ...);
    }
    static void List(Listed* block, int sizeClass)
    {
        block->next = listed_[sizeClass];
        block->stamp = StampOf(block);
        listed_[sizeClass] = block;
        ++listedCount_;
    }

    static Listed* listed_[Memory::kFactoryFormatCount];
    static unsigned listedCount_;
    static uint64_t factoryTakes_;
    static unsigned sceneBlockSize_;
};

// A base of polymorphic kinds made with zBTFactory::Create and given back with
// delete: the virtual destructor hands operator delete the object's own size, so
// its block returns to its size class without a look-up. None is made with a
// plain new.
struct zBTPooled
{
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* block, std::size_t size)
    {
        zBTFactory::Recycle(block, static_cast<unsigned>(size));
    }
};
