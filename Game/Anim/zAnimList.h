// Animation lists (type AnimList): a simple object's own small table from a list
// of blobs. Entry j makes "stop" state j and "loop" state j (two digits):
// "stop00" is the idle loop, the later "stop" states play once and go back to
// it, the "loop" states loop.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Animation.h"

struct xAnimTable;

// Usable entries: the name table has 40 "stop" and 40 "loop" names.
constexpr int kAnimListMaxEntries = 40;

class zAnimList : public World::xOGEntity
{
public:
    // Builds the table from the list (from the current memory level); entries
    // from the 41st on are ignored (reported).
    zAnimList(World::EntityHandleBase* handle, const Sext::AnimList* list);

    xAnimTable* atbl = nullptr; // null when the list's first entry names no blob
    int anused = 0;             // entries whose blob was found
};

// The state name of entry `index` (0 to 39): "stopNN" or "loopNN".
const char* zAnimListStateName(bool loop, int index);
