// Routes over the demo level's yard as the content tools write it from
// Content/demo: its two nets, their group, markers and links are read from the
// level's pack, set up as the scene sets them up, and path finders plan across
// them: up the stairs (the walking link) to the ledge, and down by the one-way
// link off its lip ("ledge jump", walked: no NPC route takes a jump) back into
// the yard and round its hole.
#include "Game/Nav/zNavMarker.h"
#include "Game/Nav/zPathFinder.h"
#include "Tests/fixtures/DemoLevel.h"
#include "Tests/fixtures/PathWorld.h"

#include <gtest/gtest.h>

#include <map>

namespace DemoYardPathTest {

constexpr uint64_t kYard = 0x100000300, kLedge = 0x100000301, kGroup = 0x100000302;
constexpr uint64_t kStairs = 0x100000320, kJump = 0x100000321;

class DemoYardPath : public Fixtures::PathWorld
{
protected:
    void SetUp() override
    {
        PathWorld::SetUp();
        const auto blobs = Fixtures::DemoLevelBlobs();
        ASSERT_TRUE(blobs);
        // The navigation objects, each kind set up after the kinds it stands on.
        std::vector<xBase*> objects;
        for (const Fixtures::ReadBlob& blob : *blobs)
        {
            if (blob.uid < kYard || blob.uid > kJump)
                continue;
            World::EntityHandleBase* handle = world.logic.RegisterBytes(blob.uid, uint32_t(blob.typeId), blob.data);
            ASSERT_TRUE(handle) << std::hex << blob.uid;
            handle->Activate();
            xBase* object = xBaseFromEntity(handle->entity);
            ASSERT_TRUE(object) << std::hex << blob.uid;
            world.File(object);
            objects.push_back(object);
            byUid[blob.uid] = object;
        }
        ASSERT_EQ(objects.size(), 9u) << "two nets, a group, four markers, two links";
        for (uint32_t type : {zWallNet::kType, zWallNetGroup::kType, zNavMarker::kType, zNavLink::kType})
        {
            for (xBase* object : objects)
            {
                if (object->typeID != type)
                    continue;
                if (zWallNet* net = xBaseCast<zWallNet>(object))
                    net->CalcBoundingBox();
                else if (zWallNetGroup* group = xBaseCast<zWallNetGroup>(object))
                    group->Setup();
                else if (zNavMarker* marker = xBaseCast<zNavMarker>(object))
                    zNavMarkerSetup(marker);
                else if (zNavLink* link = xBaseCast<zNavLink>(object))
                    zNavLinkSetup(link);
            }
        }
        Build();
    }

    zNavLink* Link(uint64_t uid) { return xBaseCast<zNavLink>(byUid[uid]); }

    std::map<uint64_t, xBase*> byUid;
};

TEST_F(DemoYardPath, TheMapsJoinTheYardAndTheLedgeByTheirLinks)
{
    const zSearchMap* group = gSearchManager.GetMap(kGroup);
    ASSERT_TRUE(group && gSearchManager.GetMap(kYard) && gSearchManager.GetMap(kLedge));
    EXPECT_EQ(gSearchManager.GetMap(kYard)->nodeCount, 16);
    ASSERT_EQ(group->nodeCount, 2);
    ASSERT_EQ(group->nodes[0].linkCount, 1);
    ASSERT_EQ(group->nodes[1].linkCount, 1);
    EXPECT_EQ(group->nodes[0].links[0].linkData->id, kStairs) << "up by the stairs";
    EXPECT_EQ(group->nodes[1].links[0].linkData->id, kJump) << "down by the jump, the later link";
}

TEST_F(DemoYardPath, UpTheStairsAndDownByTheJumpRoundTheHole)
{
    const struct
    {
        xVec3 from, to;
        uint64_t link;
        xVec3 nearMarker, farMarker;
        eNavLinkActionCode action;
    } routes[] = {
        {{1, -2, 1}, {11, -1.5f, 1}, kStairs, {5, -2, 3}, {9, -1.5f, 3}, eNavLinkActionCode_None},
        // The landing lies beyond the hole from the goal: the yard's leg is
        // searched. The way down is a one-way link walked off the ledge.
        {{11, -1.5f, 1}, {3, -2, 1}, kJump, {9, -1.5f, 5}, {5, -2, 5}, eNavLinkActionCode_None},
    };
    for (const auto& r : routes)
    {
        finder.FindPath(&r.from, &r.to, 0.3f, eWallNetUserType_Player);
        ePathEvalResult last;
        const auto route = Walk(r.from, last, 0.3f);
        EXPECT_EQ(last, ePathEvalResult_PathEnd);
        ASSERT_GE(route.size(), 3u);
        size_t nearAt = route.size(), farAt = route.size();
        for (size_t i = 0; i < route.size(); ++i)
        {
            if (xVec3::Distance(route[i].destination, r.nearMarker) < 1e-4f)
                nearAt = i;
            if (xVec3::Distance(route[i].destination, r.farMarker) < 1e-4f)
                farAt = i;
        }
        ASSERT_LT(nearAt, route.size()) << "the route reaches the link";
        EXPECT_EQ(farAt, nearAt + 1) << "and crosses it";
        EXPECT_EQ(route[farAt].action, r.action);
        EXPECT_EQ(xVec3::Distance(route.back().destination, r.to), 0.0f);
        EXPECT_EQ(Link(r.link)->lockedBy, nullptr);
    }
    // Round the hole: the leg from the landing has waypoints of its own.
    EXPECT_TRUE(finder.wallNetPath.map && finder.wallNetPath.map->id == kYard);
    EXPECT_GE(finder.wallNetEvaluator.totalSteps, 2);
}

} // namespace DemoYardPathTest
