// The floating collectibles, spawners and the collectible instancer put in
// place at start-up: their set-up, update, reset, exit and save in the scene's
// tables and steps, the instancer's step among the effects, the requests of
// objects that drop collectibles, what the pointer players ask of collectibles
// and tikis, and their part of the state dump.
#pragma once

void zCollectibleKindsInstall();
void zCollectibleKindsRemove();
