// The ordered pointer array: a fixed-capacity array of pointers that is kept in
// a caller's order by insertion, searched by bisection and sorted in place. The
// storage comes from the current memory level or, for temporary arrays, from the
// global heap. A full array ignores further entries; staying within capacity is
// the owner's duty.
#pragma once

#include "Engine/Memory/MemTags.h"

// Returns < 0, 0 or > 0 as a orders before, with or after b.
using XOrdCompareCallback = int (*)(const void* a, const void* b);

struct st_XORDEREDARRAY
{
    void** list; // max entries, the first cnt in use
    int cnt;
    int max;
    int warnlvl; // 95 percent of max
};

// Storage for count pointers (below 1 counts as 1), zero-filled: from the current
// memory level with tag when temp is 0, else a temporary global-heap block
// (xMemPushTemp). A count too large to address leaves the array with no room.
void XOrdInit(st_XORDEREDARRAY* arr, int count, eMemMgrTag tag, int temp);
// Frees a temporary array's storage (temp as given to XOrdInit) and zeroes the record.
void XOrdDone(st_XORDEREDARRAY* arr, int temp);
void XOrdAppend(st_XORDEREDARRAY* arr, void* p);
// Inserts p behind every entry e with cmp(e, p) <= 0: equal entries keep the
// order of their insertion.
void XOrdInsert(st_XORDEREDARRAY* arr, void* p, XOrdCompareCallback cmp);
// Index of an entry e with cmp(key, e) == 0, by bisection over a sorted array; -1
// when there is none.
int XOrdLookup(const st_XORDEREDARRAY* arr, const void* key, XOrdCompareCallback cmp);
// Shell sort with the gaps 1, 4, 13, 40, ... (h = 3h + 1). Not stable.
void XOrdSort(st_XORDEREDARRAY* arr, XOrdCompareCallback cmp);
