// Registration of the entity records, under their type names; the entity part is
// also registered under its own name, the key by which it is fixed when nested.
#include "Schema/Sext/Entities.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(xEntAssetField, "xEntAsset", 256);
QX_RECORD(xEntPlayerAsset, "Player", 320);
QX_RECORD(PlayerTemplate, "PlayerTemplate", 80);
QX_RECORD(xPlatformAsset, "Platform", 352);
QX_RECORD(xSimpleObjAsset, "SimpleObject", 288);
QX_RECORD(BSP, "BSP", 272);
QX_RECORD(SurfaceGamePlay, "SurfaceGamePlay", 168);

} // namespace Sext
