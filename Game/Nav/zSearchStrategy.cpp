// Search paths and the A* strategy.
#include "Game/Nav/zSearchStrategy.h"

#include "Platform/OS/OS.h"

#include <cmath>

// The tail counts from -1, so step 32 goes in while tail is 30 and makes it 31; the next call
// finds 31 + 1 >= 32 and is refused.
bool zSearchPath::AddStep(const zSearchMapNode* node, const zSearchMapLink* link)
{
    if (tail + 1 >= kMaxSteps)
        return false;
    path[++tail] = {node, link};
    return true;
}

template <class T>
bool zPoolArray<T>::Allocate(int count)
{
    // Gives back whatever an earlier call took, so the array can be allocated again; a count of
    // zero or less then leaves it empty and still succeeds.
    Free();
    if (count <= 0)
        return true;
    // Rounds up to whole blocks: with 4 elements to a block, a count of 10 gives (10 + 3) / 4 = 3
    // blocks.
    const unsigned blockCount = (unsigned(count) + kPerBlock - 1) / kPerBlock;
    // The table of blocks is one pool block too.
    if (blockCount * sizeof(T*) > zBTFactory::kPageSize)
        return false;
    blocks_ = static_cast<T**>(zBTFactory::Allocate(unsigned(blockCount * sizeof(T*))));
    if (!blocks_)
        return false;
    // Set before the blocks are taken, because Free works out the number of blocks from it; with 0
    // here, a failure halfway would give back the table but none of its blocks.
    capacity_ = count;
    for (unsigned b = 0; b < blockCount; ++b)
    {
        // The last block is only as large as the remainder: a count of 10 at 4 to a block takes 4,
        // 4 and 2.
        const unsigned elements = b + 1 < blockCount ? kPerBlock : unsigned(count) - b * kPerBlock;
        blocks_[b] = static_cast<T*>(zBTFactory::Allocate(unsigned(elements * sizeof(T))));
        if (!blocks_[b])
        {
            Free();
            return false;
        }
    }
    return true;
}

template <class T>
void zPoolArray<T>::Free()
{
    if (!blocks_)
        return;
    // Must round exactly as Allocate does. The table goes back last, since the block pointers are
    // read from it.
    const unsigned blockCount = (unsigned(capacity_) + kPerBlock - 1) / kPerBlock;
    for (unsigned b = 0; b < blockCount; ++b)
        zBTFactory::Destroy(static_cast<void*>(blocks_[b]));
    zBTFactory::Destroy(static_cast<void*>(blocks_));
    blocks_ = nullptr;
    capacity_ = 0;
}

// The member templates are defined in this source file, so other files can link only against the
// element types instantiated here.
template class zPoolArray<zSearchStrategyAStar::SearchNode>;
template class zPoolArray<zSearchStrategyAStar::SearchNode*>;

int zSearchSlotCount(int n)
{
    int slots = 1;
    while (slots < n)
        slots *= 2;
    return slots;
}

bool zSearchStrategyAStar::Init(int nodes)
{
    // The calculator is dropped here, so SetCostCalculator has to come after Init; the heuristic
    // is left as it was.
    costCalculator = nullptr;
    Reset();
    if (!Reserve(zSearchSlotCount(nodes)))
        return false;
    // May exceed the size asked for, since Reserve keeps a larger array it already holds. It is
    // still a power of two, because Reserve is only given such sizes.
    maxNodes = searchNodes.Capacity();
    open.Setup(eHeapType_Min, maxNodes, &heapStorage_);
    return true;
}

// Only ever grows. The node slots and the heap's array are taken and freed together, so the
// capacity of one stands for both. Growing loses the old contents, which Prepare fills in again.
bool zSearchStrategyAStar::Reserve(int slots)
{
    if (slots <= searchNodes.Capacity())
        return true;
    // Freed before the larger arrays are asked for, so that the pool can use this memory again for
    // them.
    heapStorage_.Free();
    if (searchNodes.Allocate(slots) && heapStorage_.Allocate(slots))
        return true;
    searchNodes.Free();
    heapStorage_.Free();
    return false;
}

void zSearchStrategyAStar::Prepare(const zSearchMap* searchMap, const zSearchMapNode* start,
                                   const zSearchMapNode* goalNode)
{
    map = searchMap;
    goal = goalNode;
    Reset();
    open.Clear();
    // Every node of the map needs a slot: the slots are sized to the map, a power
    // of two so that the home slot's mask spreads the ids.
    const int slots = zSearchSlotCount(map ? map->nodeCount : 0);
    if (!Reserve(slots))
    {
        OSReport("zSearchStrategyAStar: the behaviour-tree pool has no room for %d search nodes; "
                 "the search ends without a route\n",
                 slots);
        // With no slots both lookups answer -1, and a heap of capacity 0 takes no node, so nothing
        // touches the arrays that were not allocated.
        maxNodes = 0;
        open.Setup(eHeapType_Min, 0, &heapStorage_);
        isDone = true;
        return;
    }
    // The size for this map, not the full capacity: filling and looking up must use the same mask,
    // and a small map then clears only the slots it needs.
    maxNodes = slots;
    open.Setup(eHeapType_Min, slots, &heapStorage_);
    for (int i = 0; i < slots; ++i)
    {
        searchNodes[i] = {};
        heapStorage_[i] = nullptr;
    }
    for (int i = 0; map && i < map->nodeCount; ++i)
    {
        // Ids that share a home slot move on to the next free one: with 8 slots, ids 3 and 11 both
        // start at slot 3, and the second lands in 4.
        const int slot = FindEmptyNodeIndex(map->nodes[i].id);
        if (slot >= 0)
            searchNodes[slot].mapNode = &map->nodes[i];
    }
    // A null start, or one whose id is not in the map, ends the search at once without a route.
    const int first = start ? FindMatchingNodeIndex(start->id) : -1;
    if (first < 0)
    {
        isDone = true;
        return;
    }
    SearchNode& node = searchNodes[first];
    node.g = 0.0f;
    // Without a heuristic h is 0, and nodes are expanded in order of cost from the start alone.
    node.h = calcHeuristic ? calcHeuristic->CalculateHeuristic(map, start, goal) : 0.0f;
    node.f = node.g + node.h;
    AddToOpen(&node);
}

void zSearchStrategyAStar::Step()
{
    if (isDone)
        return;
    SearchNode* best = GetBestFromOpen();
    if (!best)
    {
        isDone = true;
        return;
    }
    // The goal is tested when it leaves the heap, not when it is first reached, so a cheaper way
    // to it found in the meantime still counts.
    if (best->mapNode == goal)
    {
        best->pathNext = nullptr;
        best->pathLink = nullptr;
        SearchNode* child = best;
        // Parents lead from the goal back to the start; this walk turns them round into pathNext.
        // Search nodes do not keep the link they were reached by, so it is looked up among the
        // parent's links.
        for (SearchNode* parent = best->parent; parent; child = parent, parent = parent->parent)
        {
            parent->pathNext = child;
            parent->pathLink = nullptr;
            const zSearchMapNode& from = *parent->mapNode;
            for (int i = 0; i < from.linkCount && !parent->pathLink; ++i)
            {
                if (from.links[i].target == child->mapNode)
                    parent->pathLink = &from.links[i];
            }
        }
        pathStart = child;
        isDone = true;
        return;
    }
    const zSearchMapNode& from = *best->mapNode;
    for (int i = 0; i < from.linkCount; ++i)
    {
        const zSearchMapLink& link = from.links[i];
        const int slot = FindMatchingNodeIndex(link.target->id);
        if (slot < 0 || !costCalculator)
            continue;
        SearchNode* next = &searchNodes[slot];
        // A link of a node to itself (a triangle named its own neighbour) would
        // make the node, neither open nor closed while it is expanded, its own parent.
        if (next == best)
            continue;
        const float cost = costCalculator->CalculateCost(map, &from, &link, best->userData, next->userData);
        const float g = best->g + cost;
        // -1 refuses the link; so does any cost that is no finite amount of zero
        // or more (a net whose points are not finite numbers): with such costs
        // the parents could come round in a loop.
        if (!(cost >= 0.0f) || !std::isfinite(g))
            continue;
        if (IsInClose(next) || IsInOpen(next))
        {
            // On a tie the earlier parent stays. This also keeps links of zero cost from making a
            // loop of parents.
            if (next->g <= g)
                continue;
            next->g = g;
            next->f = g + next->h;
            next->parent = best;
            if (IsInClose(next))
            {
                // A closed node reached more cheaply is opened again, so that its neighbours get
                // the lower cost too: closed at g 10 and now reached at 7, it returns to the heap.
                next->flags &= ~SearchNode::kClosed;
                AddToOpen(next);
            }
            else
                ResortInOpen(next);
            continue;
        }
        next->g = g;
        next->h = calcHeuristic ? calcHeuristic->CalculateHeuristic(map, next->mapNode, goal) : 0.0f;
        next->f = g + next->h;
        next->parent = best;
        AddToOpen(next);
    }
    best->flags |= SearchNode::kClosed;
}

// Clears only the outcome. The slots and the heap keep the old search, so Prepare must run before
// stepping a new one.
void zSearchStrategyAStar::Reset()
{
    isDone = false;
    pathStart = nullptr;
}

bool zSearchStrategyAStar::GetPath(zSearchPath* path) const
{
    if (!isDone || !pathStart || !path)
        return false;
    path->tail = -1;
    path->completePath = false;
    path->map = map;
    bool added = false;
    for (const SearchNode* node = pathStart; node; node = node->pathNext)
    {
        // A route of 40 steps stops at the 33rd: the path keeps the first 32, completePath is
        // false and so is the answer. The last step kept then still has its link to the one that
        // did not fit.
        added = path->AddStep(node->mapNode, node->pathLink);
        if (!added)
            break;
    }
    path->completePath = added;
    return added;
}

void zSearchStrategyAStar::Cleanup()
{
    searchNodes.Free();
    heapStorage_.Free();
    open.Setup(eHeapType_Min, 0, &heapStorage_);
    maxNodes = 0;
    map = nullptr;
    goal = nullptr;
    Reset();
}

void zSearchStrategyAStar::AddToOpen(SearchNode* node)
{
    if (!node)
        return;
    node->flags |= SearchNode::kOpen;
    // The flags keep a node from being in the heap twice, so a heap as large as the slot table has
    // room for all of them.
    open.Add(node);
}

zSearchStrategyAStar::SearchNode* zSearchStrategyAStar::GetBestFromOpen()
{
    SearchNode* best = open.RemoveRoot();
    if (best)
        best->flags &= ~SearchNode::kOpen;
    return best;
}

void zSearchStrategyAStar::ResortInOpen(SearchNode* node)
{
    // The heap compares f, so the caller must have stored the new f before this call.
    open.Resort(node);
}

// Open addressing from the home slot id AND (slots - 1), wrapping; -1 after a
// full turn. Slots are never emptied during a search, so an empty slot also
// ends the look for an id.
namespace {

template <class Match>
int ProbeSlots(const zPoolArray<zSearchStrategyAStar::SearchNode>& nodes, int slots, int id, Match&& match)
{
    if (slots <= 0)
        return -1;
    for (int n = 0, slot = id & (slots - 1); n < slots; ++n, slot = (slot + 1) & (slots - 1))
    {
        const zSearchMapNode* node = nodes[slot].mapNode;
        // Tested before the null check below, because FindEmptyNodeIndex matches exactly the null
        // slot that ends a look for an id.
        if (match(node))
            return slot;
        if (!node)
            return -1;
    }
    return -1;
}

} // namespace

int zSearchStrategyAStar::FindEmptyNodeIndex(int id) const
{
    return ProbeSlots(searchNodes, maxNodes, id, [](const zSearchMapNode* node) { return !node; });
}

int zSearchStrategyAStar::FindMatchingNodeIndex(int id) const
{
    return ProbeSlots(searchNodes, maxNodes, id, [id](const zSearchMapNode* node) { return node && node->id == id; });
}
