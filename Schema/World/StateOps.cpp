// Registration of the console ops that open the generic shaders' state-op
// tables, so that the tools write them from their readable form.
#include "Schema/World/StateOps.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(Wii_ShaderStateOp, "Wii_ShaderStateOp", 12);
QX_RECORD(Wii_MaterialStateOp, "Wii_MaterialStateOp", 22);
QX_RECORD(Wii_GeometryStateOp, "Wii_GeometryStateOp", 72);

} // namespace World
