// The effect spawner over recording resource kinds: the order of the kind's
// calls, the clock of events and scripts, stops, pause and visibility, pooled
// copies of templates, and the mends of the loop's carry and the stop count.
#include "Tests/Game/Effects/EffectWorld.h"

#include "Core/x/xEvent.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"

#include <algorithm>
#include <set>

namespace EffectTests {
namespace {

using FX::eFinishing;
using FX::eNotStarted;
using FX::eRunning;
using FX::eStopped;

// The tests built on this fixture read results in two ways: from `kind.log`, which records the
// calls made to the resource kind, and from the spawner's own clock, flags and per-event states. A
// test clears the log just before the step it is about, so a comparison with the whole list also
// proves that no other call was made.
class FXSpawnTest : public EffectWorld
{
protected:
    // A pooled copy of `templ` following a position (so each update places its resources).
    FX::zFXSpawn* Copy(FX::zFXSpawnObject* templ, bool autoReturn = false)
    {
        FX::zFXSpawn* copy = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test");
        EXPECT_NE(copy, nullptr);
        // A failed EXPECT_NE does not leave the function, so the null check keeps an exhausted
        // pool from crashing here. The caller gets the null and ends its test with ASSERT_NE.
        if (copy)
            copy->Init(templ, nullptr, nullptr, -1, &follow, nullptr, nullptr, nullptr, autoReturn);
        return copy;
    }

    // Handed to Init by address, so a test that changes it between updates moves the copies
    // already playing.
    xVec3 follow{1, 2, 3};
};

TEST_F(FXSpawnTest, TheKindIsCalledToSetUpPlaceStartStopAndReleaseInThatOrder)
{
    // A stopped resource stays alive until `kind.Die()`, which makes the finishing state last long
    // enough to be observed.
    kind.linger = true;
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0.5, 1)});
    FX::zFXSpawn* copy = Copy(script);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kind.log, std::vector<std::string>{"setup 0"});
    kind.log.clear();

    // With updates of 0.25 s the event (start 0.5, length 1) is still waiting at 0.25, starts at
    // exactly 0.5, runs through 0.75 to 1.5 and is stopped at 1.75. The start time is inclusive,
    // while the stop needs a clock beyond the stop time.
    const struct
    {
        int updates;
        std::vector<std::string> calls;
        FX::eFXState state;
    } steps[] = {
        {1, {}, eNotStarted},
        {1, {"place 0", "start 0"}, eRunning},
        {4, {"update 0", "update 0", "update 0", "update 0"}, eRunning}, // to the stop time, 1.5 s
        {1, {"update 0", "stop 0"}, eFinishing},                         // past it: the particles live on
        {1, {"update 0"}, eFinishing},
    };
    for (const auto& step : steps)
    {
        Step(copy, 0.25f, step.updates);
        EXPECT_EQ(kind.log, step.calls) << "at " << copy->mTime << " s";
        EXPECT_EQ(copy->mFxState[0], step.state) << "at " << copy->mTime << " s";
        kind.log.clear();
    }
    // Ending takes two updates: the first sees the dead resource, marks the event stopped and sets
    // the script finishing, and the second finds nothing left to wait for and goes idle.
    kind.Die();
    Step(copy, 0.25f);
    EXPECT_EQ(copy->mFxState[0], eStopped);
    EXPECT_TRUE(copy->mFlags & FX::FXSPAWN_FINISHING) << "its one event has ended: the script stops softly";
    Step(copy, 0.25f);
    EXPECT_FALSE(copy->Playing()) << "idle once every resource has finished";
    kind.log.clear();
    // Clearing the log first shows that the release belongs to giving the slot back, not to going
    // idle. No kill comes before it, because the resource has already ended.
    zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(copy);
    EXPECT_EQ(kind.log, std::vector<std::string>{"release 0"});
}

TEST_F(FXSpawnTest, VariancesUnderASecondMoveNothingAndOverOneMoveTheStartByWholeSeconds)
{
    kind.logUpdates = false;
    // startTime 2, duration 1: with a variance of 0.9 the event runs from 2.0
    // to 3.0 s in every run; with 1.5 it starts at 1, 2 or 3 s.
    std::set<float> starts;
    // Seeding inside the loop gives each pass its own repeatable rolls, so a failure can be
    // reproduced from the seed in its message.
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        init_genrand(seed);
        FX::zFXSpawnObject* steady = Script(Timing(-1), {Event(2, 1, {{"startVariance", 0.9}, {"stopVariance", 0.9}})});
        steady->Run();
        // The updates add up to 1.75, 2.0, 3.0 and 3.25 s, one on each side of both limits, so a
        // shift of even one update in either time would fail.
        const struct
        {
            int updates;
            FX::eFXState state;
        } steps[] = {{7, eNotStarted}, {1, eRunning}, {4, eRunning}, {1, eStopped}};
        for (const auto& step : steps)
        {
            Step(steady, 0.25f, step.updates);
            ASSERT_EQ(steady->mFxState[0], step.state) << "seed " << seed << " at " << steady->mTime;
        }
        EXPECT_EQ(steady->mVarianceData[0].mStart, FX::VarianceValues::kNotRolled) << "rolls cleared at the stop";

        FX::zFXSpawnObject* wide = Script(Timing(-1), {Event(2, 1, {{"startVariance", 1.5}})});
        wide->Run();
        float started = -1;
        // Twenty updates cover 5 s, beyond the latest possible start at 3 s. An event that never
        // starts leaves -1 in the set and fails the comparison below.
        for (int i = 0; i < 20 && started < 0; ++i)
        {
            Step(wide, 0.25f);
            if (wide->mFxState[0] == eRunning)
                started = wide->mTime;
        }
        starts.insert(started);
    }
    // Exact float comparison works because multiples of 0.25 are represented exactly. All three
    // starts have to turn up among the forty seeds, so a variance that moved nothing would fail
    // too.
    EXPECT_EQ(starts, (std::set<float>{1, 2, 3}));
}

TEST_F(FXSpawnTest, AScriptEndsByItsTimingAndALoopCarriesItsRestIntoTheNextCycle)
{
    kind.logUpdates = false;
    // Non-looping, playTime -1, two timed events: a soft stop once both have
    // stopped, then idle.
    FX::zFXSpawnObject* timed = Script(Timing(-1), {Event(0, 1), Event(0.5, 1)});
    // The events run from 0 to 1 s and from 0.5 to 1.5 s. At 1.25 s one is still running, so the
    // script must not finish yet; at 1.5 s the second is just at its limit, and it stops at 1.75
    // s.
    timed->Run();
    Step(timed, 0.25f, 5); // 1.25 s: the first has stopped
    EXPECT_EQ(timed->mFxState[0], eStopped);
    EXPECT_FALSE(timed->mFlags & FX::FXSPAWN_FINISHING);
    Step(timed, 0.25f, 2); // 1.75 s: both
    EXPECT_TRUE(timed->mFlags & FX::FXSPAWN_FINISHING);
    Step(timed, 0.25f);
    EXPECT_FALSE(timed->Playing());

    // playTime 3: stopped on the first update past 3 s, whatever its event does.
    FX::zFXSpawnObject* limited = Script(Timing(3), {Event(0, 0)});
    // An event of length 0 has no stop time of its own, so it is the script's playTime that ends
    // it here.
    limited->Run();
    Step(limited, 0.5f, 6);
    EXPECT_FALSE(limited->mFlags & FX::FXSPAWN_FINISHING) << "at 3 s";
    Step(limited, 0.5f);
    EXPECT_TRUE(limited->mFlags & FX::FXSPAWN_FINISHING) << "at 3.5 s";
    EXPECT_EQ(limited->mFxState[0], eStopped);

    // Looping with a cycle of 2 s, updated once by 2.5 s: cycle 1 begins and
    // its first 0.5 s run at once (the event at 0.25 s has started again).
    FX::zFXSpawnObject* looping = Script(Timing(0, 2, true), {Event(0.25, 0.5)});
    looping->Run();
    // A single large step is needed: 2.5 s less the cycle of 2 s leaves 0.5 s, which lies inside
    // the event's 0.25 to 0.75 s. Small steps would never have a rest to carry that reaches past
    // the event's start.
    looping->Update(2.5f);
    EXPECT_EQ(looping->mIterations, 1u);
    EXPECT_FLOAT_EQ(looping->mTime, 0.5f);
    EXPECT_EQ(looping->mFxState[0], eRunning);
    EXPECT_TRUE(looping->Playing());
}

TEST_F(FXSpawnTest, ACycleFarShorterThanAnUpdateEndsTheUpdate)
{
    kind.logUpdates = false;
    FX::zFXSpawnObject* looping = Script(Timing(0, 1e-7, true), {Event(0, 0)});
    looping->Run();
    // One frame of 1/60 s holds about 166,000 cycles of 1e-7 s. The update has to give up after a
    // bounded number of them while leaving the effect playing.
    looping->Update(1.0f / 60);
    EXPECT_GT(looping->mIterations, 1u) << "cycles begin one after the other";
    EXPECT_LE(looping->mIterations, 100u) << "and the update ends";
    EXPECT_TRUE(looping->Playing());
}

TEST_F(FXSpawnTest, APausedOrHiddenEffectsClockStandsStill)
{
    kind.logUpdates = false;
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 5)});
    script->Run();
    Step(script, 0.5f);
    kind.log.clear();
    // Each pass would add 2 s to the clock if updates still counted. The log is not cleared
    // between passes, so it shows one hide and one show for each cause.
    for (bool pause : {true, false})
    {
        if (pause)
            script->SetPaused(true);
        else
            script->SetBSPVisible(false);
        Step(script, 0.5f, 4);
        EXPECT_FLOAT_EQ(script->mTime, 0.5f) << (pause ? "paused" : "hidden");
        if (pause)
            script->SetPaused(false);
        else
            script->SetBSPVisible(true);
    }
    EXPECT_EQ(kind.log, (std::vector<std::string>{"hide 0", "show 0", "hide 0", "show 0"}));
    // The clock goes on from 0.5 s to 1.0 s, so the time spent paused or hidden is not caught up.
    Step(script, 0.5f);
    EXPECT_FLOAT_EQ(script->mTime, 1.0f);
    // Pausing a hidden effect leaves its resources hidden.
    script->SetBSPVisible(false);
    kind.log.clear();
    // The resources are already hidden, so pausing has nothing to hide, and ending the pause must
    // not show them while the effect is still out of sight.
    script->SetPaused(true);
    script->SetPaused(false);
    EXPECT_TRUE(kind.log.empty());
}

TEST_F(FXSpawnTest, OffLetsResourcesFinishWhileKillAndSceneEndRemoveThem)
{
    kind.logUpdates = false;
    kind.linger = true;
    // The lingering resource separates the cases: a soft stop leaves it finishing and the script
    // playing, while a kill ends both at once even though the resource would have lived on.
    const struct
    {
        uint32_t event;
        const char* call;
        bool finishing, playing;
    } cases[] = {
        {eEventOff, "stop 0", true, true},
        {Util::EventId("Kill"), "kill 0", false, false},
        {eEventSceneEnd, "kill 0", false, false},
    };
    for (const auto& c : cases)
    {
        FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 0)});
        zEntEvent(nullptr, 0, script, eEventOn, nullptr, FE_YES);
        Step(script, 0.25f);
        ASSERT_EQ(script->mFxState[0], eRunning);
        kind.log.clear();
        zEntEvent(nullptr, 0, script, c.event, nullptr, FE_YES);
        EXPECT_EQ(kind.log, std::vector<std::string>{c.call}) << c.call;
        EXPECT_EQ(script->mFxState[0], c.finishing ? eFinishing : eStopped) << c.call;
        EXPECT_EQ(script->Playing(), c.playing) << c.call;
        // This matters for the soft stop, which needs one update to see the resource gone and
        // another to go idle. The killed scripts are idle already.
        kind.Die();
        Step(script, 0.25f, 2);
        EXPECT_FALSE(script->Playing()) << c.call;
        // "On" starts it again without a new set-up.
        kind.log.clear();
        zEntEvent(nullptr, 0, script, eEventOn, nullptr, FE_YES);
        Step(script, 0.25f);
        EXPECT_EQ(kind.log, std::vector<std::string>{"start 0"}) << c.call;
    }
}

TEST_F(FXSpawnTest, APooledCopyPlaysTheFirstSixteenEventsUnderAnIdOfItsSlot)
{
    kind.logUpdates = false;
    std::vector<json> events;
    for (int i = 0; i < 20; ++i)
        events.push_back(Event(0.1 * i, 10));
    FX::zFXSpawnObject* script = Script(Timing(-1), events);
    ASSERT_EQ(script->mNumEvents, 20u);
    // With slot 0 taken the copy gets slot 1, so the slot number in the top 16 bits of its id is
    // not zero and can be told apart from the template's own bits.
    zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("first"); // slot 0 stays booked
    FX::zFXSpawn* copy = Copy(script);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FXPoolIndex, 1);
    EXPECT_EQ(copy->mNumEvents, 16u);
    EXPECT_EQ(copy->id, (script->id & 0x0000FFFFFFFFFFFFull) | (uint64_t{1} << 48));
    // The template is never run here, so the set-ups logged come from the copy alone, and its last
    // event is index 15.
    EXPECT_EQ(std::count(kind.log.begin(), kind.log.end(), "setup 15"), 1);
    EXPECT_EQ(std::count(kind.log.begin(), kind.log.end(), "setup 16"), 0);
    // At 3 s the last of the sixteen, due at 1.5 s, has started, and the first has not yet reached
    // its end at 10 s.
    Step(copy, 0.25f, 12);
    EXPECT_EQ(std::count(copy->mFxState, copy->mFxState + copy->mNumEvents, eRunning), 16);
}

// A self-ending burst in a template that was itself played: each copy counts
// its own events, so a copy ends and frees its slot when they have.
TEST_F(FXSpawnTest, ACopyOfATemplateThatWasSetUpStillEnds)
{
    kind.logUpdates = false;
    kind.endsByItself = true;
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 0)});
    script->Run();
    Step(script, 0.25f, 3); // started finishing, ran out, idle
    EXPECT_FALSE(script->Playing()) << "the template's own burst ran out";
    EXPECT_EQ(script->mNumEmittersThatStop, 1u);
    // The template already holds a count of 1 from its own run. If a copy added its event to that
    // it would wait for two ends, get one, and never free its slot.
    for (int run = 0; run < 2; ++run)
    {
        FX::zFXSpawn* copy = Copy(script, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->mNumEmittersThatStop, 1u) << "counted once";
        Step(copy, 0.25f, 3);
        EXPECT_FALSE(copy->Playing()) << run;
        zFXScriptSpawnPtMgr::UpdateAll(0.25f);
        EXPECT_TRUE(copy->isFree) << "its slot is back, run " << run;
    }
}

TEST_F(FXSpawnTest, ChanceFailsLeaveTheEffectStartedButSilentAndAFailedCopyIsFreed)
{
    kind.logUpdates = false;
    FX::zFXSpawnObject* never = Script(Timing(-1, 0, false, 0), {Event(0, 1)});
    init_genrand(7);
    never->Run();
    EXPECT_TRUE(never->mFlags & FX::FXSPAWN_STARTED);
    EXPECT_FALSE(never->Playing());
    // The event is due at 0 s, so an effect that was really playing would have logged its start on
    // the first of these updates.
    Step(never, 0.25f, 4);
    EXPECT_TRUE(std::find(kind.log.begin(), kind.log.end(), "start 0") == kind.log.end());

    FX::zFXSpawn* copy = Copy(never, true);
    ASSERT_NE(copy, nullptr);
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    EXPECT_TRUE(copy->isFree);

    // An event whose chance fails stops for the cycle and counts as stopped.
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 1, {{"chance", 0}}), Event(0, 1)});
    script->Run();
    Step(script, 0.25f);
    EXPECT_EQ(script->mFxState[0], eStopped);
    EXPECT_EQ(script->mFxState[1], eRunning);
}

TEST_F(FXSpawnTest, AnEventThatNamesNoResourceKeepsItsClockWithoutOne)
{
    kind.logUpdates = false;
    // The third event names an entity that exists but is no effect resource, which differs from no
    // id at all and from an id that is not found. Its type is still recorded, though no kind
    // handles it.
    world.Add(0x900, "Counter");
    FX::zFXSpawnObject* script =
        Script(Timing(-1), {Event(0, 1, {{"effectId", 0}}), Event(0, 1, {{"effectId", 0x12345}}),
                            Event(0, 1, {{"effectId", 0x900}})});
    script->Run();
    const int32_t kinds[] = {FX::kFXTypeNoUid, FX::kFXTypeNotFound, static_cast<int32_t>(Util::RTTID_FindName("Counter"))};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(script->mResourceList[i].mType, kinds[i]) << i;
        EXPECT_EQ(script->KindOf(i), nullptr) << i;
    }
    Step(script, 0.25f);
    EXPECT_EQ(std::count(script->mFxState, script->mFxState + 3, eRunning), 3);
    // The clock reaches 1.25 s, past the events' end at 1 s. Events without a resource count as
    // stopped too, otherwise this script would never finish.
    Step(script, 0.25f, 4);
    EXPECT_EQ(std::count(script->mFxState, script->mFxState + 3, eStopped), 3);
    EXPECT_TRUE(script->mFlags & FX::FXSPAWN_FINISHING);
    EXPECT_TRUE(kind.log.empty());
}

TEST_F(FXSpawnTest, ResourcesFollowTheDriversPositionAndAFixedFrameStaysWhereItStarted)
{
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 0, {{"offset", {{"x", 0}, {"y", 1}, {"z", 0}}}})});
    FX::zFXSpawn* copy = Copy(script);
    ASSERT_NE(copy, nullptr);
    Step(copy, 0.25f);
    EXPECT_FLOAT_EQ(kind.lastFrame.pos.y, 3.0f) << "2 + the event's offset";
    // Nothing is passed to the copy again: it reads the new position through the pointer given to
    // Init.
    follow.x = 10;
    Step(copy, 0.25f);
    EXPECT_FLOAT_EQ(kind.lastFrame.pos.x, 10.0f);

    FX::zFXSpawn* fixed = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("fixed");
    const xVec3 at{5, 0, 0};
    fixed->Init(script, nullptr, nullptr, -1, nullptr, nullptr, &at, nullptr, true);
    kind.log.clear();
    // A frame given as a position is applied once, before the start, and the two updates after
    // that do not place the resource again.
    Step(fixed, 0.25f, 3);
    EXPECT_EQ(kind.log, (std::vector<std::string>{"place 0", "start 0"})) << "placed once";
    EXPECT_FLOAT_EQ(kind.lastFrame.pos.x, 5.0f);
    xMat4x3 moved{};
    moved.left = {1, 0, 0};
    moved.up = {0, 1, 0};
    moved.at = {0, 0, 1};
    moved.pos = {7, 0, 0};
    kind.log.clear();
    // SetMat places the resource at once, without waiting for an update. The event's offset is
    // along y, so x is exactly the new frame's 7.
    fixed->SetMat(moved);
    EXPECT_EQ(kind.log, std::vector<std::string>{"place 0"});
    EXPECT_FLOAT_EQ(kind.lastFrame.pos.x, 7.0f);
}

} // namespace
} // namespace EffectTests
