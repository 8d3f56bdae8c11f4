// The animation system's part in the scene's lifecycle: the pool of animation
// players and the pools of temporary states and transitions, sized by the
// scene's NPC bases; the animations' sound and effect events, emptied when the
// world is set up, and their sounds stopped when the systems exit.
#pragma once

#include <cstdint>

// Installs the animation duties of the scene steps (at start-up) and says once
// which of the animation's services still stand in.
void zAnimInstallSceneDuties();

// Temporary states and transitions each scene holds: two for every NPC base
// (the NPC manager's count of NPC and NPC group bases) and 48.
uint32_t zAnimTempPoolCount();
