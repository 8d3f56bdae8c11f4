// The world objects the demo places before the world-objects subsystem is
// built: the stand-in tiki, hit button and projectile manager installed into
// the scene's set-up, the game modules and the seams through which the hero
// and combat reach them.
#pragma once

void zWorldObjectsInstall();
void zWorldObjectsRemove();
