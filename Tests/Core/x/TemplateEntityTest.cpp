// Template instances: their members by uid, the event set, fan-out to members,
// the instance's links for events that reach members, and templates that would
// enclose themselves.
#include "Core/x/TemplateEntity.h"
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace TemplateEntityTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

// Places template instances and counters in a LogicWorld by uid and checks which objects are
// collected and which events arrive where. A uid's top 20 bits number a member and its low 44 bits
// are common to the whole range; an instance's record gives the first uid and the number of slots.
// Setup collects the members, so they have to be added before it. Objects passed to Watch leave
// what they receive in world.received, in order of arrival, and the tests compare that list whole.
constexpr uint64_t kInstance = 0x0000000000000900ull;
constexpr uint64_t kFirstMember = 0x0000000100000500ull;
// Its low 44 bits differ from kFirstMember's, so no slot number can make it a member.
constexpr uint64_t kOutside = 0x0000000000000A00ull;

constexpr uint64_t Member(uint32_t k)
{
    // Widened before the shift, since shifting a 32-bit value by 44 is undefined. Member(1) is
    // 0x0000100100000500.
    return kFirstMember + (static_cast<uint64_t>(k) << 44);
}

json Link(const char* src, const char* dst, uint64_t to)
{
    // Reads as: when the holder gets `src`, it sends `dst` to the object with uid `to`.
    return {{"srcEvent", {{"event", src}}}, {"dstEvent", {{"event", dst}}}, {"dstAssetID", to}};
}

json Instance(uint32_t widgets, std::vector<json> links = {}, int baseFlags = 1, uint64_t first = kFirstMember)
{
    // A baseFlags of 1 places the instance enabled and 0 places it disabled.
    return {{"base", {{"baseFlags", baseFlags}}},
            {"widgetCount", widgets},
            {"childStartUID", first},
            {"linkArray", {{"EventLinksArray", links}}}};
}

json Counter(std::vector<json> links = {}, int baseFlags = 1)
{
    return {{"base", {{"baseFlags", baseFlags}}}, {"EventLinksNew", {{"EventLinksArray", links}}}};
}

std::vector<uint64_t> MemberIds(const World::TemplateEntity& instance)
{
    World::xOGEntity** list = nullptr;
    uint32_t count = 0;
    instance.GetTemplateMembers(list, count);
    std::vector<uint64_t> ids;
    // Ids are copied in the instance's own order, so comparing the result checks the order as
    // well.
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(list[i]->id);
    return ids;
}

TEST(TemplateEntity, FiveMemberSlotsWithTwoMissingCollectTheOthersInUidOrder)
{
    LogicWorld world;
    // Added out of order on purpose: the sorted result must come from the uids and not from the
    // order of creation.
    for (uint32_t k : {4u, 0u, 2u})
        world.Add(Member(k), "Counter", Counter());
    // Slot 1 has an asset but no live object and slot 3 has nothing at all. Both are passed over,
    // so five slots give three members.
    world.Register(Member(1), "CinematicPlayer", {{"base", {{"baseFlags", 1}}}})->Activate(); // no live object
    auto* instance = world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(5));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPrimaryMember(), nullptr) << "members are collected at set-up";
    instance->Setup();

    EXPECT_EQ(MemberIds(*instance), (std::vector<uint64_t>{Member(0), Member(2), Member(4)}));
    EXPECT_EQ(instance->GetPrimaryMember()->id, Member(0));
    for (uint32_t k : {0u, 2u, 4u})
        EXPECT_EQ(zSceneFindObject(Member(k))->templateParent, instance);
}

TEST(TemplateEntity, TheMemberRangeIsTheSharedLow44BitsAndTheFirstWidgetCountNumbers)
{
    LogicWorld world;
    // The member number here is 0xFFFFF, the highest 20 bits can hold, so the next two slots are
    // numbers 0 and 1. Number 2 is past the count of three, 0xFFFFE lies before the start, and
    // 0x501 differs in the low bits. Setup is not called, so IsMember works from the uid alone.
    const uint64_t nearTop = 0xFFFFF00000000500ull; // member 0 in the last number; members wrap to 0
    auto* instance = world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(3, {}, 1, nearTop));
    const std::pair<uint64_t, bool> cases[] = {
        {nearTop, true}, {0x0000000000000500ull, true}, {0x0000100000000500ull, true},
        {0x0000200000000500ull, false}, {0xFFFFE00000000500ull, false}, {0x0000000000000501ull, false},
    };
    for (const auto& [uid, member] : cases)
        EXPECT_EQ(instance->IsMember(uid), member) << std::hex << uid;
}

TEST(TemplateEntity, EventsToTheInstanceGoToEveryMemberAndContentsEventsBecomeEnableAndDisable)
{
    LogicWorld world;
    for (uint32_t k : {0u, 1u})
        LogicWorld::Watch(world.Add(Member(k), "Counter", Counter()));
    auto* instance = world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(2));
    instance->Setup();

    // Sent without a sender, yet the members see the instance as the sender. Each event reaches
    // all members before the next one is sent.
    zEntEvent(nullptr, instance, eEventRun, nullptr);
    zEntEvent(nullptr, instance, eEventEnableGroupContents, nullptr);
    EXPECT_TRUE(xBaseIsEnabled(instance)) << "the instance's own bit is unchanged";
    const std::vector<ReceivedEvent> expected = {{kInstance, Member(0), eEventRun, nullptr},
                                                 {kInstance, Member(1), eEventRun, nullptr},
                                                 {kInstance, Member(0), eEventEnable, nullptr},
                                                 {kInstance, Member(1), eEventEnable, nullptr}};
    EXPECT_EQ(world.received, expected);

    world.received.clear();
    // Unlike the events above, this one keeps its original sender, which is recorded as 0 because
    // there was none.
    zEntEvent(nullptr, instance, eEventDrivenBy, nullptr);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{0, Member(0), eEventDrivenBy, nullptr}}))
        << "the primary member only, with the first sender";
}

TEST(TemplateEntity, AnInstancePlacedDisabledDisablesItsMembersAndStaysDisabled)
{
    LogicWorld world;
    xBase* members[] = {world.Add(Member(0), "Counter", Counter()), world.Add(Member(1), "Counter", Counter())};
    auto* instance = world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(2, {}, 0));
    // The counters were placed enabled, so it is Setup that passes the disabled state on to them.
    instance->Setup();
    EXPECT_FALSE(xBaseIsEnabled(instance));
    for (xBase* member : members)
        EXPECT_FALSE(xBaseIsEnabled(member));
}

TEST(TemplateEntity, ItsLinksAnswerEventsThatReachAMemberButNotOnTheMembersOwnEvents)
{
    LogicWorld world;
    // Member 0 sends "Stop" to the instance on "Run", member 1 too; both put
    // "Stop" in the event set once.
    xBase* member0 = world.Add(Member(0), "Counter", Counter({Link("Run", "Stop", kInstance)}));
    world.Add(Member(1), "Counter", Counter({Link("Run", "Stop", kInstance)}));
    LogicWorld::Watch(world.Add(kOutside, "Counter", Counter()));
    auto* instance = world.Add<World::TemplateEntity>(
        kInstance, "TemplateInst",
        Instance(2, {Link("Stop", "Expired", kOutside), Link("Run", "Start", kOutside),
                     Link("Run", "Reset", Member(1))}));
    instance->Setup();
    // The buffer counts both member links that lead to the instance, while the tree holds each
    // event once: two links, one "Stop".
    EXPECT_EQ(instance->eventBufSize, 2u);
    EXPECT_EQ(instance->eventTree.Size(), 1u);
    EXPECT_TRUE(instance->SendsToItself(eEventStop));

    // "Run" reaches member 0: its link tells the instance "Stop" (which acts
    // through the instance's links only and is not broadcast back), and the
    // instance's link on "Run" answers for the member, leaving out member
    // destinations.
    zEntEvent(nullptr, member0, eEventRun, nullptr);
    // The member's own link is served first, so "Expired" comes before "Start". Both carry the
    // instance as sender although the event was sent to the member.
    const std::vector<ReceivedEvent> expected = {{kInstance, kOutside, eEventExpired, nullptr},
                                                 {kInstance, kOutside, eEventStart, nullptr}};
    EXPECT_EQ(world.received, expected);

    // "Stop" received by a member is in the event set: the instance does not
    // answer it on the member's behalf.
    world.received.clear();
    zEntEvent(nullptr, member0, eEventStop, nullptr);
    EXPECT_TRUE(world.received.empty());
}

TEST(TemplateEntity, AnEventTheInstanceRoutesToAMemberIsNotAlsoBroadcast)
{
    LogicWorld world;
    for (uint32_t k : {0u, 1u})
        LogicWorld::Watch(world.Add(Member(k), "Counter", Counter()));
    auto* instance =
        world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(2, {Link("Run", "Start", Member(1))}));
    instance->Setup();
    zEntEvent(nullptr, instance, eEventRun, nullptr);
    // Without links both members would get "Run". Here the link to a member replaces the
    // broadcast, so member 0 gets nothing and member 1 gets "Start" alone.
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kInstance, Member(1), eEventStart, nullptr}}));
}

TEST(TemplateEntity, TemplatesNestedInThemselvesAreLeftOut)
{
    LogicWorld world;
    // The first instance is its own member 0; the other two hold each other.
    auto* self = world.Add<World::TemplateEntity>(kFirstMember, "TemplateInst", Instance(2));
    const uint64_t a = 0x0000000200000700ull;
    const uint64_t b = 0x0000000300000700ull;
    auto* first = world.Add<World::TemplateEntity>(a, "TemplateInst", Instance(1, {}, 1, b));
    auto* second = world.Add<World::TemplateEntity>(b, "TemplateInst", Instance(1, {}, 1, a));
    // The order decides the outcome. The first takes the second as a member, and when the second
    // is set up its only candidate already encloses it and is refused.
    for (World::TemplateEntity* instance : {self, first, second})
        instance->Setup();

    EXPECT_EQ(self->memberCount, 0u);
    EXPECT_EQ(self->templateParent, nullptr);
    EXPECT_EQ(second->templateParent, first);
    EXPECT_EQ(first->templateParent, nullptr) << "it would enclose itself through the second";
    EXPECT_NE(world.reports.find("encloses the instance itself"), std::string::npos) << world.reports;
    // Were both accepted, the event would pass between the two without end.
    zEntEvent(nullptr, second, eEventRun, nullptr); // ends
}

TEST(TemplateEntity, DebugResetTakesTheRecordAgainAndSetsUpAgain)
{
    LogicWorld world;
    world.Add(Member(0), "Counter", Counter());
    auto* instance = world.Add<World::TemplateEntity>(kInstance, "TemplateInst", Instance(1));
    // Only the live flags are changed; the record still says 1. Setup is not called by hand
    // either, so both the flags and the member found below come from the reset.
    instance->baseFlags = 0;
    zEntEvent(nullptr, 0, instance, eEventDebugReset, nullptr, FE_NO);
    EXPECT_TRUE(xBaseIsEnabled(instance)) << "flags as stored";
    EXPECT_EQ(MemberIds(*instance), (std::vector<uint64_t>{Member(0)}));
}

} // namespace TemplateEntityTest
