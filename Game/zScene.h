// The scene store of the older engine: the scene's objects and their look-up by
// uid. (The per-type lists, the update list and the lifecycle are the scene
// store's own work and come with it; only the look-up exists so far.)
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xScene.h"

#include <cstdint>

struct zScene : xScene
{
};

// The live older-engine object of a uid; null when none (or when the uid's asset
// has no live object, or one of another family).
xBase* zSceneFindObject(uint64_t id);
// The object of a name: its uid from the names' table (xUIDMgrFindUID of the
// name's xStrHash).
xBase* zSceneFindObject(const char* name);
