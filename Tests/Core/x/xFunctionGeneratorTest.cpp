// Function generators: edges at their exact times, long frames, the width
// schedule and widths that would never move the edges on.
#include "Core/x/xEvent.h"
#include "Core/x/xFunctionGenerator.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace xFunctionGeneratorTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

// Steps function generators through time by hand and checks which edges they send and when. The
// record links True, False and Expired to a watcher object, so what a generator sends arrives in
// world.received. Tests on the fixture call Make, which builds both objects and starts the
// generator, then advance it with Update; several drain the list with Edges after a step. The
// widths test makes a new world for each case and watches the generator itself, with no watcher
// object present.
constexpr uint64_t kGenerator = 0x100;
constexpr uint64_t kWatcher = 0x200;

json GeneratorRecord(json widths)
{
    json links = json::array();
    // Each link forwards an event under its own name, so the watcher's list reads as the
    // generator's own output.
    for (const char* event : {"True", "False", "Expired"})
        links.push_back({{"srcEvent", {{"event", event}}}, {"dstEvent", {{"event", event}}}, {"dstAssetID", kWatcher}});
    widths["EventLinksNew"] = {{"EventLinksArray", links}};
    return widths;
}

class FunctionGenerator : public ::testing::Test
{
protected:
    xFunctionGenerator* Make(json widths)
    {
        // The watcher must exist before the first Update, because the links find it by uid when an
        // edge is sent.
        auto* generator = world.Add<xFunctionGenerator>(kGenerator, "Function_Generator", GeneratorRecord(widths));
        LogicWorld::Watch(world.Add(kWatcher, "Counter", json::object()));
        zEntEvent(nullptr, 0, generator, eEventStart, nullptr, FE_NO);
        return generator;
    }

    // The events the watcher received since the last call.
    std::vector<uint32_t> Edges()
    {
        std::vector<uint32_t> edges;
        for (const ReceivedEvent& e : world.received)
            edges.push_back(e.event);
        // Emptying the list here makes each call report one step only; without it a later step
        // would repeat earlier edges.
        world.received.clear();
        return edges;
    }

    LogicWorld world;
};

TEST_F(FunctionGenerator, RisesJustAfterCycleLessPulseAndFallsJustAfterTheCycle)
{
    // The output rises at cycle less pulse, 1.0 - 0.25 = 0.75 s, and falls at 1.0 s. The steps
    // stop 0.01 s short of and past each edge, so rounding in the summed time cannot decide the
    // result.
    xFunctionGenerator* generator = Make({{"startCycleWidth", 1.0}, {"startPulseWidth", 0.25}});
    struct Step
    {
        float dt;
        std::vector<uint32_t> edges;
    } const steps[] = {
        // 0.74 s, 0.76 s, 0.99 s, 1.01 s, then the same a second later.
        {0.74f, {}},           {0.02f, {eEventTrue}}, {0.23f, {}}, {0.02f, {eEventFalse}},
        {0.73f, {}},           {0.02f, {eEventTrue}}, {0.23f, {}}, {0.02f, {eEventFalse}},
    };
    for (const Step& step : steps)
    {
        generator->Update(step.dt);
        EXPECT_EQ(Edges(), step.edges) << "at " << generator->currentTime;
    }
}

TEST_F(FunctionGenerator, OneLongFrameSendsEveryEdgeItCoversInOrder)
{
    xFunctionGenerator* generator = Make({{"startCycleWidth", 1.0}, {"startPulseWidth", 0.25}});
    generator->Update(2.5f);
    EXPECT_EQ(Edges(), (std::vector<uint32_t>{eEventTrue, eEventFalse, eEventTrue, eEventFalse}))
        << "edges at 0.75, 1, 1.75 and 2 seconds";
    // The stored times are those of the edges, 1.75 and 2.0, not the frame's end at 2.5. That
    // keeps long frames from shifting later edges.
    EXPECT_EQ(generator->lastUpTime, 1.75f);
    EXPECT_EQ(generator->lastDownTime, 2.0f);
    // This brings the time to 2.76 s, just past the next rise at 2.0 + 0.75 = 2.75 s.
    generator->Update(0.26f);
    EXPECT_EQ(Edges(), (std::vector<uint32_t>{eEventTrue}));
}

TEST_F(FunctionGenerator, WidthsFollowTheScheduleToTheEndAndThenItExpires)
{
    // Widths run linearly from start to middle over 0 to 2 s, then from middle to end over 2 to 4
    // s. At 1 s the cycle is halfway from 1 to 3, so 2; at 3 s it is halfway from 3 to 5, so 4. At
    // 4 s the end widths hold.
    xFunctionGenerator* generator =
        Make({{"startCycleWidth", 1.0}, {"middleCycleWidth", 3.0}, {"endCycleWidth", 5.0}, {"startPulseWidth", 0.5},
              {"middlePulseWidth", 1.5}, {"endPulseWidth", 2.5}, {"middleTime", 2.0}, {"endTime", 4.0},
              {"middleEnabled", true}, {"endEnabled", true}});
    struct Step
    {
        float dt;
        float cycle;
        float pulse;
    } const steps[] = {{1.0f, 2.0f, 1.0f}, {2.0f, 4.0f, 2.0f}, {1.0f, 5.0f, 2.5f}};
    for (const Step& step : steps)
    {
        generator->Update(step.dt);
        EXPECT_FLOAT_EQ(generator->currentCycleWidth, step.cycle) << generator->currentTime;
        EXPECT_FLOAT_EQ(generator->currentPulseWidth, step.pulse) << generator->currentTime;
    }
    // The third step lands on endTime exactly, which is enough to stop the generator; Expired
    // comes after any edges of that frame.
    EXPECT_FALSE(generator->started);
    EXPECT_EQ(Edges().back(), eEventExpired);
}

TEST_F(FunctionGenerator, TheFrequencyOverrideHoldsItsWidthsUntilReset)
{
    xFunctionGenerator* generator =
        Make({{"startCycleWidth", 1.0}, {"endCycleWidth", 9.0}, {"endTime", 10.0}, {"endEnabled", true}});
    // The event's data is two big-endian floats, the cycle width first and the pulse width at byte
    // 4.
    unsigned char widths[8];
    Endian::StoreBig(widths, 2.0f);
    Endian::StoreBig(widths + 4, 0.5f);
    zEntEvent(nullptr, 0, generator, eEventFrequencyOverride, reinterpret_cast<Sext::EventAny*>(widths), 8, FE_NO);
    generator->Update(5.0f);
    EXPECT_EQ(generator->currentCycleWidth, 2.0f);
    zEntEvent(nullptr, 0, generator, eEventResetFrequency, nullptr, FE_NO);
    // A step of zero recomputes the widths without moving time. The clock ran on during the
    // override, so at 5 of 10 s the cycle is 1 + (9 - 1) * 0.5 = 5.
    generator->Update(0.0f);
    EXPECT_EQ(generator->currentCycleWidth, 5.0f);
}

TEST(FunctionGeneratorWidths, WidthsThatNeverMoveTheEdgesOnSendNoneOrABoundedFew)
{
    struct Case
    {
        const char* what;
        double cycle;
        double pulse;
        const char* report;
    } const cases[] = {
        {"zero widths", 0.0, 0.0, "not above 0"},
        {"a negative cycle", -1.0, 0.25, "not above 0"},
        {"a cycle tiny against the frame", 1e-6, 0.0, "edges in one frame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogicWorld world;
        auto* generator = world.Add<xFunctionGenerator>(
            kGenerator, "Function_Generator", GeneratorRecord({{"startCycleWidth", c.cycle}, {"startPulseWidth", c.pulse}}));
        zEntEvent(nullptr, 0, generator, eEventStart, nullptr, FE_NO);
        // Watching begins after the start event, so that event is not counted below.
        LogicWorld::Watch(generator);
        generator->Update(1.0f);
        generator->Update(1.0f);
        // The last case asks for a million cycles in each one-second frame; the limit covers both
        // frames together.
        EXPECT_LE(world.received.size(), 2000u);
        EXPECT_NE(world.reports.find(c.report), std::string::npos) << world.reports;
    }
}

TEST_F(FunctionGenerator, StopsWhenAnEdgeDisablesIt)
{
    xFunctionGenerator* generator = Make({{"startCycleWidth", 1.0}, {"startPulseWidth", 0.5}});
    world.received.clear();
    // The handler disables the generator from inside the sending of its first edge, the rise at
    // 0.5 s. The flag must be looked at between edges, or the fall at 1 s would set currentState
    // back to false.
    zSceneFindObject(kWatcher)->eventFunc = [](xBase*, xBase*, uint32_t, Sext::EventAny*) {
        zEntEvent(nullptr, 0, zSceneFindObject(kGenerator), eEventDisable, nullptr, FE_NO);
        return 1;
    };
    generator->Update(5.0f);
    EXPECT_FALSE(generator->IsEnabled());
    EXPECT_TRUE(generator->currentState) << "the first edge, and no other";
}

} // namespace xFunctionGeneratorTest
