// Scene-sized bursts of small allocations: the older engine's level allocation
// (bump from 64 KiB blocks, released in one pop) against malloc/free.
#include "Core/x/xMemMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Each timed iteration allocates and releases this many blocks, and both benchmarks multiply their
// iterations by it, so the item rate they report counts blocks.
constexpr int kBurst = 4096;

std::vector<unsigned> BurstSizes()
{
    // The fixed seed gives both benchmarks the same sizes. rng() % 200 yields 0 to 199, so adding
    // 1 keeps them between 1 and 200 bytes.
    std::mt19937 rng(3);
    std::vector<unsigned> sizes(kBurst);
    for (unsigned& s : sizes)
        s = 1 + rng() % 200;
    return sizes;
}

void xMemBurst_baseline(benchmark::State& state)
{
    const std::vector<unsigned> sizes = BurstSizes();
    std::vector<void*> blocks(kBurst);
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
        {
            blocks[i] = std::malloc(sizes[i]);
            std::memset(blocks[i], 0, sizes[i]); // xMemAlloc zero-fills too
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void xMemBurst_xmem(benchmark::State& state)
{
    const std::vector<unsigned> sizes = BurstSizes();
    // The library may call this function several times while it settles the iteration count, so
    // the heap is set up just when it has no watermark yet.
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    std::vector<void*> blocks(kBurst);
    for (auto _ : state)
    {
        const int level = xMemPushBase();
        for (int i = 0; i < kBurst; ++i)
            blocks[i] = xMemAlloc(Memory::GlobalHeap, sizes[i], 0, eMemMgrTag_Scene);
        benchmark::DoNotOptimize(blocks.data());
        // One pop releases the burst; the pointers left in blocks dangle until the next iteration
        // overwrites them.
        xMemPopBase(level);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

BENCHMARK(xMemBurst_baseline)->Name("xMemBurst/baseline");
BENCHMARK(xMemBurst_xmem)->Name("xMemBurst/xmem");

} // namespace
