// Fuzzes a section table and a parcel read the way the loader reads them:
// table check and fix-up, lookups, meta records, the slice record and the
// tables of contents. Input: 4 bytes of table size (big-endian), the table,
// then the parcel.
#include "Engine/AssetManager/ParcelLayout.h"
#include "Engine/AssetManager/SectionTable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t tableSize =
        std::min<size_t>(size - 4, (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3]);
    std::vector<uint8_t> table(data + 4, data + 4 + tableSize);
    const std::vector<uint8_t> parcel(data + 4 + tableSize, data + size);
    if (!Loader::SectionTable::FixUpPointers(table.data(), int(table.size()), "fuzz"))
        return 0;

    const Loader::SectionTable view(table.data(), int(table.size()));
    unsigned sum = 0;
    for (int i = 0; i < view.EntryCount(); ++i)
    {
        const Loader::TableEntry& entry = view.Entry(i);
        if (const char* name = view.Name(entry))
        {
            view.FindDomainTable(name);
            Loader::SectionKey key;
            key.SetValues(int(entry.sectionType), name, entry.packLangID, Loader::enParcelType(entry.parcelType),
                          name, -1);
            view.FindSection(key);
        }
        const Loader::MetaRecords meta = view.Meta(entry);
        // The loader reads the records from a copy of exactly their bytes.
        std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(meta.first),
                                  reinterpret_cast<const uint8_t*>(meta.first) + meta.bytes);
        const Loader::MetaRecord* psl =
            Loader::FindMetaBlock(copy.data(), int(copy.size()), meta.count, Loader::META_TYPE_PARCEL_SLICES);
        Loader::ParcelLayout layout;
        if (!psl || !layout.Init(psl, parcel.data(), int(parcel.size()), "fuzz"))
            continue;
        int offset = 0;
        int dataSize = 0;
        for (int rank = 0; layout.FindSlice(Loader::SLICE_TYPE_DATA, rank, &offset, &dataSize); ++rank)
        {
            const Loader::TOCEntry* entries = layout.TOCEntries(rank);
            for (int e = 0; e < layout.TOC(rank)->elementCount; ++e)
            {
                const int32_t elementSize = entries[e].elementSize;
                for (int32_t b = 0; b < entries[e].blobSize; ++b)
                    sum += parcel[size_t(offset + b)];
                offset += std::max(elementSize, 0);
            }
        }
    }
    return int(sum & 0);
}
