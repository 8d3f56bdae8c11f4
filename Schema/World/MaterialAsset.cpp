// Registration of the material records.
#include "Schema/World/MaterialAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(MaterialAsset, "Material", 24);

} // namespace World
