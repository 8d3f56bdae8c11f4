// Search maps: the graphs that path finding searches, one per wall net and one
// per wall-net group of the scene, each built by the creator of its source type
// that navigation registers with the scene's depot.
#pragma once

#include "Game/zDepot.h"

struct zSearchMap;

using zSearchMapDepot = zDepot<zSearchMap, 4>;
