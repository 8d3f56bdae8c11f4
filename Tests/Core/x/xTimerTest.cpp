// Timers: the randomised start, running, stopping and expiry.
#include "Core/x/xEvent.h"
#include "Core/x/xRand.h"
#include "Core/x/xTimer.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace xTimerTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

constexpr uint64_t kTimer = 0x100;
constexpr uint64_t kWatcher = 0x200;

// The one link turns the timer's expiry into an "Expired" event for kWatcher. A test that adds a
// watched entity under that uid can read the expiry from world.received; the other tests leave the
// uid empty.
json TimerRecord(double value, double randomness = 0.0)
{
    const json link = {{"srcEvent", {{"event", "Expired"}}}, {"dstEvent", {{"event", "Expired"}}},
                       {"dstAssetID", kWatcher}};
    return {{"Value", value}, {"Randomness", randomness}, {"EventLinksNew", {{"EventLinksArray", {link}}}}};
}

TEST(xTimer, StartsWithinItsRandomnessInThousandthsOfASecond)
{
    LogicWorld world;
    // A fixed seed makes the draws repeatable. With 2000 even draws over a range one second wide,
    // the chance that none lands in the lowest 0.05 is 0.95 to the power 2000, practically nil.
    init_genrand(5489);
    auto* timer = world.Add<xTimer>(kTimer, "Timer", TimerRecord(2.0, 0.5));
    float lowest = 10.0f;
    float highest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        xTimerReset(timer);
        lowest = std::min(lowest, timer->secondsLeft);
        highest = std::max(highest, timer->secondsLeft);
        // The offset from 2.0 must be a whole number of thousandths. Multiplying by 1000 also
        // magnifies the float's rounding, to about 0.0002 here, so the tolerance of 0.01 absorbs
        // it and still catches a finer-grained start.
        const float thousandths = (timer->secondsLeft - 2.0f) * 1000.0f;
        ASSERT_NEAR(thousandths, std::round(thousandths), 0.01f) << timer->secondsLeft;
    }
    EXPECT_GE(lowest, 1.5f);
    EXPECT_LT(highest, 2.5f);
    EXPECT_LT(lowest, 1.55f) << "the whole range is used";
    EXPECT_GT(highest, 2.45f);
}

TEST(xTimer, ANegativeOrUnreadableRandomnessCountsAsNone)
{
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for "below zero" would let it through.
    for (double randomness : {-0.5, std::nan("")})
    {
        LogicWorld world;
        auto* timer = world.Add<xTimer>(kTimer, "Timer", TimerRecord(2.0, randomness));
        EXPECT_EQ(timer->secondsLeft, 2.0f);
        EXPECT_NE(world.reports.find("randomness"), std::string::npos) << world.reports;
    }
}

TEST(xTimer, RunsDownOnlyWhileRunningAndExpiresOnce)
{
    LogicWorld world;
    auto* timer = world.Add<xTimer>(kTimer, "Timer", TimerRecord(1.0));
    LogicWorld::Watch(world.Add(kWatcher, "Counter", json::object()));
    xTimerUpdate(timer, nullptr, 0.5f);
    EXPECT_EQ(timer->secondsLeft, 1.0f) << "stopped";

    zEntEvent(nullptr, 0, timer, eEventRun, nullptr, FE_NO);
    xTimerUpdate(timer, nullptr, 0.5f);
    EXPECT_EQ(timer->secondsLeft, 0.5f);
    EXPECT_TRUE(world.received.empty());
    xTimerUpdate(timer, nullptr, 0.5f);
    EXPECT_EQ(timer->state, 0) << "its own \"Expired\" stopped it";
    // A further update after the expiry must send nothing: the whole list is compared below, so a
    // second "Expired" would fail the test.
    xTimerUpdate(timer, nullptr, 0.5f);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kTimer, kWatcher, eEventExpired, nullptr}}));
}

TEST(xTimer, EventsSetAddStopAndReset)
{
    LogicWorld world;
    auto* timer = world.Add<xTimer>(kTimer, "Timer", TimerRecord(1.0));
    // The length is passed apart from the four-byte buffer, so a test can announce a shorter
    // record than it holds. The seconds are stored big-endian, the byte order the timer reads.
    auto send = [&](uint32_t event, float seconds = 0.0f, uint32_t bytes = 4) {
        unsigned char params[4];
        Endian::StoreBig(params, seconds);
        zEntEvent(nullptr, 0, timer, event, reinterpret_cast<Sext::EventAny*>(params), bytes, FE_NO);
    };
    send(eEventTimerSet, 3.0f);
    EXPECT_EQ(timer->secondsLeft, 3.0f);
    send(eEventTimerAdd, 1.5f);
    EXPECT_EQ(timer->secondsLeft, 4.5f);
    send(eEventTimerAdd, 1.5f, 2);
    EXPECT_EQ(timer->secondsLeft, 4.5f) << "a record too short for a float changes nothing";
    send(eEventRun);
    send(eEventStop);
    EXPECT_EQ(timer->state, 0);
    // Clearing the flags makes the reset's work visible: it has to bring back the enabled flag as
    // well as the record's 1.0 second, from 4.5.
    timer->baseFlags = 0;
    send(eEventRun);
    zEntEvent(nullptr, 0, timer, eEventReset, nullptr, FE_YES);
    EXPECT_EQ(timer->secondsLeft, 1.0f);
    EXPECT_TRUE(xBaseIsEnabled(timer)) << "flags as stored";
}

} // namespace xTimerTest
