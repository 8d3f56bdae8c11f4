// The cameras' part in the game frame: what the frame asks of them (the paused
// refresh of viewport 0's camera, the player constrainer's tether and walls)
// and their scene duty (the constrainer's values at scene start).
#pragma once

// Installs them at start-up, saying once what of the cameras is not built yet.
void zCamerasInstall();
void zCamerasRemove();
