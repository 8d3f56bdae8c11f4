// Section tables read in place: the check and fix-up a table gets once it is in
// memory, the checked accessors that turn its stored offsets into addresses,
// and the rules by which lookups match its entries.
//
// The stored offsets stay offsets: on a 64-bit host an address does not fit
// their 4-byte slots, so every offset is checked once by FixUpPointers and
// resolved against the table's base by the accessors below.
#pragma once

#include "Engine/AssetManager/PackFile.h"

namespace Loader {

// What a parcel lookup asks for.
struct SectionKey
{
    int sectionTypeID = 0;               // SECTION_TYPE_*
    const char* sectionName = nullptr;   // the domain's name
    uint16_t packLangID = 0;
    int userKey = 0;                     // negative: any
    enParcelType parcelType = PARCEL_TYPE_UNDEFINED;
    const char* fromDomainName = nullptr; // for PARCEL_TYPE_FROMDOMAIN

    void SetValues(int type, const char* name, uint16_t langID, enParcelType parcel, const char* fromName,
                   int key);
};

// A section's meta records: `count` records from `first`, `bytes` being the sum
// of their sizes (what a copy of them takes).
struct MetaRecords
{
    const MetaRecord* first = nullptr;
    int bytes = 0;
    int count = 0;
};

class SectionTable
{
public:
    // Checks the table of `size` bytes at `base` and recomputes the hashes of its
    // string records in place. A table that is misaligned, shorter than its
    // entries, or with an offset, count or size outside itself is refused
    // (false, with a report naming `what`) and must not be used.
    static bool FixUpPointers(void* base, int size, const char* what);

    // A table that passed FixUpPointers.
    SectionTable(const void* base, int size) : base(static_cast<const uint8_t*>(base)), size(size) {}

    const TableHeader& Header() const { return *reinterpret_cast<const TableHeader*>(base); }
    int EntryCount() const { return Header().entryCount; }
    const TableEntry& Entry(int i) const { return reinterpret_cast<const TableEntry*>(base + sizeof(TableHeader))[i]; }

    // The entry's name, or null when it has none.
    const char* Name(const TableEntry& entry) const;
    // The entry's meta records (none when its count is 0 or less).
    MetaRecords Meta(const TableEntry& entry) const;

    // The master table's first entry for the domain's section table.
    const TableEntry* FindDomainTable(const char* domainName) const;
    // A domain table's first entry that matches the key.
    const TableEntry* FindSection(const SectionKey& key) const;

    const uint8_t* base;
    int size;
};

// Finds the first of `count` meta records laid out from `records` within
// `bytes` whose type is `type`; null when there is none or a record would run
// past `bytes`.
const MetaRecord* FindMetaBlock(const void* records, int bytes, int count, uint32_t type);

} // namespace Loader
