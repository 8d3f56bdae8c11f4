// Scripts: when their events go out, the scale factor, running, stopping,
// looping, events to the script itself, and scale factors and event counts that
// the level data gets wrong.
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScript.h"
#include "Schema/Sext/Logic.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zScriptTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

constexpr uint64_t kScript = 0x100;
constexpr uint64_t kTarget = 0x200;
constexpr double kFrame = 1.0 / 60.0;

json ScriptEvent(double delay, const char* event, uint64_t target = kTarget, bool enabled = true)
{
    return {{"delay", delay}, {"target", target}, {"event", {{"event", event}}}, {"enabled", enabled}};
}

json ScriptRecord(std::vector<json> events, double scale = 1.0, bool loop = false)
{
    return {{"base", {{"baseFlags", 1}}}, {"ScriptList", events}, {"ScaleFactor", scale}, {"Loop", loop}};
}

// Three events with the delays 0, 1 and 2 to the watched target.
json ThreeEvents(double scale = 1.0)
{
    return ScriptRecord({ScriptEvent(0, "Run"), ScriptEvent(1, "Stop"), ScriptEvent(2, "Reset")}, scale);
}

class ScriptRun : public ::testing::Test
{
protected:
    zScript* Make(json record)
    {
        LogicWorld::Watch(world.Add(kTarget, "Counter"));
        return world.Add<zScript>(kScript, "Script", std::move(record));
    }

    // Updates the script frame by frame for `seconds` and gives the script time
    // (before the update) at which each event reached the target.
    std::vector<std::pair<uint32_t, double>> Run(zScript* script, double seconds)
    {
        std::vector<std::pair<uint32_t, double>> sent;
        size_t seen = world.received.size();
        for (double t = 0; t < seconds; t += kFrame)
        {
            const double before = script->time;
            zScriptUpdate(script, nullptr, static_cast<float>(kFrame));
            for (; seen < world.received.size(); ++seen)
                sent.push_back({world.received[seen].event, before});
        }
        return sent;
    }

    LogicWorld world;
};

TEST_F(ScriptRun, EventsGoOutAtTheRunningSumsOfTheirDelays)
{
    zScript* script = Make(ThreeEvents());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->eventCount, 3u);
    EXPECT_FLOAT_EQ(zScriptGetTotalTime(script), 3.0f);

    // "Run" sends the event of delay 0 at once, in the same call.
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kScript, kTarget, eEventRun, nullptr}}));
    EXPECT_EQ(script->state, 1);

    const auto sent = Run(script, 4.0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, eEventStop);
    EXPECT_NEAR(sent[0].second, 1.0, kFrame);
    EXPECT_EQ(sent[1].first, eEventReset);
    EXPECT_NEAR(sent[1].second, 3.0, kFrame);
    EXPECT_EQ(script->state, 0) << "its own \"Expired\" stopped and reset it";
    EXPECT_EQ(script->currentIndex, 0);
}

TEST_F(ScriptRun, TheScaleFactorSlowsTheScriptsTime)
{
    zScript* script = Make(ThreeEvents(2.0));
    EXPECT_FLOAT_EQ(zScriptGetTotalTime(script), 1.5f);
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    Run(script, 1.0);
    EXPECT_NEAR(script->time, 0.5, kFrame);

    // "SetScaleFactor" changes it; a factor that is not above 0 is refused.
    for (const float factor : {4.0f, 0.0f, -1.0f})
    {
        unsigned char params[4];
        Endian::StoreBig(params, factor);
        zEntEvent(nullptr, 0, script, eEventSetScaleFactor, reinterpret_cast<Sext::EventAny*>(params), 4, FE_NO);
        EXPECT_EQ(script->scaleFactor, 4.0f) << factor;
    }
    EXPECT_NE(world.reports.find("scale factor 0 is not above 0"), std::string::npos) << world.reports;
}

TEST_F(ScriptRun, AStoredScaleFactorOfZeroRunsAtOne)
{
    zScript* script = Make(ThreeEvents(0.0));
    EXPECT_EQ(script->scaleFactor, 1.0f);
    EXPECT_NE(world.reports.find("scale factor 0 is not above 0; 1 is used"), std::string::npos) << world.reports;
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    Run(script, 1.5);
    EXPECT_TRUE(std::isfinite(script->time));
    EXPECT_NEAR(script->time, 1.5, 2 * kFrame);
}

TEST_F(ScriptRun, StopPauseAndTimerSetControlTheTimeline)
{
    zScript* script = Make(ThreeEvents());
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    zEntEvent(nullptr, 0, script, eEventPause, nullptr, FE_NO);
    EXPECT_EQ(script->state, 2);
    EXPECT_TRUE(Run(script, 2.0).empty()) << "a paused script keeps its time";
    zEntEvent(nullptr, 0, script, eEventUnpause, nullptr, FE_NO);
    EXPECT_EQ(script->state, 1);

    // "Timer Set" jumps to a script time; the events before it are passed over.
    unsigned char params[4];
    Endian::StoreBig(params, 2.5f);
    zEntEvent(nullptr, 0, script, eEventTimerSet, reinterpret_cast<Sext::EventAny*>(params), 4, FE_NO);
    const auto sent = Run(script, 1.0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, eEventReset);

    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    zEntEvent(nullptr, 0, script, eEventStop, nullptr, FE_NO);
    EXPECT_EQ(script->state, 0);
}

TEST_F(ScriptRun, AnEventToTheScriptItselfEndsTheFramesWork)
{
    // Delay 0: "Stop" to the script itself, then an event that must not go out.
    zScript* script = Make(ScriptRecord({ScriptEvent(0, "Stop", kScript), ScriptEvent(0, "Run")}));
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(script->state, 0);
    EXPECT_EQ(script->currentIndex, 1) << "it moved past the event first";
    EXPECT_TRUE(world.received.empty());
}

TEST_F(ScriptRun, DisabledAndNoOpEventsArePassedOver)
{
    zScript* script = Make(ScriptRecord(
        {ScriptEvent(0, "Run", kTarget, false), ScriptEvent(0, "Script No Op"), ScriptEvent(0, "Stop")}));
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kScript, kTarget, eEventStop, nullptr}}));
}

TEST_F(ScriptRun, ALoopingScriptStartsAgainOnItsOwnExpired)
{
    zScript* script = Make(ScriptRecord({ScriptEvent(0.5, "Run")}, 1.0, true));
    zEntEvent(nullptr, 0, script, eEventRun, nullptr, FE_NO);
    const auto sent = Run(script, 1.9);
    EXPECT_EQ(sent.size(), 3u) << "at 0.5, 1.0 and 1.5 s";
    EXPECT_EQ(script->state, 1);
}

TEST_F(ScriptRun, ALoopThatNeverLetsTimePassWaitsForTheNextFrame)
{
    // Without events a looping script expires and starts again at once; the
    // update ends when a pass changes nothing.
    zScript* empty = Make(ScriptRecord({}, 1.0, true));
    zEntEvent(nullptr, 0, empty, eEventRun, nullptr, FE_NO);
    zScriptUpdate(empty, nullptr, static_cast<float>(kFrame));
    EXPECT_EQ(empty->state, 1);
    EXPECT_EQ(empty->time, 0.0f);

    // An event to itself at delay 0 ends each pass, and the loop starts it over:
    // the update gives up after 64 passes.
    world.received.clear();
    zScript* busy = world.Add<zScript>(0x101, "Script",
                                       ScriptRecord({ScriptEvent(0, "Unpause", 0x101), ScriptEvent(0, "Run")}, 1.0, true));
    zEntEvent(nullptr, 0, busy, eEventRun, nullptr, FE_NO);
    world.received.clear();
    zScriptUpdate(busy, nullptr, static_cast<float>(kFrame));
    EXPECT_NE(world.reports.find("starts over more than 64 times in one frame"), std::string::npos) << world.reports;
    EXPECT_LE(world.received.size(), 64u);
    EXPECT_EQ(busy->state, 1) << "it goes on in the next frame";
}

TEST(ScriptRecord, AnEventCountPastTheListIsRefusedWhenTheBlobLoads)
{
    LogicWorld world;
    const Schema::RecordType* type = Schema::FindRecordType("Script");
    std::vector<uint8_t> bytes = Tools::WriteRecord(*type, ScriptRecord({ScriptEvent(0, "Run")}));
    Endian::StoreBig(bytes.data() + offsetof(Sext::Script, eventCount), uint32_t{5});
    World::EntityHandleBase* handle = nullptr;
    EXPECT_FALSE(world.TryRegisterBytes(kScript, type->key, bytes, handle));
    EXPECT_NE(world.reports.find("5 is more than the 1 elements stored"), std::string::npos) << world.reports;
}

} // namespace zScriptTest
