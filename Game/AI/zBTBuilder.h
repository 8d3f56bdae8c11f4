// Builds a runtime tree from a behaviour-tree asset: every node record goes into
// a table keyed by id, the undirected edges are walked outward from the entry
// (id 0) to find each node's parent, the nodes are made and linked to their
// parents' children by their own `order`. A malformed asset is refused with a
// report naming the tree and the fault.
#pragma once

#include "Game/AI/zBTNode.h"

#include <cstdint>

namespace Sext {
struct BehaviorTree;
}

enum eNodeType
{
    eNodeType_Sequence,
    eNodeType_Selector,
    eNodeType_Parallel,
    eNodeType_Decorator,
    eNodeType_Condition,
    eNodeType_Action,
    eNodeType_Reference
};

class zBTBuilder
{
public:
    struct NodeRecord
    {
        const Sext::BTNodeBase* nodeAsset;
        zBTNode* node;
        eNodeType nodeType;
        int id;         // 0: a free slot
        int parentId;   // -1 not connected yet, 0 the root
        int childOrder; // the asset's `order`
        int childCount;
        bool parsed;
    };

    // A new tree from the scene's memory level; null, reported, when the asset is
    // malformed or memory is short. An asset without nodes gives an empty tree.
    static zBT* Build(const Sext::BehaviorTree* tree);

    static NodeRecord* nodeRecords;
    static int nodeCount;
    static uint64_t currentTreeID;

private:
    static bool ParseAsset(const Sext::BehaviorTree* tree, int& rootId);
    static bool BuildNodes();
    static NodeRecord* Find(int id);
    static bool Insert(const Sext::BTNodeBase* asset, eNodeType type);
    static bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
