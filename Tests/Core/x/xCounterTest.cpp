// Counters: steps, "Set Count", reset and expiry, and what they announce.
#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace xCounterTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

constexpr uint64_t kCounter = 0x100;
constexpr uint64_t kWatcher = 0x200;
constexpr uint64_t kOther = 0x300;

// A counter that starts at `value` and tells the watcher what it announces.
json CounterRecord(int value)
{
    // One link for each announcement, passing the event on under its own name, so that the
    // watcher's log reads as the counter's announcements in order.
    json links = json::array();
    for (const char* event : {"Count Changed", "Count Is", "Expired"})
        links.push_back({{"srcEvent", {{"event", event}}}, {"dstEvent", {{"event", event}}}, {"dstAssetID", kWatcher}});
    return {{"Value", value}, {"EventLinksNew", {{"EventLinksArray", links}}}};
}

// One event sent to a new counter: its start value, the event with its raw parameters, and the
// count and announcements expected afterwards, in order.
struct CounterCase
{
    const char* what;
    int start;
    const char* event;
    std::vector<uint8_t> params; // big-endian record bytes; empty: none
    int count;
    std::vector<uint32_t> announced;
};

TEST(xCounter, EventsChangeTheCountAndAnnounceIt)
{
    // Above zero a change is followed by the new count; at zero "Expired" takes the place of
    // "Count Is".
    const std::vector<uint32_t> changedIs = {eEventCountChanged, eEventCountIs};
    const std::vector<uint32_t> changedExpired = {eEventCountChanged, eEventExpired};
    const CounterCase cases[] = {
        {"increment by 3", 2, "Increment", {0x00, 0x03}, 5, changedIs},
        {"increment without parameters", 2, "Increment", {}, 3, changedIs},
        {"decrement by 0 counts 1", 3, "Decrement", {0x00, 0x00}, 2, changedIs},
        {"decrement without parameters", 3, "Decrement", {}, 2, changedIs},
        {"decrement by a negative amount counts 1", 3, "Decrement", {0xFF, 0xFE}, 2, changedIs},
        {"decrement to 0 expires", 1, "Decrement", {}, 0, changedExpired},
        {"decrement below 0 expires at 0", 1, "Decrement", {0x00, 0x05}, 0,
         {eEventCountChanged, eEventCountChanged, eEventExpired}},
        {"set count", 4, "Set Count", {0x00, 0x09}, 9, changedIs},
        {"set count to the same value", 4, "Set Count", {0x00, 0x04}, 4, {}},
        {"set count without parameters", 4, "Set Count", {}, 4, {}},
        {"reset to the start value", 4, "Reset", {}, 4, {}},
        {"expired", 4, "Expired", {}, 0, {eEventCountChanged, eEventExpired}},
    };
    // Each case gets its own world, so neither a count nor a recorded event carries over into the
    // next.
    for (const CounterCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogicWorld world;
        auto* counter = world.Add<xCounter>(kCounter, "Counter", CounterRecord(c.start));
        // The watcher is a counter too, but its empty record gives it no links, so nothing it
        // receives is passed on through one.
        LogicWorld::Watch(world.Add(kWatcher, "Counter", json::object()));
        std::vector<uint8_t> params = c.params;
        // An empty vector is sent as a null pointer with size 0. Without parameters Increment and
        // Decrement count 1, and "Set Count" leaves the count alone.
        zEntEvent(nullptr, 0, counter, Util::EventId(c.event),
                  params.empty() ? nullptr : reinterpret_cast<Sext::EventAny*>(params.data()),
                  static_cast<uint32_t>(params.size()), FE_NO);
        EXPECT_EQ(counter->count, c.count);
        std::vector<uint32_t> announced;
        for (const ReceivedEvent& e : world.received)
            announced.push_back(e.event);
        EXPECT_EQ(announced, c.announced);
    }
}

TEST(xCounter, CountIsCarriesTheNewCountAndExpiryIsRemembered)
{
    LogicWorld world;
    auto* counter = world.Add<xCounter>(kCounter, "Counter", CounterRecord(1));
    // Spying on the counter itself also records the event that starts the change, which the
    // watcher would not see.
    world.Spy(counter);
    zEntEvent(nullptr, 0, counter, eEventIncrement, nullptr, FE_NO);
    // What the counter sends itself: the change from the first sender, then its
    // count (which its link passes on without it).
    ASSERT_EQ(world.received, (std::vector<ReceivedEvent>{{0, kCounter, eEventIncrement, nullptr},
                                                            {0, kCounter, eEventCountChanged, nullptr},
                                                            {kCounter, kCounter, eEventCountIs, nullptr}}));
    // The parameter is the count as a big-endian 16-bit number: 1 + 1 = 2 gives 00 02.
    EXPECT_EQ(world.received[2].bytes, (std::vector<uint8_t>{0x00, 0x02}));
    EXPECT_EQ(counter->state, 0);
    // The count stands at 2, so the first decrement leaves 1 and only the second reaches 0 and
    // expires.
    zEntEvent(nullptr, 0, counter, eEventDecrement, nullptr, FE_NO);
    zEntEvent(nullptr, 0, counter, eEventDecrement, nullptr, FE_NO);
    EXPECT_EQ(counter->state, 1) << "it received its own \"Expired\"";
    // Reset undoes the expiry too: the count returns from 0 to the record's start value 1 and
    // state is cleared.
    counter->Reset();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(counter->state, 0);
}

TEST(xCounter, SetCountTakesTheCountOfANamedCounterOnly)
{
    LogicWorld world;
    auto* counter = world.Add<xCounter>(kCounter, "Counter", CounterRecord(0));
    world.Add<xCounter>(kOther, "Counter", CounterRecord(7));
    world.Add(0x400, "Timer", {{"Value", 3.0}});
    // The count runs 0, 7, 2, 3, so each case has to change it and a "Set Count" that did nothing
    // would fail. Where the uid is a timer's or nobody's, the literal value counts.
    struct Case
    {
        uint64_t named;
        int16_t value;
        int expected;
    } const cases[] = {{kOther, 2, 7}, {0x400, 2, 2}, {0x999, 3, 3}};
    for (const Case& c : cases)
    {
        // The value lies at offset 0 as a 16-bit number and the uid at offset 8 as a 64-bit one,
        // both big-endian; the bytes between stay zero.
        std::vector<uint8_t> params(16);
        Endian::StoreBig(params.data(), c.value);
        Endian::StoreBig(params.data() + 8, c.named);
        zEntEvent(nullptr, 0, counter, eEventSetCount, reinterpret_cast<Sext::EventAny*>(params.data()), 16, FE_NO);
        EXPECT_EQ(counter->count, c.expected) << std::hex << c.named;
    }
}

} // namespace xCounterTest
