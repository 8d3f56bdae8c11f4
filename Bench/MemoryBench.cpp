// Small-block allocation and release: the host's malloc/free against the global
// heap (its small-block pools) and a paged factory, on the same pattern of
// requests in one run. Each iteration allocates a burst of blocks and frees them
// in a shuffled order, as objects made in one frame die in another.
#include "Engine/Memory/Factory.h"
#include "Engine/Memory/GlobalHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kBurst = 1024;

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
    for (int i = 0; i < kBurst; ++i)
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
    std::vector<void*> blocks(kBurst);
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
            blocks[i] = alloc(pattern.sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : pattern.freeOrder)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void SmallAlloc_baseline(benchmark::State& state)
{
    RunBursts(state, [](unsigned size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void SmallAlloc_globalheap(benchmark::State& state)
{
    Memory::InitializePhysicalMemory();
    RunBursts(
        state,
        [](unsigned size) { return Memory::AllocGlobalHeap(size, Memory::GlobalHeap, 16, eMemMgrTag_Utils, false); },
        [](void* p) { Memory::FreeGlobalHeap(p, Memory::GlobalHeap); });
}

void SmallAlloc_factory(benchmark::State& state)
{
    constexpr unsigned kFactoryBytes = 1u << 20;
    void* memory = Memory::AllocGlobalHeap(kFactoryBytes, Memory::GlobalHeap, 64, eMemMgrTag_Factory, false);
    static const unsigned kFormat[8] = {16, 32, 48, 64, 128, 256, 512, 1024};
    Memory::Factory factory;
    factory.Initialize(memory, kFactoryBytes, 4096, kFormat);
    RunBursts(
        state, [&](unsigned size) { return factory.AllocMem(size, Memory::eFactoryMemType_Unknown); },
        [&](void* p) { factory.DeallocMem(p); });
    factory.Deinitialize();
    Memory::FreeGlobalHeap(memory, Memory::GlobalHeap);
}

// Up to 48 bytes: every request fits a pool. Up to 256: most go to the arenas.
BENCHMARK(SmallAlloc_baseline)->Name("SmallAlloc/baseline")->Arg(48)->Arg(256);
BENCHMARK(SmallAlloc_globalheap)->Name("SmallAlloc/globalheap")->Arg(48)->Arg(256);
BENCHMARK(SmallAlloc_factory)->Name("SmallAlloc/factory")->Arg(48)->Arg(256);

} // namespace
