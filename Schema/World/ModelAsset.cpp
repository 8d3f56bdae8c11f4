// Registration of the model prototype.
#include "Schema/World/ModelAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(ModelPrototypeAsset, "Model", 96);

} // namespace World
