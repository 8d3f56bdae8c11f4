// Registration of the trigger and volume records. The shape-trigger record is
// also registered under its own name, the key by which it is fixed when nested.
#include "Schema/Sext/Triggers.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(TriggerOGBase, "TriggerOGBase", 96);
QX_RECORD(zTriggerAsset, "TriggerOG", 96);
QX_RECORD(TriggerEntityAsset, "TriggerEnt", 112);
QX_RECORD(TriggerPhantomAsset, "TriggerPhantom", 160);
QX_RECORD(zPolygonalVolumeAsset, "PolygonalVolume", 32);

} // namespace Sext
