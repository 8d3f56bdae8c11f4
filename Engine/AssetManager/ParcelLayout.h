// A parcel's slices as its "PSL" record lays them out, checked against the
// parcel's bytes before anything is cut from them.
//
// Slices follow one another from the parcel's first byte in record order, each
// exactly its size (absent when the size is 0 or less). The n-th present data
// slice is described by the n-th present table of contents, whose elements are
// cut off the front of the data slice in entry order.
#pragma once

#include "Engine/AssetManager/PackFile.h"

namespace Loader {

class ParcelLayout
{
public:
    // Checks the slice record `psl` (found with FindMetaBlock, so it lies whole
    // in its buffer) against the parcel of `parcelSize` bytes at `parcel`: the
    // record holds its slices, the slices fit the parcel, every data slice has
    // its table of contents, every table of contents fits its slice, and its
    // elements fit their data slice with blob sizes within them. A bad parcel
    // is refused (false, with a report naming `what`).
    bool Init(const MetaRecord* psl, const uint8_t* parcel, int parcelSize, const char* what);

    int NumSlices() const { return header->numSlices; }
    const MetaParcelSlicesEntry& Slice(int i) const
    {
        return reinterpret_cast<const MetaParcelSlicesEntry*>(header + 1)[i];
    }

    // The present slice of `type` (table of contents or data) of rank `rank`
    // (0 first): its offset from the parcel's start and its size. False when the
    // parcel has no such slice.
    bool FindSlice(int32_t type, int rank, int* offset, int* size) const;

    // The table of contents that describes the data slice of rank `rank`.
    const TOCHeader* TOC(int rank) const;
    const TOCEntry* TOCEntries(int rank) const { return reinterpret_cast<const TOCEntry*>(TOC(rank) + 1); }

private:
    bool CheckTOC(int rank, const char* what) const;

    const MetaParcelSlicesHeader* header = nullptr;
    const uint8_t* parcel = nullptr;
};

} // namespace Loader
