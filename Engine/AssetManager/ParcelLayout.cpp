// Parcel slice layout and table-of-contents checks.
#include "Engine/AssetManager/ParcelLayout.h"

#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdint>

namespace Loader {

namespace {

// Checks a parcel's slice record and tables of contents against the parcel's bytes, then answers
// lookups by slice kind and rank. Init has to succeed before a lookup: it adds up the slice sizes
// and runs CheckTOC for each data slice, which already uses those lookups. Record and parcel are
// read in place through the stored pointers, so both must outlive the layout.
bool RefuseParcel(const char* what, const char* why, int64_t value)
{
    OSReport("Loader: parcel %s refused: %s (%lld)\n", what, why, static_cast<long long>(value));
    return false;
}

} // namespace

bool ParcelLayout::Init(const MetaRecord* psl, const uint8_t* parcelBytes, int parcelSize, const char* what)
{
    header = nullptr;
    parcel = parcelBytes;
    if (!psl)
        return RefuseParcel(what, "no slice record", 0);
    // Table entries are read in place, so the parcel's address must suit their alignment. CheckTOC
    // tests the other half, the table's offset within the parcel.
    if (reinterpret_cast<uintptr_t>(parcelBytes) % alignof(TOCEntry) != 0)
        return RefuseParcel(what, "misaligned in memory", int64_t(reinterpret_cast<uintptr_t>(parcelBytes) % 8));

    const int32_t metaSize = psl->metaSize;
    const auto* slices = reinterpret_cast<const MetaParcelSlicesHeader*>(psl);
    if (metaSize < int32_t(sizeof(MetaParcelSlicesHeader)))
        return RefuseParcel(what, "slice record shorter than its head", metaSize);
    const int32_t numSlices = slices->numSlices;
    // Worked out in 64 bits so that a huge count cannot wrap. A 48-byte record holds two slices
    // (16 + 2 * 16); a count of 3 is refused.
    if (numSlices < 0 || int64_t(sizeof(MetaParcelSlicesHeader)) +
                                 int64_t(numSlices) * int64_t(sizeof(MetaParcelSlicesEntry)) > metaSize)
        return RefuseParcel(what, "slice count outside the slice record", numSlices);
    // Set before the loops because Slice, and FindSlice under CheckTOC, read through it.
    header = slices;

    int64_t end = 0;
    int tocCount = 0;
    int dataCount = 0;
    for (int i = 0; i < numSlices; ++i)
    {
        const int32_t sliceSize = Slice(i).sliceSize;
        if (sliceSize <= 0)
            continue;
        end += sliceSize;
        if (end > parcelSize)
            return RefuseParcel(what, "slices run past the parcel's end", end);
        const int32_t type = Slice(i).sliceType;
        tocCount += type == SLICE_TYPE_TOC;
        dataCount += type == SLICE_TYPE_DATA;
    }
    // Tables and data slices pair up by rank, so spare tables are accepted but a data slice
    // without one is not. This also ensures that both lookups in CheckTOC find their slice.
    if (dataCount > tocCount)
        return RefuseParcel(what, "data slices without a table of contents", dataCount - tocCount);

    for (int rank = 0; rank < dataCount; ++rank)
    {
        if (!CheckTOC(rank, what))
        {
            header = nullptr;
            return false;
        }
    }
    return true;
}

bool ParcelLayout::FindSlice(int32_t type, int rank, int* offset, int* size) const
{
    int running = 0;
    for (int i = 0; i < NumSlices(); ++i)
    {
        const MetaParcelSlicesEntry& slice = Slice(i);
        const int32_t sliceSize = slice.sliceSize;
        if (sliceSize <= 0)
            continue;
        // The rank counts down on slices of the wanted kind alone, while the offset grows over
        // every present slice. With a table of 64 bytes, data of 96, a table of 64 and data of
        // 200, data rank 1 is found at 224.
        if (slice.sliceType == type && rank-- == 0)
        {
            *offset = running;
            *size = sliceSize;
            return true;
        }
        running += sliceSize;
    }
    return false;
}

const TOCHeader* ParcelLayout::TOC(int rank) const
{
    int offset = 0;
    int size = 0;
    return FindSlice(SLICE_TYPE_TOC, rank, &offset, &size) ? reinterpret_cast<const TOCHeader*>(parcel + offset)
                                                           : nullptr;
}

bool ParcelLayout::CheckTOC(int rank, const char* what) const
{
    int tocOffset = 0;
    int tocSize = 0;
    int dataOffset = 0;
    int dataSize = 0;
    FindSlice(SLICE_TYPE_TOC, rank, &tocOffset, &tocSize);
    FindSlice(SLICE_TYPE_DATA, rank, &dataOffset, &dataSize);
    if (tocOffset % alignof(TOCEntry) != 0)
        return RefuseParcel(what, "table of contents misaligned in the parcel", tocOffset);
    if (tocSize < int(sizeof(TOCHeader)))
        return RefuseParcel(what, "table of contents shorter than its head", tocSize);

    const TOCHeader& toc = *TOC(rank);
    const int32_t count = toc.elementCount;
    // A 96-byte slice has room for the 32-byte head and two entries of 32 bytes.
    if (count < 0 || int64_t(sizeof(TOCHeader)) + int64_t(count) * int64_t(sizeof(TOCEntry)) > tocSize)
        return RefuseParcel(what, "element count outside the table of contents", count);

    const TOCEntry* entries = TOCEntries(rank);
    int64_t used = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t elementSize = entries[i].elementSize;
        const int32_t blobSize = entries[i].blobSize;
        // A negative size counts as 0; added as it stands, it would lower the total and could hide
        // an overrun.
        used += std::max(elementSize, 0);
        if (used > dataSize)
            return RefuseParcel(what, "elements run past their data slice", i);
        // An element without data must therefore have a blob size of exactly 0.
        if (blobSize < 0 || blobSize > std::max(elementSize, 0))
            return RefuseParcel(what, "blob larger than its element", i);
    }
    return true;
}

} // namespace Loader
