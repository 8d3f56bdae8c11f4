// Registration of the springboard and catapult records, under their type names.
#include "Schema/Sext/Launchers.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(Springboard, "Springboard", 80);
QX_RECORD(Catapult, "Catapult", 56);

} // namespace Sext
