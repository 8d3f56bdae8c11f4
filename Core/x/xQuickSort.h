// The older engine's generic quicksort over fixed-size elements. It is the
// newer engine's record quicksort (Engine/Util/QuickSort.h): median-of-three
// pivot, ranges of 7 or fewer finished by insertion sort, not stable.
#pragma once

#include "Engine/Util/QuickSort.h"

#include <cstdint>

// Sorts count elements of size bytes at base, ascending by cmp(a, b) (pointers
// to two elements; > 0 when a belongs after b).
template <class Compare>
void quicksort(void* base, unsigned long count, unsigned long size, Compare cmp)
{
    if (size == 0)
        return;
    Util::QuickSortDetail::SortRecords(static_cast<uint8_t*>(base), count, size, cmp);
}
