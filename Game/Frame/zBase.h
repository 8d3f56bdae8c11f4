// The children of an object, for the walks through nested groups that trigger
// entities make: a group's item slots. (NPCs have children too; they come with
// the NPCs, and until then no NPC is live.)
#pragma once

#include "Core/x/xBase.h"

// A group's capacity; 0 for anything else.
int zBase_GetChildrenBaseCount(xBase* base);
// Child i: a group's item i when it is a live object; null for an item that is
// only an asset's data (it is no object), an empty slot, or anything else.
xBase* zBase_GetChildBase(xBase* base, int i);
