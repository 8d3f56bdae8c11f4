// Longest-path layering by depth-first visits.
#include "Engine/Util/RelativeSort.h"

#include "Engine/Util/QuickSort.h"

#include <cstddef>
#include <vector>

namespace Util {
namespace {

struct RelativeNode
{
    int depth; // -1 unvisited; <= -2 on the current path (entered at -depth - 2); else placed
    int index;
};

struct Visit
{
    std::vector<RelativeNode>& nodes;
    const int* const* successors;
    int* cycle;
    int cycleCursor = -1; // next slot of `cycle` that an unwinding level writes

    // Places `node` at depth d or deeper along every chain it heads.
    bool Run(int node, int d)
    {
        const int* succ = successors[node];
        if (succ)
        {
            nodes[node].depth = -d - 2;
            for (; *succ != -1; ++succ)
            {
                const int a = *succ;
                const int da = nodes[a].depth;
                if (da >= d + 1)
                    continue;
                if (da <= -2)
                {
                    // a is on the path: the cycle runs from a (entered at depth
                    // -da - 2) down to this node at depth d.
                    if (cycle)
                    {
                        const int length = d - (-da - 2);
                        cycle[length] = node;
                        cycle[length + 1] = -1;
                        cycleCursor = length - 1;
                    }
                    return false;
                }
                if (!Run(a, d + 1))
                {
                    if (cycle && cycleCursor >= 0)
                        cycle[cycleCursor--] = node;
                    return false;
                }
            }
        }
        nodes[node].depth = d;
        return true;
    }
};

} // namespace

bool RelativeSort(int* out, int count, const int* const* successors, int* cycle)
{
    std::vector<RelativeNode> nodes(count);
    for (int i = 0; i < count; ++i)
        nodes[i] = {-1, i};

    Visit visit{nodes, successors, cycle};
    for (int i = 0; i < count; ++i)
    {
        if (nodes[i].depth == -1 && !visit.Run(i, 0))
            return false;
    }

    QuickSortInt(nodes.data(), count, static_cast<int>(sizeof(RelativeNode)),
                 static_cast<int>(offsetof(RelativeNode, depth)));
    for (int i = 0; i < count; ++i)
        out[i] = nodes[i].index;
    return true;
}

} // namespace Util
