// Registration of the template instance record.
#include "Schema/World/TemplateAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(TemplateAsset, "TemplateInst", 40);

} // namespace World
