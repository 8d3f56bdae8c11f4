// The entity effects' part in the scene's lifecycle: the pools of effect
// records and shakes, made anew at every scene initialisation.
#pragma once

#include <cstdint>

// Effect records and shakes each scene holds.
constexpr uint32_t kSceneEffectRecords = 12;
constexpr uint32_t kSceneShakes = 3;

// Installs the entity effects' duties of the scene steps and the runner of the
// entities' effect lists (at start-up).
void zFFXInstallSceneDuties();
