// The header of a collision-mesh blob: 'HAVK', the physics packfile's size, a
// count and a cache word, 16 bytes, followed by the packfile and then the
// collision-mesh record.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCollMeshBlobTag = 0x4841564B; // "HAVK"
constexpr size_t kCollMeshBlobHeaderSize = 16;

// The address of a blob's record: for a collision-mesh blob the address past its
// header and packfile, for any other blob the blob itself. Null for a null blob,
// and for a collision-mesh blob whose header claims more than its `blobSize` bytes.
void* xHavok_GetCollMeshBlobData(void* blob, size_t blobSize);
