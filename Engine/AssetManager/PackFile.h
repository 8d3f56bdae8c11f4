// The stored records of pack files: the file header, section tables with their
// string and meta areas, the parcel slice record and the parcel's table of
// contents. One declaration serves the reader (read in place) and the tools
// (write). Every integer is big-endian; offsets inside a section table are
// 32-bit offsets from the table's first byte, -1 meaning none.
#pragma once

#include "Engine/Util/FourCC.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

namespace Loader {

// A stored offset field that holds no offset.
constexpr int32_t kNoOffset = -1;

// Section kinds (TableEntry::sectionType).
constexpr uint32_t SECTION_TYPE_DOMAIN_TABLE = Util::FourCC("SECT"); // master table: a domain's section table
constexpr uint32_t SECTION_TYPE_PARCEL = Util::FourCC("P   ");       // ordinary parcel
constexpr uint32_t SECTION_TYPE_TEXTURE = Util::FourCC("PTEX");      // texture parcel, user keys 0 and 1
constexpr uint32_t SECTION_TYPE_MEMFAST = Util::FourCC("PFST");      // blobs copied to the global heap on load

enum enParcelType : uint8_t
{
    PARCEL_TYPE_UNDEFINED = 0,
    PARCEL_TYPE_EXCLUSIVE = 1,
    PARCEL_TYPE_SHARED = 2,
    PARCEL_TYPE_FROMDOMAIN = 3,
};

// TableEntry::attributeFlags bit 16: every lookup passes over the entry.
constexpr uint32_t ATTRIBUTE_IGNORED = 0x10000;

// The pack file's first 2,048 bytes. The reader uses only sectorSize,
// startSector and tableSize; the rest describes the file.
struct FileHeader
{
    be<uint32_t> cMagic;
    be<uint32_t> verPackFile;
    be<uint32_t> verWMLSchema;
    be<uint32_t> geBuildNum;
    be<uint64_t> timeValue;      // TimeStamp: high word `pad`, low word `timeValue`
    char timeString[40];         // the same time as NUL-terminated text
    be<int32_t> sectorSize;      // bytes per sector; every sector number counts in it
    be<int32_t> startSector;     // first sector of the master section table
    be<int32_t> tableSize;       // bytes of the master section table
    uint8_t reserved[948];
    be<uint16_t> platform[30];   // UTF-16, NUL-terminated
    be<uint16_t> user[32];
    be<uint16_t> target[32];
    be<uint16_t> creator[32];
    be<uint16_t> comment[128];
    be<uint16_t> hash[32];
    be<uint32_t> libVersion;
    uint8_t reserved2[448];
};
static_assert(sizeof(FileHeader) == 2048);
static_assert(offsetof(FileHeader, sectorSize) == 64 && offsetof(FileHeader, platform) == 1024);

// The first 32 bytes of every section table (the master table and each domain table).
struct TableHeader
{
    be<uint32_t> tableTypeTag;
    be<int32_t> entryCount;
    be<uint32_t> tableFlags;
    be<int32_t> firstString;     // offset of the first string record, -1 when none
    be<int32_t> stringTableSize; // bytes of the string area
    be<int32_t> firstMetaRec;    // offset of the meta area, -1 when none
    be<int32_t> metaDataSize;    // bytes of the meta area; not read
    be<uint32_t> reserved;
};
static_assert(sizeof(TableHeader) == 32);

// One section of a table; entries follow the header back to back.
struct TableEntry
{
    be<uint32_t> sectionType;     // SECTION_TYPE_*
    be<uint16_t> packLangID;      // language of the section, 0 neutral
    uint8_t parcelType;           // enParcelType
    uint8_t pad;
    be<int32_t> userKey;          // tells sections of one kind apart (texture parcels 0 and 1)
    be<uint32_t> nameHash;        // Util::StringHash of the section's name
    be<int32_t> namePtr;          // offset of the section's NUL-terminated name
    be<uint32_t> fromNameHash;    // PARCEL_TYPE_FROMDOMAIN: hash of the other domain's name
    be<int32_t> fromNamePtr;      // offset of that name; neither checked nor read
    be<int32_t> startSector;      // first sector of the section in the pack file
    be<int32_t> sizeOnDisk;       // bytes of the section
    be<int32_t> sizeInMem;        // not read
    be<int32_t> memoryAlignment;  // alignment of the receiving memory; below 1 means 64
    be<uint32_t> attributeFlags;  // ATTRIBUTE_IGNORED
    be<int32_t> externName;       // offset, checked but not read
    be<int32_t> metaBlockCount;   // meta records of this section
    be<int32_t> metaRecord;       // offset of the section's first meta record
    be<uint32_t> reserved;
};
static_assert(sizeof(TableEntry) == 64);

// A string record of a table's string area: this header, the NUL-terminated
// characters, padding to the next multiple of 4.
struct HashString
{
    static constexpr uint32_t kMarker = 0xEEEEEEEE;

    be<uint32_t> marker; // kMarker; the string area ends at the first record without it
    be<uint32_t> zero;
    be<uint32_t> hash;   // recomputed by the reader (Util::StringHashUpperUnsigned)
    // the characters follow

    // Bytes a record of a name of `length` characters takes.
    static constexpr int RecordSize(int length) { return (int(sizeof(HashString)) + length + 1 + 3) & ~3; }
};
static_assert(sizeof(HashString) == 12);

// The head of every meta record; the body follows. Records of one section lie
// back to back, each starting metaSize rounded up to 4 after the previous one.
struct MetaRecord
{
    be<uint32_t> metaType; // four characters
    be<int32_t> metaSize;  // bytes of the whole record, head included
};
static_assert(sizeof(MetaRecord) == 8);

// The parcel slice record: how a parcel's bytes split into slices.
constexpr uint32_t META_TYPE_PARCEL_SLICES = Util::FourCC('P', 'S', 'L', '\0');

enum enSliceType : int32_t
{
    SLICE_TYPE_TOC = 0,     // a table of contents
    SLICE_TYPE_DATA = 1,    // a data block, described by the table of contents of the same rank
    SLICE_TYPE_DISCARD = 2, // dropped after loading (so is every other value)
};

struct MetaParcelSlicesHeader
{
    MetaRecord metaRecord;
    be<int32_t> numSlices;
    be<uint32_t> reserved;
};
static_assert(sizeof(MetaParcelSlicesHeader) == 16);

struct MetaParcelSlicesEntry
{
    be<int32_t> sliceType;  // enSliceType
    be<int32_t> sliceStart; // offset in the parcel; not read (the slices follow one another)
    be<int32_t> sliceSize;  // bytes; 0 or less: the slice is absent
    be<int32_t> sliceAlign; // not read
};
static_assert(sizeof(MetaParcelSlicesEntry) == 16);

// A table-of-contents slice: this header, then elementCount entries.
struct TOCHeader
{
    be<int32_t> elementCount;
    be<int32_t> brickDataOffset; // not read
    uint8_t reserved[24];
};
static_assert(sizeof(TOCHeader) == 32);

// One blob of the data slice; elements are cut off the data slice's front in entry order.
struct TOCEntry
{
    be<int32_t> elementSize;   // bytes of the element in the data slice; 0 or less: no data
    be<int32_t> elementOffset; // from the parcel's start; rewritten on load to the data slice's start
    be<int32_t> blobSize;      // bytes handed to the blob's consumer, at most elementSize
    be<int32_t> blobAlign;     // not read
    be<uint64_t> uidSelf;      // asset id
    be<int32_t> wmlTypeID;     // asset type id
    be<uint16_t> subType;      // low byte kept
    be<uint16_t> blobFlags;    // low byte kept; bit 0 create the entity at hand-off, bit 1 0 on disc
};
static_assert(sizeof(TOCEntry) == 32);

// Checks the header's sector size and master-table location against the pack
// file's size; false, with a report naming `what`, when the table does not lie
// inside the file.
bool CheckFileHeader(const FileHeader& header, int64_t fileSize, const char* what);

// Checks that the section an entry locates (a domain table or a parcel) lies
// inside the pack file; false, reported, otherwise.
bool CheckSectionExtent(const TableEntry& entry, int sectorSize, int64_t fileSize, const char* what);

} // namespace Loader
