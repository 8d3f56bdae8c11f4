// Registration of the physics data records under the keys by which the any-type
// fix reaches them.
#include "Schema/Sext/Physics.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(PhysicsDataStruct, "PhysicsDataStruct", 84);
QX_RECORD(RenderedPhysicsModelAsset, "RenderedPhysicsModel", 112);

} // namespace Sext
