/*
 * Checks a dependency sort that takes, for each node, an array of the nodes that must come after
 * it. Graph builds those arrays, and the tests look at the resulting order or at the reported
 * cycle. A failed sort must leave the output order alone and write the cycle, ended by -1, into
 * the second buffer.
 */
#include "Engine/Util/RelativeSort.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Successor lists as vectors; converted to the -1-terminated arrays the sort takes.
struct Graph
{
    // The arrays point into the buffers of lists, so they are collected after the terminators are
    // added, and lists must not change afterwards. A node without successors still gets a valid
    // array holding just -1.
    explicit Graph(std::vector<std::vector<int>> succ) : lists(std::move(succ))
    {
        for (auto& l : lists)
            l.push_back(-1);
        for (auto& l : lists)
            arrays.push_back(l.data());
    }
    int Count() const { return static_cast<int>(lists.size()); }
    std::vector<std::vector<int>> lists;
    std::vector<const int*> arrays;
};

int PositionOf(const std::vector<int>& order, int node)
{
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == node)
            return static_cast<int>(i);
    // A missing successor gets -1, which no position is below, so the order check fails for it.
    return -1;
}

TEST(RelativeSort, EveryNodeFollowsEverythingThatMustPrecedeIt)
{
    // 0 -> 1 -> 2, 0 -> 2, 3 -> 0, 4 isolated; the longest chain to 2 is 3,0,1,2.
    Graph g({{1, 2}, {2}, {}, {0}, {}});
    std::vector<int> order(g.Count(), -1);
    ASSERT_TRUE(Util::RelativeSort(order.data(), g.Count(), g.arrays.data(), nullptr));
    for (int node = 0; node < g.Count(); ++node)
        for (size_t k = 0; k + 1 < g.lists[node].size(); ++k)
            EXPECT_LT(PositionOf(order, node), PositionOf(order, g.lists[node][k]))
                << node << " must come before " << g.lists[node][k];
    EXPECT_EQ(PositionOf(order, 2), 4) << "node 2 sits at depth 3, the deepest";
}

TEST(RelativeSort, CycleFailsAndListsItsNodesInPathOrder)
{
    // 0 -> 1 -> 2 -> 3 -> 1: the cycle is 1, 2, 3.
    Graph g({{1}, {2}, {3}, {1}});
    std::vector<int> order(g.Count(), 77);
    // One slot more than there are nodes leaves room for a cycle through every node and its -1.
    // Node 0 only leads into the cycle, so it must not be listed.
    std::vector<int> cycle(g.Count() + 1, 99);
    EXPECT_FALSE(Util::RelativeSort(order.data(), g.Count(), g.arrays.data(), cycle.data()));
    EXPECT_EQ(order, std::vector<int>(g.Count(), 77)) << "out is not written on failure";
    EXPECT_EQ((std::vector<int>{cycle[0], cycle[1], cycle[2], cycle[3]}), (std::vector<int>{1, 2, 3, -1}));
}

TEST(RelativeSort, SelfRelationIsACycleOfOne)
{
    Graph g(std::vector<std::vector<int>>{{0}});
    int order[1];
    int cycle[2] = {9, 9};
    EXPECT_FALSE(Util::RelativeSort(order, 1, g.arrays.data(), cycle));
    EXPECT_EQ(cycle[0], 0);
    EXPECT_EQ(cycle[1], -1);
}

} // namespace
