// Widget groups: pages chained forward and back with their transition scripts,
// the index choices, and events passed to members.
#include "Tests/Game/UI/UIWorld.h"

#include "Game/UI/zUIGroup.h"

#include <gtest/gtest.h>

namespace {

using namespace UITest;

// Checks how widget groups hand activity to one another, which transition script they run and
// which members they forward events to. The fixture builds two groups and three watched scripts;
// Send delivers an event with its parameters, zUIGroupUpdate moves a group's time on, and Ran
// tells from the recorded events which scripts were started. Going to the next group first runs
// the current one's deactivation, and the next is activated when that script's time is over. A
// group without a deactivation hands over within the same event.
constexpr uint64_t kGroupA = 0xC300000000000001ull;
constexpr uint64_t kGroupB = 0xC300000000000002ull;
constexpr uint64_t kOut = 0xC300000000000010ull;  // A's deactivation, 1.5 s
constexpr uint64_t kIn = 0xC300000000000011ull;   // B's activation
constexpr uint64_t kBack = 0xC300000000000012ull; // A's second activation
constexpr uint64_t kMember1 = 0xC300000000000020ull;
constexpr uint64_t kMember2 = 0xC300000000000021ull;

const uint32_t kSetNextGroup = Util::EventId("UI Group Set Next Group");
const uint32_t kGotoNextGroup = Util::EventId("UI Group Goto Next Group");
const uint32_t kGotoPreviousGroup = Util::EventId("UI Group Goto Previous Group");

// A script whose last event comes `seconds` after its start.
nlohmann::json ScriptOf(float seconds)
{
    // The no-op event is there for its delay, which gives the script the length a group waits for.
    return {{"ScaleFactor", 1.0f},
            {"ScriptList", {{{"delay", seconds}, {"target", 0}, {"event", {{"event", "Script No Op"}}}, {"enabled", true}}}}};
}

void Send(xBase* to, uint32_t event, float p0 = 0, float p1 = 0, uint64_t id = 0)
{
    // Parameters left out stay zero, which the group events take as no choice of transition.
    Sext::EventActionLegacy params{};
    params.param0 = p0;
    params.param1 = p1;
    params.paramWidgetAssetID.internalUid = id;
    zEntEvent(nullptr, 0, to, event, &params, sizeof params, FE_NO);
}

class zUIGroupTest : public ::testing::Test
{
protected:
    zUIGroupTest()
    {
        for (uint64_t id : {kOut, kIn, kBack})
        {
            // At 1.5 s kOut is long enough for a group to be seen still deactivating after 1.0 s.
            scripts.push_back(world.Add(id, "Script", ScriptOf(id == kOut ? 1.5f : 0.5f)));
            Fixtures::LogicWorld::Watch(scripts.back());
        }
        a = world.Add<zUIGroup>(kGroupA, "UI_Group",
                                {{"widgets", {kMember1}}, {"activations", {kIn, kBack}}, {"deactivations", {kOut}}});
        b = world.Add<zUIGroup>(kGroupB, "UI_Group", {{"widgets", {kMember2}}, {"activations", {kIn}}});
    }

    std::vector<uint64_t> Ran() const
    {
        // A script counts as started when it was sent eEventRun; the ids keep the order of the
        // events.
        std::vector<uint64_t> ran;
        for (const Fixtures::ReceivedEvent& e : world.received)
        {
            if (e.event == eEventRun)
                ran.push_back(e.to);
        }
        return ran;
    }

    UIWorld world;
    std::vector<xBase*> scripts;
    zUIGroup* a = nullptr;
    zUIGroup* b = nullptr;
};

TEST(zUIGroupChoice, ATransitionChoiceKeepsPicksOrSuppresses)
{
    // The parameter is cut to a whole number: 0 keeps the index, n above 0 picks entry n - 1, and
    // -1 picks none. So 2.7 becomes 2 and picks 1, while 0.9 and -0.5 become 0 and keep the index.
    const struct
    {
        float p;
        int32_t index, chosen;
    } cases[] = {{0.0f, 3, 3}, {0.9f, 3, 3}, {1.0f, 3, 0}, {2.7f, 0, 1}, {-1.0f, 3, -1}, {-0.5f, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(zUIGroupChooseTransition(c.p, c.index), c.chosen) << c.p;
}

TEST_F(zUIGroupTest, GoingToTheNextGroupWaitsForTheDeactivationAndComingBackReactivates)
{
    ASSERT_TRUE(a && b);
    Send(a, eEventUIGroupActivate);
    EXPECT_TRUE(a->flags & zUIGroup::kActive);
    Send(a, kSetNextGroup, 0, 0, kGroupB);
    EXPECT_EQ(a->nextGroup, b);
    world.received.clear();

    Send(a, kGotoNextGroup);
    EXPECT_EQ(Ran(), std::vector<uint64_t>{kOut});
    EXPECT_TRUE(a->flags & zUIGroup::kDeactivating);
    // Two updates make 1.0 s of the 1.5 s, so A is still active and B is not; the third reaches
    // 1.5 s and hands over.
    for (int i = 0; i < 2; ++i)
        zUIGroupUpdate(a, nullptr, 0.5f);
    EXPECT_TRUE(a->flags & zUIGroup::kActive);
    EXPECT_FALSE(b->flags & zUIGroup::kActive);
    zUIGroupUpdate(a, nullptr, 0.5f);
    // The mask leaves other flags out of the comparison. kWentToNext stays set while A waits
    // behind B and is cleared on the way back.
    EXPECT_EQ(a->flags & (zUIGroup::kActive | zUIGroup::kDeactivating | zUIGroup::kWentToNext), zUIGroup::kWentToNext);
    EXPECT_TRUE(b->flags & zUIGroup::kActive);
    EXPECT_EQ(b->previousGroup, a);
    EXPECT_EQ(Ran(), (std::vector<uint64_t>{kOut, kIn}));

    // Back: B has no deactivation, so A comes back in the same dispatch with
    // its fromNext activation (the second).
    a->fromNext = 1;
    world.received.clear();
    Send(b, kGotoPreviousGroup);
    EXPECT_FALSE(b->flags & zUIGroup::kActive);
    EXPECT_EQ(b->previousGroup, nullptr);
    EXPECT_EQ(a->flags & (zUIGroup::kActive | zUIGroup::kWentToNext), zUIGroup::kActive);
    EXPECT_EQ(Ran(), std::vector<uint64_t>{kBack});
}

TEST_F(zUIGroupTest, TheFirstParameterChoosesTheActivation)
{
    ASSERT_TRUE(a && b);
    // Here 0 keeps index 0 and runs kIn, 1 picks entry 0 and 2 picks entry 1. A 3 would be entry 2
    // of a list of two, so no script runs.
    const struct
    {
        float p0;
        std::vector<uint64_t> ran;
    } cases[] = {{0.0f, {kIn}}, {1.0f, {kIn}}, {2.0f, {kBack}}, {-1.0f, {}}, {3.0f, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.p0);
        world.received.clear();
        Send(a, eEventUIGroupActivate, c.p0);
        EXPECT_EQ(Ran(), c.ran);
    }
    // A deactivation past the list is ignored: the group finishes at once.
    Send(a, eEventUIGroupDeactivate, 5.0f);
    EXPECT_FALSE(a->flags & (zUIGroup::kActive | zUIGroup::kDeactivating));
}

TEST_F(zUIGroupTest, OtherEventsGoToEveryMemberOrToOneAtRandom)
{
    xBase* m1 = world.Add(kMember1, "Script", ScriptOf(1.0f));
    xBase* m2 = world.Add(kMember2, "Script", ScriptOf(1.0f));
    zUIGroup* all = world.Add<zUIGroup>(0xC300000000000030ull, "UI_Group", {{"widgets", {kMember1, kMember2}}});
    zUIGroup* one =
        world.Add<zUIGroup>(0xC300000000000031ull, "UI_Group", {{"widgets", {kMember1, kMember2}}, {"random", true}});
    zUIGroup* none = world.Add<zUIGroup>(0xC300000000000032ull, "UI_Group", {{"random", true}});
    ASSERT_TRUE(m1 && m2 && all && one && none);
    Fixtures::LogicWorld::Watch(m1);
    Fixtures::LogicWorld::Watch(m2);
    // The records name their members by id; the setup runs once both scripts exist.
    for (zUIGroup* g : {all, one, none})
        zUIGroupSetup(g);
    const uint32_t event = eEventStop;

    world.received.clear();
    zEntEvent(nullptr, 0, all, event, nullptr, FE_NO);
    // The groups themselves are not watched, so this counts deliveries to members.
    EXPECT_EQ(world.received.size(), 2u);
    // The choice is random, so the event is sent several times and the number of receivers
    // checked, not which one it was.
    for (int i = 0; i < 8; ++i)
    {
        world.received.clear();
        zEntEvent(nullptr, 0, one, event, nullptr, FE_NO);
        EXPECT_EQ(world.received.size(), 1u);
    }
    world.received.clear();
    // A random group with an empty list has nothing to pick from and must send nothing.
    zEntEvent(nullptr, 0, none, event, nullptr, FE_NO);
    EXPECT_TRUE(world.received.empty());
}

} // namespace
