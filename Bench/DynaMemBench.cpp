// A parcel's life in the main volume: one block acquired, cut into one block
// per blob, every blob released and the free neighbours merged; against the
// host allocator giving and taking back the same blocks one by one.
#include "Engine/AssetManager/DynaMem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace Domains;

MemCallbacks s_benchKind{"Bench"};

constexpr int kBlobBytes = 352; // a typical small record with its padding

void ParcelSlicing_baseline(benchmark::State& state)
{
    const int blobs = int(state.range(0));
    std::vector<void*> live(size_t(blobs), nullptr);
    for (auto _ : state)
    {
        for (void*& p : live)
            p = std::malloc(kBlobBytes);
        benchmark::DoNotOptimize(live.data());
        for (void* p : live)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * blobs);
}

void ParcelSlicing_dynamem(benchmark::State& state)
{
    const int blobs = int(state.range(0));
    DynaMemMgr::Create();
    MemVolume& main = *DynaMemMgr::Get()->GetVolume(MEMVOL_IDX_MAIN);
    std::vector<MemHandle*> live(size_t(blobs), nullptr);
    for (auto _ : state)
    {
        MemHandle* parcel = main.Acquire(blobs * kBlobBytes, -1, &s_benchKind);
        for (MemHandle*& blob : live)
            blob = main.Partition(&parcel, kBlobBytes, nullptr, -1);
        benchmark::DoNotOptimize(live.data());
        for (MemHandle* blob : live)
            main.Release(blob);
        DynaMemMgr::Get()->Update();
    }
    state.SetItemsProcessed(state.iterations() * blobs);
    DynaMemMgr::Destroy();
}

} // namespace

BENCHMARK(ParcelSlicing_baseline)->Name("ParcelSlicing/baseline")->Arg(100)->Arg(2000);
BENCHMARK(ParcelSlicing_dynamem)->Name("ParcelSlicing/dynamem")->Arg(100)->Arg(2000);
