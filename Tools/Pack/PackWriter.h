// The pack file writer: domains, their parcels per language and kind, each
// parcel's slices, tables of contents and blobs, laid out in whole sectors of
// any size.
//
// Blobs come in as bytes. Whatever produces them (raw data, or a record writer
// that declares the record's stored layout) hands this writer a BlobSpec; the
// writer places blobs in parcels and describes them in the tables of contents.
#pragma once

#include "Engine/AssetManager/PackFile.h"
#include "Tools/Pack/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

// One blob (one asset record) of a parcel.
struct BlobSpec
{
    static constexpr int32_t kDefaultAlign = 32;

    uint64_t uid = 0;        // asset id
    int32_t typeId = 0;      // asset type id
    uint16_t subType = 0;
    uint16_t flags = 0;      // bit 0: create the blob's entity when the domain is handed to the world
    Bytes data;              // the blob's bytes; none: a blob without data
    int32_t blobSize = -1;   // bytes handed to the blob's consumer, at most data's size; -1: all of it
    int32_t align = kDefaultAlign; // alignment of the blob from the parcel's start, a power of two
};

// One slice of a parcel, in parcel order. The n-th table-of-contents slice and
// the n-th data slice both stand for the parcel's blob group n; any other type
// is a slice of `size` zero bytes that the loader discards (absent when the
// size is 0 or less).
struct SliceSpec
{
    int32_t type = Loader::SLICE_TYPE_DISCARD;
    int32_t size = 0;
};

struct ParcelSpec
{
    uint32_t sectionType = Loader::SECTION_TYPE_PARCEL;
    uint16_t langID = 0;
    int32_t userKey = 0;
    uint8_t parcelType = Loader::PARCEL_TYPE_EXCLUSIVE;
    std::string fromDomain;   // for PARCEL_TYPE_FROMDOMAIN
    uint32_t attributeFlags = 0;
    int32_t memoryAlignment = 0; // 0: the largest alignment of the parcel's blobs, at least 64
    // Blob groups, each described by one table of contents over one data slice.
    std::vector<std::vector<BlobSpec>> groups;
    // Slice order; empty: each group's table of contents followed by its data.
    std::vector<SliceSpec> slices;
};

struct DomainSpec
{
    std::string name;             // stored in lower case, as the loader asks for it
    uint32_t attributeFlags = 0;  // of the domain's entry in the master table
    std::vector<ParcelSpec> parcels;
};

struct PackSpec
{
    static constexpr int32_t kDefaultSectorSize = 2048;

    int32_t sectorSize = kDefaultSectorSize;
    std::string comment;          // descriptive text in the file header
    std::vector<DomainSpec> domains;
};

// Where a blob's bytes lie in a pack file.
struct BlobPlace
{
    uint64_t uid = 0;
    int32_t typeId = 0;
    int64_t offset = 0; // from the file's start
    int64_t size = 0;   // the blob's data
};

// The whole pack file, padded to whole sectors; with `places`, where each
// blob's bytes lie is added to it, parcel by parcel. Throws std::runtime_error
// with a message naming the offending domain, parcel or blob when the
// description cannot be stored.
Bytes WritePackFile(const PackSpec& pack, std::vector<BlobPlace>* places = nullptr);

// A domain name as the loader asks for it: bytes below 0x80 lower-cased.
std::string CleanDomainName(const std::string& name);

// The values the writer stores in the fields that name the format.
constexpr uint32_t kPackMagic = Util::FourCC("QXPF");
constexpr uint32_t kPackVersion = 1;
constexpr uint32_t kMasterTableTag = Util::FourCC("MAST");
constexpr uint32_t kDomainTableTag = Util::FourCC("DOMT");

} // namespace Tools
