// Ordering by "comes before" relations: the longest-path layering of a graph.
#pragma once

namespace Util {

// Orders `count` nodes so that every node comes after each node that must come
// before it. successors[i] is null or a -1-terminated list of the nodes that
// node i comes before. Each node's depth is the length of the longest chain of
// relations leading to it, and nodes are written to `out` by ascending depth
// (nodes of equal depth in no defined order).
//
// Returns false on a cycle, leaving `out` untouched; when `cycle` is not null
// (room for count + 1 entries) it receives the nodes of the cycle in path order,
// -1-terminated.
bool RelativeSort(int* out, int count, const int* const* successors, int* cycle);

} // namespace Util
