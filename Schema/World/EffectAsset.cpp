// Registration of the effect record.
#include "Schema/World/EffectAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(EffectAsset, "Effect", 36);

} // namespace World
