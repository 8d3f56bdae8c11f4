// Section tables: check and fix-up, checked accessors, matching rules.
#include "Engine/AssetManager/SectionTable.h"

#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstring>

namespace Loader {

namespace {

// Record fields are read where they lie, so records start on 4-byte boundaries.
constexpr int kRecordAlign = 4;

// Stored offsets are relative to a table's base, so this proves an address aligned only when the
// base itself is on a 4-byte boundary. FixUpPointers and FindMetaBlock test their base separately
// for that reason.
bool IsAligned(int64_t offset)
{
    return offset % kRecordAlign == 0;
}

// The byte after the meta record at `offset`, rounded up to the next record.
int64_t NextMetaRecord(int64_t offset, int32_t metaSize)
{
    // A size of 13 advances 16 bytes, a size of 16 also 16. The size is widened before 3 is added,
    // so one near the 32-bit limit cannot overflow.
    return offset + ((int64_t(metaSize) + 3) & ~int64_t(3));
}

// Walks `count` meta records from `offset` within [0, limit): each must hold
// at least its head and end inside the limit. Returns the sum of their sizes,
// or -1 when a record is bad. With `found`, the walk ends at the first record
// of type `type`, which is stored there (null when none).
int64_t WalkMetaRecords(const uint8_t* base, int64_t offset, int64_t limit, int32_t count, uint32_t type = 0,
                        const MetaRecord** found = nullptr)
{
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The head must lie inside the limit before metaSize may be read from it. The sums are
        // 64-bit, so a huge stored offset fails the test instead of wrapping round it.
        if (offset < 0 || !IsAligned(offset) || offset + int64_t(sizeof(MetaRecord)) > limit)
            return -1;
        const auto* record = reinterpret_cast<const MetaRecord*>(base + offset);
        const int32_t metaSize = record->metaSize;
        // The lower bound also throws out zero and negative sizes, which would otherwise leave the
        // walk standing still or send it backwards.
        if (metaSize < int32_t(sizeof(MetaRecord)) || offset + metaSize > limit)
            return -1;
        // The match is tested after the bounds, so a record handed out lies wholly inside the
        // limit. Without a match `found` is left untouched: the caller has to set it to null
        // first.
        if (found && record->metaType == type)
        {
            *found = record;
            return bytes;
        }
        bytes += metaSize;
        // Rounding may carry the offset past the limit after the last record. With a limit of 30,
        // a record of 14 bytes at 16 is accepted although the offset becomes 32, because the next
        // turn of the loop does the testing.
        offset = NextMetaRecord(offset, metaSize);
    }
    return bytes;
}

// Returns false so that a check can report and refuse in a single return statement.
bool RefuseTable(const char* what, const char* why, int64_t value)
{
    OSReport("Loader: section table %s refused: %s (%lld)\n", what, why, static_cast<long long>(value));
    return false;
}

} // namespace

// The two names are kept as pointers, not copied, so their strings must outlive the key.
void SectionKey::SetValues(int type, const char* name, uint16_t langID, enParcelType parcel, const char* fromName,
                           int key)
{
    sectionTypeID = type;
    sectionName = name;
    packLangID = langID;
    parcelType = parcel;
    fromDomainName = fromName;
    userKey = key;
}

// Each check makes the reads of the later ones possible, so their order matters. The table is
// written to only in the string walk at the end: a refusal before it leaves the bytes as loaded,
// while one inside it leaves the hashes of the earlier records already replaced.
bool SectionTable::FixUpPointers(void* tableBase, int size, const char* what)
{
    auto* base = static_cast<uint8_t*>(tableBase);
    if (reinterpret_cast<uintptr_t>(base) % alignof(TableEntry) != 0)
        return RefuseTable(what, "misaligned in memory", int64_t(reinterpret_cast<uintptr_t>(base) % alignof(TableEntry)));
    if (size < int(sizeof(TableHeader)))
        return RefuseTable(what, "shorter than its header", size);

    const auto& header = *reinterpret_cast<const TableHeader*>(base);
    const int32_t entryCount = header.entryCount;
    // The product is taken in 64 bits, since a large entry count times the entry size could wrap
    // in 32 bits and seem to fit.
    if (entryCount < 0 || int64_t(sizeof(TableHeader)) + int64_t(entryCount) * int64_t(sizeof(TableEntry)) > size)
        return RefuseTable(what, "entry count outside the table", entryCount);

    const int32_t firstMetaRec = header.firstMetaRec;
    if (firstMetaRec != kNoOffset && (firstMetaRec < 0 || firstMetaRec > size))
        return RefuseTable(what, "meta area outside the table", firstMetaRec);

    const auto* entries = reinterpret_cast<const TableEntry*>(base + sizeof(TableHeader));
    for (int32_t i = 0; i < entryCount; ++i)
    {
        const TableEntry& entry = entries[i];
        const int32_t namePtr = entry.namePtr;
        // Finding the terminator inside the table is what lets Name() return the bytes as a plain
        // C string. An offset equal to the size is refused, as not even an empty name fits there.
        if (namePtr != kNoOffset &&
            (namePtr < 0 || namePtr >= size || !std::memchr(base + namePtr, 0, size_t(size - namePtr))))
            return RefuseTable(what, "entry name outside the table or not terminated", i);

        const int32_t metaCount = entry.metaBlockCount;
        // An entry with a count of 0 or less passes whatever its metaRecord holds; Meta() tests
        // the count in the same way before it uses that offset.
        if (metaCount > 0)
        {
            const int32_t metaRecord = entry.metaRecord;
            if (metaRecord == kNoOffset || WalkMetaRecords(base, metaRecord, size, metaCount) < 0)
                return RefuseTable(what, "entry meta records outside the table", i);
        }
    }

    // String records: recompute each hash with the case-folding rule. The walk
    // ends at the area's end or at the first record without the marker.
    const int32_t firstString = header.firstString;
    if (firstString == kNoOffset)
        return true;
    const int32_t stringTableSize = header.stringTableSize;
    if (firstString < 0 || !IsAligned(firstString) || stringTableSize < 0 ||
        int64_t(firstString) + stringTableSize > size)
        return RefuseTable(what, "string area outside the table", firstString);
    const int64_t end = int64_t(firstString) + stringTableSize;
    for (int64_t offset = firstString; offset + int64_t(sizeof(HashString)) <= end;)
    {
        auto* record = reinterpret_cast<HashString*>(base + offset);
        if (record->marker != HashString::kMarker)
            break;
        const char* text = reinterpret_cast<const char*>(record + 1);
        // This may be 0 when a record's head ends exactly at the area's end. memchr then finds
        // nothing and the table is refused, as even an empty text needs its terminator.
        const int64_t room = end - offset - int64_t(sizeof(HashString));
        const auto* nul = static_cast<const char*>(std::memchr(text, 0, size_t(room)));
        if (!nul)
            return RefuseTable(what, "string record runs past the string area", offset);
        record->hash = Util::StringHashUpperUnsigned(text);
        // The step depends on the text just measured, so a record can be reached only through
        // those before it.
        offset += HashString::RecordSize(int(nul - text));
    }
    return true;
}

const char* SectionTable::Name(const TableEntry& entry) const
{
    const int32_t namePtr = entry.namePtr;
    return namePtr == kNoOffset ? nullptr : reinterpret_cast<const char*>(base + namePtr);
}

MetaRecords SectionTable::Meta(const TableEntry& entry) const
{
    const int32_t count = entry.metaBlockCount;
    if (count <= 0)
        return {};
    const int32_t offset = entry.metaRecord;
    // The walk repeats the one made in FixUpPointers with the same limits, so it yields the sum
    // and not -1 as long as the table has not changed since.
    return {reinterpret_cast<const MetaRecord*>(base + offset), int(WalkMetaRecords(base, offset, size, count)),
            count};
}

const TableEntry* SectionTable::FindDomainTable(const char* domainName) const
{
    // Names are compared by hash alone, against the nameHash stored in the entry, which
    // FixUpPointers does not recompute. Should two names share a hash, the earlier entry wins.
    const uint32_t nameHash = Util::StringHash(domainName);
    for (int i = 0; i < EntryCount(); ++i)
    {
        const TableEntry& entry = Entry(i);
        if (entry.sectionType == SECTION_TYPE_DOMAIN_TABLE && entry.nameHash == nameHash &&
            !(entry.attributeFlags & ATTRIBUTE_IGNORED))
            return &entry;
    }
    return nullptr;
}

const TableEntry* SectionTable::FindSection(const SectionKey& key) const
{
    const bool fromDomain = key.parcelType == PARCEL_TYPE_FROMDOMAIN;
    // A key without the names it needs matches nothing; the test also keeps null away from the
    // hash function.
    if (!key.sectionName || (fromDomain && !key.fromDomainName))
        return nullptr;
    const uint32_t nameHash = Util::StringHash(key.sectionName);
    const uint32_t fromNameHash = fromDomain ? Util::StringHash(key.fromDomainName) : 0;
    for (int i = 0; i < EntryCount(); ++i)
    {
        const TableEntry& entry = Entry(i);
        // A userKey of -1 takes the first entry that fits otherwise, whatever its key, while 0
        // takes only an entry whose key is 0. The source domain's hash counts only for parcels
        // taken from another domain.
        if (entry.sectionType == uint32_t(key.sectionTypeID) && entry.packLangID == key.packLangID &&
            (key.userKey < 0 || entry.userKey == key.userKey) && entry.nameHash == nameHash &&
            !(entry.attributeFlags & ATTRIBUTE_IGNORED) && entry.parcelType == uint8_t(key.parcelType) &&
            (!fromDomain || entry.fromNameHash == fromNameHash))
            return &entry;
    }
    return nullptr;
}

const MetaRecord* FindMetaBlock(const void* records, int bytes, int count, uint32_t type)
{
    const auto* base = static_cast<const uint8_t*>(records);
    const MetaRecord* found = nullptr;
    // A null or misaligned base gives null without a walk. The walk's result can be ignored: if it
    // meets a bad record before a match, `found` is still null.
    if (base && reinterpret_cast<uintptr_t>(base) % kRecordAlign == 0)
        WalkMetaRecords(base, 0, bytes, count, type, &found);
    return found;
}

} // namespace Loader
