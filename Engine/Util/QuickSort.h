// In-place quicksort over fixed-size records (stride bytes each), ascending.
//
// Median-of-three pivot, partition from both ends, ranges of 7 records or fewer
// finished by insertion sort; the larger side of each partition is deferred on
// an explicit stack and the smaller one sorted next, so the stack never holds
// more than log2(count) ranges. Not stable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Util {

namespace QuickSortDetail {

// Ranges of this many records or fewer are finished by insertion sort.
constexpr int kInsertionMax = 7;
// Each deferred range is at least as long as the range sorted next, so the
// pending ranges at most halve the count each: 32 bound any int count.
constexpr int kStackDepth = 32;

inline void SwapRecords(uint8_t* a, uint8_t* b, int stride)
{
    // Whole 8-byte words first: records are small, and most strides are multiples of 8.
    int i = 0;
    for (; i + 8 <= stride; i += 8)
    {
        uint64_t wa, wb;
        memcpy(&wa, a + i, 8);
        memcpy(&wb, b + i, 8);
        memcpy(a + i, &wb, 8);
        memcpy(b + i, &wa, 8);
    }
    for (; i < stride; ++i)
    {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

} // namespace QuickSortDetail

// Sorts count records of stride bytes at base. cmp(a, b) (pointers to two
// records) returns > 0 when record a belongs after record b.
template <class Cmp>
void QuickSort(void* base, int count, int stride, Cmp cmp)
{
    using namespace QuickSortDetail;
    if (count < 2)
        return;

    uint8_t* const bytes = static_cast<uint8_t*>(base);
    auto at = [&](int i) { return bytes + static_cast<ptrdiff_t>(i) * stride; };
    auto swap = [&](int i, int j) { SwapRecords(at(i), at(j), stride); };

    struct Range
    {
        int lo, hi; // inclusive
    };
    Range stack[kStackDepth];
    int depth = 0;
    int lo = 0;
    int hi = count - 1;

    for (;;)
    {
        if (hi - lo + 1 <= kInsertionMax)
        {
            for (int i = lo + 1; i <= hi; ++i)
            {
                for (int k = i; k > lo && cmp(at(k - 1), at(k)) > 0; --k)
                    swap(k - 1, k);
            }
            if (depth == 0)
                return;
            --depth;
            lo = stack[depth].lo;
            hi = stack[depth].hi;
            continue;
        }

        // Median of three into lo; afterwards record hi is not below the pivot
        // and stops the upward scan, and the pivot at lo stops the downward one.
        swap(lo, lo + (hi - lo + 1) / 2);
        if (cmp(at(lo + 1), at(hi)) > 0)
            swap(lo + 1, hi);
        if (cmp(at(lo), at(hi)) > 0)
            swap(lo, hi);
        else if (cmp(at(lo + 1), at(lo)) > 0)
            swap(lo + 1, lo);

        const uint8_t* const pivot = at(lo);
        int i = lo;
        int j = hi + 1;
        for (;;)
        {
            do
                ++i;
            while (cmp(pivot, at(i)) > 0);
            do
                --j;
            while (cmp(at(j), pivot) > 0);
            if (i >= j)
                break;
            swap(i, j);
        }
        swap(lo, j);

        // Defer the larger side, go on with the smaller.
        if (j - lo > hi - j)
        {
            stack[depth++] = {lo, j - 1};
            lo = j + 1;
        }
        else
        {
            stack[depth++] = {j + 1, hi};
            hi = j - 1;
        }
    }
}

// Sort by the 32-bit or 64-bit key at keyOffset in each record.
void QuickSortInt(void* base, int count, int stride, int keyOffset);
void QuickSortUint(void* base, int count, int stride, int keyOffset);
void QuickSortUint64(void* base, int count, int stride, int keyOffset);

} // namespace Util
