// The engine's record quicksort against std::sort over the same 16-byte records
// with a signed key (random keys, 10,000 records a sort).
#include "Engine/Util/QuickSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// Sorts a fresh copy of one fixed input in each iteration, once through a comparison lambda and
// once through a routine that is told only the record size and the key's byte offset. Both sides
// pay for the copy inside the timed loop.
struct SortRecord
{
    int key;
    int payload[3];
};

std::vector<SortRecord> RandomRecords()
{
    // The fixed seed gives both benchmarks identical records. Casting the unsigned output to int
    // yields negative keys as well.
    std::mt19937 rng(42);
    std::vector<SortRecord> records(10000);
    for (SortRecord& r : records)
        r = {static_cast<int>(rng()), {1, 2, 3}};
    return records;
}

void QuickSortInt_baseline(benchmark::State& state)
{
    const std::vector<SortRecord> input = RandomRecords();
    std::vector<SortRecord> work;
    for (auto _ : state)
    {
        // Sorting works in place, so without this copy later iterations would sort ordered data.
        work = input;
        std::sort(work.begin(), work.end(), [](const SortRecord& a, const SortRecord& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
    }
}

void QuickSortInt_records(benchmark::State& state)
{
    const std::vector<SortRecord> input = RandomRecords();
    std::vector<SortRecord> work;
    for (auto _ : state)
    {
        work = input;
        Util::QuickSortInt(work.data(), static_cast<int>(work.size()), sizeof(SortRecord), offsetof(SortRecord, key));
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(QuickSortInt_baseline)->Name("QuickSortInt/baseline");
BENCHMARK(QuickSortInt_records)->Name("QuickSortInt/records");

} // namespace
