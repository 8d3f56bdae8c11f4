// Small-block allocation and release from one thread: the global heap (its
// small-block pools below 49 bytes, the arenas and their small-block lists
// above) and a paged factory against the host's malloc/free (glibc's, the
// baseline) and mimalloc's (the second baseline), in one run. SmallAlloc allocates a burst of blocks of random sizes and frees them
// in a shuffled order, as objects made in one frame die in another; AllocPair
// frees each block of one size right after taking it.
//
// mimalloc comes from Debian's library, loaded at run time rather than linked:
// a linked libmimalloc replaces malloc and free for the whole program, and the
// baseline must stay glibc's.
#include "Engine/Memory/Factory.h"
#include "Engine/Memory/GlobalHeap.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The allocators compared, each with Alloc and Free; Ready says whether it can
// run (and marks the benchmark skipped when not).
struct HostMalloc
{
    bool Ready(benchmark::State&) const { return true; }
    void* Alloc(unsigned size) const { return std::malloc(size); }
    void Free(void* p) const { std::free(p); }
};

class Mimalloc
{
public:
    Mimalloc()
    {
        // Loaded once; the library stays for the life of the program.
        static const Functions loaded = [] {
            Functions f;
#ifdef QX_MIMALLOC_LIBRARY
            if (void* library = dlopen(QX_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL))
            {
                f.alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
                f.release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
            }
#endif
            return f;
        }();
        functions_ = loaded;
    }

    bool Ready(benchmark::State& state) const
    {
        if (functions_.alloc && functions_.release)
            return true;
        state.SkipWithError("libmimalloc is not installed (scripts/setup installs it)");
        return false;
    }
    void* Alloc(unsigned size) const { return functions_.alloc(size); }
    void Free(void* p) const { functions_.release(p); }

private:
    struct Functions
    {
        void* (*alloc)(size_t) = nullptr;
        void (*release)(void*) = nullptr;
    };
    Functions functions_;
};

struct GlobalHeapAllocator
{
    GlobalHeapAllocator() { Memory::InitializePhysicalMemory(); }
    bool Ready(benchmark::State&) const { return true; }
    void* Alloc(unsigned size) const
    {
        return Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, eMemMgrTag_Utils, false);
    }
    void Free(void* p) const { Memory::FreeGlobalHeap(p, Memory::GlobalHeap); }
};

// A factory over 1 MiB of the global heap with blocks from 16 to 1,024 bytes.
class BenchFactory
{
public:
    BenchFactory()
    {
        static const unsigned kFormat[8] = {16, 32, 48, 64, 128, 256, 512, 1024};
        factory.Initialize(memory_, kBytes, 4096, kFormat);
    }
    ~BenchFactory()
    {
        factory.Deinitialize();
        Memory::FreeGlobalHeap(memory_, Memory::GlobalHeap);
    }
    BenchFactory(const BenchFactory&) = delete;
    BenchFactory& operator=(const BenchFactory&) = delete;

    bool Ready(benchmark::State&) const { return true; }
    void* Alloc(unsigned size) { return factory.AllocMem(size, Memory::eFactoryMemType_Unknown); }
    void Free(void* p) { factory.DeallocMem(p); }

private:
    static constexpr unsigned kBytes = 1u << 20;
    void* memory_ = Memory::AllocGlobalHeap(kBytes, Memory::GlobalHeap, 64, eMemMgrTag_Factory, false);
    Memory::Factory factory;
};

constexpr int kSmallBurst = 1024;

struct Pattern
{
    std::vector<unsigned> sizes;
    std::vector<int> freeOrder;
};

const Pattern& GetPattern(unsigned maxSize)
{
    static std::vector<std::pair<unsigned, Pattern>> cache;
    for (auto& [size, pattern] : cache)
        if (size == maxSize)
            return pattern;
    Pattern p;
    std::mt19937 rng(5);
    for (int i = 0; i < kSmallBurst; ++i)
    {
        p.sizes.push_back(1 + rng() % maxSize);
        p.freeOrder.push_back(i);
    }
    std::shuffle(p.freeOrder.begin(), p.freeOrder.end(), rng);
    cache.emplace_back(maxSize, p);
    return cache.back().second;
}

template <typename Allocator>
void SmallAlloc(benchmark::State& state)
{
    Allocator allocator;
    if (!allocator.Ready(state))
        return;
    const Pattern& pattern = GetPattern(static_cast<unsigned>(state.range(0)));
    std::vector<void*> blocks(kSmallBurst);
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallBurst; ++i)
            blocks[i] = allocator.Alloc(pattern.sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : pattern.freeOrder)
            allocator.Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kSmallBurst);
}

template <typename Allocator>
void AllocPair(benchmark::State& state)
{
    Allocator allocator;
    if (!allocator.Ready(state))
        return;
    const auto size = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
    {
        void* p = allocator.Alloc(size);
        benchmark::DoNotOptimize(p);
        allocator.Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Up to 48 bytes: every request fits a pool. Up to 256: most go to the arenas.
BENCHMARK_TEMPLATE(SmallAlloc, HostMalloc)->Name("SmallAlloc/baseline")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(SmallAlloc, Mimalloc)->Name("SmallAlloc/baseline-mimalloc")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(SmallAlloc, GlobalHeapAllocator)->Name("SmallAlloc/globalheap")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(SmallAlloc, BenchFactory)->Name("SmallAlloc/factory")->Arg(48)->Arg(256);
// 48 bytes: a pool block; 256: an arena block.
BENCHMARK_TEMPLATE(AllocPair, HostMalloc)->Name("AllocPair/baseline")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(AllocPair, Mimalloc)->Name("AllocPair/baseline-mimalloc")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(AllocPair, GlobalHeapAllocator)->Name("AllocPair/globalheap")->Arg(48)->Arg(256);
BENCHMARK_TEMPLATE(AllocPair, BenchFactory)->Name("AllocPair/factory")->Arg(48)->Arg(256);

} // namespace
