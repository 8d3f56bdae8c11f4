// The driver/passenger tree of driven links as the base object reaches it: an
// object that leaves the tree, is switched on or off as a driver, is reset, or
// has moved (its passengers follow, and pass the move on unless told not to).
// The driven links are world objects and define these.
#pragma once

#include <cstdint>

namespace World {
class xOGEntity;
}
class zNeoDrivenLink;
struct xMat4x3;

// Links `child` as a passenger of `parent` with the relative matrix, link
// flags, the driver's yaw at attachment (radians) and a bone (-1: none); the
// passenger's link, or null when none was made.
zNeoDrivenLink* zNeoDrivenLinkAddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3* relMat,
                                       uint32_t flags, float givenYaw, int newBone);
// The driver that a passenger's link hangs from; null for a null link or
// while the driven links are not built.
World::xOGEntity* zNeoDrivenLinkDriver(const zNeoDrivenLink* link);
void zNeoDrivenLinkRemoveChild(World::xOGEntity* object);
void zNeoDrivenLinkDriveStatus(World::xOGEntity* object, bool on);
void zNeoDrivenLinkDriveReset(World::xOGEntity* object);
void zNeoDrivenLinkMoved(World::xOGEntity* object, bool passOn);
