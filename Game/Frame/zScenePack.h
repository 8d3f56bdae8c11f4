// The scene's side of the scene-pack service: starting a scene pack's load and
// stepping it.
#pragma once

#include <cstdint>

// Registers the pack and starts its load (xSTPreLoadScene; an empty path is no
// path). False only when the pack could not be started and flags bit 0 or 1 is
// set (a part of a scene); a pack with flags 0 is optional.
bool zSceneLoadPackFile(uint32_t sceneID, int flags, bool unused, const char* path);
// One step of the registered packs' loads; true when none is still waiting.
bool zSceneLoadPackFileStep(uint32_t sceneID, int flags);
