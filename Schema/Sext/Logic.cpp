// Registration of the logic widget records.
#include "Schema/Sext/Logic.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(xTimerAsset, "Timer", 40);

} // namespace Sext
