// The triggers, polygonal volumes, checkpoints and portals put in place at
// start-up: their set-up, update and scene-exit work in the scene's tables and
// steps, and the answers the players and the game frame ask of them through
// their seams.
#pragma once

void zTriggerKindsInstall();
void zTriggerKindsRemove();
