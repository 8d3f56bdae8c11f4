// Animation players over files written by the tools: the pool, hard switches
// with random starts, looping and holding, queued, default and blended
// transitions with the time split, conditional choice under a queue priority,
// fades, the blend arithmetic, the faults that are refused or held, and the
// evaluation of an imported skinned model played through a table.
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xModel.h"
#include "Core/x/xRand.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/StateDump.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/PrototypeSet.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/TempDir.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The calls a player makes to its owner, in order.
std::vector<std::string> g_calls;

// Logs the end of a state in g_calls. State() hands this and RecordEnter to the states it makes,
// so the log shows the order in which a player leaves and enters them.
void RecordEnd(xAnimPlay*, xAnimState* state, void*)
{
    g_calls.push_back(std::string("end ") + state->Name);
}
void RecordEnter(xAnimPlay*, xAnimState* state, void*)
{
    g_calls.push_back(std::string("enter ") + state->Name);
}
// The partner's time when the old state's end is called.
float s_leftAt = -1.0f;

// A condition that passes whenever it is asked, so that only priority and queueing decide whether
// its transition is taken.
uint32_t Allow(xAnimTransition*, xAnimSingle*, void*)
{
    return 1;
}
// A condition that fails whenever it is asked, which makes the choice move on to the next
// transition in the list.
uint32_t Refuse(xAnimTransition*, xAnimSingle*, void*)
{
    return 0;
}

// Holds one animation table and a pool of two players with a single layer each. A test adds its
// states first and then calls Player(), because a new player enters the table's first state at
// once. Transitions may be added later, as they are looked up when needed. The blobs are kept here
// because animation files point into their data and do not copy it, so they must last as long as
// the table is played.
class xAnimPlayTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        g_calls.clear();
        // Four temporary transitions and four private state copies are enough for these tests. A
        // test that needs a pool to run dry makes a smaller one itself.
        xAnimTempTransitionInit(4);
        xAnimTempStateInit(4);
        xAnimPoolInit(&pool, 2, 1, 1);
        table = xAnimTableNew("play", 0, nullptr, nullptr);
    }

    // A file of one channel lasting `seconds` (10 frames a second).
    xAnimFile* File(float seconds)
    {
        // Rounds to whole frames of a tenth of a second, so 2 s gives 20 frames. Plain truncation
        // could lose a frame when the product falls just below a whole number.
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(static_cast<uint32_t>(std::lround(seconds * 10.0f)));
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        return xAnimFileNew(blobs.back()->data, "file", 0, nullptr);
    }
    xAnimState* State(const char* name, uint32_t flags, float seconds)
    {
        // Both log callbacks are attached to the state, so tests can check how often and in which
        // order they are called.
        xAnimState* s = xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                                           RecordEnter, RecordEnd, nullptr, nullptr, 0, 0);
        // A length of 0 leaves the state without a file, for tests that attach a blob of their own
        // afterwards.
        if (seconds > 0.0f)
            xAnimTableAddFileID(table, File(seconds), s->ID, 0, 0);
        return s;
    }
    xAnimTransition* Tran(const char* source, const char* dest, uint32_t flags, float srcTime, float blend,
                          uint16_t priority = 0, xAnimConditional cond = nullptr, uint16_t queuePriority = 0)
    {
        // The condition goes in as the entry check and the exit check stays empty. A blend of 0
        // makes a hard cut, and a source time other than 0 makes a started transition wait in the
        // queue. Tests that pass an empty source start the returned transition by hand.
        return xAnimTableNewTransition(table, source, dest, cond, nullptr, nullptr, flags, 0, srcTime, 0.0f, priority,
                                       queuePriority, blend, nullptr);
    }
    // A player without an owner: a player's object is the entity whose
    // sounds and effects its states start, and these players animate none.
    xAnimPlay* Player()
    {
        xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, table, &model);
        EXPECT_NE(play, nullptr);
        // Allocation has already entered the first state and logged it, so the log is emptied to
        // leave only what the test itself causes.
        g_calls.clear();
        return play;
    }
    // The players of this pool have one layer, so the tests read their state, time and blend from
    // layer 0.
    static xAnimSingle& Layer(xAnimPlay* play) { return play->Single[0]; }

    xMemPool pool;
    xAnimTable* table = nullptr;
    xModelInstance model{};
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
};

// Allocates one player more than the pool was made for. The 51st forces a growth of 50 / 2 = 25
// players, and the loop then checks that players from both before and after the growth are wired
// up: layer to player, layer to blend partner, and partner to no further partner.
TEST_F(xAnimPlayTest, ThePoolLaysOutPlayersAndGrowsByHalf)
{
    State("Start", 0, 1.0f);
    xMemPool scenePool;
    xAnimPoolInit(&scenePool, 50, 1, 1);
    std::vector<xAnimPlay*> players;
    for (int i = 0; i < 51; ++i)
        players.push_back(xAnimPoolAlloc(&scenePool, nullptr, table, nullptr));
    EXPECT_EQ(scenePool.Total, 75u) << "50, then 25 more";
    for (xAnimPlay* play : players)
    {
        ASSERT_NE(play, nullptr);
        ASSERT_EQ(play->NumSingle, 1);
        EXPECT_EQ(play->Single[0].Play, play);
        ASSERT_NE(play->Single[0].Blend, nullptr);
        EXPECT_EQ(play->Single[0].Blend->Play, play);
        EXPECT_EQ(play->Single[0].Blend->Blend, nullptr);
        EXPECT_EQ(play->Pool, &scenePool);
        EXPECT_STREQ(play->Single[0].State->Name, "Start") << "set up in the table's first state";
    }
    // The freed player is the very next one handed out, so a pool reuses its members before taking
    // unused ones.
    xAnimPoolFree(players[3]);
    EXPECT_EQ(xAnimPoolAlloc(&scenePool, nullptr, table, nullptr), players[3]);
}

TEST_F(xAnimPlayTest, SetUpMarksTheModelAndEntersTheFirstState)
{
    State("Start", 0, 1.0f);
    // Allocates directly instead of through Player(), which would empty the log this test reads at
    // its end.
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, table, &model);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(model.Anim, play);
    EXPECT_EQ(model.Flags & 0xE, 0xE);
    EXPECT_EQ(Layer(play).SingleFlags, 1u);
    // A last time of -1 lies before any time a state can have, so a fresh layer is told apart from
    // one that was played at time 0.
    EXPECT_EQ(Layer(play).LastTime, -1.0f);
    EXPECT_EQ(g_calls, std::vector<std::string>{"enter Start"});
}

// The time left after an update is the remainder of the division by the duration, and the count
// grows by the whole durations passed. From 0.95 a step of 0.1 gives 1.05, one loop and 0.05 left
// over.
TEST_F(xAnimPlayTest, LoopsCountEveryWholeDuration)
{
    State("Loop", AnimState_EndLoop, 1.0f);
    xAnimPlay* play = Player();
    struct Case
    {
        float dt;
        uint32_t loops;
    } const cases[] = {{0.1f, 1}, {2.1f, 3}}; // 0.95 + 2.1 = 3.05 holds three whole seconds
    for (const Case& c : cases)
    {
        // Setting the state again also starts the loop count afresh. Otherwise the second case
        // would end at 4 loops instead of 3.
        xAnimPlaySetState(&Layer(play), table->StateList, 0.95f);
        xAnimPlayUpdate(play, c.dt, true);
        EXPECT_NEAR(Layer(play).Time, 0.05f, 1e-5f) << c.dt;
        EXPECT_EQ(Layer(play).LoopCount, c.loops) << c.dt;
    }
}

// From 0.9 the first step of 0.2 would reach 1.1, so the time is held at 1.0 and the speed drops
// to 0. The two further updates find the layer standing still and must not call the end callback
// again.
TEST_F(xAnimPlayTest, AHoldingStateStopsAtItsEndOnce)
{
    State("Hold", AnimState_EndStop, 1.0f);
    xAnimPlay* play = Player();
    xAnimPlaySetState(&Layer(play), table->StateList, 0.9f);
    // Setting the state logs calls of its own, which are dropped here so that only the calls made
    // by the updates are compared.
    g_calls.clear();
    for (int i = 0; i < 3; ++i)
        xAnimPlayUpdate(play, 0.2f, true);
    EXPECT_EQ(Layer(play).Time, 1.0f);
    EXPECT_EQ(Layer(play).CurrentSpeed, 0.0f);
    EXPECT_EQ(g_calls, std::vector<std::string>{"end Hold"});
}

TEST_F(xAnimPlayTest, ADefaultTransitionLeavesAtItsSourceTimeAndPlaysTheRest)
{
    // Replaces the logging callback with one that notes the partner's time. At that moment the old
    // state has already moved into the blend partner but has not yet played the rest of the frame,
    // so the value shows where it was left. The lambda captures nothing because the callback is a
    // plain function pointer, which is why the result goes to a file-level variable.
    State("Start", AnimState_EndTransition, 2.0f)->BeforeEndCB = [](xAnimPlay* play, xAnimState*, void*) {
        s_leftAt = play->Single[0].Blend->Time;
    };
    State("Next", AnimState_EndLoop, 1.0f);
    // The blend of 10 s is far longer than the step, so the partner is still there to be looked at
    // after the update.
    Tran("Start", "Next", AnimTran_Default, 0.5f, 10.0f);
    xAnimPlay* play = Player();
    xAnimPlaySetState(&Layer(play), table->StateList, 0.4f);
    // The step of 0.2 is split at the source time: 0.1 takes Start from 0.4 to 0.5, and the other
    // 0.1 is played by Next from its beginning. The partner gets that second part too and stands
    // at 0.5 + 0.1 = 0.6.
    xAnimPlayUpdate(play, 0.2f, true);
    EXPECT_STREQ(Layer(play).State->Name, "Next");
    EXPECT_NEAR(Layer(play).Time, 0.1f, 1e-5f) << "the rest of the frame in the destination";
    ASSERT_NE(Layer(play).Blend->State, nullptr);
    EXPECT_NEAR(s_leftAt, 0.5f, 1e-5f) << "left at its source time";
    EXPECT_NEAR(Layer(play).Blend->Time, 0.6f, 1e-5f) << "the partner plays on during the blend";

    // Without default transitions allowed the state holds at its end.
    xAnimPlaySetState(&Layer(play), table->StateList, 1.9f);
    // The last argument withholds default transitions. 1.9 + 0.2 passes the end at 2.0, and with
    // nothing to follow the time is held there.
    xAnimPlayUpdate(play, 0.2f, false);
    EXPECT_STREQ(Layer(play).State->Name, "Start");
    EXPECT_EQ(Layer(play).Time, 2.0f);
}

// The state starts at 0.9, already past the source time of 0.8, so the transition has to wait for
// the next round of the loop. The crossing is therefore tested on the time before wrapping, where
// 0.8 lies at 1.8. Of the step of 1.0, 0.9 is used up to that point and 0.1 is left for Next.
TEST_F(xAnimPlayTest, AQueuedTransitionFiresWhereItsSourceTimeIsCrossed)
{
    State("Loop", AnimState_EndLoop, 1.0f);
    State("Next", AnimState_EndLoop, 1.0f);
    xAnimTransition* t = Tran("", "Next", 0, 0.8f, 0.0f);
    xAnimPlay* play = Player();
    xAnimPlaySetState(&Layer(play), table->StateList, 0.9f);
    xAnimPlayStartTransition(play, t);
    EXPECT_EQ(Layer(play).Sync, t) << "a source time queues";
    EXPECT_STREQ(Layer(play).State->Name, "Loop");
    xAnimPlayUpdate(play, 1.0f, true); // 0.9 to 1.9 unwrapped crosses 1.8
    EXPECT_STREQ(Layer(play).State->Name, "Next");
    EXPECT_NEAR(Layer(play).Time, 0.1f, 1e-5f);
    // Once taken, the transition leaves the queue, or it would fire again on the next round.
    EXPECT_EQ(Layer(play).Sync, nullptr);
}

// A blend of 0.15 s is played in two steps of 0.1. The first leaves it running. The second spends
// 0.05 on finishing it, drops the transition and the partner, and plays the other 0.05 in B alone,
// so B stands at 0.2 and loses no time.
TEST_F(xAnimPlayTest, ABlendEndsInItsFrameAndTheRestPlaysWithoutIt)
{
    State("A", AnimState_EndLoop, 1.0f);
    State("B", AnimState_EndLoop, 1.0f);
    xAnimTransition* t = Tran("", "B", 0, 0.0f, 0.15f);
    xAnimPlay* play = Player();
    xAnimPlayStartTransition(play, t);
    // The old state's end is called before the new state's entry, and both happen when the
    // transition starts rather than when the blend is over.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"end A", "enter B"}));
    EXPECT_EQ(Layer(play).Tran, t);
    EXPECT_STREQ(Layer(play).Blend->State->Name, "A");
    xAnimPlayUpdate(play, 0.1f, true);
    EXPECT_NE(Layer(play).BlendFactor, 0.0f);
    xAnimPlayUpdate(play, 0.1f, true);
    EXPECT_EQ(Layer(play).BlendFactor, 0.0f);
    EXPECT_EQ(Layer(play).Tran, nullptr);
    EXPECT_EQ(Layer(play).Blend->State, nullptr);
    EXPECT_NEAR(Layer(play).Time, 0.2f, 1e-5f) << "the time past the blend's end is played too";
}

// The transition to C has no source time and would be taken at once, but its flag queues it while
// the blend to B is running. The blend of 0.15 s ends inside the second step, and that update
// still leaves B in place. Only the third one, which begins without a blend, moves to C.
TEST_F(xAnimPlayTest, AWaitForBlendTransitionIsTakenByTheUpdateAfterTheBlend)
{
    State("A", AnimState_EndLoop, 1.0f);
    State("B", AnimState_EndLoop, 1.0f);
    State("C", AnimState_EndLoop, 1.0f);
    xAnimTransition* toB = Tran("", "B", 0, 0.0f, 0.15f);
    xAnimTransition* toC = Tran("", "C", AnimTran_WaitForBlend, 0.0f, 0.0f);
    xAnimPlay* play = Player();
    xAnimPlayStartTransition(play, toB);
    xAnimPlayStartTransition(play, toC);
    EXPECT_EQ(Layer(play).Sync, toC);
    xAnimPlayUpdate(play, 0.1f, true);
    EXPECT_STREQ(Layer(play).State->Name, "B");
    xAnimPlayUpdate(play, 0.1f, true); // the blend ends here
    EXPECT_STREQ(Layer(play).State->Name, "B");
    EXPECT_EQ(Layer(play).Blend->State, nullptr);
    xAnimPlayUpdate(play, 0.1f, true);
    EXPECT_STREQ(Layer(play).State->Name, "C");
    EXPECT_EQ(Layer(play).Sync, nullptr);
}

// While a transition waits in the queue, a conditional one is considered only if its priority is
// strictly greater than the queue priority. At a queue priority of 500 a priority of 500 is passed
// over and 501 is taken, although both conditions pass.
TEST_F(xAnimPlayTest, AQueuedTransitionHidesConditionalsNotAboveItsQueuePriority)
{
    State("A", AnimState_EndLoop, 1.0f);
    State("B", AnimState_EndLoop, 1.0f);
    State("C", AnimState_EndLoop, 1.0f);
    // The source time of 0.9 keeps this transition waiting. No update runs in this test, so it
    // stays queued throughout.
    xAnimTransition* queued = Tran("", "C", 0, 0.9f, 0.0f, 0, nullptr, 500);
    Tran("A", "B", 0, 0.0f, 0.0f, 500, Allow);
    xAnimPlay* play = Player();
    xAnimPlayStartTransition(play, queued);
    xAnimPlayChooseTransition(play);
    EXPECT_STREQ(Layer(play).State->Name, "A") << "priority 500 is not above the queue priority";
    Tran("A", "B", 0, 0.0f, 0.0f, 501, Allow);
    xAnimPlayChooseTransition(play);
    EXPECT_STREQ(Layer(play).State->Name, "B");
}

// The list is walked in falling priority. The entry of priority 10 is asked first and refuses, so
// the walk goes on to priority 5 and takes C.
TEST_F(xAnimPlayTest, ChoosingTakesTheFirstPassingConditional)
{
    State("A", AnimState_EndLoop, 1.0f);
    State("B", AnimState_EndLoop, 1.0f);
    State("C", AnimState_EndLoop, 1.0f);
    Tran("A", "B", 0, 0.0f, 0.0f, 10, Refuse);
    Tran("A", "C", 0, 0.0f, 0.0f, 5, Allow);
    xAnimPlay* play = Player();
    xAnimPlayChooseTransition(play);
    EXPECT_STREQ(Layer(play).State->Name, "C");

    // A leading unconditional transition hides the rest.
    Tran("C", "A", 0, 0.0f, 0.0f, 100);
    Tran("C", "B", 0, 0.0f, 0.0f, 1, Allow);
    // The unconditional transition of priority 100 comes first in C's list. It ends the walk
    // without being taken itself, so the passing conditional behind it is not reached and C stays.
    xAnimPlayChooseTransition(play);
    EXPECT_STREQ(Layer(play).State->Name, "C");
}

// A start time of 0 asks for a random one inside the animation, while any other start time is used
// as given.
TEST_F(xAnimPlayTest, ARandomisingStateStartsWithinItsDuration)
{
    State("Start", 0, 1.0f);
    xAnimState* random = State("Random", AnimState_EndLoop | AnimState_Randomize, 2.0f);
    xAnimPlay* play = Player();
    // A fixed seed makes the fifty draws the same on every run.
    init_genrand(7);
    bool differs = false;
    float first = -1.0f;
    for (int i = 0; i < 50; ++i)
    {
        xAnimPlaySetState(&Layer(play), random, 0.0f);
        const float t = Layer(play).Time;
        EXPECT_GE(t, 0.0f);
        EXPECT_LT(t, 2.0f);
        // Each draw is compared with the one before it. The initial -1 keeps the first draw, which
        // has no predecessor, from counting as a difference.
        differs = differs || (first >= 0.0f && t != first);
        first = t;
    }
    EXPECT_TRUE(differs);
    xAnimPlaySetState(&Layer(play), random, 0.5f);
    EXPECT_EQ(Layer(play).Time, 0.5f) << "a start time is kept";
}

// With a fade of 0.25 s in an animation of 1 s, the fade is due from 0.75. The first step reaches
// 0.8 and finds it due. The second step of 0.3 is longer than the whole fade, so the layer ends
// without a state.
TEST_F(xAnimPlayTest, AFadeOutEmptiesTheLayer)
{
    xAnimState* fade = State("Fade", AnimState_EndFadeOut, 1.0f);
    // The field holds the reciprocal of the fade's length, here 4 for a quarter of a second.
    fade->FadeRecip = 1.0f / 0.25f;
    xAnimPlay* play = Player();
    xAnimPlayUpdate(play, 0.8f, true);
    EXPECT_NE(Layer(play).BlendFactor, 0.0f) << "the fade starts so that it ends at the end";
    xAnimPlayUpdate(play, 0.3f, true);
    EXPECT_EQ(Layer(play).State, nullptr);
}

TEST_F(xAnimPlayTest, FaultsHoldTheStateInsteadOfFollowingNothing)
{
    // A 0x20 state without a default, a default and a queued transition
    // without destination: the state holds.
    State("NoDefault", AnimState_EndTransition, 1.0f);
    State("Dangling", AnimState_EndTransition, 1.0f);
    // No state is called Missing, so the transition is filed with a null destination and the
    // player has to notice this when it is due.
    Tran("Dangling", "Missing", AnimTran_Default, 0.0f, 0.0f);
    xAnimPlay* play = Player();
    for (const char* name : {"NoDefault", "Dangling"})
    {
        xAnimPlaySetState(&Layer(play), xAnimTableGetState(table, name), 0.9f);
        // The step would reach 1.2. With no destination to carry on in, the time is held at the
        // duration of 1.0, just as in a holding state.
        xAnimPlayUpdate(play, 0.3f, true);
        EXPECT_STREQ(Layer(play).State->Name, name);
        EXPECT_EQ(Layer(play).Time, 1.0f) << name;
    }
    xAnimTransition* queued = Tran("", "Missing", 0, 0.5f, 0.0f);
    xAnimPlayStartTransition(play, queued);
    // The layer still stands at the end of Dangling from the loop above. The queued transition has
    // no destination either, so the state remains and the fault is reported.
    xAnimPlayUpdate(play, 0.3f, true);
    EXPECT_STREQ(Layer(play).State->Name, "Dangling");
    EXPECT_NE(report.find("without a destination"), std::string::npos);

    // A queued transition at a state standing still: the split does not
    // divide by the speed.
    State("Target", AnimState_EndLoop, 1.0f);
    xAnimTransition* atEnd = Tran("", "Target", 0, 1.0f, 0.0f);
    xAnimPlayStartTransition(play, atEnd);
    // The layer stands at 1.0 with speed 0, exactly on the transition's source time. The time
    // needed to reach it would be 0 divided by 0, so none of the step is spent on the old state
    // and the full 0.25 goes to Target.
    xAnimPlayUpdate(play, 0.25f, true);
    EXPECT_STREQ(Layer(play).State->Name, "Target");
    EXPECT_NEAR(Layer(play).Time, 0.25f, 1e-6f) << "the whole step in the destination";
}

TEST_F(xAnimPlayTest, AnEmptyStatePoolEntersTheSharedStateReportedOnce)
{
    // Replaces the pool of four from SetUp by one with room for a single private copy, so that the
    // second player finds it empty.
    xAnimTempStateInit(1);
    State("Start", 0, 1.0f);
    xAnimState* shared = State("Shared", AnimState_CopyOnWrite | AnimState_EndLoop, 1.0f);
    xAnimPlay* first = Player();
    xAnimPlaySetState(&Layer(first), shared, 0.0f);
    ASSERT_NE(Layer(first).State, shared) << "a private copy";
    EXPECT_TRUE(Layer(first).State->Flags & AnimState_Temp);
    xAnimPlay* second = Player();
    // With no copy to be had, the player enters the table's own state. Doing it twice gives a
    // repeated fault, and the count of copies in use still stays at 1.
    xAnimPlaySetState(&Layer(second), shared, 0.0f);
    xAnimPlaySetState(&Layer(second), shared, 0.0f);
    EXPECT_EQ(Layer(second).State, shared);
    EXPECT_EQ(xAnimTempStatesInUse(), 1u);
    // Leaving gives the copy back.
    xAnimPlaySetState(&Layer(first), table->StateList, 0.0f);
    EXPECT_EQ(xAnimTempStatesInUse(), 0u);
    EXPECT_NE(report.find("state pool is empty"), std::string::npos);
    xAnimPoolFree(first);
    xAnimPoolFree(second);
}

// A temporary transition belongs to the layer once it is started, and the layer must give it back
// as soon as it no longer needs it. For a cut that is at once. For a blend it is at the blend's
// end, since the layer reads the transition until then.
TEST_F(xAnimPlayTest, ATemporaryTransitionGoesBackWhenTheLayerDropsIt)
{
    State("A", AnimState_EndLoop, 1.0f);
    xAnimState* b = State("B", AnimState_EndLoop, 1.0f);
    xAnimPlay* play = Player();
    xAnimTransition* cut = xAnimTempTransitionAlloc(nullptr);
    cut->Dest = b;
    xAnimPlayStartTransition(play, cut);
    EXPECT_EQ(xAnimTempTransitionsInUse(), 0u) << "a cut keeps no reference";
    xAnimTransition* blend = xAnimTempTransitionAlloc(nullptr);
    blend->Dest = table->StateList;
    // A reciprocal of 10 is a blend of 0.1 s, so the update of 0.2 below is sure to finish it.
    blend->BlendRecip = 10.0f;
    xAnimPlayStartTransition(play, blend);
    EXPECT_EQ(xAnimTempTransitionsInUse(), 1u);
    xAnimPlayUpdate(play, 0.2f, true);
    EXPECT_EQ(xAnimTempTransitionsInUse(), 0u) << "returned at the blend's end";
}

// A plays for 2.25 s and then blends to B over 0.5 s, of which 0.25 s pass. The dump must show B's
// own time and loop count, not the two loops A has gone through, and A only as the state being
// blended from.
TEST_F(xAnimPlayTest, TheStateDumpNamesTheStateItsTimeAndTheBlendPartner)
{
    State("A", AnimState_EndLoop, 1.0f);
    State("B", AnimState_EndLoop, 1.0f);
    xAnimPlay* play = Player();
    xAnimPlayUpdate(play, 2.25f, true);
    xAnimPlayStartTransition(play, Tran("", "B", 0, 0.0f, 0.5f));
    xAnimPlayUpdate(play, 0.25f, true);
    System::JsonWriter json;
    json.BeginObject();
    xAnimPlayDumpState(json, play);
    // A missing player still writes its key, with null as the value, so a reader can tell no
    // animation from a forgotten one.
    xAnimPlayDumpState(json, nullptr);
    json.EndObject();
    // The text is compared as a whole. Times such as 0.25 are exact in binary, so their printed
    // form does not depend on rounding.
    EXPECT_EQ(json.Text(),
              R"({"anim":{"state":"B","time":0.25,"speed":1,"loops":0,"blendFrom":"A"},"anim":null})");
}

// Without a bone table the weight is the factor times the reciprocal, limited to 1: 0.25 * 2 =
// 0.5, and 5 * 2 gives 1. A negative factor runs the blend backwards, so -0.1 gives 1 - 0.2 = 0.8.
// With a table, each bone has a delay and a rate in 1024ths and the common reciprocal is not used:
// at 0.4 bone 0 is still waiting and bone 1 has reached 0.4.
TEST(xAnimBlend, WeightsFollowTheFactorTheBoneTableAndTheDirection)
{
    const Math::Vector t1[2] = {Math::Vector(0, 0, 0), Math::Vector(0, 0, 0)};
    const Math::Vector t2[2] = {Math::Vector(1, 0, 0), Math::Vector(1, 0, 0)};
    const Math::Quaternion q[2] = {Math::Quaternion(0, 0, 0, 1), Math::Quaternion(0, 0, 0, 1)};
    // Bone 0: half a second's delay, then at once; bone 1: 1 s from the start.
    const uint16_t table[] = {512, 0, 0, 1024, 0xFFFF, 0};
    struct Case
    {
        float f;
        const uint16_t* table;
        float w0, w1;
    } const cases[] = {
        {0.25f, nullptr, 0.5f, 0.5f}, {0.4f, table, 0.0f, 0.4f},  {0.6f, table, 1.0f, 0.6f},
        {-0.25f, nullptr, 0.5f, 0.5f}, {-0.1f, nullptr, 0.8f, 0.8f}, {5.0f, nullptr, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Math::Vector out[2];
        Math::Quaternion qo[2];
        // The first pose lies at x 0 and the second at x 1, so the resulting x is the weight
        // itself.
        xAnimBlend(c.f, 2.0f, c.table, nullptr, 2, t1, nullptr, q, t2, nullptr, q, out, nullptr, qo);
        EXPECT_NEAR(out[0].data[0], c.w0, 1e-6f) << c.f;
        EXPECT_NEAR(out[1].data[0], c.w1, 1e-6f) << c.f;
    }
    // Without a second pose: towards the identity from the first, reversed.
    const Math::Vector scaled[1] = {Math::Vector(3, 3, 3)};
    Math::Vector tOut[1], sOut[1];
    Math::Quaternion qOut[1];
    const float weight[1] = {0.5f};
    // A missing second pose also reverses the weight, so a factor of 0 means the first pose in
    // full. The bone's weight of 0.5 then takes it half way from the identity: x goes from 0 to
    // 0.5 of 1, and the scale is 1 + (3 - 1) * 0.5 = 2.
    xAnimBlend(0.0f, 1.0f, nullptr, weight, 1, t2, scaled, q, nullptr, nullptr, nullptr, tOut, sOut, qOut);
    EXPECT_NEAR(tOut[0].data[0], 0.5f, 1e-6f) << "w 0 reversed to 1, times the bone's weight";
    EXPECT_NEAR(sOut[0].data[1], 2.0f, 1e-6f);
    float morphs[2];
    const float from[2] = {0, 1}, to[2] = {1, 3};
    // The factor is applied as it comes, so 1.5 overshoots: 0 + 1.5 * 1 = 1.5 and 1 + 1.5 * 2 = 4.
    xAnimBlendMorphs(1.5f, 2, from, to, morphs);
    EXPECT_EQ(morphs[0], 1.5f) << "not clamped";
    EXPECT_EQ(morphs[1], 4.0f);
}

// Adds a thread stack of 256 KB to the player fixture, for the tests that evaluate a whole
// imported model. It is made after the base is set up and destroyed before the base is torn down,
// in reverse order.
class xAnimEvalTest : public xAnimPlayTest
{
protected:
    void SetUp() override
    {
        xAnimPlayTest::SetUp();
        Memory::CreateThreadStack(256 * 1024, 0);
    }
    void TearDown() override
    {
        Memory::DestroyThreadStack();
        xAnimPlayTest::TearDown();
    }
};

// The skeleton poses one model directly at 1 s and a player poses another through a table state,
// which is stepped by 1 s and then evaluated. Both must give the same joint matrices. This
// compares the matrices themselves, without drawing anything.
TEST_F(xAnimEvalTest, AnImportedModelPlayedThroughATableTakesTheSkeletonsPose)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Fixtures::RecordBlob& held = imported.Held(imported.OfType("ComboAnimBlob").uid);
    const auto& anim = held.As<World::ComboAnimBlobAssetV2>();
    Graphics::Model& direct = loaded.NewModel();
    direct.CommitWorldTransformAttached();
    ASSERT_TRUE(loaded.skeleton.Evaluate(direct, anim, 1.0f));

    Graphics::Model& played = loaded.NewModel();
    played.CommitWorldTransformAttached();
    model.renderModel = &played;
    xAnimState* pose = xAnimTableNewState(table, "Pose", AnimState_EndStop, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    xAnimTableAddFileID(table, xAnimFileNew(held.data, "pose", 0, nullptr), pose->ID, 0, 0);
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, table, &model);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->BoneCount, loaded.skeleton.GetTotalTransformCount());
    xModelUpdate(&model, 1.0f);
    // The evaluation is asked for by hand, so that it runs no matter what the update decided about
    // this model.
    model.Flags |= xModel_Evaluate;
    xModelEval(&model);
    const int joints = loaded.skeleton.GetSkinJointTotal();
    // Guards the loop below, which would pass without comparing anything if the skeleton had no
    // joints.
    ASSERT_GT(joints, 1);
    for (int j = 0; j < joints; ++j)
        EXPECT_TRUE(MathTesting::Near(played.joints->data[j], direct.joints->data[j], 1e-5f)) << "joint " << j;
}

// Raises the loaded skeleton's totals one past each limit in turn and expects no player. The first
// total is put back before the second is raised, so each limit is seen to refuse on its own. A
// refusal must leave the model without a player, and with both totals restored the same model is
// accepted.
TEST_F(xAnimEvalTest, ModelsPastTheEvaluationsRoomAreRefused)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    model.renderModel = &loaded.NewModel();
    State("Start", 0, 1.0f);
    const int channels = loaded.skeleton.totalTransformCount;
    loaded.skeleton.totalTransformCount = kAnimMaxBones + 1;
    EXPECT_EQ(xAnimPoolAlloc(&pool, nullptr, table, &model), nullptr);
    loaded.skeleton.totalTransformCount = channels;
    const int morphs = loaded.skeleton.morphWeightTotal;
    loaded.skeleton.morphWeightTotal = kAnimMaxMorphs + 1;
    EXPECT_EQ(xAnimPoolAlloc(&pool, nullptr, table, &model), nullptr);
    loaded.skeleton.morphWeightTotal = morphs;
    EXPECT_NE(report.find("passes the evaluation's 256 and 255"), std::string::npos);
    EXPECT_EQ(model.Anim, nullptr);
    EXPECT_NE(xAnimPoolAlloc(&pool, nullptr, table, &model), nullptr);
}

// The child's offset of 1 is stretched by the parent's scale of 2 and lands at 2. The child's own
// axes keep length 1, though: its point at 1 along x lands at 3, and 3 - 2 = 1. A plain product of
// the two joint matrices would give 2 for that difference as well.
TEST_F(xAnimEvalTest, AChildsOffsetTakesItsParentsScaleButNotItsAxes)
{
    // Two joints: the parent scaled by 2 at the origin, the child 1 along x.
    Tools::ComboAnimSpec spec;
    spec.frameCount = 1;
    spec.channels.resize(2);
    spec.channels[0].scales = {{2, 2, 2}};
    spec.channels[1].translations = {{1, 0, 0}};
    blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    model.renderModel = &loaded.NewModel();
    xAnimState* pose = xAnimTableNewState(table, "Pose", 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, 0, 0);
    xAnimTableAddFileID(table, xAnimFileNew(blobs.back()->data, "pose", 0, nullptr), pose->ID, 0, 0);
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, table, &model);
    ASSERT_NE(play, nullptr);
    // The hook is a plain function pointer and cannot capture locals, so the joints are copied to
    // a static array. Two are enough, as only the parent and its child are looked at.
    static Math::Matrix43 s_joints[2];
    play->AfterAnimMatrices = [](xAnimPlay*, Math::Matrix43* joints, Math::Quaternion*, Math::Vector*, Math::Vector*,
                                 int) { std::copy(joints, joints + 2, s_joints); };
    // The strip's skeleton chains its joints 0 -> 1 -> 2 on channels 0 ->
    // 1 -> 2: this pose puts channel 0 (scale 2) over channel 1.
    xAnimPlayEval(play, &model.visModel);
    Math::Vector origin, axis;
    Math::Mul(origin, Math::Vector(0, 0, 0), s_joints[1]);
    Math::Mul(axis, Math::Vector(1, 0, 0), s_joints[1]);
    EXPECT_NEAR(origin.data[0], 2.0f, 1e-5f) << "the offset scaled by the parent";
    EXPECT_NEAR(axis.data[0] - origin.data[0], 1.0f, 1e-5f) << "the axes not";
}

TEST_F(xAnimEvalTest, TheTextureMergeFollowsTheTimeOverItsWindow)
{
    Fixtures::RenderAssetWorld world;
    constexpr uint64_t kDiffuse = 0x7000, kSpecular = 0x7100, kMissing = 0x7200;
    world.Texture(kDiffuse, GXColor{0, 255, 0, 255});
    world.Texture(kSpecular, GXColor{0, 0, 255, 255});
    Graphics::Texture* diffuse = world.Activate<World::TextureResourceEntity>(kDiffuse)->GetTexture();
    Graphics::Texture* specular = world.Activate<World::TextureResourceEntity>(kSpecular)->GetTexture();

    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Graphics::Model& render = loaded.NewModel();
    model.renderModel = &render;
    // Every renderable's effect has the blend factor and both second samplers.
    struct MergeParams
    {
        float factor;
        float pad[3];
        Graphics::Sampler diffuse, specular;
    };
    // Sized once and not changed afterwards, because the renderables are given pointers to its
    // elements.
    std::vector<MergeParams> params(render.renderableCount);
    std::vector<Graphics::Effect::ParamData*> own;
    for (int i = 0; i < render.renderableCount; ++i)
    {
        Graphics::Renderable3D* r = render.GetRenderable(i);
        own.push_back(r->paramData);
        // Swaps in the test's own parameter block, keeping the old pointer for the end of the
        // test. The handles are byte offsets into that block, so offsetof tells the evaluation
        // where to write each value.
        r->paramData = reinterpret_cast<Graphics::Effect::ParamData*>(&params[size_t(i)]);
        r->textureBlendFactorHandle = offsetof(MergeParams, factor);
        r->textureBlendTextureHandle = offsetof(MergeParams, diffuse);
        r->textureBlendSpecularHandle = offsetof(MergeParams, specular);
    }
    ASSERT_GT(render.renderableCount, 0);
    // Made without a file, since each case builds a blob with its own window and textures and puts
    // it into the state.
    xAnimState* state = State("Merge", AnimState_EndStop, 0.0f);
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, table, &model);
    ASSERT_NE(play, nullptr);

    const struct
    {
        float start, end;
        uint64_t first, second;
        float time, factor;
        Graphics::Texture *diffuse, *specular;
        int32_t override;
    } cases[] = {
        {0.25f, 0.75f, kDiffuse, kSpecular, 0.25f, 0.5f, diffuse, specular, 0}, // the start is not subtracted
        {0.25f, 0.75f, kDiffuse, kSpecular, 0.9f, 1.0f, diffuse, specular, 0},
        {0.5f, 0.5f, kDiffuse, kSpecular, 0.6f, 0.0f, diffuse, specular, 0}, // a window of no length: 0
        {0.0f, 0.0f, kDiffuse, kSpecular, 0.6f, 0.0f, nullptr, nullptr, 0},  // no window: no textures
        {0.25f, 0.75f, kDiffuse, 0, 0.5f, 1.0f, diffuse, nullptr, 0},
        {0.25f, 0.75f, kMissing, kSpecular, 0.5f, 1.0f, nullptr, nullptr, 0}, // no diffuse: neither
        {0.25f, 0.75f, kDiffuse, kSpecular, 0.5f, -1.0f, nullptr, nullptr, 1}, // the model's own blend holds
    };
    for (const auto& c : cases)
    {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10);
        spec.texMergeStartTime = c.start;
        spec.texMergeEndTime = c.end;
        spec.destBlendTexture = c.first;
        spec.destSpecularBlendTexture = c.second;
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        state->Data = xAnimFileNew(blobs.back()->data, "merge", 0, nullptr);
        // The factor of -1 cannot come out of the division, so finding it afterwards proves that
        // the evaluation wrote nothing. The last case relies on this.
        for (MergeParams& p : params)
            p = MergeParams{-1.0f, {}, {}, {}};
        model.overrideAnimTexMerge = c.override;
        // Setting the state puts the layer at the wanted time directly, so no update is needed
        // between the cases.
        xAnimPlaySetState(&Layer(play), state, c.time);
        xAnimPlayEval(play, &model.visModel);
        for (const MergeParams& p : params)
        {
            EXPECT_EQ(p.factor, c.factor) << c.start << " to " << c.end << " at " << c.time;
            EXPECT_EQ(p.diffuse.texture, c.diffuse) << c.start << " to " << c.end << ", " << c.first;
            EXPECT_EQ(p.specular.texture, c.specular) << c.start << " to " << c.end << ", " << c.second;
        }
    }
    // The renderables get their own parameters back before the test's block goes out of scope, so
    // the model is not left pointing at it.
    for (int i = 0; i < render.renderableCount; ++i)
        render.GetRenderable(i)->paramData = own[size_t(i)];
}

// The model keeps a circle of enabled animations, each moving one placed instance. The update
// advances them and the evaluation writes their poses into the world matrices. Each instance's
// place is added to the animated offset: the second stands at 10 + 0.95 = 10.95 when its time is
// 0.95.
TEST_F(xAnimPlayTest, ReferenceModelAnimationsAdvanceAndPoseTheirInstances)
{
    // A reference model of one child transform, placed twice: on the root and
    // on the model's own child transform (10 along x).
    Fixtures::PrototypeSet set;
    Graphics::ModelPrototype& proto = set.TwoPlacedReferences();
    Graphics::Model& render = set.NewModel(proto);
    render.CommitWorldTransformAttached();
    model.renderModel = &render;

    // Channel 0 moves 1 along x in 1 s.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10);
    for (int f = 0; f <= 10; ++f)
        spec.channels[0].translations.push_back({f / 10.0f, 0, 0});
    blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
    xAnimFile* file = xAnimFileNew(blobs.back()->data, "", 0, nullptr);

    // Both instances animated and enabled: the first held at its end, the
    // second looping from 0.9 s.
    xModelInstance::RefInstanceAnimation anims[2];
    for (uint16_t i = 0; i < 2; ++i)
    {
        anims[i].Clear(i);
        anims[i].animFile = file;
    }
    anims[0].next = &anims[1];
    // The enabled animations form a ring through nextAnim and lastAnim, so with two members each
    // is the other's neighbour both ways. The next pointer is a separate chain through both,
    // whether enabled or not.
    anims[0].nextAnim = anims[0].lastAnim = &anims[1];
    anims[1].nextAnim = anims[1].lastAnim = &anims[0];
    anims[1].SetLooping(true);
    anims[1].time = 0.9f;
    EXPECT_TRUE(anims[0].Enabled() && !anims[0].Looping() && anims[1].Looping());
    EXPECT_EQ(anims[1].InstanceNum(), 1);
    model.referenceAnimations = model.enabledReferenceAnimations = &anims[0];
    model.numAnimationsEnabled = 2;

    const struct
    {
        float dt;
        float first, second;
    } cases[] = {
        {0.25f, 0.25f, 0.15f}, // the second wraps by the duration
        {0.8f, 0.25f, 0.95f},  // the first reaches its end: it keeps its time
    };
    for (const auto& c : cases)
    {
        xModelUpdate(&model, c.dt);
        EXPECT_NEAR(anims[0].time, c.first, 1e-6f) << c.dt;
        EXPECT_NEAR(anims[1].time, c.second, 1e-6f) << c.dt;
    }
    xModelEval(&model);
    // Renderable 2 sits on the first instance's child transform, 4 on the second's.
    EXPECT_TRUE(
        MathTesting::Near(render.renderables[2]->GetWorldMatrix(), MathTesting::Translation(0.25f, 0, 0), 1e-3f));
    EXPECT_TRUE(
        MathTesting::Near(render.renderables[4]->GetWorldMatrix(), MathTesting::Translation(10.95f, 0, 0), 1e-3f));

    // Only the enabled circle advances and is posed.
    anims[0].nextAnim = anims[0].lastAnim = &anims[0];
    model.numAnimationsEnabled = 1;
    anims[1].time = 0.5f;
    xModelUpdate(&model, 0.5f);
    xModelEval(&model);
    EXPECT_NEAR(anims[0].time, 0.75f, 1e-6f);
    EXPECT_EQ(anims[1].time, 0.5f);
    EXPECT_TRUE(
        MathTesting::Near(render.renderables[2]->GetWorldMatrix(), MathTesting::Translation(0.75f, 0, 0), 1e-3f));
    EXPECT_TRUE(
        MathTesting::Near(render.renderables[4]->GetWorldMatrix(), MathTesting::Translation(10.95f, 0, 0), 1e-3f));
    // The fixture's model lives longer than this test's local prototype set, so it must not keep
    // pointing at a model made from it.
    model.renderModel = nullptr;
}

// Follows one override from the face animation through the model into the blob played next.
// Playing a face blob stores it in the model with its duration of 2 s. Playing another blob hands
// it over together with the progress made so far. After that the blob keeps the progress, until
// the model names a different override or none.
TEST_F(xAnimPlayTest, TheModelHandsItsMorphOverrideToTheFirstBlob)
{
    // A face animation (flag 0x80) and a talking animation with a morph of its own.
    auto blob = [this](bool face) {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(20);
        spec.morphCount = 1;
        spec.morphIndices = {0};
        // Twenty frames need 21 keys, as the end of the last frame has a key too.
        spec.morphWeights = {std::vector<uint8_t>(21, 100)};
        spec.morphOverride = face;
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        return reinterpret_cast<World::ComboAnimBlobAssetV2*>(blobs.back()->data);
    };
    World::ComboAnimBlobAssetV2* face = blob(true);
    // A second face blob with the same contents, so that the swap further down can only be noticed
    // by its address.
    World::ComboAnimBlobAssetV2* other = blob(true);
    World::ComboAnimBlobAssetV2* talk = blob(false);
    xAnimState* faceState = State("Face", AnimState_EndLoop, 0.0f);
    xAnimTableAddFileID(table, xAnimFileNew(face, "face", 0, nullptr), faceState->ID, 0, 0);
    xAnimState* talkState = State("Talk", AnimState_EndLoop, 0.0f);
    xAnimTableAddFileID(table, xAnimFileNew(talk, "talk", 0, nullptr), talkState->ID, 0, 0);
    xAnimPlay* play = Player();

    // The face animation is remembered by the model; the layer holds past its keys.
    xAnimPlayEval(play, nullptr);
    EXPECT_EQ(model.morphOverride, face);
    EXPECT_EQ(model.morphTime, 2.0f);
    EXPECT_EQ(model.currentMorphTime, 0.0f);
    // The face blob lasts only 2 s, so a time of 100 is far beyond its last key and the layer
    // shows that key from now on.
    EXPECT_EQ(Layer(play).Time, 100.0f);

    // The next animation's blob takes it, and the model's progress jumps to its end.
    model.currentMorphTime = 0.5f;
    xAnimPlaySetState(&Layer(play), talkState, 0.0f);
    xAnimPlayEval(play, nullptr);
    ASSERT_NE(xAnimBlobMorphOverride(talk), nullptr);
    EXPECT_EQ(xAnimBlobMorphData(talk), face);
    EXPECT_EQ(xAnimBlobMorphOverride(talk)->morphTime, 2.0f);
    EXPECT_EQ(xAnimBlobMorphOverride(talk)->currentMorphTime, 0.5f);
    EXPECT_EQ(model.currentMorphTime, 2.0f);

    // Holding the same override the blob keeps its own progress; another one is taken whole.
    xAnimBlobMorphOverride(talk)->currentMorphTime = 1.5f;
    xAnimPlayEval(play, nullptr);
    EXPECT_EQ(xAnimBlobMorphOverride(talk)->currentMorphTime, 1.5f);
    model.morphOverride = other;
    // These times differ from those of the first override, so the checks can tell that the length
    // and the progress were taken along with the blob.
    model.morphTime = 1.0f;
    model.currentMorphTime = 0.25f;
    xAnimPlayEval(play, nullptr);
    EXPECT_EQ(xAnimBlobMorphData(talk), other);
    EXPECT_EQ(xAnimBlobMorphOverride(talk)->morphTime, 1.0f);
    EXPECT_EQ(xAnimBlobMorphOverride(talk)->currentMorphTime, 0.25f);
    EXPECT_EQ(model.currentMorphTime, 0.25f) << "only a blob without an override moves the model's progress";

    // Without an override on the model the blob lets go of its own.
    model.morphOverride = nullptr;
    xAnimPlayEval(play, nullptr);
    EXPECT_EQ(xAnimBlobMorphOverride(talk), nullptr);
}

// Each case is a part whose number is its index in the table. The animation's bits 0x01 and 0x04
// are used up by the update and turned into the shown bit 0x02 or the hidden bit 0x08, while the
// requests 0x10 and 0x20 stay. So 0x34 becomes 0x32: both requests are kept, the animation's bit
// is gone and the part is shown.
TEST_F(xAnimPlayTest, PartsFollowTheAnimationAndTheOwnersRequests)
{
    // Each part's state before and after one visibility update (no renderer
    // model: only the states move on); a state that says nothing any more is dropped.
    const struct
    {
        uint8_t before, after;
    } cases[] = {
        {0x04, 0x08}, // hidden by the animation: hidden now
        {0x01, 0x02}, // shown by the animation: shown now
        {0x20, 0x28}, // a hide request
        {0x34, 0x32}, // a show request wins over hiding
        {0x0C, 0x08}, // already hidden
        {0x08, 0x00}, // hidden with nothing asking: shown again and dropped
        {0x02, 0x00}, // shown with nothing asking: dropped
    };
    xModelVisibility& vis = model.visModel;
    for (const auto& c : cases)
        *vis.GetPartVisibility(uint8_t(&c - cases)) = {uint8_t(&c - cases), c.before};
    xModelUpdatePartsVis(&model);
    for (const auto& c : cases)
    {
        const uint8_t part = uint8_t(&c - cases);
        const xModelVisibility::Part* found = nullptr;
        // Searches by part number, because dropped entries need not leave the others in their old
        // places. A part that is no longer there counts as state 0.
        for (int i = 0; i < vis.visCount; ++i)
            found = vis.visParts[i].partIndex == part ? &vis.visParts[i] : found;
        EXPECT_EQ(found ? found->stateMask : 0, c.after) << "part " << int(part);
    }
    // Seven parts went in, and the two whose state became 0 are gone.
    EXPECT_EQ(vis.visCount, 5);

    // Through the model's evaluation: a part the animation shows, then hides.
    vis = xModelVisibility{};
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    spec.visParts = {9};
    spec.visible = {{true, false}};
    blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
    xAnimState* blink = State("Blink", AnimState_EndStop, 0.0f);
    xAnimTableAddFileID(table, xAnimFileNew(blobs.back()->data, "blink", 0, nullptr), blink->ID, 0, 0);
    xAnimPlay* play = Player();
    const uint8_t expected[] = {0x02, 0x08};
    for (uint8_t mask : expected)
    {
        // The evaluation both takes the animation's bits and applies them, so the masks seen here
        // are already 0x02 and 0x08. The first pass is at time 0 in frame 0, and the step of 0.1 s
        // brings the second into frame 1.
        xModelEval(&model);
        ASSERT_EQ(vis.visCount, 1);
        EXPECT_EQ(vis.visParts[0].stateMask, mask) << "at " << Layer(play).Time;
        xModelUpdate(&model, 0.1f);
    }
}

// --- Layers over layer 0 -------------------------------------------------------------

// The pose handed to the owner's hook before the joints are built.
std::vector<Math::Vector> s_translations, s_scales;
std::vector<Math::Quaternion> s_rotations;

// Copies the pose out, since the arrays belong to the evaluation that calls this. Each call
// replaces the previous pose, so a test reads the statics right after evaluating.
void CapturePose(xAnimPlay*, Math::Quaternion* rotations, Math::Vector* scales, Math::Vector* translations, int bones)
{
    s_translations.assign(translations, translations + bones);
    s_scales.assign(scales, scales + bones);
    s_rotations.assign(rotations, rotations + bones);
}

// A rotation of `degrees` about z.
Tools::AnimQuat AboutZ(float degrees)
{
    // A quaternion holds half the angle, and dividing by 360 instead of 180 does the halving. For
    // 60 degrees this is pi / 6, which gives z = 0.5 and w = 0.866.
    const float half = degrees * float(M_PI) / 360.0f;
    return {0, 0, std::sin(half), std::cos(half)};
}

// Players of two layers, each with a partner, evaluated without a model: the
// pose is read from the owner's hook.
class xAnimLayerTest : public xAnimPlayTest
{
protected:
    void SetUp() override
    {
        xAnimPlayTest::SetUp();
        // A pool of its own with one player of two layers. The single-layer pool of the base
        // fixture stays unused here.
        xAnimPoolInit(&layers, 1, 2, 3);
    }

    // A still pose of two channels lasting 1 s.
    xAnimFile* Pose(const std::vector<Tools::AnimChannelSpec>& channels)
    {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10, 0);
        spec.channels = channels;
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        return xAnimFileNew(blobs.back()->data, "pose", 0, nullptr);
    }
    xAnimState* PoseState(const char* name, uint32_t flags, const std::vector<Tools::AnimChannelSpec>& channels,
                          const float* boneBlend = nullptr, const uint16_t* fadeOffset = nullptr)
    {
        // A 1 in the flags puts the state on layer 1, which is how a started transition finds the
        // layer to play on. The bone weights and the fade table are handed over as pointers, and
        // the tests keep those arrays alive while the state plays.
        xAnimState* state = xAnimTableNewState(table, name, flags, 0, 1.0f, boneBlend, nullptr, 0.0f, fadeOffset,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        xAnimTableAddFileID(table, Pose(channels), state->ID, 0, 0);
        return state;
    }
    // Two channels at x = `x` each, and the player in its first state.
    xAnimPlay* TwoLayers()
    {
        // The player enters the table's first state on layer 0, so a test must add its base pose
        // before any other state. Layer 1 starts out empty.
        xAnimPlay* play = xAnimPoolAlloc(&layers, nullptr, table, &model);
        EXPECT_NE(play, nullptr);
        play->BeforeAnimMatrices = CapturePose;
        return play;
    }
    static std::vector<Tools::AnimChannelSpec> AtX(float x0, float x1)
    {
        std::vector<Tools::AnimChannelSpec> channels(2);
        channels[0].translations = {{x0, 0, 0}};
        channels[1].translations = {{x1, 0, 0}};
        return channels;
    }
    // Channel j's x after an evaluation.
    static std::vector<float> EvaluatedX(xAnimPlay* play)
    {
        // The hook fills s_translations during this call, so the values read below belong to this
        // evaluation.
        xAnimPlayEval(play, nullptr);
        std::vector<float> x;
        for (const Math::Vector& t : s_translations)
            x.push_back(t.data[0]);
        return x;
    }
    static void ExpectX(const std::vector<float>& got, const std::vector<float>& expected, const char* what)
    {
        // Ends the helper when the sizes differ, before the loop could read past the shorter list.
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t j = 0; j < got.size(); ++j)
            EXPECT_NEAR(got[j], expected[j], 1e-3f) << what << ", channel " << j;
    }

    xMemPool layers;
};

// The base has x 1 and the upper pose x 0, so the result is 1 minus the upper layer's weight. With
// bone weights 1 and 0.5 a full layer gives 0 and 0.5. At a quarter of the blend the weights are
// 0.25 and 0.125, which gives 0.75 and 0.875.
TEST_F(xAnimLayerTest, AnUpperLayerBlendsOverTheBaseByItsBonesWeights)
{
    PoseState("Base", AnimState_EndLoop, AtX(1, 1));
    const float boneBlend[2] = {1.0f, 0.5f};
    xAnimState* upper = PoseState("Upper", AnimState_EndLoop | 1, AtX(0, 0), boneBlend);
    xAnimPlay* play = TwoLayers();
    ExpectX(EvaluatedX(play), {1, 1}, "an empty upper layer leaves the base");

    xAnimPlaySetState(&play->Single[1], upper, 0.0f);
    ExpectX(EvaluatedX(play), {0, 0.5f}, "full weight, times the state's bone weights");

    // Blending in from an empty layer over 1 s: a quarter of the way after 0.25 s.
    xAnimPlaySetState(&play->Single[1], nullptr, 0.0f);
    xAnimPlayStartTransition(play, Tran("", "Upper", 0, 0.0f, 1.0f));
    xAnimPlayUpdate(play, 0.25f, true);
    ExpectX(EvaluatedX(play), {0.75f, 0.875f}, "a quarter of the weight");

    // A morph layer is not a pose.
    play->Single[1].SingleFlags = AnimSingle_Morph;
    ExpectX(EvaluatedX(play), {1, 1}, "a morph layer");
}

// The added pose is first weighted from the identity and then combined with the base. At half
// weight its scale is 1.25 and its angle 30 degrees, so the result is 2 * 1.25 = 2.5 and 30 + 30 =
// 60 degrees. At full weight it is 2 * 1.5 = 3 and 30 + 60 = 90. An ordinary layer would replace
// the base instead, and x would not stay at 1.
TEST_F(xAnimLayerTest, AnAdditiveLayerAddsItsPoseFromTheIdentity)
{
    std::vector<Tools::AnimChannelSpec> base(1), added(1);
    base[0].translations = {{1, 0, 0}};
    base[0].scales = {{2, 2, 2}};
    base[0].rotations = {AboutZ(30)};
    added[0].translations = {{0, 1, 0}};
    added[0].scales = {{1.5f, 1.5f, 1.5f}};
    added[0].rotations = {AboutZ(60)};
    PoseState("Base", AnimState_EndLoop, base);
    PoseState("Added", AnimState_EndLoop | 1, added);
    xAnimPlay* play = TwoLayers();
    play->Single[1].SingleFlags = AnimSingle_Additive;
    xAnimPlayStartTransition(play, Tran("", "Added", 0, 0.0f, 1.0f));
    const struct
    {
        float dt;
        float y, scale, degrees;
    } cases[] = {
        {0.5f, 0.5f, 2.5f, 60.0f}, // half the layer: from the identity half way to its pose
        {1.0f, 1.0f, 3.0f, 90.0f}, // the blend has ended: all of it
    };
    for (const auto& c : cases)
    {
        xAnimPlayUpdate(play, c.dt, true);
        xAnimPlayEval(play, nullptr);
        ASSERT_EQ(s_translations.size(), 1u);
        EXPECT_NEAR(s_translations[0].data[0], 1.0f, 1e-3f) << c.dt;
        EXPECT_NEAR(s_translations[0].data[1], c.y, 1e-3f) << "translations add, " << c.dt;
        EXPECT_NEAR(s_scales[0].data[2], c.scale, 1e-3f) << "scales multiply, " << c.dt;
        const Tools::AnimQuat q = AboutZ(c.degrees);
        EXPECT_NEAR(s_rotations[0].v.data[2], q[2], 1e-3f) << "rotations multiply, " << c.dt;
        EXPECT_NEAR(s_rotations[0].v.data[3], q[3], 1e-3f) << c.dt;
    }
}

// The base has x 1 and the upper pose x 0, so x tells how far a bone has faded out. The fade's
// clock starts with the update that finds it due, at 0.55 s. After another 0.2 s bone 0 is 0.2 * 2
// = 0.4 out, while bone 1 waits for 0.25 s and is still 0.
TEST_F(xAnimLayerTest, AnUpperLayerFadesOutBoneByBoneByItsFadeTable)
{
    PoseState("Base", AnimState_EndLoop, AtX(1, 1));
    // Bone 0 fades over 0.5 s; bone 1 switches at once after 0.25 s. The fade
    // takes 0.5 s, so it starts 0.5 s before the end of the 1 s animation.
    const uint16_t fade[] = {0, 2048, 256, 0, 0xFFFF, 0};
    xAnimState* upper = PoseState("Upper", AnimState_EndFadeOut | 1, AtX(0, 0), nullptr, fade);
    // The fade's length comes from the bone that finishes last. Bone 0 needs 0.5 s and bone 1 is
    // done at 0.25 s, so the reciprocal is 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(upper->FadeRecip, 2.0f);
    xAnimPlay* play = TwoLayers();
    xAnimSingle& layer = play->Single[1];
    xAnimPlaySetState(&layer, upper, 0.4f);
    xAnimPlayUpdate(play, 0.05f, true);
    EXPECT_EQ(layer.BlendFactor, 0.0f) << "0.55 s left";
    xAnimPlayUpdate(play, 0.1f, true);
    ASSERT_NE(layer.BlendFactor, 0.0f) << "0.45 s left: the fade starts";
    const struct
    {
        float dt;
        std::vector<float> x;
    } cases[] = {
        {0.2f, {0.4f, 0.0f}}, // bone 0 0.4 of the way out, bone 1 not yet
        {0.1f, {0.6f, 1.0f}}, // 0.3 s: bone 1 has switched
    };
    for (const auto& c : cases)
    {
        xAnimPlayUpdate(play, c.dt, true);
        ExpectX(EvaluatedX(play), c.x, "fading");
    }
    // The fade's clock reaches 0.2 + 0.1 + 0.3 = 0.6 s, which is past its length of 0.5 s.
    xAnimPlayUpdate(play, 0.3f, true);
    EXPECT_EQ(layer.State, nullptr) << "the fade has ended: the layer is empty";
    ExpectX(EvaluatedX(play), {1, 1}, "faded out");
}

// A lies at x 0 and B at x 1, so x is each bone's weight. After 0.25 s bone 1 is at 0.25 * 2 =
// 0.5, and after 0.45 s at 0.9, while bone 0 has not moved. At 0.55 s both are wholly in B.
TEST_F(xAnimLayerTest, ABlendsBoneTableDelaysEachBone)
{
    PoseState("A", AnimState_EndLoop, AtX(0, 0));
    PoseState("B", AnimState_EndLoop, AtX(1, 1));
    // Bone 0 waits 0.5 s and then switches at once; bone 1 blends over 0.5 s.
    const uint16_t table[] = {512, 0, 0, 2048, 0xFFFF, 0};
    // The local table hides the fixture's member of the same name, hence the explicit this. The
    // blend time is passed as 0 and the length is taken from the bone table: both bones are done
    // after 0.5 s, so the reciprocal is 2.
    xAnimTransition* t = xAnimTableNewTransition(this->table, "", "B", nullptr, nullptr, nullptr, 0, 0, 0.0f, 0.0f,
                                                 0, 0, 0.0f, table);
    EXPECT_FLOAT_EQ(t->BlendRecip, 2.0f);
    xAnimPlay* play = TwoLayers();
    xAnimPlayStartTransition(play, t);
    const struct
    {
        float dt;
        std::vector<float> x;
    } cases[] = {{0.25f, {0.0f, 0.5f}}, {0.2f, {0.0f, 0.9f}}, {0.1f, {1.0f, 1.0f}}};
    for (const auto& c : cases)
    {
        xAnimPlayUpdate(play, c.dt, true);
        ExpectX(EvaluatedX(play), c.x, "blending");
    }
    EXPECT_EQ(play->Single[0].Tran, nullptr) << "the blend ended after 0.5 s";
}

} // namespace

