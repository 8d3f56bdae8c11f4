// Registration of the navigation and player-AI records under their type names.
#include "Schema/Sext/Navigation.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(zWallNetAsset, "WallNet", 80);
QX_RECORD(WallNetGroup, "WallNetGroup", 24);
QX_RECORD(NavMarker, "NavMarker", 40);
QX_RECORD(NavLink, "NavLink", 48);
QX_RECORD(PlayerAICommand, "PlayerAICommand", 40);
QX_RECORD(PlayerAICommandGroup, "PlayerAICommandGroup", 32);

} // namespace Sext
