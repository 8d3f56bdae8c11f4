// Search maps and their creators.
#include "Game/Nav/zSearchMap.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zWallNet.h"

#include <new>

namespace {

// Null means either a count of zero or less, or no memory, so callers must check the count to tell
// them apart. No constructor runs on the elements; the caller fills them in.
template <class T>
T* SearchAlloc(int count)
{
    return count > 0 ? static_cast<T*>(xMemAlloc(Memory::GlobalHeap, unsigned(count) * sizeof(T), 0,
                                                 eMemMgrTag_AI_Search))
                     : nullptr;
}

// A map of `count` nodes numbered from 0; null when memory is short.
zSearchMap* NewMap(xBase* source, int count)
{
    zSearchMap* map = SearchAlloc<zSearchMap>(1);
    if (!map)
        return nullptr;
    map->id = source->id;
    map->source = source;
    map->nodeCount = count;
    map->nodes = SearchAlloc<zSearchMapNode>(count);
    // A source without triangles or nets still gets a valid map, with no nodes and a null array.
    if (count > 0 && !map->nodes)
        return nullptr;
    // A node's number equals its place in the array, which is also the triangle or net index in
    // the source. The link count starts at 0 because SetLinks uses it as its write position.
    for (int i = 0; i < count; ++i)
        map->nodes[i] = {i, 0, nullptr};
    return map;
}

// Gives a node one link for each target marked in `marked` (in target order).
bool SetLinks(zSearchMap* map, zSearchMapNode& node, const bool* marked, xBase* const* linkData)
{
    int count = 0;
    for (int j = 0; j < map->nodeCount; ++j)
        count += marked[j];
    // A node nothing leads out of keeps its null link array, and that counts as success.
    if (count == 0)
        return true;
    node.links = SearchAlloc<zSearchMapLink>(count);
    if (!node.links)
        return false;
    for (int j = 0; j < map->nodeCount; ++j)
    {
        // With nodes 1 and 3 marked out of four, links[0] leads to node 1 and links[1] to node 3.
        // The links point into the node array, so it must stay where it is.
        if (marked[j])
            node.links[node.linkCount++] = {&map->nodes[j], linkData[j]};
    }
    return true;
}

// Links lacking a start or end marker are passed over, so the callbacks can read both positions
// unchecked.
template <class F>
void ForEachNavLink(F&& f)
{
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zNavLink>(zNavLink::kType, [&](zNavLink* link) {
            if (link->start && link->end)
                f(link);
        });
}

} // namespace

int zSearchMapCreator::GetItemCount() const
{
    int count = 0;
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach(GetSourceAssetType(), [&](xBase*) { ++count; });
    return count;
}

// Counts along the same scene walk as GetItemCount, so indexes from 0 to that count less one find
// an object as long as the scene's objects do not change in between. Any other index gives null.
xBase* zSearchMapCreator::Source(int index) const
{
    xBase* found = nullptr;
    int i = 0;
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach(GetSourceAssetType(), [&](xBase* object) {
            if (i++ == index)
                found = object;
        });
    return found;
}

zSearchMap* zSearchMapCreatorNavMesh::Create(int index, uint64_t& sourceID)
{
    // Cleared first and set only on success, so a failed call does not leave the map of an earlier
    // one here.
    item = nullptr;
    zWallNet* net = xBaseCast<zWallNet>(Source(index));
    if (!net)
        return nullptr;
    zSearchMap* map = NewMap(net, net->NumTriangles());
    if (!map)
        return nullptr;
    for (int i = 0; i < map->nodeCount; ++i)
    {
        // Indexed by triangle number, so the net may have at most kNoTriangle triangles. Link data
        // left null stands for a plain shared edge.
        bool marked[zWallNet::kNoTriangle] = {};
        xBase* linkData[zWallNet::kNoTriangle] = {};
        for (int k = 0; k < 3; ++k)
        {
            const int across = net->GetTriConx(i, k);
            if (across != zWallNet::kNoTriangle)
                marked[across] = true;
        }
        // A link joins its start triangle to its end; its end to its start too
        // when it is two-way. A later link to the same triangle replaces one before.
        ForEachNavLink([&](zNavLink* link) {
            const int a = net->FindTriangleID(link->start->pos);
            const int b = net->FindTriangleID(link->end->pos);
            // A link with an end outside this net, or with both ends in one triangle, adds nothing
            // to this map.
            if (a == zWallNet::kNoTriangle || b == zWallNet::kNoTriangle || a == b)
                return;
            // For a link from triangle 4 to 9, node 4 gets 9 as its target, node 9 gets 4 only if
            // the link is two-way, and other nodes get -1.
            const int other = i == a ? b : (i == b && (link->Flags() & NAVLINK_TWO_WAY)) ? a : -1;
            // If the two triangles are also neighbours, the link takes the place of their plain
            // edge in this direction, as each target has one entry.
            if (other >= 0)
                marked[other] = true, linkData[other] = link;
        });
        if (!SetLinks(map, map->nodes[i], marked, linkData))
            return nullptr;
    }
    sourceID = net->id;
    item = map;
    return map;
}

zSearchMap* zSearchMapCreatorNavMeshGroup::Create(int index, uint64_t& sourceID)
{
    item = nullptr;
    zWallNetGroup* group = xBaseCast<zWallNetGroup>(Source(index));
    if (!group)
        return nullptr;
    zSearchMap* map = NewMap(group, group->count);
    if (!map)
        return nullptr;
    const int n = group->count;
    // The links between the nets, row: from, column: to; later links overwrite.
    const unsigned matrixBytes = unsigned(n) * unsigned(n) * sizeof(xBase*) + unsigned(n) * sizeof(bool);
    // One temporary block holds the n by n pointers and, behind them, a row of n flags; the
    // pointers come first to keep their alignment. With 3 nets, 8-byte pointers and 1-byte flags
    // that is 75 bytes. An empty group takes no block, and the loops below then do nothing.
    void* scratch = n > 0 ? xMemPushTemp(matrixBytes) : nullptr;
    if (n > 0 && !scratch)
        return nullptr;
    auto** connections = static_cast<xBase**>(scratch);
    bool* marked = reinterpret_cast<bool*>(connections + size_t(n) * size_t(n));
    for (int i = 0; i < n * n; ++i)
        connections[i] = nullptr;
    ForEachNavLink([&](zNavLink* link) {
        const int a = group->GetIndexOfWallNet(group->FindWallNetWithPos(link->start->pos));
        const int b = group->GetIndexOfWallNet(group->FindWallNetWithPos(link->end->pos));
        // Both indexes must name a net before they address the matrix; links that stay within one
        // net belong to that net's own map.
        if (!group->GetWallNet(a) || !group->GetWallNet(b) || a == b)
            return;
        // With 3 nets, a link from net 0 to net 2 goes to entry 2, and a two-way one also to entry
        // 6.
        connections[a * n + b] = link;
        if (link->Flags() & NAVLINK_TWO_WAY)
            connections[b * n + a] = link;
    });
    bool built = true;
    for (int i = 0; i < n && built; ++i)
    {
        for (int j = 0; j < n; ++j)
            marked[j] = connections[i * n + j] != nullptr;
        // Row i of the matrix serves directly as the link data of node i.
        built = SetLinks(map, map->nodes[i], marked, connections + size_t(i) * size_t(n));
    }
    // Popped before the result is tested, so a failed build gives the temporary block back too.
    if (scratch)
        xMemPopTemp(scratch);
    if (!built)
        return nullptr;
    sourceID = group->id;
    item = map;
    return map;
}

bool zSearchMapsBuild(zSearchMapDepot& depot)
{
    // Both creators are allocated with the size of the first, which holds only while the sizes are
    // equal.
    static_assert(sizeof(zSearchMapCreatorNavMesh) == sizeof(zSearchMapCreatorNavMeshGroup));
    depot.Clear();
    for (int kind = 0; kind < 2; ++kind)
    {
        void* block = xMemAlloc(Memory::GlobalHeap, unsigned(sizeof(zSearchMapCreatorNavMesh)), 0, eMemMgrTag_AI_Search);
        if (!block)
            return false;
        zSearchMapCreator* creator = kind == 0 ? static_cast<zSearchMapCreator*>(new (block) zSearchMapCreatorNavMesh)
                                               : new (block) zSearchMapCreatorNavMeshGroup;
        depot.RegisterCreator(creator);
    }
    // The creators look up their sources in the current scene, so its nets, groups and links must
    // exist by now.
    return depot.CreateItems();
}
