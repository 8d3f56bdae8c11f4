// Path finding: costs cross shared edges within their middle 80 % and price
// navigation links; NPCs never use disabled, jump or swing links; a clear line
// needs no search; a route round an obstacle crosses shared edges and drops
// the waypoints a circle can skip, never a link's; the actions of links walked
// either way; routes across the nets of a group alternate with legs over each
// net; the failures answer what went wrong; a new search replaces a running
// one; link locks pause the owner while someone else holds them.
#include "Game/Nav/zPathFinder.h"
#include "Game/Nav/zSearchManager.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/PathWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zPathFinderTest {

using Fixtures::NetGrid;
using Fixtures::NetSquare;
using Fixtures::NetTriangles;
using Fixtures::PathOwner;

constexpr float kEps = 1e-4f;

// The entry point the wall-net cost keeps per search node.
struct EntryPoint
{
    float set;
    xVec3 point;
};

// A U: three cells along the bottom (z 0..1), the two outer columns up to z 3;
// points at the tops of its arms (off the cells' diagonals), and two markers
// between them for a link across the gap.
NetTriangles UNet()
{
    return NetGrid(3, 3, 1.0f, {{1, 1}, {1, 2}});
}
const xVec3 kLeft{0.3f, 0, 2.6f}, kRight{2.7f, 0, 2.6f};
const xVec3 kLeftMarker{0.7f, 0, 2.5f}, kRightMarker{2.3f, 0, 2.5f};

class PathFinder : public Fixtures::PathWorld
{
protected:
    // Whether p lies on an edge shared by two triangles of the net, at a
    // fraction of its length within [0.1, 0.9].
    static bool OnSharedEdgeWithinItsMiddle(const zWallNet& net, const xVec3& p)
    {
        for (int t = 0; t < net.NumTriangles(); ++t)
        {
            for (int k = 0; k < 3; ++k)
            {
                if (net.GetTriConx(t, k) == zWallNet::kNoTriangle)
                    continue;
                const int edge = net.GetTriEdge(t, k);
                const xVec3 a = net.EdgeSrc(edge), along = net.EdgeDst(edge) - a;
                const float s = (p - a).dot(along) / along.length2();
                if (xVec3::Distance(a + along * s, p) < kEps && s >= 0.1f - kEps && s <= 0.9f + kEps)
                    return true;
            }
        }
        return false;
    }
};

TEST_F(PathFinder, EdgeCrossingsStayWithinTheMiddleOfTheEdgeAndLinksCostTheirLength)
{
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    ASSERT_TRUE(net);
    // Triangle 0 {(0,0), (4,0), (4,4)} meets triangle 1 over the diagonal (0,0)-(4,4).
    const struct
    {
        xVec3 prev;
        xVec3 crossing;
    } cases[] = {
        {{4, 0, 0}, {2, 0, 2}},
        {{1, 0, 0}, {0.5f, 0, 0.5f}},
        {{-3, 0, -3}, {0.4f, 0, 0.4f}},
        {{10, 0, 10}, {3.6f, 0, 3.6f}},
    };
    const zSearchMapLink plain{nullptr, nullptr};
    for (const auto& c : cases)
    {
        for (const bool fromStart : {true, false})
        {
            Fixtures::AnyLinkCosts costs;
            EntryPoint from{0.0f, {}}, to{0.0f, {}};
            if (fromStart)
                costs.startPos = c.prev;
            else
                from = {1.0f, c.prev}, costs.startPos = {100, 0, 100};
            const float cost = costs.CalculateWallNetCost(net, &plain, 0, 1, &from, &to);
            EXPECT_EQ(to.set, 1.0f);
            EXPECT_NEAR(xVec3::Distance(to.point, c.crossing), 0.0f, kEps) << c.prev.x << "," << c.prev.z;
            EXPECT_NEAR(cost, xVec3::Distance(c.crossing, c.prev), kEps);
        }
    }
    Fixtures::AnyLinkCosts costs;
    EntryPoint from{0.0f, {}}, to{0.0f, {}};
    EXPECT_EQ(costs.CalculateWallNetCost(net, &plain, 0, 0, &from, &to), zSearchMapLinkCostCalculator::kUnusable)
        << "a triangle that is no neighbour";

    // A link: the walk to its near marker and its length.
    ASSERT_TRUE(world.Marker(0x30, 3, 0, 1) && world.Marker(0x31, 1, 0, 3)); // in triangles 0 and 1
    zNavLink* link = world.Link(0x40, 0x30, 0x31, NAVLINK_ENABLED_AT_RESET | NAVLINK_TWO_WAY);
    ASSERT_TRUE(link);
    const zSearchMapLink across{nullptr, link};
    costs.startPos = {3, 0, 0};
    EXPECT_NEAR(costs.CalculateWallNetCost(net, &across, 0, 1, &from, &to), std::sqrt(8.0f) + 1.0f, kEps);
    EXPECT_NEAR(xVec3::Distance(to.point, {1, 0, 3}), 0.0f, kEps) << "entered at the end marker";
    costs.startPos = {0, 0, 3};
    EXPECT_NEAR(costs.CalculateWallNetCost(net, &across, 1, 0, &from, &to), std::sqrt(8.0f) + 1.0f, kEps);
    EXPECT_NEAR(xVec3::Distance(to.point, {3, 0, 1}), 0.0f, kEps) << "walked backwards: entered at the start";
}

TEST_F(PathFinder, HeuristicsAreTheLargestCoordinateDifferenceAndTheHausdorffDistance)
{
    zWallNet* a = world.AddNet(0x10, NetSquare(0, 0, 3));
    zWallNet* b = world.AddNet(0x11, NetSquare(10, 0, 2));
    ASSERT_TRUE(a && b && world.AddGroup(0x20, {0x10, 0x11}));
    Build();
    const zSearchMap* netMap = gSearchManager.GetMap(0x10);
    const zSearchMap* groupMap = gSearchManager.GetMap(0x20);
    ASSERT_TRUE(netMap && groupMap);
    zPathFinderNavMeshHeuristicCalculator toGoal;
    toGoal.goal = {0, 5, -7};
    // Triangle 0's centre is (2, 0, 1).
    EXPECT_NEAR(toGoal.CalculateHeuristic(netMap, &netMap->nodes[0], nullptr), 8.0f, kEps);
    zPathFinderNavMeshGroupHeuristicCalculator nets;
    EXPECT_NEAR(nets.CalculateHeuristic(groupMap, &groupMap->nodes[0], &groupMap->nodes[1]),
                b->CalcHausdorffDistance(*a), kEps);
    EXPECT_EQ(nets.CalculateHeuristic(groupMap, &groupMap->nodes[1], &groupMap->nodes[1]), 0.0f);
}

TEST_F(PathFinder, NPCsNeverUseDisabledJumpOrSwingLinks)
{
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    ASSERT_TRUE(net && world.AddNet(0x11, NetSquare(6, 0, 2)));
    ASSERT_TRUE(world.AddGroup(0x20, {0x10, 0x11}));
    ASSERT_TRUE(world.Marker(0x30, 3, 0, 1) && world.Marker(0x31, 1, 0, 3) && world.Marker(0x32, 7, 0, 1));
    Build();
    const struct
    {
        uint32_t flags;
        bool usable;
    } cases[] = {
        {NAVLINK_ENABLED_AT_RESET, true},
        {NAVLINK_ENABLED_AT_RESET | NAVLINK_TWO_WAY | NAVLINK_ACTION_BOTH_WAYS, true},
        {0, false},
        {NAVLINK_ENABLED_AT_RESET | NAVLINK_JUMP, false},
        {NAVLINK_ENABLED_AT_RESET | NAVLINK_SWING, false},
    };
    zNPCSearchMapLinkCostCalculator npc;
    Fixtures::AnyLinkCosts any;
    uint64_t uid = 0x40;
    for (const auto& c : cases)
    {
        zNavLink* inNet = world.Link(uid++, 0x30, 0x31, c.flags);
        zNavLink* betweenNets = world.Link(uid++, 0x30, 0x32, c.flags);
        ASSERT_TRUE(inNet && betweenNets);
        const zSearchMap* maps[] = {gSearchManager.GetMap(0x10), gSearchManager.GetMap(0x20)};
        const zSearchMapLink links[] = {{&maps[0]->nodes[1], inNet}, {&maps[1]->nodes[1], betweenNets}};
        for (int m = 0; m < 2; ++m)
        {
            EntryPoint from{0.0f, {}}, to{0.0f, {}};
            const float cost = npc.CalculateCost(maps[m], &maps[m]->nodes[0], &links[m], &from, &to);
            EXPECT_EQ(cost >= 0.0f, c.usable) << "flags " << c.flags << " map " << m;
            EXPECT_GE(any.CalculateCost(maps[m], &maps[m]->nodes[0], &links[m], &from, &to), 0.0f);
        }
    }
    // A plain neighbour costs its crossing; a map of no net or group is never usable.
    const zSearchMap* map = gSearchManager.GetMap(0x10);
    EntryPoint from{0.0f, {}}, to{0.0f, {}};
    const zSearchMapLink* plain = &map->nodes[0].links[0];
    EXPECT_GE(npc.CalculateCost(map, &map->nodes[0], plain, &from, &to), 0.0f);
    zSearchMap foreign = *map;
    foreign.source = world.Marker(0x33, 0, 0, 0);
    EXPECT_EQ(npc.CalculateCost(&foreign, &map->nodes[0], plain, &from, &to), zSearchMapLinkCostCalculator::kUnusable);
}

// Player queries under which one player may not take jump links.
class JumpShyQueries final : public zPlayerQueriesNone
{
public:
    bool MayUseJumpLink(const xBase* player) const override { return player != shy; }
    const xBase* shy = nullptr;
};

TEST_F(PathFinder, AIPlayersNeverUseDisabledLinksAndAskBeforeJumpLinks)
{
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    zWallNet* far = world.AddNet(0x11, NetSquare(6, 0, 2));
    ASSERT_TRUE(net && far && world.AddGroup(0x20, {0x10, 0x11}));
    ASSERT_TRUE(world.Marker(0x30, 3, 0, 1) && world.Marker(0x31, 1, 0, 3) && world.Marker(0x32, 7, 0, 1));
    Build();
    PlayerTests::zTestCommonPlayer shy(nullptr);
    JumpShyQueries queries;
    queries.shy = &shy;
    zSetPlayerQueries(&queries);
    const struct Restore
    {
        ~Restore() { zSetPlayerQueries(nullptr); }
    } restore;
    zPlayerAISearchMapLinkCostCalculator willing, wary;
    wary.thePlayer = &shy;
    const struct
    {
        uint32_t flags;
        bool willingUses, waryUses;
    } cases[] = {
        {NAVLINK_ENABLED_AT_RESET, true, true},
        {NAVLINK_ENABLED_AT_RESET | NAVLINK_SWING, true, true},
        {NAVLINK_ENABLED_AT_RESET | NAVLINK_JUMP, true, false},
        {0, false, false},
        {NAVLINK_JUMP, false, false},
    };
    uint64_t uid = 0x40;
    for (const auto& c : cases)
    {
        zNavLink* inNet = world.Link(uid++, 0x30, 0x31, c.flags);
        zNavLink* betweenNets = world.Link(uid++, 0x30, 0x32, c.flags);
        ASSERT_TRUE(inNet && betweenNets);
        const zSearchMap* maps[] = {gSearchManager.GetMap(0x10), gSearchManager.GetMap(0x20)};
        const zSearchMapLink links[] = {{&maps[0]->nodes[1], inNet}, {&maps[1]->nodes[1], betweenNets}};
        for (int m = 0; m < 2; ++m)
        {
            EntryPoint from{0.0f, {}}, to{0.0f, {}};
            const float expected = anyLinks.CalculateCost(maps[m], &maps[m]->nodes[0], &links[m], &from, &to);
            const float costs[] = {willing.CalculateCost(maps[m], &maps[m]->nodes[0], &links[m], &from, &to),
                                   wary.CalculateCost(maps[m], &maps[m]->nodes[0], &links[m], &from, &to)};
            const bool uses[] = {c.willingUses, c.waryUses};
            for (int p = 0; p < 2; ++p)
                EXPECT_EQ(costs[p], uses[p] ? expected : zSearchMapLinkCostCalculator::kUnusable)
                    << "flags " << c.flags << " map " << m << " player " << p;
        }
    }
    // Across the group the cost is how far the nets lie apart; a map of
    // neither a net nor a group is never usable.
    const zSearchMap* groupMap = gSearchManager.GetMap(0x20);
    const zSearchMapLink across{&groupMap->nodes[1], world.Link(uid++, 0x30, 0x32)};
    EXPECT_NEAR(willing.CalculateCost(groupMap, &groupMap->nodes[0], &across, nullptr, nullptr),
                far->CalcHausdorffDistance(*net), kEps);
    zSearchMap foreign = *groupMap;
    foreign.source = world.Marker(0x33, 0, 0, 0);
    EXPECT_EQ(willing.CalculateCost(&foreign, &groupMap->nodes[0], &across, nullptr, nullptr),
              zSearchMapLinkCostCalculator::kUnusable);
}

TEST_F(PathFinder, AClearLineNeedsNoSearchAndEndsWithinTwoTenthsOfTheGoal)
{
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 4)));
    Build();
    const struct
    {
        xVec3 from, to;
    } cases[] = {
        {{1, 0, 1}, {3, 0, 3}},
        {{2, 0, 2}, {2, 0, 2.000001f}}, // closer than 0.00001: clear
    };
    for (const auto& c : cases)
    {
        finder.FindPath(&c.from, &c.to, 0.3f, eWallNetUserType_Player);
        EXPECT_EQ(finder.searchLevel, ePathLevel_None) << "no search";
        for (const auto& task : gSearchManager.tasks)
            EXPECT_EQ(task.task.strategy, nullptr);
        xVec3 destination;
        eNavLinkActionCode action = eNavLinkActionCode_Jump;
        xVec3 pos = c.from;
        if (xVec3::Distance2XZ(c.from, c.to) > 0.04f)
        {
            ASSERT_EQ(finder.EvaluatePath(&pos, &destination, 0.3f, &action), ePathEvalResult_Ok);
            EXPECT_EQ(destination.x, c.to.x);
            EXPECT_EQ(destination.z, c.to.z);
            EXPECT_EQ(action, eNavLinkActionCode_None);
            EXPECT_EQ(finder.wallNetEvaluator.totalSteps, 1);
        }
        // Within 0.2 in the floor plane (height ignored): the end.
        pos = c.to + xVec3{0.19f, 3.0f, 0.0f};
        EXPECT_EQ(finder.EvaluatePath(&pos, &destination, 0.3f, &action), ePathEvalResult_PathEnd);
        EXPECT_EQ(finder.EvaluatePath(&pos, &destination, 0.3f, &action), ePathEvalResult_PathEnd);
    }
}

TEST_F(PathFinder, ARouteRoundAnObstacleCrossesSharedEdgesAndSmoothsItsCorners)
{
    zWallNet* net = world.AddNet(0x10, UNet());
    ASSERT_TRUE(net);
    Build();
    const xVec3 from = kLeft, to = kRight;
    const float radius = 0.2f;
    finder.FindPath(&from, &to, radius, eWallNetUserType_Player);
    EXPECT_EQ(finder.searchLevel, ePathLevel_WallNet) << "the straight line crosses the gap";
    xVec3 destination;
    eNavLinkActionCode action;
    xVec3 pos = from;
    EXPECT_EQ(finder.EvaluatePath(&pos, &destination, radius, &action), ePathEvalResult_Searching);
    Settle();
    ASSERT_EQ(finder.evalLevel, ePathLevel_WallNet);
    EXPECT_TRUE(finder.wallNetPath.completePath);

    const zPathFinderSearchPathEvaluator& route = finder.wallNetEvaluator;
    ASSERT_GE(route.totalSteps, 2) << "the U cannot be cut in one line";
    EXPECT_LT(route.totalSteps, finder.wallNetPath.tail + 1) << "smoothing dropped some crossings";
    for (int i = 0; i + 1 < route.totalSteps; ++i)
        EXPECT_TRUE(OnSharedEdgeWithinItsMiddle(*net, route.steps[i].destination)) << "waypoint " << i;
    EXPECT_EQ(xVec3::Distance(route.steps[route.totalSteps - 1].destination, to), 0.0f);

    // Within 0.2 of the waypoint in the floor plane (height ignored) the same
    // call answers the next one.
    ASSERT_EQ(finder.EvaluatePath(&pos, &destination, radius, &action), ePathEvalResult_Ok);
    EXPECT_EQ(xVec3::Distance(destination, route.steps[0].destination), 0.0f);
    const xVec3 near = route.steps[0].destination + xVec3{0.1f, 2.0f, 0.1f};
    ASSERT_EQ(finder.EvaluatePath(&near, &destination, radius, &action), ePathEvalResult_Ok);
    EXPECT_EQ(xVec3::Distance(destination, route.steps[1].destination), 0.0f);

    ePathEvalResult last;
    finder.FindPath(&from, &to, radius, eWallNetUserType_Player);
    const auto walked = Walk(from, last, radius);
    EXPECT_EQ(last, ePathEvalResult_PathEnd);
    ASSERT_EQ(int(walked.size()), route.totalSteps);
}

TEST_F(PathFinder, SmoothingDropsWhatTheCircleCanSkipNeverALinksWaypoint)
{
    // A corridor of four cells along x; its triangles in walking order.
    zWallNet* net = world.AddNet(0x10, NetGrid(4, 1));
    ASSERT_TRUE(net && world.Marker(0x30, 1.7f, 0, 0.3f) && world.Marker(0x31, 3.3f, 0, 0.7f));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    ASSERT_TRUE(link);
    Build();
    const zSearchMap* map = gSearchManager.GetMap(0x10);
    ASSERT_TRUE(map);
    const xVec3 from{0.1f, 0, 0.5f}, to{3.9f, 0, 0.5f};
    const struct
    {
        float radius;
        std::vector<int> triangles; // in walking order
        int fewest, most;           // waypoints
    } cases[] = {
        {0.05f, {1, 0, 3, 2, 5, 4, 7, 6}, 1, 1}, // every crossing skipped: straight to the goal
        // Wider than the corridor: a crossing is skipped only where the leg
        // past it runs parallel to the walls (a sweep along an edge never meets it).
        {0.6f, {1, 0, 3, 2, 5, 4, 7, 6}, 6, 8},
        {0.05f, {1, 0, 3, 2, 7, 6}, 3, 3}, // over the link from 2 (its start) to 7: its two waypoints stay
    };
    for (const auto& c : cases)
    {
        zSearchPath path;
        path.map = map;
        for (size_t i = 0; i < c.triangles.size(); ++i)
        {
            const zSearchMapNode& node = map->nodes[c.triangles[i]];
            const zSearchMapLink* next = nullptr;
            for (int k = 0; k < node.linkCount && i + 1 < c.triangles.size(); ++k)
            {
                if (node.links[k].target->id == c.triangles[i + 1])
                    next = &node.links[k];
            }
            ASSERT_TRUE(next || i + 1 == c.triangles.size());
            path.AddStep(&node, next);
        }
        const bool overLink = c.triangles.size() == 6;
        zPathFinderSearchPathEvaluator evaluator;
        ASSERT_TRUE(evaluator.Setup(&owner));
        evaluator.SetNewPath(&from, &to, c.radius, &path);
        EXPECT_EQ(evaluator.currentStep, 0);
        ASSERT_GE(evaluator.totalSteps, c.fewest) << c.radius << " " << overLink;
        ASSERT_LE(evaluator.totalSteps, c.most) << c.radius << " " << overLink;
        EXPECT_EQ(xVec3::Distance(evaluator.steps[evaluator.totalSteps - 1].destination, to), 0.0f);
        if (overLink)
        {
            EXPECT_EQ(evaluator.steps[0].navLink, link);
            EXPECT_NEAR(xVec3::Distance(evaluator.steps[0].destination, link->start->pos), 0.0f, kEps);
            EXPECT_EQ(evaluator.steps[1].navLink, link);
            EXPECT_NEAR(xVec3::Distance(evaluator.steps[1].destination, link->end->pos), 0.0f, kEps);
        }
        for (int i = 0; !overLink && i + 1 < evaluator.totalSteps; ++i)
            EXPECT_TRUE(OnSharedEdgeWithinItsMiddle(*net, evaluator.steps[i].destination));
        evaluator.Cleanup();
    }
}

TEST_F(PathFinder, LinkWaypointsStayAndTheirActionsHoldForwardOrWithBothWays)
{
    const xVec3 left = kLeft, right = kRight;
    const struct
    {
        uint32_t flags;
        bool fromStart; // walked from the start marker (on the right arm)
        eNavLinkActionCode action;
    } cases[] = {
        {NAVLINK_JUMP, true, eNavLinkActionCode_Jump},
        {NAVLINK_JUMP, false, eNavLinkActionCode_None},
        {NAVLINK_JUMP | NAVLINK_ACTION_BOTH_WAYS, false, eNavLinkActionCode_Jump},
        {NAVLINK_SWING, true, eNavLinkActionCode_Swing},
        {NAVLINK_SWING, false, eNavLinkActionCode_None},
        {0, true, eNavLinkActionCode_None},
    };
    ASSERT_TRUE(world.AddNet(0x10, UNet()));
    ASSERT_TRUE(world.Marker(0x30, kRightMarker.x, 0, kRightMarker.z) &&
                world.Marker(0x31, kLeftMarker.x, 0, kLeftMarker.z));
    std::vector<zNavLink*> links;
    uint64_t uid = 0x40;
    for (const auto& c : cases)
    {
        links.push_back(world.Link(uid++, 0x30, 0x31, NAVLINK_ENABLED_AT_RESET | NAVLINK_TWO_WAY | c.flags));
        ASSERT_TRUE(links.back());
    }
    Build();
    // One link at a time is in the scene's list when the maps are built (a later
    // link between the same triangles would replace it).
    for (zNavLink* link : links)
        world.scene.baseInfo[zNavLink::kType].Remove(link);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        world.scene.baseInfo[zNavLink::kType].PushBack(links[i]);
        gSearchManager.SceneSetup();
        world.scene.baseInfo[zNavLink::kType].Remove(links[i]);
        const auto& c = cases[i];
        const xVec3 from = c.fromStart ? right : left, to = c.fromStart ? left : right;
        finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
        ePathEvalResult last;
        const auto walked = Walk(from, last);
        EXPECT_EQ(last, ePathEvalResult_PathEnd) << i;
        ASSERT_EQ(walked.size(), 3u) << "near marker, far marker, goal: " << i;
        const xVec3 nearMarker = c.fromStart ? links[i]->start->pos : links[i]->end->pos;
        const xVec3 farMarker = c.fromStart ? links[i]->end->pos : links[i]->start->pos;
        EXPECT_NEAR(xVec3::Distance(walked[0].destination, nearMarker), 0.0f, kEps) << i;
        EXPECT_EQ(walked[0].action, eNavLinkActionCode_None) << i;
        EXPECT_NEAR(xVec3::Distance(walked[1].destination, farMarker), 0.0f, kEps) << i;
        EXPECT_EQ(walked[1].action, c.action) << i;
        EXPECT_EQ(links[i]->lockedBy, nullptr) << "released once passed: " << i;
    }
    for (zNavLink* link : links)
        world.scene.baseInfo[zNavLink::kType].PushBack(link);
}

// Two nets of a group side by side: a square, and a ring at x 6..12 around a
// hole; a two-way walking link and a one-way jump link from the square to the
// ring, and a third net outside the group.
class GroupRoute : public PathFinder
{
protected:
    void SetUp() override
    {
        PathFinder::SetUp();
        ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 4)));
        ASSERT_TRUE(world.AddNet(0x11, Fixtures::NetMoved(NetGrid(3, 3, 2.0f, {{1, 1}}), 6, 0)));
        ASSERT_TRUE(world.AddNet(0x12, NetSquare(20, 0, 4)));
        ASSERT_TRUE(world.AddGroup(0x20, {0x10, 0x11}));
        ASSERT_TRUE(world.Marker(0x30, 3.5f, 0, 1) && world.Marker(0x31, 6.5f, 0, 1));
        ASSERT_TRUE(world.Marker(0x32, 3.5f, 0, 3) && world.Marker(0x33, 6.5f, 0, 5));
        walk = world.Link(0x40, 0x30, 0x31, NAVLINK_ENABLED_AT_RESET | NAVLINK_TWO_WAY);
        jump = world.Link(0x41, 0x32, 0x33, NAVLINK_ENABLED_AT_RESET | NAVLINK_JUMP);
        ASSERT_TRUE(walk && jump);
        Build();
    }

    static bool Visits(const std::vector<Waypoint>& route, const xVec3& p, eNavLinkActionCode action)
    {
        for (const Waypoint& w : route)
        {
            if (xVec3::Distance(w.destination, p) < kEps && w.action == action)
                return true;
        }
        return false;
    }

    zNavLink* walk = nullptr;
    zNavLink* jump = nullptr;
};

TEST_F(GroupRoute, AlternatesCrossingsWithLegsOverEachNet)
{
    const struct
    {
        xVec3 from, to;
        zNavLink* across;
        bool forward;
        eNavLinkActionCode action;
    } cases[] = {
        // Out of the square over the jump (the later link between the two), round the hole.
        {{1, 0, 1}, {11, 0, 1}, jump, true, eNavLinkActionCode_Jump},
        // Back over the walking link, walked from its end.
        {{11, 0, 1}, {1, 0, 3}, walk, false, eNavLinkActionCode_None},
    };
    for (const auto& c : cases)
    {
        finder.FindPath(&c.from, &c.to, 0.2f, eWallNetUserType_Player);
        EXPECT_EQ(finder.searchLevel, ePathLevel_WallNetGroup);
        EXPECT_EQ(finder.highestEvalLevel, ePathLevel_WallNetGroup);
        ePathEvalResult last;
        const auto route = Walk(c.from, last);
        EXPECT_EQ(last, ePathEvalResult_PathEnd);
        ASSERT_GE(route.size(), 3u);
        const xVec3& nearMarker = c.forward ? c.across->start->pos : c.across->end->pos;
        const xVec3& farMarker = c.forward ? c.across->end->pos : c.across->start->pos;
        EXPECT_TRUE(Visits(route, nearMarker, eNavLinkActionCode_None)) << "a leg over the first net ends there";
        EXPECT_TRUE(Visits(route, farMarker, c.action)) << "then the link's action";
        EXPECT_NEAR(xVec3::Distance(route.back().destination, c.to), 0.0f, kEps);
        EXPECT_EQ(c.across->lockedBy, nullptr) << "released once crossed";
    }
}

TEST_F(GroupRoute, FailuresAnswerWhatWentWrong)
{
    xVec3 destination;
    eNavLinkActionCode action;
    const struct
    {
        xVec3 from, to;
        ePathEvalResult answer;
    } cases[] = {
        {{1, 0, 1}, {21, 0, 1}, ePathEvalResult_NoPath_InvalidSetup},       // no group holds both
        {{1, 0, 1}, {50, 0, 50}, ePathEvalResult_NoPath_OutsideOfWallNet},  // the goal on no net
        {{1, 0, 1}, {1, 3, 1}, ePathEvalResult_NoPath_OutsideOfWallNet},    // above the tolerance
        {{-5, 0, 1}, {1, 0, 1}, ePathEvalResult_NoPath_OutsideOfWallNet},   // the source on no net
    };
    for (const auto& c : cases)
    {
        finder.FindPath(&c.from, &c.to, 0.2f, eWallNetUserType_Player);
        xVec3 pos = c.from;
        EXPECT_EQ(finder.EvaluatePath(&pos, &destination, 0.2f, &action), c.answer) << c.to.x;
    }

    // The crossing point on another net than the owner's.
    const xVec3 from{1, 0, 1}, to{11, 0, 1};
    finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
    Settle();
    ASSERT_EQ(finder.evalLevel, ePathLevel_WallNetGroup);
    const xVec3 elsewhere{7, 0, 3};
    EXPECT_EQ(finder.EvaluatePath(&elsewhere, &destination, 0.2f, &action), ePathEvalResult_NoPath_NoConnection);

    // A player never plans over a net for NPCs only.
    zWallNet* npcNet = world.AddNet(0x13, NetSquare(30, 0, 4), 0.25f, 0.25f, true, true);
    ASSERT_TRUE(npcNet);
    const xVec3 a{31, 0, 1}, b{33, 0, 3};
    finder.FindPath(&a, &b, 0.2f, eWallNetUserType_Player);
    EXPECT_EQ(finder.EvaluatePath(&a, &destination, 0.2f, &action), ePathEvalResult_NoPath_OutsideOfWallNet);
}

TEST_F(PathFinder, ANewSearchReplacesARunningOneWhoseEndChangesNothing)
{
    ASSERT_TRUE(world.AddNet(0x10, UNet()));
    Build();
    const xVec3 left = kLeft, right = kRight, bottom{0.5f, 0, 0.5f};

    // A search, then another: the first is aborted, its end never heard.
    finder.FindPath(&left, &right, 0.2f, eWallNetUserType_Player);
    gSearchManager.Timestep(1.0f / 60.0f);
    finder.FindPath(&right, &left, 0.2f, eWallNetUserType_Player);
    ePathEvalResult last;
    auto route = Walk(right, last);
    EXPECT_EQ(last, ePathEvalResult_PathEnd);
    ASSERT_FALSE(route.empty());
    EXPECT_NEAR(xVec3::Distance(route.back().destination, left), 0.0f, kEps);

    // A search, then a clear line: the search runs on and its end changes nothing.
    finder.FindPath(&left, &right, 0.2f, eWallNetUserType_Player);
    finder.FindPath(&left, &bottom, 0.2f, eWallNetUserType_Player);
    for (int i = 0; i < 5; ++i)
        gSearchManager.Timestep(1.0f / 60.0f);
    EXPECT_EQ(finder.evalLevel, ePathLevel_WallNet);
    route = Walk(left, last);
    EXPECT_EQ(last, ePathEvalResult_PathEnd);
    ASSERT_EQ(route.size(), 1u);
    EXPECT_NEAR(xVec3::Distance(route[0].destination, bottom), 0.0f, kEps);

    // Cancelled: no route.
    finder.FindPath(&left, &right, 0.2f, eWallNetUserType_Player);
    finder.CancelSearch();
    for (int i = 0; i < 5; ++i)
        gSearchManager.Timestep(1.0f / 60.0f);
    xVec3 destination;
    eNavLinkActionCode action;
    EXPECT_EQ(finder.EvaluatePath(&left, &destination, 0.2f, &action), ePathEvalResult_Searching)
        << "the level stays until the next FindPath";
}

TEST_F(PathFinder, ANetWithoutAMapHasNoRoute)
{
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 4)));
    Build();
    // Made after the maps were built, as a net creation refused is never mapped.
    ASSERT_TRUE(world.AddNet(0x11, Fixtures::NetMoved(UNet(), 10, 0)));
    const xVec3 left = kLeft + xVec3{10, 0, 0}, right = kRight + xVec3{10, 0, 0};
    finder.FindPath(&left, &right, 0.2f, eWallNetUserType_Player);
    EXPECT_EQ(finder.searchLevel, ePathLevel_None);
    xVec3 destination;
    eNavLinkActionCode action;
    EXPECT_EQ(finder.EvaluatePath(&left, &destination, 0.2f, &action), ePathEvalResult_NoPath_InvalidSetup);
}

TEST_F(PathFinder, ARouteOfMoreThanThirtyTwoStepsIsCutAndEndsWithAStraightLeg)
{
    // An L: a row of twelve cells, then a column of eleven more up its far end.
    std::vector<std::array<int, 2>> holes;
    for (int x = 0; x < 11; ++x)
        for (int z = 1; z < 12; ++z)
            holes.push_back({x, z});
    ASSERT_TRUE(world.AddNet(0x10, NetGrid(12, 12, 1.0f, holes)));
    Build();
    const xVec3 from{0.5f, 0, 0.5f}, to{11.5f, 0, 11.5f};
    finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
    Settle();
    EXPECT_FALSE(finder.wallNetPath.completePath);
    EXPECT_EQ(finder.wallNetPath.tail, zSearchPath::kMaxSteps - 1);
    ePathEvalResult last;
    const auto route = Walk(from, last);
    EXPECT_EQ(last, ePathEvalResult_PathEnd);
    ASSERT_FALSE(route.empty());
    EXPECT_NEAR(xVec3::Distance(route.back().destination, to), 0.0f, kEps);
}

TEST_F(PathFinder, AnOwnerPausesWhileSomeoneElseHoldsTheLink)
{
    ASSERT_TRUE(world.AddNet(0x10, UNet()));
    ASSERT_TRUE(world.Marker(0x30, kLeftMarker.x, 0, kLeftMarker.z) &&
                world.Marker(0x31, kRightMarker.x, 0, kRightMarker.z));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    ASSERT_TRUE(link);
    Build();
    PathOwner other(0x78);
    ASSERT_TRUE(link->TryLock(&other, false));
    const xVec3 from = kLeft, to = kRight;
    finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
    Settle();
    xVec3 destination;
    eNavLinkActionCode action;
    EXPECT_EQ(finder.EvaluatePath(&from, &destination, 0.2f, &action), ePathEvalResult_Pause);
    EXPECT_EQ(link->lockedBy, &other);
    link->ReleaseLock(&other);

    ASSERT_EQ(finder.EvaluatePath(&from, &destination, 0.2f, &action), ePathEvalResult_Ok);
    EXPECT_EQ(link->lockedBy, &owner);
    EXPECT_FALSE(link->isLooseLock) << "firm while its waypoint is the current one";
    EXPECT_FALSE(link->TryLock(&other, true));

    // A new route gives the old route's link back.
    finder.FindPath(&from, &from, 0.2f, eWallNetUserType_Player);
    EXPECT_EQ(link->lockedBy, nullptr);
    // And so does the end of the path finder.
    finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
    Settle();
    ASSERT_EQ(finder.EvaluatePath(&from, &destination, 0.2f, &action), ePathEvalResult_Ok);
    EXPECT_EQ(link->lockedBy, &owner);
    finder.Cleanup();
    EXPECT_EQ(link->lockedBy, nullptr);
}

// At the program's end a link can be destroyed before the walker whose route
// crosses it: the walker's end must not reach through its route to the link.
TEST_F(PathFinder, TheEndOfAWalkerLeavesALinkItsHandleNoLongerHolds)
{
    ASSERT_TRUE(world.AddNet(0x10, UNet()));
    ASSERT_TRUE(world.Marker(0x30, kLeftMarker.x, 0, kLeftMarker.z) &&
                world.Marker(0x31, kRightMarker.x, 0, kRightMarker.z));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    ASSERT_TRUE(link && link->handle);
    Build();
    const xVec3 from = kLeft, to = kRight;
    finder.FindPath(&from, &to, 0.2f, eWallNetUserType_Player);
    Settle();
    xVec3 destination;
    eNavLinkActionCode action;
    ASSERT_EQ(finder.EvaluatePath(&from, &destination, 0.2f, &action), ePathEvalResult_Ok);
    ASSERT_EQ(link->lockedBy, &owner);

    // The handle lets go of the link, as its domain's end does before destroying it.
    World::Entity* held = link->handle->entity;
    link->handle->entity = nullptr;
    finder.Cleanup();
    link->handle->entity = held;
    EXPECT_EQ(link->lockedBy, &owner) << "the route's link was not reached";
}

} // namespace zPathFinderTest
