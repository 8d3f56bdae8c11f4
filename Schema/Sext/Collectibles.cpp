// Registration of the pick-up records, under their type names.
#include "Schema/Sext/Collectibles.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(zFloatingCollectibleAsset, "FloatingCollectible", 176);
QX_RECORD(zFloatingCollectibleSpawnerAsset, "FloatingCollectibleSpawner", 208);
QX_RECORD(CollectibleSpawnerAsset, "CollectibleSpawner", 64);
QX_RECORD(FloatingCollectibleGroup, "FloatingCollectibleGroup", 24);
QX_RECORD(BadgePoint, "BadgePoint", 20);

} // namespace Sext
