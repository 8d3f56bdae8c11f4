// The older engine's model system in the scene's lifecycle: the pools of
// reference-model animations, the model system's set-up and the frame-rate
// estimate that limits the enabled reference animations; the models of
// objects for update culling.
#pragma once

// Installs the model duties of the scene steps and the scene's model call for
// update culling (at start-up).
void zModelInstallSceneDuties();
