// Event delivery between older-engine objects: the enabled bit around a
// delivery, the link rules, parameter checks that cannot read what they compare,
// cycles of links in the level data, and events that reach no object.
#include "Core/x/xEvent.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zEntEventTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

constexpr uint64_t kSource = 0x100;
constexpr uint64_t kTarget = 0x200;
constexpr uint64_t kSender = 0x300;

// A link of the source object: on `src` send `dst` to `to`.
json Link(const char* src, const char* dst, uint64_t to)
{
    return {{"srcEvent", {{"event", src}}}, {"dstEvent", {{"event", dst}}}, {"dstAssetID", to}};
}

// A counter record (the objects of these tests) with links and start flags.
json Object(std::vector<json> links, int baseFlags = 1)
{
    // The default of 1 loads the object enabled. A test passes 0 for an object that must start
    // disabled.
    return {{"base", {{"baseFlags", baseFlags}}}, {"EventLinksNew", {{"EventLinksArray", links}}}};
}

// The state dump's count of events that reached no object.
json UndeliveredEvents()
{
    return json::parse(System::BuildStateDump())["events"];
}

// Gives the tests a source whose one link turns "Run" into "Stop" at the target. Both are watched,
// so world.received shows in order whether the source's callback ran and whether its link fired.
// Events are sent to the source, never straight to the target.
class EventDelivery : public ::testing::Test
{
protected:
    // The source (watched) with one link "Run" -> "Stop" to the target (watched).
    void SetUp() override
    {
        // The link names its target by uid, so the source can be loaded before the target exists.
        source = world.Add(kSource, "Counter", Object({Link("Run", "Stop", kTarget)}));
        target = world.Add(kTarget, "Counter", Object({}));
        ASSERT_TRUE(source && target);
        LogicWorld::Watch(source);
        LogicWorld::Watch(target);
    }

    std::vector<ReceivedEvent> Sent(uint32_t event) const
    {
        return {{0, kSource, event, nullptr}, {kSource, kTarget, eEventStop, nullptr}};
    }

    LogicWorld world;
    xBase* source = nullptr;
    xBase* target = nullptr;
};

TEST_F(EventDelivery, EnableReachesADisabledObjectAndDisableFiresTheLinksBeforeClearingTheBit)
{
    world.Register(0x101, "Counter",
                   Object({Link("Enable", "Stop", kTarget), Link("Disable", "Stop", kTarget)}, 0))->Activate();
    xBase* object = zSceneFindObject(0x101);
    ASSERT_NE(object, nullptr);
    LogicWorld::Watch(object);

    // Sent without force to an object whose bit is clear. It arrives because Enable sets the bit
    // first, which also lets the object's own link on Enable fire.
    zEntEvent(nullptr, 0, object, eEventEnable, nullptr, FE_NO);
    EXPECT_TRUE(xBaseIsEnabled(object)) << "the bit is set before the delivery";
    zEntEvent(nullptr, 0, object, eEventDisable, nullptr, FE_NO);
    EXPECT_FALSE(xBaseIsEnabled(object)) << "the bit is cleared after the links";
    // Each event reaches the object before its link sends "Stop". The last entry needs the bit to
    // be still set while the links of Disable run, as a disabled object fires none.
    const std::vector<ReceivedEvent> expected = {{0, 0x101, eEventEnable, nullptr},
                                                 {0x101, kTarget, eEventStop, nullptr},
                                                 {0, 0x101, eEventDisable, nullptr},
                                                 {0x101, kTarget, eEventStop, nullptr}};
    EXPECT_EQ(world.received, expected);
}

TEST_F(EventDelivery, TheEnabledBitTheForceAndTheDebugResetDecideWhatRuns)
{
    // The callback and the links have separate conditions. Force or the debug reset gets an event
    // to a disabled object's callback, but the links still need the enabled bit, so such an event
    // is not passed on.
    struct Case
    {
        const char* what;
        bool enabled;
        ForceEvent force;
        uint32_t event;
        bool callback; // the source's callback runs
        bool links;    // its link fires
    } const cases[] = {
        {"enabled, not forced", true, FE_NO, eEventRun, true, true},
        {"disabled, not forced", false, FE_NO, eEventRun, false, false},
        {"disabled, forced: callback only", false, FE_YES, eEventRun, true, false},
        {"disabled, debug reset", false, FE_NO, eEventDebugReset, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        world.received.clear();
        // The flags are written directly rather than by an Enable or Disable event, which would
        // add entries of its own to world.received.
        source->baseFlags = c.enabled ? XBASE_ENABLED : 0;
        zEntEvent(nullptr, 0, source, c.event, nullptr, c.force);
        std::vector<ReceivedEvent> expected;
        if (c.callback)
            expected.push_back({0, kSource, c.event, nullptr});
        if (c.links)
            expected.push_back({kSource, kTarget, eEventStop, nullptr});
        EXPECT_EQ(world.received, expected);
    }
}

TEST_F(EventDelivery, ACallbackThatDisablesItsObjectStopsThatEventsLinks)
{
    // This replaces the watching callback, so the source records nothing and any entry would be
    // the target's "Stop". The enabled bit must therefore be read again after the callback and not
    // remembered from before it.
    source->eventFunc = [](xBase*, xBase* to, uint32_t, Sext::EventAny*) {
        to->baseFlags &= ~XBASE_ENABLED;
        return 1;
    };
    zEntEvent(nullptr, 0, source, eEventRun, nullptr, FE_NO);
    EXPECT_TRUE(world.received.empty());
}

TEST_F(EventDelivery, InternalDeliveryRunsOnlyTheCallback)
{
    // Three sends: enabled, disabled, and disabled but forced. The first and third arrive. The
    // target gets no "Stop" even from the enabled source, since this path does not look at links.
    zEntEventInternal(source, eEventRun, nullptr, FE_NO);
    source->baseFlags = 0;
    zEntEventInternal(source, eEventRun, nullptr, FE_NO);
    zEntEventInternal(source, eEventRun, nullptr, FE_YES);
    const std::vector<ReceivedEvent> expected = {{0, kSource, eEventRun, nullptr}, {0, kSource, eEventRun, nullptr}};
    EXPECT_EQ(world.received, expected);
}

TEST(EventLinks, ASenderFilterFiresOnlyForThatSender)
{
    LogicWorld world;
    json link = Link("Run", "Stop", kTarget);
    // The filter is the uid of the object the event must come from. With it set, an event without
    // a sender does not match either.
    link["chkAssetID"] = kSender;
    xBase* source = world.Add(kSource, "Counter", Object({link}));
    xBase* target = world.Add(kTarget, "Counter", Object({}));
    xBase* sender = world.Add(kSender, "Counter", Object({}));
    xBase* other = world.Add(0x301, "Counter", Object({}));
    LogicWorld::Watch(target);

    zEntEvent(nullptr, source, eEventRun, nullptr);
    zEntEvent(other, source, eEventRun, nullptr);
    EXPECT_TRUE(world.received.empty()) << "no sender and another sender";
    zEntEvent(sender, source, eEventRun, nullptr);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kSource, kTarget, eEventStop, nullptr}}));
}

TEST(EventLinks, ALinkWithoutStoredParametersSendsNone)
{
    LogicWorld world;
    json link = Link("Run", "Increment", kTarget);
    // A null here is a link stored without a parameter record. The "Timer Set" link of the second
    // object does have one, for contrast, and its 2.5 must arrive in big-endian form.
    link["dstEvent"]["params"] = nullptr;
    xBase* source = world.Add(kSource, "Counter", Object({link, Link("Stop", "Timer Set", kTarget)}));
    json withParams = Link("Run", "Timer Set", kTarget);
    withParams["dstEvent"]["params"] = {{"record", "EventActionOneFloat"}, {"param0", 2.5}};
    world.Add(0x101, "Counter", Object({withParams}));
    xBase* target = world.Add(kTarget, "Counter", Object({}));
    LogicWorld::Watch(target);

    zEntEvent(nullptr, source, eEventRun, nullptr);
    zEntEvent(nullptr, zSceneFindObject(0x101), eEventRun, nullptr);
    ASSERT_EQ(world.received.size(), 2u);
    EXPECT_EQ(world.received[0].params, nullptr) << "a stored offset of 0 is no record (not the owner's header)";
    ASSERT_NE(world.received[1].params, nullptr);
    EXPECT_EQ(Endian::LoadBig<float>(world.received[1].params), 2.5f);
}

// A link checking the parameters of "Reached Hitpoint" (its own record holds the
// threshold) or of another event by a byte mask.
struct ParameterCheckCase
{
    const char* what;
    const char* event;
    json ownParams; // the link's source record, or null for none
    // Bit n selects byte n of the record: 0x3 compares bytes 0 and 1, 0xC bytes 2 and 3, and 0x10
    // byte 4. A mask of 0 compares nothing.
    uint32_t mask;
    std::vector<uint8_t> sent; // big-endian bytes of the record sent
    bool fires;
};

std::vector<uint8_t> Floats(float a, float b)
{
    std::vector<uint8_t> bytes(8);
    Endian::StoreBig(bytes.data(), a);
    Endian::StoreBig(bytes.data() + 4, b);
    return bytes;
}

TEST(EventLinks, ParameterChecksCompareWhatTheyMayRead)
{
    // The threshold fires on crossing from above: the old value must be greater than 50 and the
    // new one 50 or less. So 60 to 50 fires, while 50 to 40 does not, as it starts on the
    // threshold.
    const json threshold = {{"record", "EventNotifyReachedHitpoint"}, {"oldHP", 0}, {"HP", 50}};
    const json word = {{"record", "EventActionOneUnsignedInt"}, {"param0", 0x11223344}};
    // This record is too short for mask 0x4, which selects byte 2, although the four bytes sent do
    // reach that far. A comparison needs the byte on both sides.
    const json shortRecord = {{"record", "EventActionOneInt"}, {"param0", 7}};
    const ParameterCheckCase cases[] = {
        {"hit points 60 -> 50 cross 50", "Reached Hitpoint", threshold, 0, Floats(60, 50), true},
        {"hit points 60 -> 10 cross 50", "Reached Hitpoint", threshold, 0, Floats(60, 10), true},
        {"hit points 50 -> 40 start at 50", "Reached Hitpoint", threshold, 0, Floats(50, 40), false},
        {"hit points 60 -> 55 stay above", "Reached Hitpoint", threshold, 0, Floats(60, 55), false},
        {"mask 0x3: bytes 0-1 equal", "Run", word, 0x3, {0x11, 0x22, 0xFF, 0xFF}, true},
        {"mask 0x3: byte 1 differs", "Run", word, 0x3, {0x11, 0x23, 0x33, 0x44}, false},
        {"mask 0xC: bytes 2-3 equal", "Run", word, 0xC, {0x00, 0x00, 0x33, 0x44}, true},
        {"no mask, another event", "Run", word, 0, {0xFF}, true},
        {"mask past the record sent", "Run", word, 0x10, {0x11, 0x22, 0x33, 0x44}, false},
        {"mask past the link's own record", "Run", shortRecord, 0x4, {0x00, 0x07, 0x00, 0x00}, false},
        {"a mask without a record of its own", "Run", nullptr, 0x1, {0x00}, false},
        {"a threshold without a record of its own", "Reached Hitpoint", nullptr, 0, Floats(60, 10), false},
    };
    for (const ParameterCheckCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogicWorld world;
        json link = Link(c.event, "Stop", kTarget);
        link["srcEvent"]["params"] = c.ownParams;
        link["chkSourceParams"] = true;
        link["chkSourceMask"] = c.mask;
        xBase* source = world.Add(kSource, "Counter", Object({link}));
        xBase* target = world.Add(kTarget, "Counter", Object({}));
        LogicWorld::Watch(source);
        LogicWorld::Watch(target);
        // The length passed on is the real size of this buffer, and the check must stay within it.
        // In the mask 0x10 case byte 4 would lie just past its end.
        std::vector<uint8_t> sent = c.sent; // exactly as long as the record
        zEntEvent(nullptr, 0, source, Util::EventId(c.event), reinterpret_cast<Sext::EventAny*>(sent.data()),
                  static_cast<uint32_t>(sent.size()), FE_NO);
        // The source's own callback runs whether or not the check passes, so it accounts for one
        // entry, and the target's "Stop" for the second.
        EXPECT_EQ(world.received.size(), c.fires ? 2u : 1u);
        // A report is expected where the comparison could not be made, because the mask passes the
        // end of a record or the link has none of its own. Bytes that merely differ, or hit points
        // that do not cross, are normal and are left out of this check.
        if (!c.fires && (c.mask > 0x3 || c.ownParams.is_null()))
        {
            EXPECT_NE(world.reports.find("does not fire"), std::string::npos) << world.reports;
        }
    }
}

TEST(EventLinks, NoParametersPassTheCheck)
{
    LogicWorld world;
    json link = Link("Run", "Stop", kTarget);
    link["srcEvent"]["params"] = {{"record", "EventActionOneInt"}, {"param0", 7}};
    link["chkSourceParams"] = true;
    link["chkSourceMask"] = 0x3;
    xBase* source = world.Add(kSource, "Counter", Object({link}));
    LogicWorld::Watch(world.Add(kTarget, "Counter", Object({})));
    // With no record sent there is nothing to compare, so the link fires although it has a mask
    // and a record of its own.
    zEntEvent(nullptr, source, eEventRun, nullptr);
    EXPECT_EQ(world.received.size(), 1u);
}

TEST(EventLinks, LinkCyclesInTheLevelDataEndWithAReport)
{
    struct Case
    {
        const char* what;
        // With one link back, each turn makes one new delivery. With two, the number doubles: 2,
        // 4, 8 and so on. A limit on depth alone would then still allow a huge number of
        // deliveries, so this case needs a stop on the whole cascade.
        int linksBack; // links from B back to A
    } const cases[] = {{"a ring of two", 1}, {"a ring that doubles at every turn", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogicWorld world;
        // The count carries over from earlier tests and cases, so the check below is that it grew,
        // not that it has a certain value.
        const int cutBefore = UndeliveredEvents()["cutOff"];
        xBase* a = world.Add(kSource, "Counter", Object({Link("Run", "Run", kTarget)}));
        world.Add(kTarget, "Counter", Object(std::vector<json>(c.linksBack, Link("Run", "Run", kSource))));
        // Without callbacks the cycle consists of links alone. An object with no callback still
        // has its links followed.
        a->eventFunc = nullptr;
        zSceneFindObject(kTarget)->eventFunc = nullptr;
        zEntEvent(nullptr, a, eEventRun, nullptr);
        EXPECT_GT(UndeliveredEvents()["cutOff"].get<int>(), cutBefore);
        EXPECT_NE(world.reports.find("form a cycle"), std::string::npos) << world.reports;
        // Deliveries start afresh with the next event.
        world.received.clear();
        // "Stop" has no link on this object, so exactly one entry is expected. It would be missing
        // if the cut-off from the cycle were still in force.
        LogicWorld::Watch(a);
        zEntEvent(nullptr, a, eEventStop, nullptr);
        EXPECT_EQ(world.received.size(), 1u);
    }
}

TEST(EventLinks, EventsToObjectsThatAreNotLiveAreCountedByType)
{
    LogicWorld world;
    const json before = UndeliveredEvents();
    // The type may have no entry yet, so a missing key counts as 0. Both counts are compared with
    // their earlier values, as they are not reset between tests.
    const int notLiveBefore = before["toTypesNotLive"].value("CinematicPlayer", 0);
    const int unknownBefore = before["toUnknownIds"];
    // One event leads to two kinds of loss: the first link names an object that is registered but
    // not live, the second an id that no object has.
    xBase* source = world.Add(kSource, "Counter", Object({Link("Run", "Stop", kTarget), Link("Run", "Stop", 0x999)}));
    world.Register(kTarget, "CinematicPlayer", {{"base", {{"baseFlags", 1}}}})->Activate();
    zEntEvent(nullptr, source, eEventRun, nullptr);

    const json after = UndeliveredEvents();
    EXPECT_EQ(after["toTypesNotLive"]["CinematicPlayer"].get<int>(), notLiveBefore + 1);
    EXPECT_EQ(after["toUnknownIds"].get<int>(), unknownBefore + 1);
}

TEST(EventLinks, EventsByUidReachTheLiveObject)
{
    LogicWorld world;
    LogicWorld::Watch(world.Add(kTarget, "Counter", Object({})));
    zEntEvent(kTarget, eEventRun, nullptr);
    // No object has this uid, so the event is dropped and the list below holds a single entry.
    zEntEvent(0x12345, eEventRun, nullptr);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{0, kTarget, eEventRun, nullptr}}));
    EXPECT_EQ(zSceneFindObject(uint64_t{0}), nullptr);
}

TEST(EventIds, AreTheHashesOfTheDisplayNamesLettersAndDigits)
{
    // Pairs the constants used in code with fixed hash values. The level data names events by
    // their display names, so a changed hash or a misspelt name behind a constant would make code
    // and data disagree about an event.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {eEventCountIs, 0xC7296509},   {eEventSceneEnter, 0x0B580CF4},     {eEventReset, 0xA8B93047},
        {eEventSetCount, 0x944D1B0D},  {eEventForceSceneReset, 0xC29F873A},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(id, expected) << std::hex << expected;
}

} // namespace zEntEventTest
