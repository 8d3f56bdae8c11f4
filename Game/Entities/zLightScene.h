// The older engine's lights in the scene's lifecycle: the scene's light storage
// at set-up, links after loading, the per-frame update and the scene exit.
#pragma once

// Installs the light duties of the scene steps (at start-up).
void zLightInstallSceneDuties();
