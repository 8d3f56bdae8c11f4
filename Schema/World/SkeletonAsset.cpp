// Registration of the skeleton blob.
#include "Schema/World/SkeletonAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(SkeletonBlobAsset, "SkeletonBlob", 12);

} // namespace World
