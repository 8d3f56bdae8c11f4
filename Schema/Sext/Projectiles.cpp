// Registration of the projectile and laser records, under their type names.
#include "Schema/Sext/Projectiles.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(ProjectileAsset, "ProjectileAsset", 320);
QX_RECORD(ProjectileSpawner, "ProjectileSpawner", 80);
QX_RECORD(LaserTurret, "LaserTurret", 256);
// Only the offsets at 4 and 12 of a laser are known.
QX_RECORD(OffsetsAt4And12, "LaserAsset", 16);

} // namespace Sext
