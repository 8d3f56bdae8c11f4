// Finding the record behind a collision-mesh blob's header.
#include "Engine/Physics/CollisionMeshBlob.h"

#include "Shared/Assets/BigEndian.h"

void* xHavok_GetCollMeshBlobData(void* blob, size_t blobSize)
{
    if (!blob || blobSize < 8 || Endian::LoadBig<uint32_t>(blob) != kCollMeshBlobTag)
        return blob;
    const uint64_t packfileSize = Endian::LoadBig<uint32_t>(static_cast<char*>(blob) + 4);
    if (blobSize < kCollMeshBlobHeaderSize || packfileSize > blobSize - kCollMeshBlobHeaderSize)
        return nullptr;
    return static_cast<char*>(blob) + kCollMeshBlobHeaderSize + packfileSize;
}
