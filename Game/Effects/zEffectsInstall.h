// The effects at start-up: the effect spawn pool behind the game's seam, the
// scene's duties of effects, and the set-up and update of placed effects.
#pragma once

void zEffectsInstall();
void zEffectsRemove();

// The older engine's frame step of effects (the scene's effect update): the
// trail ribbons, the effect spawn pool, then the collectible instancer's copies through the step
// the world objects install (null: none).
void xFXUpdate(float dt);
void xFXSetCollectibleStep(void (*step)(float dt));
