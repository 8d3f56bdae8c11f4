// A blobloid: the registry's record of one loaded blob (its type key, size,
// language, memory and the domains that hold it). Every entity handle starts
// with one.
#pragma once

#include <cstdint>

namespace Domains {

struct MemHandle;

// Where a blob lives when it does not stay in its parcel's block (fast-memory
// parcels copy their blobs to the global heap).
class BlobCustomAlloc
{
public:
    virtual ~BlobCustomAlloc() = default;
    // Takes a copy of the blob; false when there is no memory for it.
    virtual bool Allocate(const void* data, int size) = 0;
    // Frees the copy and the allocator itself.
    virtual void Release() = 0;
    virtual void* Data() const = 0;
};

// A blob copied out of its parcel's block to the global heap (tag
// eMemMgrTag_FastMemAssets), so that the main volume does not keep it. One per
// blob, itself on the global heap.
class MemFastAlloc : public BlobCustomAlloc
{
public:
    // A new allocator (global heap, tag eMemMgrTag_FastMemAssets); null,
    // reported, when memory is short.
    static MemFastAlloc* Create();

    bool Allocate(const void* blob, int bytes) override;
    void Release() override;
    void* Data() const override { return data; }

    char* data = nullptr;
    int size = 0;
};

// What a parcel hands the registry for one blob.
struct BlobAddArg
{
    int wmlTypeID;              // type key
    int blobSize;               // bytes
    MemHandle* blobHandle;      // the blob's block in the main volume
    uint8_t subType;
    uint8_t blobFlags;
    uint16_t langID;            // language of the parcel
    BlobCustomAlloc* customAlloc; // null unless the parcel copies its blobs out
};

class Blobloid
{
public:
    enum : uint8_t
    {
        BLOB_FLAG_CREATE = 1 << 0,       // from the disc: make the entity at hand-off
        BLOB_FLAG_CUSTOM_ALLOC = 1 << 1, // the blob lives in `customAlloc`
    };

    // Takes the blob from the argument; with a custom allocator the blob is
    // copied out and its block released. False when that copy fails (the
    // blob's block is then still held, and Done releases it).
    bool InitFromAddArg(const BlobAddArg& arg);
    // Copies the blob into `alloc` and releases its block.
    bool CustomAllocate(BlobCustomAlloc* alloc);
    // Releases the blob's memory.
    void Done();
    void* BlobData() const;

    // Domain references: one bit per domain; the owner is the domain counted as
    // the blob's keeper.
    void AddDomainRef(uint16_t mask);
    void RemDomainRef(uint16_t mask);
    // True when a copy in language `arg.langID` replaces this one: the present
    // copy's language differs and is neutral or primary (below 1,024).
    bool DoOverWrite(const BlobAddArg& arg) const;

    uint64_t blobUID = 0;
    int wmlTypeID = 0;
    int blobSize = 0;
    uint8_t subType = 0;
    uint8_t blobFlags = 0;
    uint16_t langID = 0;
    union
    {
        MemHandle* memHandle = nullptr;
        BlobCustomAlloc* customAlloc;
    };
    uint16_t domRefMaskList = 0;
    uint16_t memOwnerRefMask = 0;
    // The domains' activation reference: taken once when a holding domain is
    // handed to the world, dropped when the last holding domain unloads.
    bool domainActive = false;
};

} // namespace Domains
