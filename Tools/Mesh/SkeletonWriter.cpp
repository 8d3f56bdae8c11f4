// Skeleton blobs with their transform-to-group map.
#include "Tools/Mesh/SkeletonWriter.h"

#include "Schema/World/SkeletonAsset.h"
#include "Tools/Records/RecordJson.h"

#include <cstring>

namespace Tools {

Bytes WriteSkeletonBlob(const nlohmann::json& record, const std::vector<int8_t>& transformToGroupMap)
{
    const Schema::RecordType* type = Schema::FindRecordType("SkeletonBlob");
    Bytes bytes = WriteRecord(*type, record);
    const auto& blob = *reinterpret_cast<const World::SkeletonBlobAsset*>(bytes.data());
    const size_t skinCount = blob.skinCount.get();
    const size_t clustersAt = sizeof(World::SkeletonBlobAsset) + 4 * blob.evalCount.get() + 4 * blob.groupCount.get();
    const size_t mapAt = clustersAt + sizeof(World::SkinCluster) * skinCount;
    // The record writer puts what the clusters point at right after them: make
    // room for the map there (keeping the arrays' 4-byte alignment) and move
    // the clusters' offsets past it.
    const size_t room = RoundUp(int64_t(transformToGroupMap.size()), 16);
    if (room == 0)
        return bytes;
    bytes.insert(bytes.begin() + mapAt, room, 0);
    std::memcpy(bytes.data() + mapAt, transformToGroupMap.data(), transformToGroupMap.size());
    for (size_t c = 0; c < skinCount; ++c)
    {
        uint8_t* cluster = bytes.data() + clustersAt + sizeof(World::SkinCluster) * c;
        for (int p = 0; p < 6; ++p) // the six offsets that open a cluster
        {
            const uint32_t offset = Endian::LoadBig<uint32_t>(cluster + 4 * p);
            if (offset >= mapAt)
                Endian::StoreBig<uint32_t>(cluster + 4 * p, static_cast<uint32_t>(offset + room));
        }
    }
    return bytes;
}

} // namespace Tools
