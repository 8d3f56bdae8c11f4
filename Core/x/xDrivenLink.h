// The driver/passenger tree of driven links as the base object reaches it: an
// object that leaves the tree, is switched on or off as a driver, is reset, or
// has moved (its passengers follow, and pass the move on unless told not to).
// The driven links are world objects and define these.
#pragma once

namespace World {
class xOGEntity;
}

void zNeoDrivenLinkRemoveChild(World::xOGEntity* object);
void zNeoDrivenLinkDriveStatus(World::xOGEntity* object, bool on);
void zNeoDrivenLinkDriveReset(World::xOGEntity* object);
void zNeoDrivenLinkMoved(World::xOGEntity* object, bool passOn);
