// The behaviour-tree builder.
#include "Game/AI/zBTBuilder.h"

#include "Core/x/xMemMgr.h"
#include "Engine/Memory/Allocators.h"
#include "Game/AI/zBTComposites.h"
#include "Game/AI/zBTDecorators.h"
#include "Game/AI/zBTLeaves.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/BehaviorTree.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// Turns a behaviour-tree asset into linked node objects, or refuses the whole tree with one
// report. Build sizes a scratch hash table with one record per node. ParseAsset fills it and uses
// the edges to give each node its parent. BuildNodes then makes the node objects and links them.
// The table, its size and the tree id are static and shared by these steps, so builds must not
// overlap or nest, and Find gives nothing once Build has returned.
zBTBuilder::NodeRecord* zBTBuilder::nodeRecords = nullptr;
int zBTBuilder::nodeCount = 0;
uint64_t zBTBuilder::currentTreeID = 0;

namespace {

// Node and tree memory lives in the scene's memory level with the trees' tag.
template <class T>
T* NewInLevel()
{
    void* p = xMemAlloc(Memory::GlobalHeap, sizeof(T), 0, eMemMgrTag_AI_BT);
    return p ? new (p) T() : nullptr;
}

// The node class of a record, or null (reported by the caller) for a kind this
// build does not know.
zBTNode* MakeNode(const zBTBuilder::NodeRecord& r)
{
    // The type was set from the asset array the record came from, so it also tells which record
    // type the casts below may assume.
    switch (r.nodeType)
    {
    case eNodeType_Sequence: return NewInLevel<zBTNodeSequence>();
    case eNodeType_Selector:
        switch (static_cast<const Sext::SelectorNode*>(r.nodeAsset)->selectorType.get())
        {
        case 0: return NewInLevel<zBTNodePrioritySelector>();
        case 1: return NewInLevel<zBTNodeProbabilitySelector>();
        case 2: return NewInLevel<zBTNodeRandomSelector>();
        default: return nullptr;
        }
    case eNodeType_Parallel: return NewInLevel<zBTNodeParallel>();
    case eNodeType_Condition: return NewInLevel<zBTNodeCondition>();
    case eNodeType_Action: return NewInLevel<zBTNodeAction>();
    case eNodeType_Reference: return NewInLevel<zBTNodeReference>();
    case eNodeType_Decorator:
        switch (static_cast<const Sext::DecoratorNode*>(r.nodeAsset)->decoratorType.get())
        {
        case 0: return NewInLevel<zBTNodeLoopDecorator>();
        case 1: return NewInLevel<zBTNodeForceStatusDecorator>();
        case 2: return NewInLevel<zBTNodeTimerDecorator>();
        case 3: return NewInLevel<zBTNodeRandomChanceDecorator>();
        case 4: return NewInLevel<zBTNodeTimeDelayDecorator>();
        case 5: return NewInLevel<zBTNodeEventHandlerDecorator>();
        case 6: return NewInLevel<zBTNodeTryAndCatchDecorator>();
        default: return nullptr;
        }
    }
    return nullptr;
}

const char* KindOf(eNodeType type)
{
    // Indexed by the enumerator's value without a range check: the names must keep the enum's
    // order, and a new node type needs an entry here.
    static const char* const names[] = {"sequence", "selector",  "parallel", "decorator",
                                        "condition", "action", "reference"};
    return names[type];
}

} // namespace

// The false result lets a caller report and fail in one statement. The report names currentTreeID,
// so Build sets that before anything can be refused. Text beyond 255 characters is cut off.
bool zBTBuilder::Refuse(const char* format, ...)
{
    char fault[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault, sizeof(fault), format, args);
    va_end(args);
    OSReport("zBTBuilder: behaviour tree %016llx refused: %s\n", static_cast<unsigned long long>(currentTreeID),
             fault);
    return false;
}

// Linear probing from the id's home slot, giving up after one full circle. The id is hashed as
// unsigned, so a negative one still gets a valid slot: with 5 slots, id -1 is 4294967295, whose
// home is 0.
zBTBuilder::NodeRecord* zBTBuilder::Find(int id)
{
    if (nodeCount <= 0)
        return nullptr;
    const int home = static_cast<int>(static_cast<uint32_t>(id) % static_cast<uint32_t>(nodeCount));
    int i = home;
    do
    {
        if (nodeRecords[i].id == id)
            return &nodeRecords[i];
        i = i + 1 == nodeCount ? 0 : i + 1;
    } while (i != home);
    return nullptr;
}

// Claims the first free slot at or after the id's home. With 5 slots, ids 7 and 12 both have home
// 2, so the later one goes to slot 3.
bool zBTBuilder::Insert(const Sext::BTNodeBase* asset, eNodeType type)
{
    const int id = asset->id.get();
    // Id 0 also marks a free slot, so a record stored with it would be overwritten by a later
    // insert.
    if (id == 0)
        return Refuse("a %s node has the id 0, which stands for the entry", KindOf(type));
    const int home = static_cast<int>(static_cast<uint32_t>(id) % static_cast<uint32_t>(nodeCount));
    int i = home;
    do
    {
        NodeRecord& r = nodeRecords[i];
        // Records are never removed while the table fills, so a duplicate is met before any free
        // slot on the same probe path.
        if (r.id == id)
            return Refuse("two nodes have the id %d", id);
        if (r.id == 0)
        {
            // The -1 is the parent id of a node not yet connected; the order comes from the asset
            // and is checked only when BuildNodes links the node.
            r = {asset, nullptr, type, id, -1, asset->order.get(), 0, false};
            return true;
        }
        i = i + 1 == nodeCount ? 0 : i + 1;
    } while (i != home);
    return Refuse("the node table is full"); // cannot happen: one slot per record
}

bool zBTBuilder::ParseAsset(const Sext::BehaviorTree* tree, int& rootId)
{
    const auto insertAll = [](const auto& array, eNodeType type) {
        for (const auto& node : array)
        {
            if (!Insert(&node, type))
                return false;
        }
        return true;
    };
    // All nodes go in before any edge is read, since an edge may name a node from any array.
    // Afterwards no slot is free, so looking up id 0 finds nothing.
    if (!insertAll(tree->sequenceNodes, eNodeType_Sequence) || !insertAll(tree->selectorNodes, eNodeType_Selector) ||
        !insertAll(tree->parallelNodes, eNodeType_Parallel) ||
        !insertAll(tree->decoratorNodes, eNodeType_Decorator) ||
        !insertAll(tree->conditionNodes, eNodeType_Condition) || !insertAll(tree->actionNodes, eNodeType_Action) ||
        !insertAll(tree->referenceNodes, eNodeType_Reference))
        return false;

    rootId = -1;
    // Either end of an edge may be the entry, and the first such edge decides the root. A later
    // edge from the entry to another node is refused below, because no record has id 0.
    for (const Sext::Edge& e : tree->edges)
    {
        if (e.start.get() == 0 || e.end.get() == 0)
        {
            rootId = static_cast<int>(e.start.get() == 0 ? e.end.get() : e.start.get());
            break;
        }
    }
    if (rootId == -1)
        return Refuse("no edge joins a node to the entry (id 0)");
    NodeRecord* root = Find(rootId);
    if (!root)
        return Refuse("the entry is joined to %d, which no node has", rootId);
    // Parent 0 marks the root as connected, makes the walk skip its edge to the entry, and tells
    // BuildNodes that it has no parent to link.
    root->parentId = 0;

    // Outward from the root: every edge touching a connected node leads to a
    // child, unless it leads back to the node's parent.
    for (bool parsedAny = true; parsedAny;)
    {
        parsedAny = false;
        for (int s = 0; s < nodeCount; ++s)
        {
            NodeRecord& r = nodeRecords[s];
            if (r.parentId == -1 || r.parsed)
                continue;
            for (const Sext::Edge& e : tree->edges)
            {
                const uint32_t a = e.start.get(), b = e.end.get();
                if (a != static_cast<uint32_t>(r.id) && b != static_cast<uint32_t>(r.id))
                    continue;
                const int other = static_cast<int>(a == static_cast<uint32_t>(r.id) ? b : a);
                if (other == r.parentId)
                    continue;
                NodeRecord* child = Find(other);
                if (!child)
                    return Refuse("an edge joins node %d to %d, which no node has", r.id, other);
                // A node gets one parent only. This also catches an edge from a node to itself, as
                // a node being parsed already has a parent.
                if (child->parentId != -1)
                    return Refuse("node %d is reached twice (a cycle or a repeated edge)", other);
                child->parentId = r.id;
                ++r.childCount;
            }
            r.parsed = true;
            parsedAny = true;
        }
    }
    // Nodes the walk never reached, such as a separate group joined only among themselves, refuse
    // the whole tree.
    for (int s = 0; s < nodeCount; ++s)
    {
        if (nodeRecords[s].parentId == -1)
            return Refuse("node %d is not connected to the entry", nodeRecords[s].id);
    }
    return true;
}

// Makes all the nodes first and links them in a second loop, since a parent may sit in a later
// slot than its child.
bool zBTBuilder::BuildNodes()
{
    for (int s = 0; s < nodeCount; ++s)
    {
        NodeRecord& r = nodeRecords[s];
        r.node = MakeNode(r);
        if (!r.node)
        {
            if (r.nodeType == eNodeType_Selector)
                return Refuse("node %d has the unknown selector type %u", r.id,
                              static_cast<const Sext::SelectorNode*>(r.nodeAsset)->selectorType.get());
            if (r.nodeType == eNodeType_Decorator)
                return Refuse("node %d has the unknown decorator type %u", r.id,
                              static_cast<const Sext::DecoratorNode*>(r.nodeAsset)->decoratorType.get());
            return Refuse("the scene's memory level has no room for node %d", r.id);
        }
        // Id, child count and child array are set before Setup, but no child is linked yet, so
        // Setup cannot look at the children.
        r.node->id = r.id;
        r.node->childCount = r.childCount;
        if (r.childCount > 0)
        {
            r.node->children = Memory::NewArray<zBTNode*>(xMemStatic, eMemMgrTag_AI_BT,
                                                          static_cast<unsigned long>(r.childCount));
            if (!r.node->children)
                return Refuse("the scene's memory level has no room for node %d's children", r.id);
        }
        if (!r.node->Setup(r.nodeAsset))
            return Refuse("node %d's %s record is malformed", r.id, KindOf(r.nodeType));
    }
    for (int s = 0; s < nodeCount; ++s)
    {
        NodeRecord& r = nodeRecords[s];
        if (r.parentId == 0)
            continue;
        // Find cannot fail here: parent ids were copied from existing records, and the loop above
        // gave each record its node.
        zBTNode* parent = Find(r.parentId)->node;
        // Orders must be distinct and run from 0 to childCount - 1. Three children need exactly 0,
        // 1 and 2, so a tree that passes has no gap in a child array.
        if (r.childOrder < 0 || r.childOrder >= parent->childCount)
            return Refuse("node %d's order %d lies outside its parent %d's %d children", r.id, r.childOrder,
                          r.parentId, parent->childCount);
        if (parent->children[r.childOrder])
            return Refuse("node %d's order %d is taken by a sibling", r.id, r.childOrder);
        r.node->parent = parent;
        parent->children[r.childOrder] = r.node;
    }
    return true;
}

zBT* zBTBuilder::Build(const Sext::BehaviorTree* tree)
{
    currentTreeID = tree->id.Uid.Get();
    uint64_t total = 0;
    // Summed in 64 bits so that the 32-bit array sizes cannot wrap before the check against the
    // largest int.
    for (uint32_t n : {tree->sequenceNodes.size(), tree->selectorNodes.size(), tree->parallelNodes.size(),
                       tree->decoratorNodes.size(), tree->actionNodes.size(), tree->conditionNodes.size(),
                       tree->referenceNodes.size()})
        total += n;
    if (total > 0x7FFFFFFF)
    {
        Refuse("%llu nodes", static_cast<unsigned long long>(total));
        return nullptr;
    }
    zBT* bt = NewInLevel<zBT>();
    if (!bt)
    {
        Refuse("the scene's memory level has no room for the tree");
        return nullptr;
    }
    bt->id = currentTreeID;
    nodeCount = static_cast<int>(total);
    // An asset without nodes is accepted: the tree has its id but gets no root or node list here.
    if (nodeCount == 0)
        return bt; // nothing to start

    nodeRecords = Memory::NewArray<NodeRecord>(Memory::ThreadStack, eMemMgrTag_AI_BT,
                                               static_cast<unsigned long>(nodeCount));
    if (!nodeRecords)
    {
        Refuse("the thread's stack has no room for %d node records", nodeCount);
        nodeCount = 0;
        return nullptr;
    }
    // The scratch stack holds what earlier users left: every slot starts free.
    for (int s = 0; s < nodeCount; ++s)
        nodeRecords[s] = NodeRecord{};
    int rootId = -1;
    bool built = ParseAsset(tree, rootId) && BuildNodes();
    if (built)
    {
        // The list outlives the records, which are released below whether or not the build
        // succeeded. It follows the table's slots, not the tree's shape, so the root can be
        // anywhere in it.
        bt->nodes = Memory::NewArray<zBTNode*>(xMemStatic, eMemMgrTag_AI_BT, static_cast<unsigned long>(nodeCount));
        if (bt->nodes)
        {
            bt->root = Find(rootId)->node;
            bt->nodeCount = nodeCount;
            for (int s = 0; s < nodeCount; ++s)
                bt->nodes[s] = nodeRecords[s].node;
        }
        else
        {
            built = Refuse("the scene's memory level has no room for the node list");
        }
    }
    // The count is passed to the release, so it is cleared only afterwards.
    Memory::DeleteArray(Memory::ThreadStack, nodeRecords, static_cast<unsigned long>(nodeCount));
    nodeRecords = nullptr;
    nodeCount = 0;
    return built ? bt : nullptr;
}
