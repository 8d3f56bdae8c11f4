// Update culling: the round robin's share per frame, the partition of active
// entities, and groups that wake and sleep as one.
#include "Core/x/xGroup.h"
#include "Core/x/xUpdateCull.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Which entities are in range, and which were tested, in order.
std::set<void*> s_inRange;
std::vector<void*> s_tested;

uint32_t InRangeCB(void* ent, void*)
{
    s_tested.push_back(ent);
    return s_inRange.count(ent) ? 1 : 0;
}

class xUpdateCullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_inRange.clear();
        s_tested.clear();
    }

    // n counters, uids 0x100 + i.
    std::vector<void*> Entities(int n)
    {
        std::vector<void*> ents;
        for (int i = 0; i < n; ++i)
            ents.push_back(world.Add(0x100 + static_cast<uint64_t>(i), "Counter"));
        return ents;
    }

    xGroup* Group(uint64_t uid, const std::vector<std::string>& items)
    {
        xGroup* group = world.Add<xGroup>(uid, "Group", {{"maxDynamicSize", -1}, {"items", items}});
        group->Setup();
        return group;
    }

    xUpdateCullMgr* Manager(std::vector<void*>& ents, std::vector<xGroup*> groups = {})
    {
        xUpdateCullMgr* m = xUpdateCull_Init(ents.data(), static_cast<uint32_t>(ents.size()), groups.data(),
                                             static_cast<uint32_t>(groups.size()));
        for (void* ent : ents)
            xUpdateCull_SetCB(m, ent, InRangeCB, nullptr);
        return m;
    }

    static bool Active(const xUpdateCullMgr* m, void* ent)
    {
        const auto end = m->ent + m->entActive;
        return std::find(m->ent, end, ent) != end;
    }

    Fixtures::LogicWorld world;
};

TEST_F(xUpdateCullTest, FivePercentOfTenEntriesTestsOnePerFrameInTurn)
{
    std::vector<void*> ents = Entities(10);
    xUpdateCullMgr* m = Manager(ents);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mgrCount, 10u);
    EXPECT_EQ(m->entActive, 10u);
    for (int frame = 0; frame < 10; ++frame)
    {
        xUpdateCull_Update(m, 5);
        EXPECT_EQ(s_tested.size(), static_cast<size_t>(frame + 1));
    }
    EXPECT_EQ(s_tested, ents) << "each entry once, in order";
    EXPECT_EQ(m->entActive, 0u) << "none in range";
    EXPECT_EQ(m->mgrCurr, 0u);

    // In range again: active again, and the partition keeps the active first.
    s_inRange.insert(ents[7]);
    s_inRange.insert(ents[2]);
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 2u);
    EXPECT_TRUE(Active(m, ents[7]));
    EXPECT_TRUE(Active(m, ents[2]));
    for (uint32_t i = 0; i < m->entCount; ++i)
        EXPECT_EQ(m->mgr[i]->index, i) << "every entry knows its entity's place";

    // A reset wakes everything.
    xUpdateCull_Reset(m);
    EXPECT_EQ(m->entActive, 10u);
}

TEST_F(xUpdateCullTest, AlwaysUpdatingEntitiesAreLeftOutAndAnEmptyManagerDoesNothing)
{
    std::vector<void*> ents = Entities(3);
    static_cast<xBase*>(ents[1])->baseFlags |= XBASE_ALWAYS_UPDATE;
    xUpdateCullMgr* m = Manager(ents);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entCount, 2u);
    EXPECT_EQ(std::count(m->ent, m->ent + m->entCount, ents[1]), 0);

    std::vector<void*> none;
    xUpdateCullMgr* empty = Manager(none);
    ASSERT_NE(empty, nullptr);
    xUpdateCull_Update(empty, 100);
    xUpdateCull_Update(nullptr, 100);
    EXPECT_TRUE(s_tested.empty());
}

TEST_F(xUpdateCullTest, MoreEntitiesThanSixteenBitPositionsHoldAreRefused)
{
    // The entries keep an entity's position in 16 bits: 65,536 entities (here
    // one object named again and again) would wrap it.
    std::vector<void*> ents(0x10000, Entities(1)[0]);
    Fixtures::ReportCapture reports;
    EXPECT_EQ(xUpdateCull_Init(ents.data(), static_cast<uint32_t>(ents.size()), nullptr, 0), nullptr);
    EXPECT_NE(reports.text.find("65536 entities"), std::string::npos) << reports.text;
    ents.pop_back();
    EXPECT_NE(xUpdateCull_Init(ents.data(), static_cast<uint32_t>(ents.size()), nullptr, 0), nullptr);
}

TEST_F(xUpdateCullTest, AGroupWakesAsOneWhenAnyMemberComesIntoRange)
{
    std::vector<void*> ents = Entities(4);
    std::vector<xGroup*> groups = {Group(0x200, {"0x100", "0x101", "0x102"})};
    xUpdateCullMgr* m = Manager(ents, groups);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->grpCount, 1u);
    EXPECT_EQ(m->mgrCount, 4u);

    // A whole pass with nobody in range puts the group to sleep.
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 0u);
    EXPECT_EQ(m->grpList[0].active, 0u);

    // The second member comes into range: at the next pass all three wake and
    // the third member is not tested.
    s_inRange.insert(ents[1]);
    s_tested.clear();
    for (int frame = 0; frame < 3; ++frame)
        xUpdateCull_Update(m, 1);
    EXPECT_EQ(s_tested, (std::vector<void*>{ents[0], ents[1], ents[3]}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Active(m, ents[i])) << i;
    EXPECT_FALSE(Active(m, ents[3]));
    EXPECT_EQ(m->grpList[0].active, 1u);

    // Out of range again, the group sleeps; a reset wakes it with its members,
    // so that the next pass puts them to sleep again.
    s_inRange.clear();
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 0u);
    xUpdateCull_Reset(m);
    EXPECT_EQ(m->entActive, 4u);
    EXPECT_EQ(m->grpList[0].active, 1u);
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 0u);
}

TEST_F(xUpdateCullTest, AnEntityInTwoGroupsStaysActiveWhileEitherIs)
{
    std::vector<void*> ents = Entities(3);
    // A is in both groups; B only in the first, C only in the second.
    std::vector<xGroup*> groups = {Group(0x200, {"0x100", "0x101"}), Group(0x201, {"0x100", "0x102"})};
    xUpdateCullMgr* m = Manager(ents, groups);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->grpCount, 2u);
    xUpdateCullEnt* a = m->mgr[0];
    ASSERT_NE(a->nextInGroup, nullptr) << "A's two entries form a ring";
    EXPECT_EQ(a->nextInGroup->nextInGroup, a);

    s_inRange.insert(ents[2]);
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->grpList[0].active, 0u);
    EXPECT_EQ(m->grpList[1].active, 1u);
    EXPECT_TRUE(Active(m, ents[0])) << "A stays awake with the second group";
    EXPECT_FALSE(Active(m, ents[1]));
    EXPECT_TRUE(Active(m, ents[2]));

    s_inRange.clear();
    xUpdateCull_Update(m, 100);
    EXPECT_EQ(m->entActive, 0u);
}

} // namespace
