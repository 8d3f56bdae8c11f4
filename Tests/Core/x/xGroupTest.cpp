// Groups: their items at set-up (live objects, an asset's data, missing uids and
// the group itself), passing events on to all items or one at random, dynamic
// groups, the item events and groups nested in each other.
#include "Core/x/xEntLayer.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Core/x/xRand.h"
#include "Game/Frame/zBase.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace xGroupTest {

using Fixtures::LogicWorld;
using Fixtures::SendWithUid;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

// Builds groups from small records and checks which items they hold and which of them an event
// reaches. Setup turns a record's uids into items; events sent to the group with zEntEvent then go
// on to those items, and the tests read the outcome from world.received, often through Receivers.
// An item has to be watched before the event is sent to show up there. The last test also replaces
// the global entity layer's hooks and empties them at its end.
constexpr uint64_t kGroup = 0x100;

// A maxDynamicSize of -1 gives a fixed group with as many slots as stored items; a larger number
// gives a dynamic group with that much room. Bit 0 of flags makes the group pass each event to one
// random item.
json GroupRecord(std::vector<uint64_t> items, int maxDynamicSize = -1, int flags = 0)
{
    return {{"base", {{"baseFlags", 1}}}, {"maxDynamicSize", maxDynamicSize}, {"flags", flags}, {"items", items}};
}

// The uids of the watched objects that received `event`, in order.
std::vector<uint64_t> Receivers(const LogicWorld& world, uint32_t event)
{
    std::vector<uint64_t> to;
    for (const ReceivedEvent& e : world.received)
    {
        if (e.event == event)
            to.push_back(e.to);
    }
    return to;
}

TEST(xGroup, SetUpTakesLiveObjectsAndAssetDataAndLeavesOutMissingUidsAndItself)
{
    LogicWorld world;
    LogicWorld::Watch(world.Add(0x200, "Counter"));
    world.Register(0x201, "Counter"); // loaded, but no live object
    LogicWorld::Watch(world.Add(0x203, "Counter"));
    // The five uids cover each outcome in turn: a live object, an asset with data only, a uid
    // nobody registered, the group itself and another live object. The last one shows that set-up
    // carries on after the entries it leaves out.
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200, 0x201, 0x202, kGroup, 0x203}));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->baseFlags & XBASE_GROUP, XBASE_GROUP) << "set by its init";

    group->Setup();
    // Items are packed as they are found, so 0x203 moves from the record's fifth place to index 2,
    // while the capacity still counts all five entries.
    EXPECT_EQ(group->GetNumItems(), 3u);
    EXPECT_EQ(group->GetMaxCapacity(), 5u);
    EXPECT_FALSE(group->IsDynamic());
    EXPECT_EQ(group->flg_group, xGroup::GROUP_SET_UP | xGroup::GROUP_HAS_OBJECTS | xGroup::GROUP_HAS_ASSET_DATA);
    EXPECT_EQ(group->GetItem(0)->id, 0x200u);
    // This item points at asset data, not at an xBase, so only its address may be compared.
    // Reading its id would misread the data; GetItemObject is the call that tells the two apart.
    EXPECT_EQ(static_cast<void*>(group->GetItem(1)), World::GetEntityManager()->FindAsset(0x201));
    EXPECT_EQ(group->GetItemObject(1), nullptr) << "an asset's data is no object";
    EXPECT_EQ(group->GetItem(2)->id, 0x203u);
    EXPECT_EQ(group->GetItem(3), nullptr);
    EXPECT_EQ(group->GetItem(99), nullptr);
    EXPECT_NE(world.reports.find("lists itself as an item"), std::string::npos) << world.reports;

    // Events reach the live items only (the data item is passed over), and so
    // do walks through the group's children.
    zEntEvent(nullptr, 0, group, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(Receivers(world, eEventRun), (std::vector<uint64_t>{0x200, 0x203}));
    // The child count is the number of slots, 5, not the 3 items held. Callers walking the
    // children must therefore expect null for data items, empty slots and indices out of range.
    EXPECT_EQ(zBase_GetChildrenBaseCount(group), 5);
    const xBase* children[] = {zBase_GetChildBase(group, 0), zBase_GetChildBase(group, 1),
                               zBase_GetChildBase(group, 2), zBase_GetChildBase(group, 3),
                               zBase_GetChildBase(group, -1)};
    EXPECT_EQ(children[0]->id, 0x200u);
    EXPECT_EQ(children[1], nullptr);
    EXPECT_EQ(children[2]->id, 0x203u);
    EXPECT_EQ(children[3], nullptr);
    EXPECT_EQ(children[4], nullptr);
    EXPECT_EQ(zBase_GetChildrenBaseCount(zSceneFindObject(0x200)), 0) << "a counter has no children";
}

TEST(xGroup, ContentsEventsBecomeEnableAndDisableAndItemEventsAreNotPassedOn)
{
    LogicWorld world;
    LogicWorld::Watch(world.Add(0x200, "Counter"));
    LogicWorld::Watch(world.Add(0x201, "Counter"));
    // Room for 4 with one stored item leaves space for the add events below.
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200}, 4));
    group->Setup();

    zEntEvent(nullptr, 0, group, eEventDisableGroupContents, nullptr, FE_NO);
    zEntEvent(nullptr, 0, group, eEventEnableGroupContents, nullptr, FE_NO);
    // The contents events are translated on the way, so the item sees plain Disable and Enable.
    // The group's own enabled flag is untouched, as the next check shows.
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{0, 0x200, eEventDisable, nullptr},
                                                             {0, 0x200, eEventEnable, nullptr}}));
    EXPECT_TRUE(xBaseIsEnabled(group));

    world.received.clear();
    SendWithUid(group, eEventGroupAddItem, 0x201);
    EXPECT_EQ(group->GetNumItems(), 2u);
    SendWithUid(group, eEventGroupRemoveItem, 0x200);
    EXPECT_EQ(group->GetNumItems(), 1u);
    // Removal fills the gap with the last item instead of shifting the rest: [0x200, 0x201]
    // without 0x200 becomes [0x201]. Order is not kept, so an index held across a removal may name
    // another item.
    EXPECT_EQ(group->GetItem(0)->id, 0x201u) << "the last item took the removed one's place";
    SendWithUid(group, eEventGroupAddItem, kGroup);
    EXPECT_EQ(group->GetNumItems(), 1u) << "a group never holds itself";
    zEntEvent(nullptr, 0, group, eEventGroupEmptyList, nullptr, FE_NO);
    EXPECT_EQ(group->GetNumItems(), 0u);
    EXPECT_TRUE(world.received.empty()) << "item events stay with the group";

    // "Reset" restores the stored flags with the descend bit, and is passed on.
    group->baseFlags = 0x0001;
    // The list was emptied above, so an item is put back to have someone receive the Reset.
    SendWithUid(group, eEventGroupAddItem, 0x200);
    zEntEvent(nullptr, 0, group, eEventReset, nullptr, FE_NO);
    EXPECT_EQ(group->baseFlags, 0x0001 | XBASE_GROUP);
    EXPECT_EQ(Receivers(world, eEventReset), (std::vector<uint64_t>{0x200}));
}

TEST(xGroup, ADynamicGroupHoldsUpToItsRoomButPassesEventsToTheRecordsSlotsOnly)
{
    LogicWorld world;
    for (uint64_t uid = 0x200; uid < 0x206; ++uid)
        LogicWorld::Watch(world.Add(uid, "Counter"));
    // Two stored items, one of them missing: slot 1 stays empty until an item
    // is added.
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200, 0x2FF}, 5));
    group->Setup();
    // A maximum of 5 above the record's two entries is what makes this group dynamic.
    EXPECT_TRUE(group->IsDynamic());
    EXPECT_EQ(group->GetMaxCapacity(), 5u);
    zEntEvent(nullptr, 0, group, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(Receivers(world, eEventRun), (std::vector<uint64_t>{0x200})) << "only the filled slot";

    // Slot 0 holds 0x200, so the next four objects take 1 to 4 and the fifth finds the group full
    // and gets -1.
    const int expectedIndex[] = {1, 2, 3, 4, -1};
    for (uint64_t uid = 0x201; uid < 0x206; ++uid)
        EXPECT_EQ(group->AddItem(zSceneFindObject(uid)), expectedIndex[uid - 0x201]) << std::hex << uid;
    // The group is full at this point, so the search for an existing entry has to come before the
    // check for room.
    EXPECT_EQ(group->AddItem(group->GetItem(2)), 2) << "an item already held keeps its index";
    EXPECT_EQ(group->GetNumItems(), 5u);

    world.received.clear();
    zEntEvent(nullptr, 0, group, eEventStop, nullptr, FE_NO);
    // Five items are held, but the record lists two, so events go to slots 0 and 1 only. 0x201
    // receives this one because it filled the slot left by the missing 0x2FF.
    EXPECT_EQ(Receivers(world, eEventStop), (std::vector<uint64_t>{0x200, 0x201}));
}

TEST(xGroup, ARandomGroupPassesEachEventToExactlyOneItem)
{
    LogicWorld world;
    for (uint64_t uid = 0x200; uid < 0x204; ++uid)
        LogicWorld::Watch(world.Add(uid, "Counter"));
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200, 0x201, 0x202, 0x203}, -1, 1));
    group->Setup();
    // A fixed seed makes the 200 draws the same on every run, so the check that all four items
    // were reached cannot fail by chance.
    init_genrand(20261214);
    std::set<uint64_t> reached;
    for (int i = 0; i < 200; ++i)
    {
        world.received.clear();
        zEntEvent(nullptr, 0, group, eEventRun, nullptr, FE_NO);
        ASSERT_EQ(world.received.size(), 1u);
        reached.insert(world.received[0].to);
    }
    EXPECT_EQ(reached.size(), 4u) << "every item is chosen now and then";
}

TEST(xGroup, GroupsThatHoldEachOtherEndTheSearchWithAReport)
{
    LogicWorld world;
    world.Add(0x200, "Counter");
    // a and b list each other, so a depth-first search from a goes a, b, a, b and never gets to
    // b's second item, 0x200. The depth limit ends it with false and a report.
    auto* a = world.Add<xGroup>(0x300, "Group", GroupRecord({0x301}));
    auto* b = world.Add<xGroup>(0x301, "Group", GroupRecord({0x300, 0x200}));
    auto* c = world.Add<xGroup>(0x302, "Group", GroupRecord({0x200}));
    ASSERT_TRUE(a && b && c);

    EXPECT_TRUE(c->ContainsBase_Recursive(zSceneFindObject(0x200)));
    // a holds b, whose first item is a again: the answer never reaches 0x200.
    EXPECT_FALSE(a->ContainsBase_Recursive(zSceneFindObject(0x200)));
    EXPECT_NE(world.reports.find("nest more than 64 deep"), std::string::npos) << world.reports;
    // b is a direct item of a, so it is found at once, without going down the cycle.
    EXPECT_TRUE(a->ContainsBase_Recursive(b));
}

TEST(xGroup, SceneExitMakesEveryGroupSetUpAgain)
{
    LogicWorld world;
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200}));
    // Object 0x200 does not exist yet, so this first set-up finds nothing. Without SceneExit
    // clearing the set-up state, the group would stay empty after the object is added.
    group->Setup();
    EXPECT_EQ(group->GetNumItems(), 0u);
    world.Add(0x200, "Counter"); // loaded later
    xGroup::SceneExit();
    EXPECT_EQ(group->GetItem(0)->id, 0x200u) << "asking for an item sets the group up again";
}

} // namespace xGroupTest

namespace xGroupTest {

// Kept at namespace scope because the hooks capture nothing and still need somewhere to write.
std::vector<std::pair<uint64_t, bool>> s_shown; // uid, shown (else hidden)

TEST(xGroup, FastVisibleAndInvisibleShowOrHideEnabledEntitiesDirectlyAndSendTheEventToOthers)
{
    LogicWorld world;
    g_xEntLayer.show = [](xBase* entity) { s_shown.push_back({entity->id, true}); };
    g_xEntLayer.hide = [](xBase* entity) { s_shown.push_back({entity->id, false}); };
    // An enabled entity, a disabled one and an object that is no entity.
    LogicWorld::Watch(world.Add(0x200, "Counter", {{"base", {{"baseFlags", XBASE_ENTITY | XBASE_ENABLED}}}}));
    // Carries the entity flag without the enabled one, so it must get neither a hook call nor the
    // event.
    LogicWorld::Watch(world.Add(0x201, "Counter", {{"base", {{"baseFlags", XBASE_ENTITY}}}}));
    LogicWorld::Watch(world.Add(0x202, "Counter"));
    auto* group = world.Add<xGroup>(kGroup, "Group", GroupRecord({0x200, 0x201, 0x202}));
    ASSERT_NE(group, nullptr);
    group->Setup();

    const struct
    {
        uint32_t event;
        bool shown;
    } cases[] = {{eEventFastInvisible, false}, {eEventFastVisible, true}};
    for (const auto& c : cases)
    {
        s_shown.clear();
        world.received.clear();
        zEntEvent(nullptr, 0, group, c.event, nullptr, FE_NO);
        // The two lists together show the split: 0x200 is handled by a hook and receives no event,
        // 0x202 receives the event and no hook call, and 0x201 appears in neither.
        EXPECT_EQ(s_shown, (std::vector<std::pair<uint64_t, bool>>{{0x200, c.shown}}))
            << "the enabled entity only, and the disabled one left alone";
        EXPECT_EQ(Receivers(world, c.event), std::vector<uint64_t>{0x202}) << "an object that is no entity";
    }
    // The hooks are global, so they are cleared to keep later tests from writing to s_shown.
    g_xEntLayer = {};
}

} // namespace xGroupTest
