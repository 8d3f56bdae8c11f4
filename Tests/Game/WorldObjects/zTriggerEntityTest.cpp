// Entity triggers made from records the tools write: the statuses of the
// watched objects with groups expanded, the count of those inside each frame
// with its events and replies, dynamic groups followed as their members
// change, projectiles through the projectile seam, and the forced reset that
// reaches a trigger with no scene-list entry.
#include "Game/WorldObjects/zTriggerEntity.h"
#include "Game/WorldObjects/zTriggerEvents.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Tests/fixtures/TriggerWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zTriggerEntityTest {

using Fixtures::Vec;
using nlohmann::json;

constexpr uint64_t kTrigger = 0xB108000000002000ull;
constexpr uint64_t kGroup = 0xB108000000002001ull;
constexpr uint64_t kCounterA = 0xB108000000002002ull;
constexpr uint64_t kCounterB = 0xB108000000002003ull;
constexpr uint64_t kProjectiles = 0xB108000000002004ull;
constexpr uint64_t kSpawner = 0xB108000000002005ull;
constexpr uint32_t kRun = Util::EventId("Run");
constexpr uint32_t kStop = Util::EventId("Stop");

// Projectiles: two of the asset's inside the unit sphere at the origin, one
// far out; the spawner's are inside while `spawnerInside`.
class ProjectileWorld : public zWorldObjectCombatStandIn
{
public:
    bool InEntityTrigger(xBase* spawner, xBase*) override { return spawner->id == kSpawner && spawnerInside; }
    void ForEachActiveProjectile(xBase* asset, const std::function<void(const xVec3&)>& visit) override
    {
        if (asset->id != kProjectiles)
            return;
        for (const xVec3& at : {xVec3{0.2f, 0, 0}, xVec3{30, 0, 0}, xVec3{0, -0.5f, 0}})
            visit(at);
    }
    bool spawnerInside = false;
};

// A links array from each event to `Increment` of nothing (the trigger only
// needs to have them), plus the two replies.
json Links(std::initializer_list<const char*> sources)
{
    json links = json::array();
    for (const char* source : sources)
        links.push_back({{"srcEvent", {{"event", source}}}, {"dstEvent", {{"event", "Increment"}}}});
    links.push_back({{"srcEvent", {{"event", "Enter Reply"}}}, {"dstEvent", {{"event", "Run"}}}});
    links.push_back({{"srcEvent", {{"event", "Exit Reply"}}}, {"dstEvent", {{"event", "Stop"}}}});
    return {{"EventLinksArray", links}};
}

class EntityTriggers : public ::testing::Test
{
protected:
    void TearDown() override
    {
        g_worldObjectCombat.Install(nullptr);
        for (zNPCBase* npc : npcs)
        {
            npc->npcEntity->Deactivate();
            npc->Deactivate();
        }
    }

    // A unit sphere at the origin watching `entities`, its events recorded.
    zTriggerEntity* Trigger(json entities, uint32_t threshold, json links)
    {
        auto* trigger = world.Place<zTriggerEntity>(kTrigger, "TriggerEnt",
                                                    {{"subtype", "Sphere"},
                                                     {"Sphere", {{"Center", Vec({0, 0, 0})}, {"Radius", 1}}},
                                                     {"Entities", std::move(entities)},
                                                     {"Threshold", threshold},
                                                     {"EventLinksNew", std::move(links)}});
        if (trigger)
        {
            trigger->DoSetup();
            world.Spy(trigger);
        }
        return trigger;
    }
    // An NPC put together by hand: present, its body at the origin.
    zNPCBase* NPC(uint64_t id)
    {
        auto* npc = xBaseNew<zNPCBase>(nullptr);
        npc->typeID = npc->baseType = zNPCBase::kType;
        npc->id = id;
        npc->baseFlags = XBASE_ENABLED;
        npc->present = true;
        npc->npcEntity = xBaseNew<zNPCEntity>(nullptr);
        Fixtures::LogicWorld::Watch(npc);
        npcs.push_back(npc);
        return npc;
    }
    // (receiver, event) since the last call.
    std::vector<std::pair<uint64_t, uint32_t>> Arrived()
    {
        std::vector<std::pair<uint64_t, uint32_t>> events;
        for (const Fixtures::ReceivedEvent& e : world.received)
            events.emplace_back(e.to, e.event);
        world.received.clear();
        return events;
    }
    static int Count(const std::vector<std::pair<uint64_t, uint32_t>>& events, uint32_t event)
    {
        int n = 0;
        for (const auto& e : events)
            n += e.second == event;
        return n;
    }

    Fixtures::TriggerWorld world;
    std::vector<zNPCBase*> npcs;
};

TEST_F(EntityTriggers, GroupsAreExpandedDepthFirstAndUnknownUidsTakeNoSlot)
{
    ASSERT_NE(world.Add(kCounterA, "Counter"), nullptr);
    ASSERT_NE(world.Add(kCounterB, "Counter"), nullptr);
    auto* inner = world.Add<xGroup>(kGroup + 0x100, "Group", {{"maxDynamicSize", -1}, {"items", {kCounterB}}});
    auto* outer = world.Add<xGroup>(kGroup, "Group",
                                    {{"maxDynamicSize", -1}, {"items", {kCounterA, kGroup + 0x100, 0xDEAD}}});
    ASSERT_TRUE(inner && outer);
    inner->Setup();
    outer->Setup();
    zTriggerEntity* trigger = Trigger({kGroup, 0xDEAD, kCounterA}, 1, Links({"Enter Any"}));
    ASSERT_NE(trigger, nullptr);
    // The outer group's third slot is empty (its uid names nothing) but kept.
    const std::vector<uint64_t> slots = {kGroup, kCounterA, kGroup + 0x100, kCounterB, 0, kCounterA};
    ASSERT_EQ(trigger->numberOfBaseStatus, static_cast<int>(slots.size()));
    for (size_t j = 0; j < slots.size(); ++j)
    {
        const xBase* object = trigger->baseStatus[j].basePtr;
        EXPECT_EQ(object ? object->id : 0, slots[j]) << j;
    }
    EXPECT_TRUE(trigger->linkFlags & zTriggerEntity::HAS_ANY_LINK);
    EXPECT_TRUE(trigger->linkFlags & zTriggerEntity::HAS_REPLY_LINK);
    EXPECT_FALSE(trigger->linkFlags & zTriggerEntity::HAS_THRESHOLD_LINK);
    EXPECT_FALSE(trigger->linkFlags & zTriggerEntity::HAS_DYNAMIC_GROUPS);
    trigger->Update();
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 0) << "objects that are no entities are never inside";
}

TEST_F(EntityTriggers, ThreeEnteringInOneFrameAreThreeEntriesAndTheLastLeavingIsExitAll)
{
    auto* group = world.Add<xGroup>(kGroup, "Group", {{"maxDynamicSize", 4}});
    ASSERT_NE(group, nullptr);
    group->Setup();
    zTriggerEntity* trigger = Trigger({kGroup}, 0, Links({"Enter Any", "Exit Any", "Enter Threshold", "Exit All"}));
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->linkFlags & zTriggerEntity::HAS_DYNAMIC_GROUPS);
    zNPCBase* npc[3] = {NPC(0x7001), NPC(0x7002), NPC(0x7003)};
    for (zNPCBase* n : npc)
        EXPECT_GE(group->AddItem(n), 0);
    trigger->Update();
    auto events = Arrived();
    EXPECT_EQ(Count(events, eEventEnterAny), 3);
    EXPECT_EQ(Count(events, kRun), 3) << "each entering member answered";
    EXPECT_EQ(Count(events, eEventEnterThreshold), 0) << "with threshold 0 the count never rises to it";
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 3);

    // An NPC no longer present leaves, answered; the last one leaving is Exit All.
    npc[0]->present = false;
    trigger->Update();
    events = Arrived();
    EXPECT_EQ(events, (std::vector<std::pair<uint64_t, uint32_t>>{{0x7001, kStop}, {kTrigger, eEventExitAny}}));
    npc[1]->present = false;
    npc[2]->present = false;
    trigger->Update();
    events = Arrived();
    EXPECT_EQ(Count(events, eEventExitAny), 2);
    EXPECT_EQ(Count(events, eEventExitAll), 1);
    EXPECT_EQ(Count(events, kStop), 2);

    // A member that leaves the group while inside leaves the trigger, answered.
    npc[2]->present = true;
    trigger->Update();
    Arrived();
    group->RemoveItem(npc[2]);
    trigger->Update();
    events = Arrived();
    EXPECT_EQ(Count(events, kStop), 1);
    EXPECT_EQ(Count(events, eEventExitAny), 1);
    for (int j = 0; j < trigger->numberOfBaseStatus; ++j)
        EXPECT_NE(trigger->baseStatus[j].basePtr, npc[2]) << "its slot is emptied";
}

TEST_F(EntityTriggers, AProjectileAssetCountsEachOfItsProjectilesInsideAndASpawnerAsksTheManager)
{
    ProjectileWorld projectiles;
    g_worldObjectCombat.Install(&projectiles);
    // Objects of the two types (the kinds come with their own subsystem).
    xBase* asset = world.Add(kProjectiles, "Counter");
    xBase* spawner = world.Add(kSpawner, "Counter");
    ASSERT_TRUE(asset && spawner);
    asset->typeID = kRTTID_ProjectileAsset;
    spawner->typeID = 118;
    zTriggerEntity* trigger = Trigger({kProjectiles, kSpawner}, 3, Links({"Enter Any", "Enter Threshold"}));
    ASSERT_NE(trigger, nullptr);
    trigger->Update();
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 2);
    EXPECT_EQ(Count(Arrived(), eEventEnterAny), 2);
    projectiles.spawnerInside = true;
    trigger->Update();
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 3);
    const auto events = Arrived();
    EXPECT_EQ(Count(events, eEventEnterAny), 1);
    EXPECT_EQ(Count(events, eEventEnterThreshold), 1);
}

TEST_F(EntityTriggers, ResetRestartsTheCountAndTouchesNoListEntryADisabledTriggerKeepsItsStatuses)
{
    auto* group = world.Add<xGroup>(kGroup, "Group", {{"maxDynamicSize", 2}});
    ASSERT_NE(group, nullptr);
    group->Setup();
    zTriggerEntity* trigger = Trigger({kGroup}, 1, Links({"Enter Any"}));
    ASSERT_NE(trigger, nullptr);
    group->AddItem(NPC(0x7001));
    trigger->Update();
    EXPECT_EQ(Count(Arrived(), eEventEnterAny), 1);

    zSceneSetupTriggers(); // the scene list holds player triggers only
    EXPECT_EQ(trigger->ListEntry(), nullptr);
    zEntEvent(nullptr, 0, trigger, eEventReset, nullptr, FE_YES);
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 0);
    trigger->UpdateTriggerEntry();
    trigger->Update();
    EXPECT_EQ(Count(Arrived(), eEventEnterAny), 1) << "everything inside is announced again";

    zEntEvent(nullptr, 0, trigger, eEventDisable, nullptr, FE_NO);
    npcs[0]->present = false;
    trigger->Update();
    EXPECT_TRUE(trigger->baseStatus[1].Has(zTriggerEntityStatus::INSIDE)) << "disabled: untouched";
    zEntEvent(nullptr, 0, trigger, eEventDebugReset, nullptr, FE_NO);
    EXPECT_EQ(trigger->numberOfEntitiesWasInside, 0);
    zTriggerSceneExit();
}

} // namespace zTriggerEntityTest
