// The driver/passenger tree of driven links. The world objects that drive and
// ride are not built yet: no object is in the tree, so there is nothing to
// remove, switch, reset or move.
#include "Core/x/xDrivenLink.h"

void zNeoDrivenLinkRemoveChild(World::xOGEntity*) {}

void zNeoDrivenLinkDriveStatus(World::xOGEntity*, bool) {}

void zNeoDrivenLinkDriveReset(World::xOGEntity*) {}

void zNeoDrivenLinkMoved(World::xOGEntity*, bool) {}
