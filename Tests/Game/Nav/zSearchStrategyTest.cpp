// The A* strategy and its binary heap: heaps hand out nodes in key order and
// re-sort a node whose key changed; searches find the cheapest route of a
// plain A* over maps of any size (every node gets a slot, also past 160),
// skip unusable links and links of a node to itself, report no route when the
// goal cannot be reached, cut routes to 32 steps, and end at once when the pool
// has no room for the map.
#include "Game/Nav/zSearchStrategy.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/SearchGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace zSearchStrategyTest {

using Fixtures::SearchGrid;
using Node = zSearchStrategyAStar::SearchNode;

class SearchStrategy : public Fixtures::BTWorld
{
};

TEST_F(SearchStrategy, HeapsHandOutNodesInKeyOrderAndResortAChangedOne)
{
    const struct
    {
        eHeapType type;
        std::vector<float> keys;
    } cases[] = {
        {eHeapType_Min, {5, 3, 8, 1, 9, 2, 7, 2, 6}},
        {eHeapType_Max, {5, 3, 8, 1, 9, 2, 7, 2, 6}},
        {eHeapType_Min, {4, 4, 4, 4}},
        {eHeapType_Min, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases)
    {
        zPoolArray<Node*> storage;
        ASSERT_TRUE(storage.Allocate(16));
        std::vector<Node> nodes(c.keys.size(), Node{});
        zBinaryHeap<Node> heap;
        heap.Setup(c.type, 16, &storage);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i].f = c.keys[i];
            EXPECT_TRUE(heap.Add(&nodes[i]));
        }
        // The last node's key moves past every other.
        nodes.back().f = c.type == eHeapType_Min ? -1.0f : 100.0f;
        heap.Resort(&nodes.back());
        EXPECT_EQ(heap.RemoveRoot(), &nodes.back());
        std::vector<float> popped;
        while (Node* n = heap.RemoveRoot())
            popped.push_back(n->f);
        EXPECT_EQ(popped.size(), nodes.size() - 1);
        for (size_t i = 1; i < popped.size(); ++i)
        {
            if (c.type == eHeapType_Min)
                EXPECT_LE(popped[i - 1], popped[i]);
            else
                EXPECT_GE(popped[i - 1], popped[i]);
        }
        EXPECT_EQ(heap.RemoveRoot(), nullptr);
        storage.Free();
    }

    zPoolArray<Node*> storage;
    ASSERT_TRUE(storage.Allocate(2));
    Node a{}, b{}, c{};
    zBinaryHeap<Node> full;
    full.Setup(eHeapType_Min, 2, &storage);
    EXPECT_TRUE(full.Add(&a) && full.Add(&b));
    EXPECT_FALSE(full.Add(&c)) << "a full heap takes nothing";
    storage.Free();
}

// Runs the strategy to its end; the number of expansions.
int RunToEnd(zSearchStrategyAStar& strategy)
{
    int steps = 0;
    while (!strategy.IsDone() && steps < 1'000'000)
    {
        strategy.Step();
        ++steps;
    }
    return steps;
}

TEST_F(SearchStrategy, FindsTheCheapestRouteOnMapsOfAnySizeWithASlotForEveryNode)
{
    const struct
    {
        int w, h;
        std::vector<int> walls;
    } grids[] = {
        {4, 4, {}},
        {13, 13, {}},                      // 169 nodes: more than the 160 the strategy starts with
        {16, 16, {17, 33, 49, 65, 81, 97}}, // 256: the largest slot table a stored net needs
        {30, 30, {}},                      // 900: room taken from the pool in several blocks
        {3, 1, {}},
    };
    zSearchStrategyAStar strategy;
    ASSERT_TRUE(strategy.Init(160));
    for (const auto& g : grids)
    {
        SearchGrid grid(g.w, g.h, uint32_t(g.w * 31 + g.h), g.walls);
        SearchGrid::GridCosts costs(grid);
        SearchGrid::GridHeuristic heuristic(grid);
        strategy.SetCostCalculator(&costs);
        strategy.calcHeuristic = &heuristic;
        const zSearchMapNode* start = grid.Node(0, 0);
        const zSearchMapNode* goal = grid.Node(g.w - 1, g.h - 1);
        strategy.Prepare(grid.Map(), start, goal);

        EXPECT_GE(strategy.maxNodes, g.w * g.h);
        EXPECT_EQ(strategy.maxNodes & (strategy.maxNodes - 1), 0) << "a power of two";
        std::set<int> slots;
        for (int id = 0; id < g.w * g.h; ++id)
        {
            const int slot = strategy.FindMatchingNodeIndex(id);
            ASSERT_GE(slot, 0) << g.w << "x" << g.h << " node " << id;
            EXPECT_EQ(strategy.searchNodes[slot].mapNode->id, id);
            slots.insert(slot);
        }
        EXPECT_EQ(int(slots.size()), g.w * g.h);
        EXPECT_EQ(strategy.FindMatchingNodeIndex(g.w * g.h + 5), -1);

        RunToEnd(strategy);
        ASSERT_TRUE(strategy.FoundPath()) << g.w << "x" << g.h;
        EXPECT_NEAR(SearchGrid::RouteCost(strategy, grid), grid.PlainAStar(start, goal), 1e-3f);
        EXPECT_EQ(strategy.pathStart->mapNode, start);

        zSearchPath path;
        const bool whole = strategy.GetPath(&path);
        const int nodesOnRoute = [&] {
            int n = 0;
            for (const Node* node = strategy.pathStart; node; node = node->pathNext)
                ++n;
            return n;
        }();
        EXPECT_EQ(whole, nodesOnRoute <= zSearchPath::kMaxSteps);
        EXPECT_EQ(path.completePath, whole);
        EXPECT_EQ(path.tail, std::min(nodesOnRoute, zSearchPath::kMaxSteps) - 1);
        EXPECT_EQ(path.map, grid.Map());
        EXPECT_EQ(path.path[0].node, start);
        if (whole)
        {
            EXPECT_EQ(path.path[path.tail].node, goal);
            EXPECT_EQ(path.path[path.tail].link, nullptr);
        }
        for (int i = 0; i < path.tail; ++i)
            EXPECT_EQ(path.path[i].link->target, path.path[i + 1].node) << "a step's link leads to the next";
    }
    strategy.Cleanup();
}

// Crossings refused for every link into the listed nodes: -1, or a cost that
// is no usable amount (not a number, negative, infinite), taken in turn.
struct Refusing final : zSearchMapLinkCostCalculator
{
    float CalculateCost(const zSearchMap*, const zSearchMapNode*, const zSearchMapLink* link, void*, void*) override
    {
        return blocked.count(link->target->id) ? refusal : 1.0f;
    }
    std::set<int> blocked;
    float refusal = kUnusable;
};

TEST_F(SearchStrategy, UnusableLinksAreSkippedAndAnUnreachableGoalEndsWithoutARoute)
{
    SearchGrid grid(5, 5);
    SearchGrid::GridHeuristic heuristic(grid);
    Refusing costs;
    zSearchStrategyAStar strategy;
    ASSERT_TRUE(strategy.Init(160));
    strategy.SetCostCalculator(&costs);
    strategy.calcHeuristic = &heuristic;

    // A wall across x = 2 but for its top cell: the route goes round it.
    costs.blocked = {2, 7, 12, 17};
    for (const float refusal : {zSearchMapLinkCostCalculator::kUnusable, NAN, -0.5f, INFINITY})
    {
        costs.refusal = refusal;
        strategy.Prepare(grid.Map(), grid.Node(0, 0), grid.Node(4, 0));
        RunToEnd(strategy);
        ASSERT_TRUE(strategy.FoundPath()) << refusal;
        for (const Node* node = strategy.pathStart; node; node = node->pathNext)
            EXPECT_EQ(costs.blocked.count(node->mapNode->id), 0u) << refusal;
        int crossings = 0;
        for (const Node* node = strategy.pathStart; node->pathNext; node = node->pathNext)
            ++crossings;
        EXPECT_EQ(crossings, 12) << "down four, across four, up four: " << refusal;
    }
    costs.refusal = zSearchMapLinkCostCalculator::kUnusable;

    costs.blocked.insert(22);
    strategy.Prepare(grid.Map(), grid.Node(0, 0), grid.Node(4, 0));
    const int expansions = RunToEnd(strategy);
    EXPECT_TRUE(strategy.IsDone());
    EXPECT_FALSE(strategy.FoundPath());
    zSearchPath path;
    EXPECT_FALSE(strategy.GetPath(&path));
    EXPECT_EQ(path.tail, -1);
    EXPECT_EQ(expansions, 10 + 1) << "every reachable node once, then the empty heap";

    strategy.Prepare(grid.Map(), grid.Node(3, 3), grid.Node(3, 3));
    RunToEnd(strategy);
    ASSERT_TRUE(strategy.FoundPath()) << "the start is the goal";
    ASSERT_TRUE(strategy.GetPath(&path));
    EXPECT_EQ(path.tail, 0);
    strategy.Cleanup();
}

TEST_F(SearchStrategy, ALinkOfANodeToItselfIsNeverFollowed)
{
    // A chain 0 - 1 - 2 whose middle node also links to itself, as a damaged net
    // naming a triangle its own neighbour gives.
    zSearchMapNode nodes[3] = {};
    zSearchMapLink links[] = {{&nodes[1], nullptr}, {&nodes[1], nullptr}, {&nodes[2], nullptr}, {&nodes[1], nullptr}};
    nodes[0] = {0, 1, &links[0]};
    nodes[1] = {1, 2, &links[1]};
    nodes[2] = {2, 1, &links[3]};
    const zSearchMap map{0x10, 3, nodes, nullptr};
    Refusing costs;
    zSearchStrategyAStar strategy;
    ASSERT_TRUE(strategy.Init(160));
    strategy.SetCostCalculator(&costs);
    strategy.Prepare(&map, &nodes[0], &nodes[2]);
    RunToEnd(strategy);
    zSearchPath path;
    ASSERT_TRUE(strategy.GetPath(&path));
    ASSERT_EQ(path.tail, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(path.path[i].node, &nodes[i]);
    EXPECT_EQ(path.path[1].link, &links[2]);
    strategy.Cleanup();
}

TEST_F(SearchStrategy, AMapThePoolCannotHoldEndsTheSearchAtOnce)
{
    Fixtures::ReportCapture report;
    SearchGrid grid(200, 200);
    SearchGrid::GridCosts costs(grid);
    zSearchStrategyAStar strategy;
    ASSERT_TRUE(strategy.Init(160));
    strategy.SetCostCalculator(&costs);
    strategy.Prepare(grid.Map(), grid.Node(0, 0), grid.Node(199, 199));
    EXPECT_TRUE(strategy.IsDone());
    EXPECT_FALSE(strategy.FoundPath());
    EXPECT_EQ(costs.calls, 0);
    EXPECT_NE(report.text.find("no room for 65536 search nodes"), std::string::npos) << report.text;

    // The strategy still searches maps that fit.
    SearchGrid small(3, 3);
    SearchGrid::GridCosts smallCosts(small);
    strategy.SetCostCalculator(&smallCosts);
    strategy.Prepare(small.Map(), small.Node(0, 0), small.Node(2, 2));
    RunToEnd(strategy);
    EXPECT_TRUE(strategy.FoundPath());
    strategy.Cleanup();
}

TEST(SearchPath, AddStepRefusesPastThirtyTwoStepsChangingNothing)
{
    zSearchPath path;
    zSearchMapNode nodes[zSearchPath::kMaxSteps + 1] = {};
    for (int i = 0; i < zSearchPath::kMaxSteps; ++i)
        EXPECT_TRUE(path.AddStep(&nodes[i], nullptr));
    EXPECT_FALSE(path.AddStep(&nodes[zSearchPath::kMaxSteps], nullptr));
    EXPECT_EQ(path.tail, zSearchPath::kMaxSteps - 1);
    EXPECT_EQ(path.path[path.tail].node, &nodes[zSearchPath::kMaxSteps - 1]);
}

} // namespace zSearchStrategyTest
