// NPC groups: the set-up keeps the listed objects of the scene that are NPCs,
// in the record's order, without gaps (ids of 0, of nothing and of objects
// that are no NPC left out); the NPC manager's set-up marks each member with
// its group; events sent to a group change nothing. Records are written by the
// tools.
#include "Game/NPC/zNPCGroup.h"

#include "Core/x/xCounter.h"
#include "Core/x/xGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCManager.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zNPCGroupTest {

constexpr uint64_t kGroup = 0xE100000000000001ull;
constexpr uint64_t kA = 0xE100000000000002ull;
constexpr uint64_t kB = 0xE100000000000003ull;
constexpr uint64_t kMissing = 0xE100000000000004ull; // names nothing
constexpr uint64_t kCounter = 0xE100000000000005ull;

class zNPCGroupTest : public ::testing::Test
{
protected:
    // A generic NPC's object (its record names no model, so it is not loaded).
    zNPCBase* NPC(uint64_t uid)
    {
        return world.Add<zNPCBase>(uid, "NPCGeneric", {{"EntAsset", {{"base", {{"id", uid}}}}}});
    }
    zNPCGroupBase* Group(const std::vector<uint64_t>& ids, const char* kind = "NPCGroupCircle")
    {
        return world.Add<zNPCGroupBase>(kGroup, kind, {{"NPCs", ids}});
    }
    std::vector<uint64_t> Members(const zNPCGroupBase* group)
    {
        std::vector<uint64_t> ids;
        for (uint32_t i = 0; i < group->npcsNum; ++i)
            ids.push_back(group->npcs[i]->id);
        return ids;
    }

    Fixtures::NPCManagerScope npcManager;
    Fixtures::LogicWorld world;
};

TEST_F(zNPCGroupTest, TheMembersAreTheListedNPCsOfTheSceneInOrder)
{
    ASSERT_NE(NPC(kA), nullptr);
    ASSERT_NE(NPC(kB), nullptr);
    ASSERT_NE(world.Add<xCounter>(kCounter, "Counter"), nullptr);
    zNPCGroupBase* group = Group({kA, 0, kMissing, kCounter, kB});
    ASSERT_NE(group, nullptr);
    EXPECT_NE(dynamic_cast<zNPCGroupCircle*>(group), nullptr);
    group->Setup();
    EXPECT_EQ(group->npcsNum, 2u);
    EXPECT_EQ(Members(group), (std::vector<uint64_t>{kA, kB})) << "A, 0, X, a counter, B: A and B";
}

TEST_F(zNPCGroupTest, NoMembersFoundOrNoneListed)
{
    zNPCGroupBase* group = Group({kMissing, 0}, "NPCGroupSpaceInvaders");
    ASSERT_NE(group, nullptr);
    EXPECT_NE(dynamic_cast<zNPCGroupSpaceInvaders*>(group), nullptr);
    group->Setup();
    EXPECT_EQ(group->npcsNum, 0u);
    World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(kGroup);
    while (handle->rc.count > 0)
        handle->Deactivate();
    World::GetEntityManager()->RemoveHandle(handle);

    group = Group({});
    ASSERT_NE(group, nullptr);
    group->Setup();
    EXPECT_EQ(group->npcs, nullptr);
    EXPECT_EQ(group->npcsNum, 0u);
}

// The manager's set-up sets up each group of the scene and marks its members.
TEST_F(zNPCGroupTest, TheManagersSetUpMarksTheMembersWithTheirGroup)
{
    zNPCBase* a = NPC(kA);
    zNPCBase* b = NPC(kB);
    zNPCGroupBase* group = Group({kB});
    ASSERT_TRUE(a && b && group);
    auto scene = std::make_unique<zScene>();
    xglobals->sceneCur = scene.get();
    scene->baseInfo[group->typeID].PushBack(group);
    zNPCManager::Manager().SceneSetup();
    EXPECT_EQ(b->parentGroup, group);
    EXPECT_EQ(a->parentGroup, nullptr);
    scene->baseInfo[group->typeID].Remove(group);
    xglobals->sceneCur = nullptr;
}

TEST_F(zNPCGroupTest, AnEventSentToAGroupChangesNothing)
{
    ASSERT_NE(NPC(kA), nullptr);
    zNPCGroupBase* group = Group({kA});
    ASSERT_NE(group, nullptr);
    group->Setup();
    const uint16_t flags = group->baseFlags;
    zNPCBase* const* members = group->npcs;
    for (const char* event : {"Reset", "Kill", "Spawn", "Open"})
    {
        EXPECT_EQ(group->eventFunc(nullptr, group, Util::EventId(event), nullptr), 0) << event;
        zEntEvent(nullptr, 0, group, Util::EventId(event), nullptr, FE_YES);
    }
    EXPECT_EQ(group->baseFlags, flags);
    EXPECT_EQ(group->npcs, members);
    EXPECT_EQ(Members(group), std::vector<uint64_t>{kA});
}

} // namespace zNPCGroupTest
