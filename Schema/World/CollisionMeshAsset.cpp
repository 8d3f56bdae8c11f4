// Registration of the collision-mesh record.
#include "Schema/World/CollisionMeshAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(CollisionMeshBlobAsset, "CollisionMesh", 40);

} // namespace World
