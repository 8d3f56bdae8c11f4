// In-place quicksort over fixed-size records (stride bytes each), ascending.
//
// Median-of-three pivot, partition from both ends, ranges of 7 records or fewer
// finished by insertion sort; the larger side of each partition is deferred on
// an explicit stack and the smaller one sorted next, so the stack never holds
// more than log2(count) ranges. Not stable. The older engine's generic quicksort
// (Core/x/xQuickSort.h) is this same sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Util {

namespace QuickSortDetail {

// Ranges of this many records or fewer are finished by insertion sort.
constexpr size_t kInsertionMax = 7;
// Each deferred range is at least as long as the range sorted next, so the
// pending ranges at most halve the count each: one entry per bit of a count.
constexpr int kStackDepth = 64;

inline void SwapRecords(uint8_t* a, uint8_t* b, size_t stride)
{
    // Whole 8-byte words first, then a 4-byte one: records are small, and their
    // strides are multiples of 4.
    size_t i = 0;
    for (; i + 8 <= stride; i += 8)
    {
        uint64_t wa, wb;
        memcpy(&wa, a + i, 8);
        memcpy(&wb, b + i, 8);
        memcpy(a + i, &wb, 8);
        memcpy(b + i, &wa, 8);
    }
    if (i + 4 <= stride)
    {
        uint32_t wa, wb;
        memcpy(&wa, a + i, 4);
        memcpy(&wb, b + i, 4);
        memcpy(a + i, &wb, 4);
        memcpy(b + i, &wa, 4);
        i += 4;
    }
    for (; i < stride; ++i)
    {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Sorts count records of stride bytes at bytes. cmp(a, b) (pointers to two
// records) returns > 0 when record a belongs after record b.
template <class Cmp>
void SortRecords(uint8_t* bytes, size_t count, size_t stride, Cmp cmp)
{
    if (count < 2)
        return;

    auto at = [&](size_t i) { return bytes + i * stride; };
    auto swap = [&](size_t i, size_t j) { SwapRecords(at(i), at(j), stride); };

    struct Range
    {
        size_t lo, hi; // [lo, hi)
    };
    Range stack[kStackDepth];
    int depth = 0;
    size_t lo = 0;
    size_t hi = count;

    for (;;)
    {
        if (hi - lo <= kInsertionMax)
        {
            for (size_t i = lo + 1; i < hi; ++i)
            {
                for (size_t k = i; k > lo && cmp(at(k - 1), at(k)) > 0; --k)
                    swap(k - 1, k);
            }
            if (depth == 0)
                return;
            --depth;
            lo = stack[depth].lo;
            hi = stack[depth].hi;
            continue;
        }

        // Median of three into lo; afterwards record lo + 1 is not above the
        // pivot and record last not below it, so both scans start inside them.
        const size_t last = hi - 1;
        swap(lo, lo + (hi - lo) / 2);
        if (cmp(at(lo + 1), at(last)) > 0)
            swap(lo + 1, last);
        if (cmp(at(lo), at(last)) > 0)
            swap(lo, last);
        else if (cmp(at(lo + 1), at(lo)) > 0)
            swap(lo + 1, lo);

        // Records equal to the pivot stop both scans and are swapped, which
        // splits runs of equal keys evenly. Record last and record lo + 1 are
        // never swapped, so a consistent comparator stops the scans there; the
        // bounds only keep an inconsistent one (a < b and b < a) inside the range.
        size_t i = lo + 1;
        size_t j = last;
        for (;;)
        {
            do
                ++i;
            while (i < last && cmp(at(i), at(lo)) < 0);
            do
                --j;
            while (j > lo + 1 && cmp(at(j), at(lo)) > 0);
            if (j < i)
                break;
            swap(i, j);
        }
        swap(lo, j);

        // [lo, j) holds records not above the pivot, [i, hi) records not below
        // it; those between are equal to it. Defer the larger side.
        if (j - lo > hi - i)
        {
            stack[depth++] = {lo, j};
            lo = i;
        }
        else
        {
            stack[depth++] = {i, hi};
            hi = j;
        }
    }
}

} // namespace QuickSortDetail

// Sorts count records of stride bytes at base. cmp(a, b) (pointers to two
// records) returns > 0 when record a belongs after record b.
template <class Cmp>
void QuickSort(void* base, int count, int stride, Cmp cmp)
{
    if (count < 2 || stride <= 0)
        return;
    QuickSortDetail::SortRecords(static_cast<uint8_t*>(base), static_cast<size_t>(count), static_cast<size_t>(stride),
                                 cmp);
}

// Sort by the 32-bit or 64-bit key at keyOffset in each record.
void QuickSortInt(void* base, int count, int stride, int keyOffset);
void QuickSortUint(void* base, int count, int stride, int keyOffset);
void QuickSortUint64(void* base, int count, int stride, int keyOffset);

} // namespace Util
