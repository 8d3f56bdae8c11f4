// Pack file layout: file header, master table, one section table per domain,
// then the parcels, every table and parcel starting on a sector boundary.
#include "Tools/Pack/PackWriter.h"

#include "Engine/AssetManager/FileLoaders.h"
#include "Engine/Util/StringHash.h"
#include "Tools/Pack/ByteWriter.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace Tools {

namespace {

using namespace Loader;

// Builds a whole pack file in memory, from the inside out. PlaceElements cuts a blob group into
// elements, LayOutParcel turns groups into slices and a parcel body, and BuildSectionTable
// serialises the rows that describe parcels or domains. WritePackFile first builds the domain
// tables with placeholder sectors to learn their sizes, then assigns sectors to tables and
// parcels, rebuilds the tables and copies everything into place. Offsets are relative to the thing
// that holds them: elements to their data slice, blobs and slices to the parcel, strings and meta
// records to their table.
constexpr int kSliceAlign = 64;    // slices, tables of contents and parcels start cache-line aligned
constexpr int kMaxBlobAlign = 4096;
constexpr size_t kMaxDomainName = 127; // the loader keeps names in 128 characters

// Where a blob's element lies in its data slice.
struct Element
{
    int64_t offset = 0; // from the data slice's start
    int64_t size = 0;   // bytes cut for it, the padding before the next element included
};

// A blob group's data slice: its elements and its size.
struct DataSlice
{
    std::vector<Element> elements;
    int64_t size = 0;
    int32_t align = kSliceAlign;
};

// Places one group's blobs in order, each at its own alignment, and gives every blob an element,
// so element i is blob i.
DataSlice PlaceElements(const std::vector<BlobSpec>& blobs, const std::string& where)
{
    DataSlice slice;
    int64_t cursor = 0;
    size_t last = 0; // the element before `cursor` that holds data
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        const BlobSpec& blob = blobs[i];
        const std::string at = where + ", blob " + std::to_string(i);
        // A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32
        // and is refused.
        if (blob.align < 1 || blob.align > kMaxBlobAlign || (blob.align & (blob.align - 1)))
            Fail(at, "alignment " + std::to_string(blob.align) + " is not a power of two up to 4096");
        // A size of -1 is allowed and means the data's own length; LayOutParcel resolves it when
        // it writes the entry.
        if (blob.blobSize < -1 || blob.blobSize > int64_t(blob.data.size()))
            Fail(at, "blob size " + std::to_string(blob.blobSize) + " exceeds its " +
                         std::to_string(blob.data.size()) + " bytes of data");
        if (blob.flags & 2)
            Fail(at, "flag bit 1 is the loader's and must be 0 in the file");
        slice.align = std::max(slice.align, blob.align);
        // An empty blob keeps its entry but takes no space. It does not become `last`, so later
        // padding goes to an element that holds data.
        if (blob.data.empty())
        {
            slice.elements.push_back({cursor, 0});
            continue;
        }
        // Elements are cut one after another, so the padding that aligns this
        // one belongs to the element before it (there is one when cursor > 0).
        const int64_t start = RoundUp(cursor, blob.align);
        // With a first blob of 10 bytes and a second aligned to 16, the second starts at 16 and
        // the first element grows from 10 to 16.
        if (start > cursor)
            slice.elements[last].size += start - cursor;
        slice.elements.push_back({start, int64_t(blob.data.size())});
        last = i;
        cursor = start + int64_t(blob.data.size());
    }
    // A data slice is never empty: an absent slice would pair the tables of
    // contents after it with the wrong data.
    slice.size = std::max<int64_t>(RoundUp(cursor, kSliceAlign), kSliceAlign);
    // The rounding at the tail is added to the slice alone: a single blob of 10 bytes gives a
    // slice of 64 and an element of 10.
    return slice;
}

// A parcel laid out: its bytes, its slice record and where its blobs lie.
struct ParcelImage
{
    Bytes body;
    Bytes slices; // the "PSL" meta record
    int32_t memoryAlignment = kSliceAlign;
    std::vector<BlobPlace> blobs; // offsets from the parcel's start
};

// Works in three passes: it settles the slice order and sizes, assigns starts, then fills the
// tables of contents and copies the blobs. Blob offsets need the final slice starts, so the last
// pass cannot be merged into the second.
ParcelImage LayOutParcel(const ParcelSpec& spec, const std::string& where)
{
    std::vector<SliceSpec> order = spec.slices;
    // Without an explicit order, each group gets its table of contents followed directly by its
    // data.
    if (order.empty())
    {
        for (size_t g = 0; g < spec.groups.size(); ++g)
        {
            order.push_back({SLICE_TYPE_TOC, 0});
            order.push_back({SLICE_TYPE_DATA, 0});
        }
    }
    const auto countOf = [&](int32_t type) {
        return size_t(std::count_if(order.begin(), order.end(), [&](const SliceSpec& s) { return s.type == type; }));
    };
    // Equal counts keep the two ranks below within the groups, and guarantee that the later search
    // for a group's data slice finds one.
    if (countOf(SLICE_TYPE_TOC) != spec.groups.size() || countOf(SLICE_TYPE_DATA) != spec.groups.size())
        Fail(where, "the slices must hold one table of contents and one data slice per blob group (" +
                        std::to_string(spec.groups.size()) + " groups)");

    std::vector<DataSlice> data;
    for (size_t g = 0; g < spec.groups.size(); ++g)
        data.push_back(PlaceElements(spec.groups[g], where + ", group " + std::to_string(g)));

    // Sizes, alignments and the group each slice stands for.
    struct Placed
    {
        int32_t type;
        int64_t size;
        int32_t align;
        size_t group;
        int64_t start = 0;
    };
    std::vector<Placed> placed;
    // Slices are paired by rank, not by position: the second table of contents describes the
    // second data slice, whatever lies between them.
    size_t tocRank = 0;
    size_t dataRank = 0;
    for (const SliceSpec& s : order)
    {
        if (s.type == SLICE_TYPE_TOC)
        {
            const size_t g = tocRank++;
            const int64_t bytes = int64_t(sizeof(TOCHeader) + spec.groups[g].size() * sizeof(TOCEntry));
            placed.push_back({s.type, RoundUp(bytes, kSliceAlign), kSliceAlign, g});
        }
        else if (s.type == SLICE_TYPE_DATA)
        {
            const size_t g = dataRank++;
            placed.push_back({s.type, data[g].size, data[g].align, g});
        }
        else
            placed.push_back({s.type, s.size, kSliceAlign, 0});
    }

    // Slices follow one another exactly; a slice that must start aligned pads
    // the present slice before it.
    int64_t cursor = 0;
    // Points into `placed`, which must not grow from here on or the pointer would dangle.
    Placed* previous = nullptr;
    for (Placed& p : placed)
    {
        p.start = cursor;
        // An absent slice records where it would start, but it takes no room and never receives
        // padding.
        if (p.size <= 0)
            continue;
        // The cursor is above zero only after a present slice, so `previous` is set here. A table
        // of 64 bytes before data aligned to 256 grows to 256, and the data starts at 256.
        if (cursor % p.align)
        {
            const int64_t pad = RoundUp(cursor, p.align) - cursor;
            previous->size += pad;
            cursor += pad;
            p.start = cursor;
        }
        cursor += p.size;
        previous = &p;
    }

    ParcelImage image;
    // Zero-filled, so padding and slices of other types hold zeros unless something is copied over
    // them.
    image.body.resize(size_t(cursor));
    for (const Placed& p : placed)
    {
        // Offsets are aligned relative to the parcel's start, so the parcel itself must be loaded
        // at the strictest alignment of its slices.
        image.memoryAlignment = std::max(image.memoryAlignment, p.align);
        if (p.type != SLICE_TYPE_TOC)
            continue;
        const std::vector<BlobSpec>& blobs = spec.groups[p.group];
        const DataSlice& slice = data[p.group];
        const auto dataStart = std::find_if(placed.begin(), placed.end(), [&](const Placed& d) {
                                   return d.type == SLICE_TYPE_DATA && d.group == p.group;
                               })->start;
        TOCHeader header{};
        header.elementCount = int32_t(blobs.size());
        std::memcpy(image.body.data() + p.start, &header, sizeof header);
        for (size_t i = 0; i < blobs.size(); ++i)
        {
            const BlobSpec& blob = blobs[i];
            const Element& element = slice.elements[i];
            const std::string what = where + ", blob " + std::to_string(i);
            TOCEntry entry{};
            // The element size includes the padding up to the next element, whereas blobSize below
            // counts only the blob's own bytes.
            entry.elementSize = ToStored32(element.size, (what + " element size").c_str());
            // Counted from the parcel, not the slice: a data slice at 256 with an element at 16
            // stores 272.
            entry.elementOffset = ToStored32(dataStart + element.offset, (what + " offset").c_str());
            entry.blobSize = blob.blobSize < 0 ? int32_t(blob.data.size()) : blob.blobSize;
            entry.blobAlign = blob.align;
            entry.uidSelf = blob.uid;
            entry.wmlTypeID = blob.typeId;
            entry.subType = blob.subType;
            entry.blobFlags = blob.flags;
            std::memcpy(image.body.data() + p.start + sizeof(TOCHeader) + i * sizeof(TOCEntry), &entry, sizeof entry);
            std::copy(blob.data.begin(), blob.data.end(), image.body.begin() + dataStart + element.offset);
            image.blobs.push_back({blob.uid, blob.typeId, dataStart + element.offset, int64_t(blob.data.size())});
        }
    }
    // The caller may raise the alignment but not lower it; zero or less keeps the computed value.
    if (spec.memoryAlignment > 0)
    {
        if (spec.memoryAlignment < image.memoryAlignment)
            Fail(where, "memory alignment " + std::to_string(spec.memoryAlignment) + " is below the " +
                            std::to_string(image.memoryAlignment) + " its blobs need");
        image.memoryAlignment = spec.memoryAlignment;
    }

    ByteWriter psl;
    MetaParcelSlicesHeader head{};
    head.metaRecord.metaType = META_TYPE_PARCEL_SLICES;
    // The size covers the header and its entries together, so it must agree with the number of
    // entries appended below.
    head.metaRecord.metaSize = int32_t(sizeof(MetaParcelSlicesHeader) + placed.size() * sizeof(MetaParcelSlicesEntry));
    head.numSlices = int32_t(placed.size());
    psl.Append(head);
    for (const Placed& p : placed)
    {
        MetaParcelSlicesEntry entry{};
        entry.sliceType = p.type;
        entry.sliceStart = ToStored32(p.start, (where + " slice start").c_str());
        // Sizes are written after placement and so include padding; a present slice ends exactly
        // where the next present one starts.
        entry.sliceSize = ToStored32(p.size, (where + " slice size").c_str());
        entry.sliceAlign = p.align;
        psl.Append(entry);
    }
    image.slices = std::move(psl.bytes);
    return image;
}

// One entry of a section table with what its offsets point at.
struct TableRow
{
    TableEntry entry{};
    std::string name;
    std::string fromName; // empty: none
    Bytes meta;           // the entry's meta records
    int32_t metaCount = 0;
};

// A section table: header, entries, string records, meta records.
Bytes BuildSectionTable(uint32_t tag, std::vector<TableRow> rows)
{
    ByteWriter table;
    table.AppendZeros(sizeof(TableHeader) + rows.size() * sizeof(TableEntry));

    const int64_t stringsStart = int64_t(table.Size());
    std::map<std::string, int32_t> names; // text -> offset of its characters
    const auto stringRecord = [&](const std::string& text) {
        // Rows with the same text share one record; in a domain table each parcel repeats the
        // domain's name, which is stored once.
        const auto found = names.find(text);
        if (found != names.end())
            return found->second;
        HashString record{};
        record.marker = HashString::kMarker;
        record.hash = Util::StringHashUpperUnsigned(text.c_str());
        const size_t at = table.Append(record);
        table.Append(text.c_str(), text.size() + 1);
        table.Align(4);
        // The offset skips the HashString and points at the characters, so the marker and hash lie
        // just before the address a reader gets.
        const int32_t chars = ToStored32(int64_t(at + sizeof(HashString)), "string offset");
        names.emplace(text, chars);
        return chars;
    };
    for (TableRow& row : rows)
    {
        row.entry.namePtr = stringRecord(row.name);
        // An empty source name gets the no-offset value instead of a record for an empty string.
        row.entry.fromNamePtr = row.fromName.empty() ? kNoOffset : stringRecord(row.fromName);
    }
    const int64_t stringsEnd = int64_t(table.Size());

    const int64_t metaStart = stringsEnd;
    for (TableRow& row : rows)
    {
        row.entry.metaBlockCount = row.metaCount;
        row.entry.metaRecord = kNoOffset;
        if (row.meta.empty())
            continue;
        // The offset is taken before the padding, so each meta block starts on a multiple of four
        // and the padding follows it.
        row.entry.metaRecord = ToStored32(int64_t(table.Append(row.meta.data(), row.meta.size())), "meta offset");
        table.Align(4);
    }
    const int64_t metaEnd = int64_t(table.Size());

    TableHeader header{};
    header.tableTypeTag = tag;
    header.entryCount = int32_t(rows.size());
    // An empty region has no start, and the header then carries the no-offset value with a size of
    // 0.
    header.firstString = stringsEnd > stringsStart ? int32_t(stringsStart) : kNoOffset;
    header.stringTableSize = int32_t(stringsEnd - stringsStart);
    header.firstMetaRec = metaEnd > metaStart ? int32_t(metaStart) : kNoOffset;
    header.metaDataSize = int32_t(metaEnd - metaStart);
    table.Put(0, header);
    for (size_t i = 0; i < rows.size(); ++i)
        table.Put(sizeof(TableHeader) + i * sizeof(TableEntry), rows[i].entry);
    return std::move(table.bytes);
}

// The domain table's rows, with the parcels' first sectors as given.
std::vector<TableRow> DomainRows(const DomainSpec& domain, const std::string& name,
                                 const std::vector<ParcelImage>& parcels, const std::vector<int64_t>& sectors)
{
    std::vector<TableRow> rows;
    for (size_t i = 0; i < parcels.size(); ++i)
    {
        const ParcelSpec& spec = domain.parcels[i];
        TableRow row;
        // Every row carries the domain's name, not a parcel name; the parcel's own fields tell the
        // rows apart.
        row.name = name;
        row.fromName = CleanDomainName(spec.fromDomain);
        row.meta = parcels[i].slices;
        row.metaCount = 1;
        TableEntry& e = row.entry;
        e.sectionType = spec.sectionType;
        e.packLangID = spec.langID;
        e.parcelType = spec.parcelType;
        e.userKey = spec.userKey;
        e.nameHash = Util::StringHash(name.c_str());
        // A hash of 0 goes with the missing name offset, so an empty source name is not hashed.
        e.fromNameHash = row.fromName.empty() ? 0 : Util::StringHash(row.fromName.c_str());
        e.startSector = ToStored32(sectors[i], "parcel sector");
        e.sizeOnDisk = ToStored32(int64_t(parcels[i].body.size()), "parcel size");
        // The body is stored as it will lie in memory, so both sizes are the same.
        e.sizeInMem = e.sizeOnDisk;
        e.memoryAlignment = parcels[i].memoryAlignment;
        e.attributeFlags = spec.attributeFlags;
        e.externName = kNoOffset;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Copies at most units - 1 characters, so a field of 4 takes 3 and cuts the rest. It writes no
// terminator and relies on the field being zeroed beforehand. The cast through uint8_t keeps a
// byte such as 0xE9 from being sign-extended to 0xFFE9.
void PutText(be<uint16_t>* field, size_t units, const std::string& text)
{
    for (size_t i = 0; i + 1 < units && i < text.size(); ++i)
        field[i] = uint16_t(uint8_t(text[i]));
}

// The loader must hold the pack's header, master table and any one domain's
// table in its track volume at once, each table in whole sectors.
void CheckTrackVolume(int64_t sector, int64_t masterBytes, int64_t largestDomainTable, size_t domains)
{
    const int64_t capacity = VolumeCapacity(Domains::MEMVOL_IDX_TRACK);
    // Tables of one byte still take a whole sector each, so this is the least any pack needs. If
    // even that does not fit, fewer domains would not help, and the message blames the sector size
    // instead.
    if (PackTablesBytes(1, 1, int(sector)) > capacity)
    {
        // The header and two sectors of tables: the largest sector that fits.
        const int64_t largest = (capacity - Domains::MemVolume::BlockBytes(sizeof(FileHeader))) / 2 / 64 * 64;
        Fail("pack", "sector size " + std::to_string(sector) + " is too large: the loader reads a pack's tables in " +
                         "whole sectors into its " + std::to_string(capacity) +
                         "-byte track volume, which takes sectors of at most " + std::to_string(largest) + " bytes");
    }
    const int64_t needed = PackTablesBytes(masterBytes, largestDomainTable, int(sector));
    if (needed > capacity)
        Fail("pack", "the loader cannot read its tables: " + std::to_string(domains) + " domains need " +
                         std::to_string(needed) + " bytes of the loader's " + std::to_string(capacity) +
                         "-byte track volume (the header, the master table and a domain's table, in whole sectors " +
                         "of " + std::to_string(sector) + " bytes); put fewer domains in one pack");
}

} // namespace

// Folds only the ASCII letters, so "Main_01" becomes "main_01" and other bytes stay as they are.
// The length does not change.
std::string CleanDomainName(const std::string& name)
{
    std::string clean = name;
    for (char& c : clean)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return clean;
}

// Lays out all parcels first, since their slice records go into the domain tables, and returns the
// finished file. Blob places are appended to `places` when it is given; entries already there are
// kept.
Bytes WritePackFile(const PackSpec& pack, std::vector<BlobPlace>* places)
{
    const int64_t sector = pack.sectorSize;
    if (sector <= 0)
        Fail("pack", "sector size " + std::to_string(sector) + " is not positive");

    struct DomainImage
    {
        std::string name;
        std::vector<ParcelImage> parcels;
        Bytes table;
        std::vector<int64_t> parcelSectors;
        int64_t tableSector = 0;
    };
    std::vector<DomainImage> domains;
    std::set<std::string> seen;
    for (const DomainSpec& spec : pack.domains)
    {
        DomainImage image;
        image.name = CleanDomainName(spec.name);
        const std::string where = "domain \"" + spec.name + "\"";
        if (image.name.empty() || image.name.size() > kMaxDomainName)
            Fail(where, "a domain name has 1 to 127 characters");
        // The set holds folded names, so "Hub" and "hub" count as the same domain.
        if (!seen.insert(image.name).second)
            Fail(where, "the pack already holds a domain of that name");
        for (size_t i = 0; i < spec.parcels.size(); ++i)
            image.parcels.push_back(LayOutParcel(spec.parcels[i], where + ", parcel " + std::to_string(i)));
        // DomainRows reads one sector per parcel, so the list must have its full length even
        // before the sectors are known.
        image.parcelSectors.assign(image.parcels.size(), 0);
        domains.push_back(std::move(image));
    }

    // Tables do not change size with the sector numbers they hold, so lay them
    // out once to learn their sizes, place everything, then write them for real.
    const auto masterTable = [&]() {
        std::vector<TableRow> rows;
        for (size_t i = 0; i < domains.size(); ++i)
        {
            const DomainImage& d = domains[i];
            TableRow row;
            row.name = d.name;
            row.entry.sectionType = SECTION_TYPE_DOMAIN_TABLE;
            row.entry.nameHash = Util::StringHash(d.name.c_str());
            row.entry.startSector = ToStored32(d.tableSector, "domain table sector");
            row.entry.sizeOnDisk = ToStored32(int64_t(d.table.size()), "domain table size");
            row.entry.sizeInMem = row.entry.sizeOnDisk;
            row.entry.memoryAlignment = kSliceAlign;
            row.entry.attributeFlags = pack.domains[i].attributeFlags;
            row.entry.externName = kNoOffset;
            rows.push_back(std::move(row));
        }
        return BuildSectionTable(kMasterTableTag, std::move(rows));
    };
    // Rounds up: with sectors of 2048 bytes, 2049 bytes take two and 0 bytes take none.
    const auto sectorsOf = [&](int64_t bytes) { return (bytes + sector - 1) / sector; };

    const auto domainTable = [&](size_t i) {
        const DomainImage& d = domains[i];
        return BuildSectionTable(kDomainTableTag, DomainRows(pack.domains[i], d.name, d.parcels, d.parcelSectors));
    };
    for (size_t i = 0; i < domains.size(); ++i)
        domains[i].table = domainTable(i);
    const int64_t masterSector = sectorsOf(sizeof(FileHeader));
    // This first master table holds placeholder sectors and is used only for its size.
    int64_t next = masterSector + sectorsOf(int64_t(masterTable().size()));
    // All domain tables come before the first parcel, in the order the master table lists them.
    for (DomainImage& d : domains)
    {
        d.tableSector = next;
        next += sectorsOf(int64_t(d.table.size()));
    }
    for (size_t i = 0; i < domains.size(); ++i)
    {
        DomainImage& d = domains[i];
        for (size_t p = 0; p < d.parcels.size(); ++p)
        {
            d.parcelSectors[p] = next;
            next += sectorsOf(int64_t(d.parcels[p].body.size()));
        }
        // Rebuilt with the real sectors. The new table must have the length of the first one, or
        // it would no longer fit the sectors reserved for it.
        d.table = domainTable(i);
    }
    // Built after the loop above, when table sectors and sizes are final.
    const Bytes master = masterTable();
    // Called for its check alone: it refuses a file whose size passes the signed 32-bit limit,
    // before the buffer is allocated.
    ToStored32(next * sector, "pack file size");
    // Only the largest table counts, because the check assumes that one domain's table is held at
    // a time.
    size_t largestTable = 0;
    for (const DomainImage& d : domains)
        largestTable = std::max(largestTable, d.table.size());
    CheckTrackVolume(sector, int64_t(master.size()), int64_t(largestTable), domains.size());

    // Starts as zeros, so the rest of each partly filled sector needs no padding step.
    Bytes file(size_t(next * sector), 0);
    FileHeader header{};
    header.cMagic = kPackMagic;
    header.verPackFile = kPackVersion;
    header.verWMLSchema = kPackVersion;
    header.geBuildNum = kPackVersion;
    header.sectorSize = int32_t(sector);
    header.startSector = int32_t(masterSector);
    header.tableSize = int32_t(master.size());
    PutText(header.platform, std::size(header.platform), "qx");
    PutText(header.creator, std::size(header.creator), "qxpack");
    PutText(header.comment, std::size(header.comment), pack.comment);
    header.libVersion = kPackVersion;
    std::memcpy(file.data(), &header, sizeof header);

    // `at` is a sector number, and the copy does not resize, so the bytes must lie within the
    // sectors counted above.
    const auto place = [&](int64_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + at * sector);
    };
    place(masterSector, master);
    for (const DomainImage& d : domains)
    {
        place(d.tableSector, d.table);
        for (size_t i = 0; i < d.parcels.size(); ++i)
        {
            place(d.parcelSectors[i], d.parcels[i].body);
            // Each place is copied because its offset is moved from the parcel to the file: offset
            // 64 in a parcel at sector 5 of 2048 bytes becomes 10304. A null `places` makes the
            // loop run over an empty list.
            for (BlobPlace blob : places ? d.parcels[i].blobs : std::vector<BlobPlace>{})
            {
                blob.offset += d.parcelSectors[i] * sector;
                places->push_back(blob);
            }
        }
    }
    return file;
}

} // namespace Tools
