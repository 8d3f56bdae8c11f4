// Wall nets made from the writer's blobs: switching, users, point tests in the
// floor plane and in 3D, bounds with holes, nearest boundary edges, trackers
// walking along their moves, sweeps against the boundary, random positions,
// moving points inside, groups, and the refusal of nets whose indices do not fit.
#include "Core/x/xEvent.h"
#include "Core/x/xRand.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Nav/zWallNet.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/WallNetWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zWallNetTest {

using Fixtures::NetGrid;
using Fixtures::NetPoint;
using Fixtures::NetSquare;
using Fixtures::NetTriangles;
using Fixtures::WallNetWorld;

// Builds small wall nets in a fresh WallNetWorld per test and compares their answers with geometry
// worked out by hand. Nets are squares or grids of triangles in the floor plane, and a grid with a
// cell left out gains a second bound around the hole. Queries on one net come first, then trackers
// that remember their triangle between moves, sweeps against the boundary, searches across several
// nets, and the loading of damaged records. A tracker needs SetupPosition with a net before
// UpdatePosition can succeed. The NPC look-up is installed through a free function, so tests that
// set it put nullptr back before they end.
void Send(xBase* to, const char* event)
{
    zEntEvent(nullptr, 0, to, Util::EventId(event), nullptr, 0, FE_NO);
}

TEST(WallNet, SwitchesByEventsAndServesItsUsers)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 2), 0.25f, 0.25f, false);
    // The last two arguments make this net start on and restrict it to NPCs, whereas the first net
    // starts off and is open to the player.
    zWallNet* npcNet = world.AddNet(0x11, NetSquare(5, 0, 2), 0.25f, 0.25f, true, true);
    ASSERT_TRUE(net && npcNet);
    EXPECT_FALSE(net->isOn) << "off at start as stored";
    EXPECT_EQ(net->baseFlags, 0x89);
    Send(net, "On");
    EXPECT_TRUE(net->isOn);
    Send(net, "Off");
    EXPECT_FALSE(net->isOn);
    Send(net, "On");
    // An extra bit is set while the net is on, so Reset has two things to undo: the flags must
    // return from 0x189 to the stored 0x89, and the net must go off again.
    net->baseFlags |= 0x100;
    Send(net, "Reset");
    EXPECT_FALSE(net->isOn);
    EXPECT_EQ(net->baseFlags, 0x89);

    const xBase* npc = net; // any object stands for the NPC: the look-up decides
    // The net is off after the Reset above and the answer is still true, so this test is about who
    // may use a net, not whether it is switched on.
    EXPECT_TRUE(net->CanBeUsedBy(eWallNetUserType_Player, nullptr));
    EXPECT_FALSE(npcNet->CanBeUsedBy(eWallNetUserType_Player, nullptr));
    EXPECT_FALSE(npcNet->CanBeUsedBy(eWallNetUserType_NPC, npc)) << "no steering look-up installed";
    // The look-up is passed as a captureless lambda, so the net it returns has to be held in a
    // static rather than a captured local.
    static const zWallNet* s_steered = nullptr;
    s_steered = npcNet;
    zWallNetSetNPCNetLookup([](const xBase*) { return s_steered; });
    EXPECT_TRUE(npcNet->CanBeUsedBy(eWallNetUserType_NPC, npc));
    EXPECT_FALSE(net->CanBeUsedBy(eWallNetUserType_NPC, npc)) << "not the net its steering names";
    // The static and the look-up outlive this test's world, so leaving the look-up installed would
    // let a later test receive a pointer to a net that no longer exists.
    zWallNetSetNPCNetLookup(nullptr);
}

TEST(WallNet, BoundingBoxTakesTheTolerances)
{
    WallNetWorld world;
    // A square with its corner at x = 1, z = 2, side 3 and height 4. The first tolerance reaches
    // up and the second down, so y runs from 4 - 0.5 = 3.5 to 4 + 0.25 = 4.25, while x and z are
    // not widened.
    zWallNet* net = world.AddNet(0x10, NetSquare(1, 2, 3, 4.0f), 0.25f, 0.5f);
    ASSERT_TRUE(net);
    EXPECT_FLOAT_EQ(net->boundBoxMin.x, 1.0f);
    EXPECT_FLOAT_EQ(net->boundBoxMin.y, 3.5f);
    EXPECT_FLOAT_EQ(net->boundBoxMin.z, 2.0f);
    EXPECT_FLOAT_EQ(net->boundBoxMax.x, 4.0f);
    EXPECT_FLOAT_EQ(net->boundBoxMax.y, 4.25f);
    EXPECT_FLOAT_EQ(net->boundBoxMax.z, 5.0f);
    EXPECT_TRUE(net->InsideBoundingBox({2, 4, 3}));
    EXPECT_FALSE(net->InsideBoundingBox({1, 4, 3})) << "strictly inside";
}

TEST(WallNet, PointTestsInTheFloorPlaneAndIn3D)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 2), 0.25f, 0.5f);
    ASSERT_TRUE(net);
    // The diagonal (0,0)-(2,2) is shared: a point on it belongs to triangle 0.
    EXPECT_EQ(net->FindTriangleIDXZ({1, 0, 1}), 0);
    EXPECT_EQ(net->FindTriangleIDXZ({1.5f, 0, 0.5f}), 0);
    EXPECT_EQ(net->FindTriangleIDXZ({0.5f, 0, 1.5f}), 1);
    EXPECT_EQ(net->FindTriangleIDXZ({3, 0, 1}), zWallNet::kNoTriangle);
    EXPECT_TRUE(net->IsInTriangleXZ(1, {1, 0, 1})) << "on the edge counts for both";

    const struct
    {
        float y;
        bool on;
    } heights[] = {{0.3f, false}, {0.2f, true}, {0.0f, true}, {-0.45f, true}, {-0.55f, false}};
    // The floor is at 0, with 0.25 allowed above and 0.5 below. The heights straddle both limits,
    // so swapping the two tolerances would fail at 0.3 and at -0.45.
    for (const auto& h : heights)
    {
        EXPECT_EQ(net->IsInTriangle(0, {1.5f, h.y, 0.5f}), h.on) << h.y;
        EXPECT_EQ(net->FindTriangleID({1.5f, h.y, 0.5f}), h.on ? 0 : zWallNet::kNoTriangle) << h.y;
    }
    // Starts away from the expected answer, so a result of 0 proves the call wrote it.
    float y = 1.0f;
    EXPECT_TRUE(net->FindYOnTriangleFromXZ(0, 1.5f, 0.5f, y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FALSE(net->FindYOnTriangleFromXZ(0, 0.5f, 1.5f, y)) << "outside the triangle's corners";
}

TEST(WallNet, FindsTheSurfaceOfASlope)
{
    WallNetWorld world;
    // Rising 1 in x: the height at x is x.
    const NetTriangles slope = {{NetPoint{0, 0, 0}, NetPoint{2, 2, 0}, NetPoint{2, 2, 2}},
                                {NetPoint{0, 0, 0}, NetPoint{2, 2, 2}, NetPoint{0, 0, 2}}};
    zWallNet* net = world.AddNet(0x10, slope);
    ASSERT_TRUE(net);
    for (float x : {0.25f, 1.0f, 1.75f})
    {
        // For each x, one z is below it and the other above, so the pair lands on either side of
        // the diagonal and both triangles are tried.
        for (float z : {0.1f, 1.9f})
        {
            const int t = net->FindTriangleIDXZ({x, 0, z});
            ASSERT_NE(t, zWallNet::kNoTriangle);
            float y = 0;
            EXPECT_TRUE(net->FindYOnTriangleFromXZ(t, x, z, y));
            EXPECT_NEAR(y, x, 1e-5f);
            // The offsets are measured straight up from the surface. The default tolerance lies
            // between 0.2 and 0.3, so the first is still on the net and the second is off it.
            EXPECT_NE(net->FindTriangleID({x, x + 0.2f, z}), zWallNet::kNoTriangle);
            EXPECT_EQ(net->FindTriangleID({x, x + 0.3f, z}), zWallNet::kNoTriangle);
        }
    }
}

TEST(WallNet, AHoleIsNotInsideTheNet)
{
    WallNetWorld world;
    zWallNet* ring = world.AddNet(0x10, NetGrid(3, 3, 1.0f, {{1, 1}}));
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->NumBounds(), 2);
    const xVec3 inHole{1.5f, 0, 1.5f}, onRing{0.5f, 0, 1.5f}, outside{3.5f, 0, 1.5f};
    // A point in the hole lies inside both outlines, so being inside a bound does not by itself
    // mean being on the net. The net test has to exclude the hole as well.
    EXPECT_TRUE(ring->IsInsideBoundXZ(0, inHole));
    EXPECT_TRUE(ring->IsInsideBoundXZ(1, inHole));
    EXPECT_FALSE(ring->IsInsideWallNetXZ(inHole));
    EXPECT_FALSE(ring->IsInsideWallNet(inHole));
    EXPECT_TRUE(ring->IsInsideWallNetXZ(onRing));
    EXPECT_TRUE(ring->IsInsideWallNet(onRing));
    EXPECT_FALSE(ring->IsInsideWallNet({0.5f, 1.0f, 1.5f})) << "above the tolerance";
    EXPECT_FALSE(ring->IsInsideWallNetXZ(outside));
}

TEST(WallNet, NearestBoundaryEdgeNormalsAndCentres)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 2));
    ASSERT_TRUE(net);
    xVec3 point, normal;
    int edge = -1, triangle = -1;
    ASSERT_TRUE(net->FindClosestBoundEdgeIDXZ({1.0f, 0, 0.3f}, point, normal, edge, triangle));
    // Boundary edges come first in the edge numbering, so an index below this count cannot be the
    // shared diagonal.
    EXPECT_LT(edge, net->NumBoundEdges());
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-6f) << "into the net from the edge z = 0";
    EXPECT_NEAR(point.x, 1.0f, 1e-6f);
    EXPECT_NEAR(point.z, 0.0001f, 1e-6f) << "nudged inside";
    EXPECT_EQ(triangle, 0);
    // From outside, past a corner: the corner.
    ASSERT_TRUE(net->FindClosestBoundEdgeIDXZ({3, 0, 3}, point, normal, edge, triangle));
    // The nudge inwards also applies at a corner, which leaves the point 0.0001 from (2, 2) rather
    // than exactly on it.
    EXPECT_NEAR(xVec3::DistanceXZ(point, {2, 0, 2}), 0.0001f, 1e-5f);
    // Every edge normal points into its triangle.
    for (int t = 0; t < net->NumTriangles(); ++t)
    {
        xVec3 centre;
        net->FindTriangleCenter(t, centre);
        for (int k = 0; k < 3; ++k)
        {
            // The diagonal belongs to both triangles, so its normal must depend on the triangle
            // asking. One fixed normal per edge would point out of one of them.
            net->GetTriEdgeNormal(t, k, normal);
            xVec3 onEdge;
            net->GetClosestPointOnEdgeXZ(net->GetTriEdge(t, k), centre, onEdge);
            EXPECT_GT(normal.dotXZ(centre - onEdge), 0.0f) << t << " " << k;
        }
    }
    zWallNet* shifted = world.AddNet(0x11, NetSquare(0, 0.5f, 2));
    ASSERT_TRUE(shifted);
    // The corner (0, 0) is the far case: the nearest place on the net shifted by 0.5 in z is (0,
    // 0.5), a distance of 0.5.
    EXPECT_FLOAT_EQ(net->CalcHausdorffDistance(*shifted), 0.5f);
    EXPECT_FLOAT_EQ(net->CalcHausdorffDistance(*net), 0.0f);
}

TEST(WallNet, ATrackerWalksAlongItsMoveAndSeesAroundNoHole)
{
    WallNetWorld world;
    zWallNet* ring = world.AddNet(0x10, NetGrid(3, 3, 1.0f, {{1, 1}}));
    ASSERT_TRUE(ring);
    zWallNetPositionXZ position;
    EXPECT_FALSE(position.UpdatePosition({0, 0, 0})) << "no net";
    ASSERT_TRUE(position.SetupPosition({0.5f, 0, 0.2f}, ring));
    EXPECT_TRUE(position.IsInLineOfSight({2.6f, 0, 0.3f})) << "along the bottom row";
    // The straight line from (0.5, 0.2) reaches z = 1 at about x = 1.2, which is inside the
    // missing cell, although both ends are on the net.
    EXPECT_FALSE(position.IsInLineOfSight({2.5f, 0, 2.5f})) << "across the hole";
    EXPECT_FALSE(position.IsInLineOfSight({-1, 0, 0.5f}));
    ASSERT_TRUE(position.UpdatePosition({2.6f, 0, 0.3f}));
    EXPECT_EQ(position.curTriangleId, ring->FindTriangleIDXZ({2.6f, 0, 0.3f}));
    // x stays between 2.6 and 2.4 for the whole move, to the right of the hole, so the triangles
    // along the way are connected.
    ASSERT_TRUE(position.UpdatePosition({2.4f, 0, 2.7f})) << "up the right column";
    EXPECT_EQ(position.curTriangleId, ring->FindTriangleIDXZ({2.4f, 0, 2.7f}));
    // Across the hole the walk fails; the search still finds the point.
    ASSERT_TRUE(position.UpdatePosition({0.5f, 0, 0.5f}));
    EXPECT_EQ(position.curTriangleId, ring->FindTriangleIDXZ({0.5f, 0, 0.5f}));
    EXPECT_FALSE(position.UpdatePosition({1.5f, 0, 1.5f})) << "into the hole";
    EXPECT_FALSE(position.IsOnWallNet());
    EXPECT_FALSE(position.UpdatePosition({1.5f, 0, 1.5f})) << "no move off the net stays off";
    EXPECT_FALSE(position.IsRInsideXZ(0.1f));
    ASSERT_TRUE(position.UpdatePosition({0.5f, 0, 0.5f}));
    // The point is 0.5 from the outer edges at x = 0 and z = 0, so a circle of 0.4 fits and one of
    // 0.6 does not.
    EXPECT_TRUE(position.IsRInsideXZ(0.4f));
    EXPECT_FALSE(position.IsRInsideXZ(0.6f));
}

// Sweeps a circle from a tracker freshly placed on the net and returns the result by value. The
// starting point must be on the net, and the EXPECT inside reports a bad one without stopping the
// caller.
zWallNetCollis Sweep(const zWallNet* net, const xVec3& from, const xVec3& dir, float radius, float dist)
{
    zWallNetPositionXZ position;
    EXPECT_TRUE(position.SetupPosition(from, net));
    zWallNetCollis collis;
    collis.Reset();
    // Set after Reset, so whatever Reset does to these two requests cannot undo them. The normal
    // and the end point are both checked by the callers.
    collis.calculateNormal = collis.calculateExactPoint = true;
    zIWallNet::IntersectsSweptCircle(net, &position, &dir, radius, dist, collis);
    return collis;
}

TEST(WallNet, SweepsStopAtTheBoundary)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    ASSERT_TRUE(net);
    const struct
    {
        const char* what;
        xVec3 from, dir;
        float radius, dist;
        bool hit;
        // The distance the centre may travel, not the circle's rim: from x = 1 towards the edge at
        // 4 with radius 0.5 it is 4 - 0.5 - 1 = 2.5. A sweep that misses keeps its full distance.
        float movable;
    } cases[] = {
        {"towards x = 4 from afar", {1, 0, 2}, {1, 0, 0}, 0.5f, 5, true, 2.5f},
        {"short of the edge", {1, 0, 2}, {1, 0, 0}, 0.5f, 2, false, 2},
        {"within the radius, towards it", {3.8f, 0, 2}, {1, 0, 0}, 0.5f, 1, true, 0},
        {"within the radius, away from it", {3.8f, 0, 2}, {-1, 0, 0}, 0.5f, 1, false, 1},
        {"along it", {3.8f, 0, 2}, {0, 0, 1}, 0.5f, 1, false, 1},
    };
    for (const auto& c : cases)
    {
        const zWallNetCollis collis = Sweep(net, c.from, c.dir, c.radius, c.dist);
        EXPECT_EQ(collis.hitIt, c.hit) << c.what;
        EXPECT_TRUE(collis.consumed) << c.what;
        EXPECT_NEAR(collis.movableDist, c.movable, 1e-4f) << c.what;
        EXPECT_EQ(collis.numberOfCollisions, c.hit ? 1 : 0) << c.what;
        if (c.hit)
        {
            EXPECT_NEAR(collis.collisionNormals[0].x, -1.0f, 1e-6f) << c.what;
            // The directions of the cases that hit are one unit along x, so the distance moved can
            // be added straight to the starting x.
            EXPECT_NEAR(collis.endPoint.x, c.from.x + c.movable, 1e-4f) << c.what;
            EXPECT_EQ(collis.wallNet, net);
        }
        else
            EXPECT_NEAR(collis.endPoint.x, c.from.x + c.dir.x * c.dist, 1e-4f) << c.what;
    }

    zWallNetPositionXZ off;
    off.SetupPosition({9, 0, 9}, net);
    zWallNetCollis collis;
    collis.Reset();
    const xVec3 dir{1, 0, 0};
    // A tracker that is off the net has no triangle to start from, so the sweep reports no hit but
    // still marks the result as consumed.
    EXPECT_FALSE(zIWallNet::IntersectsSweptCircle(net, &off, &dir, 0.5f, 1, collis));
    EXPECT_TRUE(collis.consumed);
    EXPECT_FALSE(collis.hitIt);
}

TEST(WallNet, ASweepTouchingMoreThanFourBoundaryEdgesKeepsTheNearestFour)
{
    WallNetWorld world;
    // Cells of 0.1: a broad circle moving at a slant meets many short boundary edges.
    zWallNet* net = world.AddNet(0x10, NetGrid(10, 10, 0.1f));
    ASSERT_TRUE(net);
    const xVec3 from{0.55f, 0, 0.05f}, dir{1, 0, 0.3f};
    // Every boundary contact, each edge tested alone.
    zSweptCircle prepared;
    prepared.PrepareXZ(from, 0.3f, dir, 2);
    std::vector<float> contacts;
    for (int t = 0; t < net->NumTriangles(); ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            // A hit leaves its distance in curDist, so each edge gets its own copy of the prepared
            // circle. Reusing one would let an earlier contact affect later edges.
            zSweptCircle circle = prepared;
            // An edge with no neighbouring triangle is a boundary edge. Shared edges are skipped
            // because a sweep passes over them.
            if (net->GetTriConx(t, k) == zWallNet::kNoTriangle && TriEdgeIntersectsSweptCircle(*net, t, k, circle))
                contacts.push_back(circle.curDist);
        }
    }
    // Without more than four contacts the result would never have to drop one, and the check below
    // would prove nothing.
    ASSERT_GT(contacts.size(), 4u);
    std::sort(contacts.begin(), contacts.end());

    const zWallNetCollis collis = Sweep(net, from, dir, 0.3f, 2);
    ASSERT_EQ(collis.numberOfCollisions, 4);
    std::vector<float> kept(collis.collisionDist, collis.collisionDist + 4);
    // The kept contacts need not be stored in order of distance, so both lists are sorted before
    // they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, std::vector<float>(contacts.begin(), contacts.begin() + 4));
    // closestCollision is an index into the unsorted arrays, so it has to be followed rather than
    // taken as 0. The distance it leads to is also the one that limits the movement.
    EXPECT_EQ(collis.collisionDist[collis.closestCollision], contacts[0]);
    EXPECT_EQ(collis.movableDist, contacts[0]);
}

TEST(WallNet, RandomPositionsLieOnTheNetOrFallBackToThePosition)
{
    WallNetWorld world;
    zWallNet* ring = world.AddNet(0x10, NetGrid(3, 3, 1.0f, {{1, 1}}));
    ASSERT_TRUE(ring);
    // A fixed seed makes the draws repeatable, so a failure here can be reproduced.
    init_genrand(7);
    for (int i = 0; i < 200; ++i)
    {
        xVec3 p;
        ASSERT_TRUE(zIWallNet::FindRandomPositionOnWallNetXZ(ring, p));
        EXPECT_NE(ring->FindTriangleIDXZ(p), zWallNet::kNoTriangle) << p.x << ", " << p.z;
    }
    xVec3 p{};
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(zIWallNet::FindRandomPositionOnWallNetXZ(ring, {0.5f, 0, 0.5f}, 1.0f, p));
        EXPECT_LT(xVec3::DistanceXZ(p, {0.5f, 0, 0.5f}), 1.0f);
        zWallNetPositionXZ from;
        from.SetupPosition({0.5f, 0, 0.5f}, ring);
        // Being on the net and within the radius is not enough: the point must also be reachable
        // in a straight line from the centre, without crossing the hole.
        EXPECT_TRUE(from.IsInLineOfSight(p));
    }
    EXPECT_FALSE(zIWallNet::FindRandomPositionOnWallNetXZ(ring, {1.5f, 0, 1.5f}, 1.0f, p)) << "centre in the hole";
    zWallNetPositionXZ off;
    off.SetupPosition({9, 0, 9}, ring);
    EXPECT_FALSE(zIWallNet::FindRandomPositionOnWallNetXZ(&off, 1.0f, p));
    // Within 1000 of the corner hardly a point is in sight: after ten tries, the position.
    zWallNetPositionXZ corner;
    ASSERT_TRUE(corner.SetupPosition({0.1f, 0, 0.1f}, ring));
    // The net covers 8 square units, against over three million in a circle of radius 1000.
    // Falling back still counts as success, so a caller cannot tell it from a drawn point by the
    // return value.
    ASSERT_TRUE(zIWallNet::FindRandomPositionOnWallNetXZ(&corner, 1000.0f, p));
    // Compared exactly, because the fallback hands back the tracker's own coordinates rather than
    // a computed point.
    EXPECT_EQ(p.x, 0.1f);
    EXPECT_EQ(p.z, 0.1f);
}

TEST(WallNet, FindWallNetHonoursOnUserAndSceneOrder)
{
    WallNetWorld world;
    zWallNet* low = world.AddNet(0x10, NetSquare(0, 0, 4), 0.25f, 0.25f, true, true);
    zWallNet* second = world.AddNet(0x11, NetSquare(0, 0, 4));
    zWallNet* third = world.AddNet(0x12, NetSquare(0, 0, 4));
    ASSERT_TRUE(low && second && third);
    // Starts at 0 while the point, with x = 1 below z = 3, lies in triangle 1, so the check
    // further down proves the search wrote the index.
    int triangle = 0;
    const xVec3 p{1, 0, 3};
    EXPECT_EQ(zIWallNet::FindWallNet(p, eWallNetUserType_Player, nullptr, &triangle, true), second)
        << "a player never finds an NPC-only net";
    EXPECT_EQ(triangle, 1);
    Send(second, "Off");
    EXPECT_EQ(zIWallNet::FindWallNet(p, eWallNetUserType_Player, nullptr, &triangle, true), third);
    // With the last argument false the switched-off net is considered again, and being earlier in
    // the scene it wins over the third.
    EXPECT_EQ(zIWallNet::FindWallNet(p, eWallNetUserType_Player, nullptr, &triangle, false), second);
    static const zWallNet* s_steered = nullptr;
    s_steered = low;
    zWallNetSetNPCNetLookup([](const xBase*) { return s_steered; });
    const xBase* npc = second; // any object stands for the NPC: the look-up decides
    EXPECT_EQ(zIWallNet::FindWallNet(p, eWallNetUserType_NPC, npc, &triangle, true), low);
    s_steered = third;
    // This net is not restricted to NPCs, yet the NPC finds it once the look-up names it. For an
    // NPC the look-up decides, not the order of the nets.
    EXPECT_EQ(zIWallNet::FindWallNet(p, eWallNetUserType_NPC, npc, &triangle, true), third);
    zWallNetSetNPCNetLookup(nullptr);
    EXPECT_EQ(zIWallNet::FindWallNet({9, 0, 9}, eWallNetUserType_Player, nullptr, &triangle, true), nullptr);
    // A failed search also overwrites the triangle, so the index from the previous success does
    // not linger.
    EXPECT_EQ(triangle, zWallNet::kNoTriangle);
}

TEST(WallNet, APositionFollowsAPointAcrossNets)
{
    WallNetWorld world;
    zWallNet* left = world.AddNet(0x10, NetSquare(0, 0, 2));
    zWallNet* right = world.AddNet(0x11, NetSquare(2, 0, 2, 1.0f));
    ASSERT_TRUE(left && right);
    zWallNetPosition position;
    ASSERT_TRUE(position.SetupPosition({1, 0, 1}, eWallNetUserType_Player, nullptr));
    EXPECT_EQ(position.curWallNet, left);
    ASSERT_TRUE(position.UpdatePosition({1.5f, 0, 0.2f}, eWallNetUserType_Player, nullptr));
    EXPECT_EQ(position.curTriangleID, 0);
    // The move leaves the left net for the one beside it, which lies 1 higher, so the tracker has
    // to change both its net and its triangle.
    ASSERT_TRUE(position.UpdatePosition({3, 1, 1}, eWallNetUserType_Player, nullptr));
    EXPECT_EQ(position.curWallNet, right);
    EXPECT_FALSE(position.UpdatePosition({3, 5, 1}, eWallNetUserType_Player, nullptr)) << "far above";
    EXPECT_FALSE(position.isOnWallNet);
    // A failed update still records where the point went. Only curPosOnWallNet keeps the earlier
    // place, so the two differ while the point is off the net.
    EXPECT_EQ(position.curPos.y, 5.0f);
    EXPECT_EQ(position.curPosOnWallNet.y, 1.0f) << "the last place on a net";
    // Puts the tracker back on the net first, so that the failure after the switch comes from the
    // net going off and not from the earlier miss.
    ASSERT_TRUE(position.UpdatePosition({3, 1, 1}, eWallNetUserType_Player, nullptr));
    Send(right, "Off");
    EXPECT_FALSE(position.UpdatePosition({3, 1, 1.5f}, eWallNetUserType_Player, nullptr)) << "the net went off";
}

TEST(WallNet, MovingAPointInsideItsNet)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    zWallNet* strip = world.AddNet(0x11, NetGrid(4, 1, 1.0f), 0.25f, 0.25f);
    ASSERT_TRUE(net && strip);

    zWallNetPositionXZ position;
    position.SetupPosition({2, 0.5f, -1}, net);
    EXPECT_TRUE(position.MakeValidByMovingInside(1.0f)) << "from outside, 1 inside the edge";
    EXPECT_NEAR(position.curPos.x, 2.0f, 1e-4f);
    // The nearest edge point is already nudged in by 0.0001, and the distance of 1 is added to
    // that.
    EXPECT_NEAR(position.curPos.z, 1.0001f, 1e-4f);
    EXPECT_EQ(position.curPos.y, 0.5f);
    EXPECT_TRUE(position.IsOnWallNet());

    position.SetupPosition({2, 0, -1}, net);
    EXPECT_TRUE(position.MakeValidByMovingInside(0.0f)) << "onto the edge only";
    EXPECT_NEAR(position.curPos.z, 0.0001f, 1e-6f);

    // Near a corner the move comes too close to the other edge: it slides along the first.
    position.SetupPosition({3.9f, 0, -1}, net);
    // The move inwards reaches (3.9, 1.0001), only 0.1 from the edge at x = 4, and the slide takes
    // x back to 3. The result is false even though the point has moved, so false does not mean
    // unchanged.
    EXPECT_FALSE(position.MakeValidByMovingInside(1.0f));
    EXPECT_NEAR(position.curPos.x, 3.0f, 1e-3f);

    // Across a strip narrower than the distance the second edge is parallel
    // to the first: no slide clears it, the point stays where the move left it.
    position.SetupPosition({2, 0, -0.5f}, strip);
    EXPECT_FALSE(position.MakeValidByMovingInside(2.0f));
    // 0.0001 + 2 puts the point beyond the strip's far edge at z = 1, which is why it is off the
    // net afterwards.
    EXPECT_NEAR(position.curPos.z, 2.0001f, 1e-4f);
    // Parallel edges have no crossing point to slide to, and dividing by their zero cross product
    // would give an infinite or undefined x.
    EXPECT_TRUE(std::isfinite(position.curPos.x));
    EXPECT_FALSE(position.IsOnWallNet());
}

TEST(WallNet, DestinationsNearTheBoundaryAreMovedInside)
{
    WallNetWorld world;
    zWallNet* net = world.AddNet(0x10, NetSquare(0, 0, 4));
    ASSERT_TRUE(net);
    zWallNetDestinationXZ destination;
    EXPECT_TRUE(destination.SetupPosition({2, 0, 2}, net, 0.5f));
    EXPECT_TRUE(destination.isValid);
    EXPECT_FALSE(destination.isWantedModified);

    EXPECT_TRUE(destination.SetupPosition({2, 0, 0.1f}, net, 0.5f));
    EXPECT_TRUE(destination.isWantedModified);
    // 0.5101 is the radius of 0.5, the 0.0001 nudge and a further 0.01, which keeps the moved
    // point clear of the limit instead of exactly on it.
    EXPECT_NEAR(destination.modifiedDestination.curPos.z, 0.5101f, 1e-4f);
    EXPECT_NEAR(destination.wantedDestination.curPos.z, 0.1f, 1e-6f) << "the wanted point is kept";

    EXPECT_FALSE(destination.SetupPosition({2, 0, -3}, net, 0.5f)) << "off the net: not reachable";
    EXPECT_TRUE(destination.isWantedModified);

    // Succeeds straight after a failed set-up, so an unreachable destination does not block later
    // ones. The point is 1 from the edge at z = 4, so it needs no moving.
    EXPECT_TRUE(destination.UpdatePosition({2, 0, 3}, 0.5f));
    EXPECT_FALSE(destination.isWantedModified);
    EXPECT_TRUE(destination.UpdatePosition({2, 0, 3}, 0.5f)) << "the same point: the same answer";
    EXPECT_TRUE(destination.UpdatePosition({2, 0, 3.9f}, 0.5f));
    EXPECT_TRUE(destination.isWantedModified);
    // The same offset as before, now from the far edge: 4 - 0.5101 = 3.4899.
    EXPECT_NEAR(destination.modifiedDestination.curPos.z, 3.4899f, 1e-4f);
}

TEST(WallNet, GroupsResolveTheirNetsAtSetUp)
{
    WallNetWorld world;
    zWallNet* a = world.AddNet(0x10, NetSquare(0, 0, 2));
    zWallNet* b = world.AddNet(0x11, NetGrid(3, 3, 1.0f, {{1, 1}}));
    ASSERT_TRUE(a && b);
    // 0x99 names no net. Its slot is kept as null rather than closed up, so the indices still
    // match the order of the ids and the last net stays at 2.
    zWallNetGroup* group = world.AddGroup(0x20, {0x10, 0x99, 0x11});
    ASSERT_TRUE(group);
    ASSERT_EQ(group->count, 3);
    EXPECT_EQ(group->GetWallNet(0), a);
    EXPECT_EQ(group->GetWallNet(1), nullptr) << "an id that does not resolve";
    EXPECT_EQ(group->GetWallNet(2), b);
    EXPECT_EQ(group->GetWallNet(3), nullptr);
    EXPECT_EQ(group->GetWallNet(-1), nullptr);
    EXPECT_EQ(group->GetIndexOfWallNet(b), 2);
    // Null matches the unresolved slot, so an index coming back does not prove that a net was
    // found there.
    EXPECT_EQ(group->GetIndexOfWallNet(nullptr), 1);
    EXPECT_EQ(group->FindWallNetWithPos({1, 0, 1}), a);
    // The first net ends at x = 2, so the search has to pass the null slot in the middle to reach
    // the one that holds this point.
    EXPECT_EQ(group->FindWallNetWithPos({2.5f, 0, 1.5f}), b);
    EXPECT_EQ(group->FindWallNetWithPos({1.5f, 0, 2.5f}), b);
    EXPECT_EQ(group->FindWallNetWithPos({1.5f, 0, 1.5f}), a) << "in b's hole, but on a";
    EXPECT_EQ(group->FindWallNetWithPos({2.5f, 3, 1.5f}), nullptr);
}

TEST(WallNet, NetsWhoseIndicesDoNotFitAreRefusedNamingTheirUid)
{
    Tools::WallNetDesc desc;
    desc.triangles = NetSquare(0, 0, 2);
    // The square has 4 vertices, 5 edges and 2 triangles, so the index cases below use 4, 5 and 2,
    // the first value past the end of each.
    const nlohmann::json good = Tools::WallNetRecord(desc, "net");
    const struct
    {
        const char* what;
        void (*damage)(nlohmann::json&);
        const char* message;
    } cases[] = {
        {"edge vertex", [](nlohmann::json& n) { n["edges"][2]["dstVertex"] = 4; }, "edge 2 names a vertex"},
        {"triangle edge", [](nlohmann::json& n) { n["triangles"][1]["edges"][0] = 5; }, "triangle 1 names an edge"},
        {"connection", [](nlohmann::json& n) { n["connections"][0]["conx"][1] = 2; }, "connects to triangle 2"},
        {"bound", [](nlohmann::json& n) { n["bounds"][0]["verticesNum"] = 5; }, "bound 0 passes"},
        {"boundary edges", [](nlohmann::json& n) { n["numBoundEdges"] = 6; }, "6 boundary edges of 5"},
        {"zero length", [](nlohmann::json& n) { n["edges"][1]["lengthXZ"] = 0; }, "edge 1 has no length"},
    };
    for (const auto& c : cases)
    {
        // A new world for each case, so the reports and the reused id carry nothing over from the
        // case before.
        WallNetWorld world;
        nlohmann::json damaged = good;
        c.damage(damaged);
        damaged["base"]["id"] = 0x5A;
        EXPECT_EQ(world.AddNetBytes(0x5A, Fixtures::RecordBlob::Write("WallNet", damaged)), nullptr) << c.what;
        EXPECT_NE(world.logic.reports.find("wall net 000000000000005a refused"), std::string::npos)
            << world.logic.reports;
        EXPECT_NE(world.logic.reports.find(c.message), std::string::npos) << c.what << ": " << world.logic.reports;
        int triangle = 0;
        // Passing false also admits nets that are switched off, so finding nothing shows that the
        // refused net was left out of the scene rather than merely turned off.
        EXPECT_EQ(zIWallNet::FindWallNet({1, 0, 1}, eWallNetUserType_Player, nullptr, &triangle, false), nullptr);
    }
    WallNetWorld world;
    // The undamaged record loads under the same id, which ties the refusals above to the damage
    // and not to the way the record is written.
    EXPECT_NE(world.AddNetBytes(0x5A, Fixtures::RecordBlob::Write("WallNet", good)), nullptr);
}

} // namespace zWallNetTest
