// Blob memory and domain references of a registered blob.
#include "Engine/AssetManager/Blobloid.h"

#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Domains {

// Keeps one registered blob's memory and the set of domains that hold it. InitFromAddArg takes
// over the blob's volume block; when an allocator comes with it, CustomAllocate copies the bytes
// out and gives the block back. The two pointers share storage, and BLOB_FLAG_CUSTOM_ALLOC tells
// BlobData and Done which one is live. Changing the domain masks frees nothing; Done releases the
// memory.
MemFastAlloc* MemFastAlloc::Create()
{
    MemFastAlloc* alloc = Memory::New<MemFastAlloc>(Memory::GlobalHeap, eMemMgrTag_FastMemAssets);
    if (!alloc)
        OSReport("Domains: no memory for a fast-memory blob's allocator\n");
    return alloc;
}

bool MemFastAlloc::Allocate(const void* blob, int bytes)
{
    if (bytes < 1 || !blob)
        return true; // a blob without data keeps no copy
    // Aligned as the volume aligns blocks, so a record read in place is aligned alike.
    data = static_cast<char*>(Memory::AllocGlobalHeap(static_cast<unsigned long>(bytes), Memory::GlobalHeap, 64,
                                                      eMemMgrTag_FastMemAssets, false));
    if (!data)
        return false;
    std::memcpy(data, blob, static_cast<size_t>(bytes));
    size = bytes;
    return true;
}

void MemFastAlloc::Release()
{
    if (data)
        Memory::FreeGlobalHeap(data, Memory::GlobalHeap);
    Memory::Delete(Memory::GlobalHeap, this);
}

bool Blobloid::InitFromAddArg(const BlobAddArg& arg)
{
    wmlTypeID = arg.wmlTypeID;
    blobSize = arg.blobSize;
    memHandle = arg.blobHandle;
    subType = arg.subType;
    // The flag starts cleared because the union holds the block's handle at first; CustomAllocate
    // sets it once the copy exists.
    blobFlags = static_cast<uint8_t>(arg.blobFlags & ~BLOB_FLAG_CUSTOM_ALLOC);
    langID = arg.langID;
    domRefMaskList = 0;
    memOwnerRefMask = 0;
    domainActive = false;
    return !arg.customAlloc || CustomAllocate(arg.customAlloc);
}

bool Blobloid::CustomAllocate(BlobCustomAlloc* alloc)
{
    if (!alloc->Allocate(BlobData(), blobSize))
    {
        alloc->Release();
        return false;
    }
    // The block goes only after the copy succeeded, and before customAlloc overwrites its handle
    // in the union. After a failed copy the handle stays, so Done can still release it.
    if (memHandle)
    {
        memHandle->Unlock();
        DynaMem::Release(memHandle);
    }
    customAlloc = alloc;
    blobFlags |= BLOB_FLAG_CUSTOM_ALLOC;
    return true;
}

void Blobloid::Done()
{
    if (blobFlags & BLOB_FLAG_CUSTOM_ALLOC)
        customAlloc->Release();
    else if (memHandle)
    {
        memHandle->Unlock();
        DynaMem::Release(memHandle);
    }
    memHandle = nullptr;
    blobFlags &= static_cast<uint8_t>(~BLOB_FLAG_CUSTOM_ALLOC);
}

void* Blobloid::BlobData() const
{
    if (blobFlags & BLOB_FLAG_CUSTOM_ALLOC)
        return customAlloc->Data();
    return memHandle ? memHandle->Data() : nullptr;
}

void Blobloid::AddDomainRef(uint16_t mask)
{
    domRefMaskList |= mask;
    // Holds when this domain is the sole holder: 0x0002 added to an empty list becomes owner,
    // 0x0004 added after it does not.
    if (domRefMaskList == mask)
        memOwnerRefMask = mask;
}

void Blobloid::RemDomainRef(uint16_t mask)
{
    domRefMaskList &= static_cast<uint16_t>(~mask);
    memOwnerRefMask &= static_cast<uint16_t>(~mask);
    // Example: list 0x0006 with owner 0x0002 loses 0x0002, so 0x0004 becomes owner. With only bit
    // 15 left the owner stays 0.
    if (memOwnerRefMask == 0 && domRefMaskList != 0)
    {
        // The lowest remaining domain of bits 0-14 becomes the owner.
        for (int bit = 0; bit < 15; ++bit)
        {
            if (domRefMaskList & (1u << bit))
            {
                memOwnerRefMask = static_cast<uint16_t>(1u << bit);
                break;
            }
        }
    }
}

bool Blobloid::DoOverWrite(const BlobAddArg& arg) const
{
    return langID != arg.langID && langID < 1024;
}

} // namespace Domains
