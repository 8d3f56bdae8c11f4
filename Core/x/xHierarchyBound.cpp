// Hierarchy bounds.
#include "Core/x/xHierarchyBound.h"

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace {

// Sizes and fills a bound's node array. Setup must run before Init: it fixes the room and the
// array, and Init then writes the table's bones and scaled radii into it. Both cut what does not
// fit and report it, so a node index stays below `maxCount`.
constexpr uint32_t kMaxNodes = 0xFF; // `count` and `maxCount` are bytes

uint32_t EntryCount(const xHierarchyBoundInitData* init)
{
    uint32_t n = 0;
    // A null table counts as empty; bones 3, -1, -2 count as two entries.
    while (init && init[n].bone >= -1)
        ++n;
    return n;
}

} // namespace

uint32_t xHierarchyBoundSetup(xHierarchyBound* bound, const xHierarchyBoundInitData* init, uint32_t extra,
                              void* memory)
{
    return xHierarchyBoundSetup(bound, EntryCount(init) + extra, memory);
}

uint32_t xHierarchyBoundSetup(xHierarchyBound* bound, uint32_t nodesNumber, void* memory)
{
    // Without the cut, 300 nodes would wrap to 44 in the byte.
    if (nodesNumber > kMaxNodes)
    {
        OSReport("xHierarchyBoundSetup: %u nodes asked for; a bound holds at most %u\n", nodesNumber, kMaxNodes);
        nodesNumber = kMaxNodes;
    }
    const uint32_t bytes = nodesNumber * uint32_t(sizeof(xHierarchyNode));
    bound->maxCount = uint8_t(nodesNumber);
    bound->count = 0;
    bound->nodes = static_cast<xHierarchyNode*>(
        memory ? memory : xMemAlloc(Memory::GlobalHeap, bytes, 0, eMemMgrTag_HierarchyBound));
    // With no room, xHierarchyBoundInit's loop never touches the null array.
    if (!bound->nodes)
        bound->maxCount = 0;
    return bytes;
}

void xHierarchyBoundInit(xHierarchyBound* bound, const xHierarchyBoundInitData* init, float masterRadius,
                         int masterBone, float scale)
{
    uint32_t count = EntryCount(init);
    if (count > bound->maxCount)
    {
        OSReport("xHierarchyBoundInit: %u entries for a bound set up with %u nodes; the last %u are left out\n",
                 count, bound->maxCount, count - bound->maxCount);
        count = bound->maxCount;
    }
    bound->count = uint8_t(count);
    for (uint32_t i = 0; i < bound->maxCount; ++i)
    {
        xHierarchyNode& node = bound->nodes[i];
        std::memset(&node, 0, sizeof node);
        // Spare nodes stay zeroed, which leaves their bone at 0, not -1.
        if (i >= count)
            continue;
        node.bone = init[i].bone;
        node.sphere.r = scale * init[i].radius;
        node.userData = init[i].userData;
    }
    bound->master.center = xVec3{};
    bound->master.r = masterRadius * scale;
    bound->masterBone = int8_t(masterBone);
}
