// The ordered pointer array.
#include "Core/x/xOrdArray.h"

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdint>

// Holds pointers in a fixed block that is filled either by XOrdInsert, in order, or by XOrdAppend
// followed by XOrdSort; only then can XOrdLookup bisect it. Lookup must use an order that agrees
// with the one used to build. After a failed allocation max is 0, so adding does nothing and
// lookup finds nothing.
void XOrdInit(st_XORDEREDARRAY* arr, int count, eMemMgrTag tag, int temp)
{
    if (count < 1)
        count = 1;
    // The allocators take a 32-bit byte count.
    if (static_cast<uint64_t>(count) * sizeof(void*) > UINT_MAX)
    {
        OSReport("XOrdInit: %d entries are too many\n", count);
        *arr = {};
        return;
    }
    const unsigned int bytes = static_cast<unsigned int>(count * sizeof(void*));
    arr->list = static_cast<void**>(temp ? xMemPushTemp(bytes) : xMemAlloc(Memory::GlobalHeap, bytes, 0, tag));
    arr->cnt = 0;
    arr->max = arr->list ? count : 0;
    // trunc(0.95 * count), in integers; below count for every count >= 1.
    arr->warnlvl = static_cast<int>(static_cast<int64_t>(arr->max) * 19 / 20);
}

void XOrdDone(st_XORDEREDARRAY* arr, int temp)
{
    // With max 0 no block was obtained, so there is nothing to pop.
    if (temp && arr->max != 0)
        xMemPopTemp(arr->list);
    *arr = {};
}

void XOrdAppend(st_XORDEREDARRAY* arr, void* p)
{
    if (arr->cnt >= arr->max)
        return;
    arr->list[arr->cnt++] = p;
}

void XOrdInsert(st_XORDEREDARRAY* arr, void* p, XOrdCompareCallback cmp)
{
    if (arr->cnt >= arr->max)
        return;
    int i = arr->cnt++;
    for (; i > 0 && cmp(arr->list[i - 1], p) > 0; --i)
        arr->list[i] = arr->list[i - 1];
    arr->list[i] = p;
}

int XOrdLookup(const st_XORDEREDARRAY* arr, const void* key, XOrdCompareCallback cmp)
{
    int lo = 0;
    int hi = arr->cnt;
    while (lo < hi)
    {
        // Written this way because lo + hi could overflow.
        const int mid = lo + (hi - lo) / 2;
        const int c = cmp(key, arr->list[mid]);
        if (c == 0)
            return mid;
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

void XOrdSort(st_XORDEREDARRAY* arr, XOrdCompareCallback cmp)
{
    void** list = arr->list;
    const int cnt = arr->cnt;
    // The largest gap of the sequence not above cnt.
    int h = 1;
    // Dividing avoids overflow in 3 * h + 1. For cnt 14 the limit is 4: h goes 1, 4, 13 and stops.
    while (h <= (cnt - 1) / 3)
        h = 3 * h + 1;
    // Integer division walks the gaps back: 13, 4, 1, then 0 ends the loop.
    for (; h >= 1; h /= 3)
    {
        for (int i = h; i < cnt; ++i)
        {
            void* p = list[i];
            int j = i;
            for (; j >= h && cmp(p, list[j - h]) < 0; j -= h)
                list[j] = list[j - h];
            list[j] = p;
        }
    }
}
