// Hierarchy bounds: a master sphere and a set of spheres attached to bones,
// used as a coarse hit volume. The owner sets a bound up once from a table of
// bones and radii (or a node count), initialises it, and moves the centres with
// the skeleton itself.
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

struct xHierarchyNode
{
    xSphere sphere;
    uint16_t userData;
    int8_t bone;
};

struct xHierarchyBound
{
    xSphere master;
    xHierarchyNode* nodes;
    uint8_t count;    // nodes in use
    uint8_t maxCount; // nodes allocated
    int8_t masterBone;
};

// One entry of a caller's table; the table ends at the first entry whose bone
// is below -1 (-1 is an ordinary entry, -2 ends it).
struct xHierarchyBoundInitData
{
    int8_t bone;
    float radius;
    uint16_t userData;
};

// Room for the table's entries and `extra` more: `maxCount` = entries + extra,
// the nodes in `memory` when given (it must hold the size returned), else
// zeroed from the current memory level. Returns the node array's size in bytes.
// A table longer than a bound can count (255 nodes) is cut there, reported.
uint32_t xHierarchyBoundSetup(xHierarchyBound* bound, const xHierarchyBoundInitData* init, uint32_t extra,
                              void* memory);
// The same for `nodesNumber` nodes.
uint32_t xHierarchyBoundSetup(xHierarchyBound* bound, uint32_t nodesNumber, void* memory);

// Node i takes entry i's bone and user data, radius `scale` x its radius and a
// zero centre; the other nodes are zeroed; the master sphere has a zero centre
// and radius `masterRadius` x `scale`. Entries beyond the nodes set up are
// refused with a report (the bound keeps its first `maxCount`).
void xHierarchyBoundInit(xHierarchyBound* bound, const xHierarchyBoundInitData* init, float masterRadius,
                         int masterBone, float scale);
