// Search maps built from the scene's nets, groups and navigation links: a node
// per triangle linked to its neighbours, navigation links one way unless
// two-way, a node per net of a group linked where a link joins two nets, and
// no map for a net that creation refused.
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zSearchMap.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/WallNetWorld.h"

#include <gtest/gtest.h>

#include <set>

namespace zSearchMapTest {

using Fixtures::NetGrid;
using Fixtures::NetSquare;
using Fixtures::WallNetWorld;

struct MapWorld : WallNetWorld
{
    void Marker(uint64_t uid, float x, float z) { ASSERT_TRUE(WallNetWorld::Marker(uid, x, 0, z)); }
    // The targets of a node's links with their link data.
    static std::vector<std::pair<int, xBase*>> Links(const zSearchMapNode& node)
    {
        std::vector<std::pair<int, xBase*>> links;
        for (int i = 0; i < node.linkCount; ++i)
            links.push_back({node.links[i].target->id, node.links[i].linkData});
        return links;
    }

    zSearchMapDepot depot;
};

TEST(SearchMap, ANetsMapLinksNeighboursAndNavigationLinksOneWayUnlessTwoWay)
{
    MapWorld world;
    // A U: the bottom row of three cells and the two ends of the top row.
    zWallNet* net = world.AddNet(0x10, NetGrid(3, 2, 1.0f, {{1, 1}}));
    ASSERT_TRUE(net);
    world.Marker(0x30, 0.3f, 1.7f); // top left
    world.Marker(0x31, 2.7f, 1.3f); // top right
    world.Marker(0x32, 0.6f, 0.2f); // bottom left
    zNavLink* oneWay = world.Link(0x40, 0x30, 0x31, NAVLINK_ENABLED_AT_RESET | NAVLINK_JUMP);
    zNavLink* twoWay = world.Link(0x41, 0x32, 0x31, NAVLINK_ENABLED_AT_RESET | NAVLINK_TWO_WAY);
    ASSERT_TRUE(oneWay && twoWay);
    ASSERT_TRUE(zSearchMapsBuild(world.depot));
    const zSearchMap* map = world.depot.FindItem(0x10);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->source, net);
    ASSERT_EQ(map->nodeCount, net->NumTriangles());

    const int topLeft = net->FindTriangleIDXZ({0.3f, 0, 1.7f});
    const int topRight = net->FindTriangleIDXZ({2.7f, 0, 1.3f});
    const int bottomLeft = net->FindTriangleIDXZ({0.6f, 0, 0.2f});
    for (int i = 0; i < map->nodeCount; ++i)
    {
        EXPECT_EQ(map->nodes[i].id, i);
        std::vector<std::pair<int, xBase*>> expected;
        for (int j = 0; j < map->nodeCount; ++j)
        {
            bool neighbour = false;
            for (int k = 0; k < 3; ++k)
                neighbour = neighbour || net->GetTriConx(i, k) == j;
            xBase* link = nullptr;
            if (i == topLeft && j == topRight)
                link = oneWay;
            if ((i == bottomLeft && j == topRight) || (i == topRight && j == bottomLeft))
                link = twoWay;
            if (neighbour || link)
                expected.push_back({j, link});
        }
        EXPECT_EQ(MapWorld::Links(map->nodes[i]), expected) << "node " << i;
    }
    bool backwards = false;
    for (const auto& [target, data] : MapWorld::Links(map->nodes[topRight]))
        backwards = backwards || data == oneWay;
    EXPECT_FALSE(backwards) << "a one-way link is in the map from its start only";
}

TEST(SearchMap, AGroupsMapLinksItsNetsWhereLinksJoinThem)
{
    MapWorld world;
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 2)));
    ASSERT_TRUE(world.AddNet(0x12, NetSquare(10, 0, 2)));
    // A ring at x 4..7.
    ASSERT_TRUE(world.AddNet(0x13, Fixtures::NetMoved(NetGrid(3, 3, 1.0f, {{1, 1}}), 4, 0)));
    zWallNetGroup* group = world.AddGroup(0x20, {0x10, 0x13, 0x12});
    ASSERT_TRUE(group);
    world.Marker(0x30, 1, 0.5f);    // on the square
    world.Marker(0x31, 4.5f, 0.5f); // on the ring
    world.Marker(0x32, 11, 0.5f);   // on the far square
    zNavLink* walk = world.Link(0x40, 0x30, 0x31, NAVLINK_TWO_WAY);
    zNavLink* jump = world.Link(0x41, 0x31, 0x32, NAVLINK_JUMP);
    ASSERT_TRUE(walk && jump);
    ASSERT_TRUE(zSearchMapsBuild(world.depot));
    const zSearchMap* map = world.depot.FindItem(0x20);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->source, group);
    ASSERT_EQ(map->nodeCount, 3);
    using Links = std::vector<std::pair<int, xBase*>>;
    EXPECT_EQ(MapWorld::Links(map->nodes[0]), (Links{{1, walk}}));
    EXPECT_EQ(MapWorld::Links(map->nodes[1]), (Links{{0, walk}, {2, jump}}));
    EXPECT_EQ(MapWorld::Links(map->nodes[2]), Links{}) << "the jump is one-way";
    EXPECT_EQ(world.depot.itemCount, 4) << "three nets and a group";
}

TEST(SearchMap, ARefusedNetHasNoMap)
{
    MapWorld world;
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 2)));
    Tools::WallNetDesc desc;
    desc.uid = 0x11;
    desc.triangles = NetSquare(5, 0, 2);
    nlohmann::json damaged = Tools::WallNetRecord(desc, "net");
    damaged["connections"][0]["conx"][0] = 9;
    EXPECT_EQ(world.AddNetBytes(0x11, Fixtures::RecordBlob::Write("WallNet", damaged)), nullptr);
    ASSERT_TRUE(zSearchMapsBuild(world.depot));
    EXPECT_NE(world.depot.FindItem(0x10), nullptr);
    EXPECT_EQ(world.depot.FindItem(0x11), nullptr);
    EXPECT_EQ(world.depot.itemCount, 1);
}

} // namespace zSearchMapTest
