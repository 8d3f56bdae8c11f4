// Registration of the destructible, explosive, POW and breakaway records, under
// their type names.
#include "Schema/Sext/Breakables.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(DestructibleAsset, "Destructible", 80);
QX_RECORD(ExplosiveObject, "ExplosiveObject", 304);
QX_RECORD(ExplosiveProperties, "ExplosiveProperties", 64);
QX_RECORD(zPOWObjectAsset, "POWObject", 120);
QX_RECORD(zPOWGroupAsset, "POWGroup", 160);
QX_RECORD(zBreakawayPlatformAsset, "BreakawayPlatform", 288);
QX_RECORD(zRandomModelListAsset, "RandomModelList", 32);

} // namespace Sext
