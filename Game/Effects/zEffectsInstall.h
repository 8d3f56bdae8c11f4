// The effects at start-up: the effect spawn pool behind the game's seam, the
// scene's duties of effects, and the set-up and update of placed effects.
#pragma once

void zEffectsInstall();
void zEffectsRemove();
