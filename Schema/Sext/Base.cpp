// Registration of the base and link records.
#include "Schema/Sext/Base.h"

#include "Schema/RecordType.h"

namespace Sext {

// Records whose fix is only the header's.
QX_RECORD(xBaseAsset, "xBaseAsset", 16);
QX_RECORD(xBaseScene, "xBaseScene", 16);
QX_RECORD(xBaseEnt, "xBaseEnt", 16);
QX_RECORD(xBaseAsset, "Surface", 16);
QX_RECORD(xBaseAsset, "SoundEntity", 16);
QX_RECORD(xBaseAsset, "UIText", 16);
QX_RECORD(xBaseAsset, "zUI", 16);
QX_RECORD(xBaseAsset, "zUIMessageTarget", 16);
QX_RECORD_KEY(xBaseAsset, "InteractionQV", 0xDD3934B5, 16);
QX_RECORD_KEY(xBaseAsset, "InteractionQvWithIcons", 0x68BE2413, 16);

QX_RECORD(LinkAsset, "LinkAsset", 8);
QX_RECORD(LinkAssetBaseNew, "LinkAssetBaseNew", 40);

} // namespace Sext
