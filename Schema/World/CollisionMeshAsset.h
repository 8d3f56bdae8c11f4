// The collision-mesh record (type CollisionMeshBlob). It lies past its blob's
// 16-byte "HAVK" header and the physics kit's packfile (xHavok_GetCollMeshBlobData
// finds it), and its offsets count from its own start.
#pragma once

#include "Shared/Assets/Fields.h"

namespace World {

// One TriangleInfo record per triangle of the mesh follows the record, indexed by
// the triangle's shape key (the packfile knows how many).
struct CollisionMeshBlobAsset
{
    be<uint32_t> unread[2];
    be<float> AABBCenter[3];
    be<float> AABBExtents[3];
    be<int32_t> numSurfaces;
    Pointer32<Sext::uid> surfaces; // surface assets

    template <class V>
    void VisitFields(V& v)
    {
        v("unread", unread);
        v("AABBCenter", AABBCenter);
        v("AABBExtents", AABBExtents);
        v.Counted("surfaces", surfaces, numSurfaces);
    }
};
static_assert(sizeof(CollisionMeshBlobAsset) == 40);

} // namespace World
