// The quicksort's key-typed forms. Keys are read with memcpy: a record's stride
// need not align a 64-bit key to 8 bytes.
#include "Engine/Util/QuickSort.h"

namespace Util {
namespace {

template <class Key>
struct SortKeyFunctor
{
    int keyOffset;

    Key KeyOf(const uint8_t* record) const
    {
        Key k;
        memcpy(&k, record + keyOffset, sizeof k);
        return k;
    }

    // Compares with < rather than by the sign of a difference, which would
    // overflow for signed keys far apart (INT_MAX and -1).
    int operator()(const uint8_t* a, const uint8_t* b) const
    {
        const Key ka = KeyOf(a);
        const Key kb = KeyOf(b);
        return (kb < ka) - (ka < kb);
    }
};

using SortIntFunctor = SortKeyFunctor<int32_t>;
using SortUintFunctor = SortKeyFunctor<uint32_t>;
using SortUint64Functor = SortKeyFunctor<uint64_t>; // the whole value: high word first

} // namespace

void QuickSortInt(void* base, int count, int stride, int keyOffset)
{
    QuickSort(base, count, stride, SortIntFunctor{keyOffset});
}

void QuickSortUint(void* base, int count, int stride, int keyOffset)
{
    QuickSort(base, count, stride, SortUintFunctor{keyOffset});
}

void QuickSortUint64(void* base, int count, int stride, int keyOffset)
{
    QuickSort(base, count, stride, SortUint64Functor{keyOffset});
}

} // namespace Util
