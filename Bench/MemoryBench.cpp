// Small-block allocation and release from one thread: the host's malloc/free
// (glibc's, the baseline) and mimalloc's against the global heap (its
// small-block pools below 49 bytes, the arenas above) and a paged factory, in
// one run. SmallAlloc allocates a burst of blocks of random sizes and frees them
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

struct Mimalloc
{
    void* (*alloc)(size_t) = nullptr;
    void (*release)(void*) = nullptr;

    // Null when the library is missing.
    static const Mimalloc* Get()
    {
        static const Mimalloc loaded = [] {
            Mimalloc m;
#ifdef QX_MIMALLOC_LIBRARY
            if (void* library = dlopen(QX_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL))
            {
                m.alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
                m.release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
            }
#endif
            return m;
        }();
        return loaded.alloc && loaded.release ? &loaded : nullptr;
    }
};

void* GlobalHeapAlloc(unsigned size)
{
    return Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, eMemMgrTag_Utils, false);
}

void GlobalHeapFree(void* p)
{
    Memory::FreeGlobalHeap(p, Memory::GlobalHeap);
}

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

template <typename Alloc, typename Free>
void RunBursts(benchmark::State& state, Alloc alloc, Free release)
{
    const Pattern& pattern = GetPattern(static_cast<unsigned>(state.range(0)));
    std::vector<void*> blocks(kSmallBurst);
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallBurst; ++i)
            blocks[i] = alloc(pattern.sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : pattern.freeOrder)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kSmallBurst);
}

void SmallAlloc_baseline(benchmark::State& state)
{
    RunBursts(state, [](unsigned size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void SmallAlloc_mimalloc(benchmark::State& state)
{
    const Mimalloc* mi = Mimalloc::Get();
    if (!mi)
    {
        state.SkipWithError("libmimalloc is not installed (scripts/setup installs it)");
        return;
    }
    RunBursts(state, [mi](unsigned size) { return mi->alloc(size); }, [mi](void* p) { mi->release(p); });
}

void SmallAlloc_globalheap(benchmark::State& state)
{
    Memory::InitializePhysicalMemory();
    RunBursts(state, GlobalHeapAlloc, GlobalHeapFree);
}

void SmallAlloc_factory(benchmark::State& state)
{
    BenchFactory factory;
    RunBursts(state, [&](unsigned size) { return factory.Alloc(size); }, [&](void* p) { factory.Free(p); });
}

template <typename Alloc, typename Free>
void RunPairs(benchmark::State& state, Alloc alloc, Free release)
{
    const auto size = static_cast<unsigned>(state.range(0));
    for (auto _ : state)
    {
        void* p = alloc(size);
        benchmark::DoNotOptimize(p);
        release(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void AllocPair_baseline(benchmark::State& state)
{
    RunPairs(state, [](unsigned size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void AllocPair_mimalloc(benchmark::State& state)
{
    const Mimalloc* mi = Mimalloc::Get();
    if (!mi)
    {
        state.SkipWithError("libmimalloc is not installed (scripts/setup installs it)");
        return;
    }
    RunPairs(state, [mi](unsigned size) { return mi->alloc(size); }, [mi](void* p) { mi->release(p); });
}

void AllocPair_globalheap(benchmark::State& state)
{
    Memory::InitializePhysicalMemory();
    RunPairs(state, GlobalHeapAlloc, GlobalHeapFree);
}

void AllocPair_factory(benchmark::State& state)
{
    BenchFactory factory;
    RunPairs(state, [&](unsigned size) { return factory.Alloc(size); }, [&](void* p) { factory.Free(p); });
}

// Up to 48 bytes: every request fits a pool. Up to 256: most go to the arenas.
BENCHMARK(SmallAlloc_baseline)->Name("SmallAlloc/baseline")->Arg(48)->Arg(256);
BENCHMARK(SmallAlloc_mimalloc)->Name("SmallAlloc/mimalloc")->Arg(48)->Arg(256);
BENCHMARK(SmallAlloc_globalheap)->Name("SmallAlloc/globalheap")->Arg(48)->Arg(256);
BENCHMARK(SmallAlloc_factory)->Name("SmallAlloc/factory")->Arg(48)->Arg(256);
// 48 bytes: a pool block; 256: an arena block.
BENCHMARK(AllocPair_baseline)->Name("AllocPair/baseline")->Arg(48)->Arg(256);
BENCHMARK(AllocPair_mimalloc)->Name("AllocPair/mimalloc")->Arg(48)->Arg(256);
BENCHMARK(AllocPair_globalheap)->Name("AllocPair/globalheap")->Arg(48)->Arg(256);
BENCHMARK(AllocPair_factory)->Name("AllocPair/factory")->Arg(48)->Arg(256);

} // namespace
