// The animation viewer driven with a fake NPC body and viewport 0's camera group over a
// real animation player: sequences parse into steps, blends of 0 frames cut,
// timed steps advance with their animation and held steps on an action, the
// frame stepper's rates, the frame number, and the orbit camera's limits.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xModel.h"
#include "Core/x/xStrHash.h"
#include "Game/Anim/zAnimViewer.h"
#include "Game/Anim/zAnimViewerCamera.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The NPC's body: a model and the centre of its box.
class FakeBody : public zNPCLogicEntity
{
public:
    // Hands out the member itself, so the viewer, the animation player and the checks in the tests
    // all work on one model instance.
    xModelInstance* GetModel() override { return &model; }
    void GetAABBCenter(xVec3& out) const override { out = center; }

    xModelInstance model{};
    // The three coordinates differ so that a mixed-up axis shows in the checks of the camera's
    // position.
    xVec3 center{1, 2, 3};
};

// The pad the viewer reads: set by the test.
zAnimViewerPad g_pad;
// Returns a copy of g_pad at each call, so a test changes the input between updates just by
// writing the global.
zAnimViewerPad TestPad()
{
    return g_pad;
}

// Players hidden by the viewer.
std::vector<int> g_hidden;
// Records the call instead of hiding anything. Order and duplicates are kept, so comparing with
// {0} also proves there was exactly one call.
void HidePlayer(int player)
{
    g_hidden.push_back(player);
}

// The viewer's settings, sequence, stepper and camera are static members that outlive a test, so
// they are reset both before and after each one. Tests that need a running viewer call Start; the
// others work on the parser, stepper or camera alone.
class zAnimViewerTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        xAnimTempTransitionInit(8);
        xAnimTempStateInit(4);
        xAnimPoolInit(&pool, 1, 1, 1);
        g_pad = {};
        g_hidden.clear();
        zAnimViewerSetPadReader(TestPad);
        zAnimViewerSetPlayerHider(HidePlayer);
        zCompLogicAnimViewer::ResetSettings();
        zCompLogicAnimViewer::mActionPressed = false;
        // Built only now, after the base class is set up, and dropped first in TearDown, before
        // the base class is torn down; the optional is what allows both.
        cameras.emplace(0);
    }
    void TearDown() override
    {
        cameras.reset();
        // This runs for every test, including those that never call Start, so Detached has to
        // accept a viewer that was never attached.
        viewer.Detached(nullptr);
        zAnimViewerSetPadReader(nullptr);
        zAnimViewerSetPlayerHider(nullptr);
        zCompLogicAnimViewer::ResetSettings();
        xMemLevelTest::TearDown();
    }

    // A file of one channel lasting `seconds` (10 frames a second).
    xAnimFile* File(float seconds)
    {
        // Rounding guards against a product just under a whole number: 0.5 s gives 5 frames and 1
        // s gives 10.
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(static_cast<uint32_t>(std::lround(seconds * 10.0f)));
        // The file is made from a raw pointer into the blob, so the fixture holds the blob until
        // it is destroyed. The unique_ptr keeps each blob at its address when the vector grows.
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        return xAnimFileNew(blobs.back()->data, "file", 0, nullptr);
    }

    // The viewer over states a (1 s, looping) and b (0.5 s, holding) playing
    // `sequence`, attached to the body whose model faces `facing` (yaw).
    void Start(const char* sequence, float facing = 0.0f)
    {
        // The order matters: the states are configured before CreateAnimTable builds them, and the
        // files are added after it because they are looked up by the hashes of the states it made.
        // The two calls use different cases of letter, and both count as the same kind of name.
        zCompLogicAnimViewer::ConfigureState('a', true);
        zCompLogicAnimViewer::ConfigureState('B', false);
        zCompLogicAnimViewer::SetSequence(sequence);
        table = xAnimTableNew("viewer", 0, nullptr, nullptr);
        // A first state for the player to start in.
        xAnimTableAddFileID(table, File(1.0f),
                            xAnimTableNewState(table, "Idle", AnimState_EndLoop, 0, 1.0f, nullptr, nullptr, 0.0f,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0)
                                ->ID,
                            0, 0);
        zCompLogicAnimViewer::CreateAnimTable(table);
        ASSERT_EQ(zCompLogicAnimViewer::sStates.mNumActive, 2);
        xAnimTableAddFileID(table, File(1.0f), xStrHash("AnimA"), 0, 0);
        xAnimTableAddFileID(table, File(0.5f), xStrHash("AnimB"), 0, 0);
        // Facing 0 looks along +z and facing pi / 2 along +x. Only the at axis is set here, as it
        // is what the yaw is taken from.
        body.model.Mat.at = {std::sin(facing), 0, std::cos(facing)};
        ASSERT_NE(xAnimPoolAlloc(&pool, this, table, &body.model), nullptr);
        viewer.npcEntity = &body;
        viewer.Attached(nullptr);
        viewer.AllAttached();
    }
    // Single[0] holds the new state as soon as a transition starts, even while the old one is
    // still blending out, so this names the step being entered.
    const char* StateName() const { return body.model.Anim->Single[0].State->Name; }

    xMemPool pool;
    xAnimTable* table = nullptr;
    FakeBody body;
    zCompLogicAnimViewer viewer;
    // Viewport 0's camera group, which the viewer switches to its camera.
    std::optional<CameraFixtures::GroupOnViewport> cameras;
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
};

TEST_F(zAnimViewerTest, SequencesParseIntoStepsOfBlendFramesAndRepeats)
{
    struct StepWant
    {
        char letter;
        int blendFrames, repeats;
    };
    // A number sets the blend of the next letter only, and a repeated letter adds to the count.
    // "!" makes the step held, written as 0 repeats, and a held step does not merge with the same
    // letter after it. Trailing digits have no letter to follow, so they go to the first step: in
    // "5a3b12" the 5 of a becomes 12. Spaces are skipped, 18 letters are cut to 16 steps, and a
    // huge number is capped at 1000000.
    const struct
    {
        const char* sequence;
        std::vector<StepWant> steps;
    } kCases[] = {
        {"10ab!", {{'a', 10, 1}, {'b', 0, 0}}},
        {"aab", {{'a', 0, 2}, {'b', 0, 1}}},
        {"a!a", {{'a', 0, 0}, {'a', 0, 1}}},
        {"AbA", {{'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}}},
        {"5a3b12", {{'a', 12, 1}, {'b', 3, 1}}},
        {"a b", {{'a', 0, 1}, {'b', 0, 1}}},
        {"a!!", {{'a', 0, 0}}},
        {"ababababababababzz", {{'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}, {'b', 0, 1},
                                {'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}, {'b', 0, 1},
                                {'a', 0, 1}, {'b', 0, 1}, {'a', 0, 1}, {'b', 0, 1}}},
        {"99999999999a", {{'a', 1000000, 1}}},
        {"", {}},
    };
    // No state is configured in this table, so the cases also show that parsing takes a letter
    // whether or not its state is in use.
    AnimViewerStates states;
    for (const auto& c : kCases)
    {
        AnimSequence sequence;
        sequence.Init(c.sequence, states);
        ASSERT_EQ(sequence.mNumSteps, int(c.steps.size())) << c.sequence;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const AnimSequence::Step& step = sequence.mSteps[i];
            // Steps point into the states table, whose index is the letter's distance from 'a', so
            // the table must outlive the sequence.
            EXPECT_EQ(step.stateCfg, &states.mStates[c.steps[i].letter - 'a']) << c.sequence << " step " << i;
            EXPECT_EQ(step.blendFrames, c.steps[i].blendFrames) << c.sequence << " step " << i;
            EXPECT_EQ(step.numRepeats, c.steps[i].repeats) << c.sequence << " step " << i;
        }
        // The loop count is loaded from the first step at once. It is 0 both for an empty sequence
        // and for one that begins with a held step, so it can't tell the two apart.
        EXPECT_EQ(sequence.mLoopsLeft, c.steps.empty() ? 0 : c.steps[0].repeats) << c.sequence;
    }
    // The last letter's entry has its name, hash and file name although nothing configured it.
    EXPECT_STREQ(states.mStates[25].mName, "AnimZ");
    EXPECT_EQ(states.mStates[25].mHashID, xStrHash("AnimZ"));
    EXPECT_STREQ(states.mStates[25].mFileName, "AnimZ");
}

TEST_F(zAnimViewerTest, AStepsTransitionBlendsItsFramesAtThirtyASecondAndNoFramesCut)
{
    Start("10a2b");
    // The reciprocal is 30 / frames: 10 frames last a third of a second and give 3, and 2 frames
    // give 15.
    const struct
    {
        int step;
        float recip;
    } kCases[] = {{0, 3.0f}, {1, 15.0f}};
    for (const auto& c : kCases)
    {
        xAnimTransition* tran = zCompLogicAnimViewer::sSequence.mSteps[c.step].GetTransition();
        ASSERT_NE(tran, nullptr);
        EXPECT_EQ(tran->BlendRecip, c.recip);
        // Masking with both flags and comparing with both fails if either one is absent; a plain
        // test for non-zero would pass with one.
        EXPECT_EQ(tran->Flags & (AnimTran_Viewer | AnimTran_Temp), AnimTran_Viewer | AnimTran_Temp);
        EXPECT_EQ(tran->SrcTime, 0.0f);
        EXPECT_EQ(tran->DestTime, 0.0f);
        // This transition is never handed to a player, so the test gives it back to the temporary
        // pool itself.
        xAnimTempTransitionFree(tran);
    }

    // "ab": b follows a with no blend frames: a cut, the layer in b at once
    // with no blend partner.
    AnimSequence::Step cut = zCompLogicAnimViewer::sSequence.mSteps[0];
    // Changes a copy, so the shared sequence keeps its 10 frames.
    cut.blendFrames = 0;
    xAnimTransition* tran = cut.GetTransition();
    ASSERT_NE(tran, nullptr);
    // Zero stands for a cut, so the division by the frame count must not be made for 0 frames.
    EXPECT_EQ(tran->BlendRecip, 0.0f);
    xAnimPlayStartTransition(body.model.Anim, tran);
    xAnimPlayUpdate(body.model.Anim, 1.0f / 30, false);
    EXPECT_STREQ(StateName(), "AnimA");
    EXPECT_EQ(body.model.Anim->Single[0].BlendFactor, 0.0f) << "no blend under way";

    // A step of a state the settings do not configure starts nothing.
    AnimSequence::Step unbuilt{&zCompLogicAnimViewer::sStates.mStates[2], 0, 1};
    // The third entry belongs to 'c', which Start leaves out. Callers have to expect null here.
    EXPECT_EQ(unbuilt.GetTransition(), nullptr);
}

TEST_F(zAnimViewerTest, TheViewerStartsItsSequenceHidesThePlayerAndAimsItsCamera)
{
    Start("10ab!", kPi / 2);
    EXPECT_STREQ(StateName(), "AnimA");
    EXPECT_EQ(viewer.mCurAnimCycleDuration, 1.0f);
    // The next step, b, has no blend frames, so nothing is taken off the one second cycle.
    EXPECT_EQ(viewer.mTimer, 1.0f) << "a timed step runs one cycle";
    EXPECT_EQ(zCompLogicAnimViewer::mNeedTweaks, 2);
    EXPECT_EQ(g_hidden, std::vector<int>{0});
    EXPECT_EQ(body.model.Flags & xModel_Animate, 0) << "the viewer steps the animation itself";
    EXPECT_EQ(zCompLogicAnimViewer::sStepper.model, &body.model);
    EXPECT_EQ(zCompLogicAnimViewer::sSequence.mModel, &body.model);

    const zAnimViewerCamera& camera = zCompLogicAnimViewer::sCamera;
    EXPECT_EQ(camera.distance, 9.0f);
    EXPECT_NEAR(camera.pitch, 0.2617994f, 1e-6);
    EXPECT_NEAR(camera.yaw, kPi / 2, 1e-5) << "the model's facing";
    // At yaw - pi: behind a model facing +x, above it, looking at its centre.
    EXPECT_NEAR(camera.mat.pos.x, 1 - 9 * std::cos(0.2617994f), 1e-4);
    // The pitch is 15 degrees, so the camera rises 9 * sin, about 2.33, to y = 4.33 and stands 9 *
    // cos, about 8.69, back from the centre at x = -7.69.
    EXPECT_NEAR(camera.mat.pos.y, 2 + 9 * std::sin(0.2617994f), 1e-4);
    EXPECT_NEAR(camera.mat.pos.z, 3, 1e-4);
    const xVec3 toTarget = body.center - camera.mat.pos;
    // With a unit at axis, the dot product reaches the full distance of 9 only when the axis
    // points straight at the centre.
    EXPECT_NEAR(camera.mat.at.x * toTarget.x + camera.mat.at.y * toTarget.y + camera.mat.at.z * toTarget.z, 9, 1e-3);

    // The first update makes the camera viewport 0's primary camera; the next
    // leaves it running.
    viewer.Update(1.0f / 30);
    EXPECT_EQ(cameras->group.primary, &zCompLogicAnimViewer::sCamera);
    EXPECT_TRUE(zCompLogicAnimViewer::sCamera.flags & XCAM_STARTED);
    EXPECT_EQ(zCompLogicAnimViewer::sCamera.group, &cameras->group);
    viewer.Update(1.0f / 30);
    EXPECT_EQ(cameras->group.primary, &zCompLogicAnimViewer::sCamera);
    EXPECT_TRUE(zCompLogicAnimViewer::sCamera.flags & XCAM_STARTED);
    EXPECT_EQ(zCompLogicAnimViewer::mNeedTweaks, 0);
    // The group runs the camera: its frame's matrix is the camera's.
    zScene scene;
    cameras->group.update(scene, 1.0f / 30);
    EXPECT_EQ(cameras->group.mat.pos, zCompLogicAnimViewer::sCamera.mat.pos);
}

TEST_F(zAnimViewerTest, ATimedStepEndsWithItsAnimationAndAHeldStepWaitsForAnAction)
{
    Start("10ab!");
    // "a" plays its second (30 frames), then the held "b".
    int frames = 0;
    // The cap ends the loop if the step never advances. The std::string makes this a comparison of
    // text and not of pointers.
    while (std::string(StateName()) == "AnimA" && frames < 100)
    {
        viewer.Update(1.0f / 30);
        ++frames;
        const float time = body.model.Anim->Single[0].Time;
        // The frame number is the time rounded to the nearest thirtieth, counted from 1. It also
        // has to hold on the last pass, where the time is already b's.
        EXPECT_EQ(zCompLogicAnimViewer::sStepper.frame, int(std::floor(30 * time + 0.5f)) + 1) << frames;
    }
    // Sums of 1/30 can land just under or just over one second, so the change may come one update
    // early or late.
    EXPECT_NEAR(frames, 30, 1);
    EXPECT_STREQ(StateName(), "AnimB");
    EXPECT_EQ(zCompLogicAnimViewer::sSequence.mCurStep, 1);

    // Held: it stays past its end until the action.
    for (int i = 0; i < 60; ++i)
        viewer.Update(1.0f / 30);
    EXPECT_STREQ(StateName(), "AnimB");
    // Sixty updates are 2 seconds against b's half second. The exact comparison holds because the
    // time is clamped to the end and not left to accumulate.
    EXPECT_EQ(body.model.Anim->Single[0].Time, 0.5f) << "b holds its end";
    g_pad.action = true;
    viewer.Update(1.0f / 30);
    g_pad.action = false;
    EXPECT_STREQ(StateName(), "AnimA") << "back to the first step";
    EXPECT_EQ(zCompLogicAnimViewer::sSequence.mCurStep, 0);
    // Ten frames take a third of a second, so after a single update the old state must still be
    // there as the blend partner.
    EXPECT_NE(body.model.Anim->Single[0].Blend, nullptr) << "blending in over a's 10 frames";
}

TEST_F(zAnimViewerTest, RepeatsPlayTheStepAgainAndTheNextBlendEndsWithTheAnimation)
{
    Start("aa15b");
    // Both letters a fold into one step of two plays, so the sequence has two steps and not three.
    EXPECT_EQ(zCompLogicAnimViewer::sSequence.mLoopsLeft, 2);
    for (int i = 0; i < 31; ++i)
        viewer.Update(1.0f / 30);
    EXPECT_STREQ(StateName(), "AnimA") << "the repeat";
    // One play has been used up. The 31st update covers rounding in the sum of 30 steps that
    // should make one second.
    EXPECT_EQ(zCompLogicAnimViewer::sSequence.mLoopsLeft, 1);
    // Its timer leaves room for b's 15-frame blend: b starts half a second in.
    EXPECT_NEAR(viewer.mTimer, 0.5f, 0.04f);
    for (int i = 0; i < 16; ++i)
        viewer.Update(1.0f / 30);
    // Sixteen updates are 0.53 s, just past the half second that was left on the timer.
    EXPECT_STREQ(StateName(), "AnimB");
}

TEST_F(zAnimViewerTest, AutomaticActionsAdvanceHeldStepsAfterTwoAndMoreCycles)
{
    zCompLogicAnimViewer::mAutoAction = true;
    Start("a!b!");
    viewer.Update(1.0f / 30);
    EXPECT_STREQ(StateName(), "AnimB") << "the timer starts cleared";
    // The timer is worked out from the one second cycle of a, the step that ran out, although b is
    // already playing.
    EXPECT_EQ(viewer.mAutoActionCount, 1);
    // Counted when a's held step ran out, in a's cycles.
    EXPECT_NEAR(viewer.mAutoActionTimer, 2.2f * 1.0f, 1e-5);
    viewer.SetAutoActionIteration(5);
    EXPECT_EQ(viewer.mAutoActionCount, 0);
    // Iteration 5 wraps round to 0, and this time the cycle is b's half second. Both results fit a
    // wait of 2 + 0.2 * count cycles.
    EXPECT_NEAR(viewer.mAutoActionTimer, 2.0f * 0.5f, 1e-5);
}

TEST_F(zAnimViewerTest, TheStepperAdvancesByItsRateAndAligns)
{
    // In the stepped cases dt comes off the timer first. 0.1 - 1/60 is still positive, so nothing
    // moves; 0.01 - 1/60 is not, so one frame of 1/30 s is played and the period of 0.1 s is
    // added. In "aligning", 0.05 lies between frames at 0.0333 and 0.0667, so only 0.0167 is
    // played to reach the second. A timer still negative after the period is added, as with a dt
    // of 0.5, becomes 0. A rate of 0 uses a period of 1/30 s.
    const struct
    {
        const char* name;
        AnimFrameStepper stepper;
        float dt, layerTime, advance, timerAfter;
        bool aligningAfter;
    } kCases[] = {
        {"paused", {.paused = true, .timer = 0.5f}, 0.1f, 0.0f, 0.0f, 0.5f, false},
        {"single step", {.paused = true, .pendingStep = true, .needsAligning = true}, 0.1f, 0.0f, 1.0f / 30, 0.0f, false},
        {"30 a second", {.timeScale = 0.5f}, 0.1f, 0.0f, 0.05f, 0.0f, true},
        {"10 a second, waiting", {.timer = 0.1f, .stepFPS = 10}, 1.0f / 60, 0.0f, 0.0f, 0.1f - 1.0f / 60, false},
        {"10 a second, a frame", {.timer = 0.01f, .stepFPS = 10}, 1.0f / 60, 0.0f, 1.0f / 30, 0.1f + 0.01f - 1.0f / 60, false},
        {"aligning", {.timer = 0.0f, .stepFPS = 10, .needsAligning = true}, 1.0f / 60, 0.05f, 1.0f / 30 - (0.05f - 1.0f / 30), 0.1f - 1.0f / 60, false},
        {"a long frame", {.timer = 0.0f, .stepFPS = 10}, 0.5f, 0.0f, 1.0f / 30, 0.0f, false},
        {"no rate", {.timer = 0.0f, .stepFPS = 0}, 0.01f, 0.0f, 1.0f / 30, 1.0f / 30 - 0.01f, false},
    };
    for (const auto& c : kCases)
    {
        // Advance changes the stepper and the table is const, so each case works on a copy.
        AnimFrameStepper stepper = c.stepper;
        stepper.Advance(c.dt, c.layerTime);
        EXPECT_NEAR(stepper.timeToAdvance, c.advance, 1e-6) << c.name;
        EXPECT_NEAR(stepper.timer, c.timerAfter, 1e-6) << c.name;
        EXPECT_EQ(stepper.needsAligning, c.aligningAfter) << c.name;
        // A requested single step is used up by the call that plays it, so it can't play twice.
        EXPECT_FALSE(stepper.pendingStep) << c.name;
    }
    // The two times around 1/60 s straddle the rounding point: 30 * 0.016 = 0.48 stays on frame 1,
    // while 30 * 0.0167 = 0.501 goes on to frame 2.
    const struct
    {
        float time;
        int frame;
    } kFrames[] = {{0.0f, 1}, {0.016f, 1}, {0.0167f, 2}, {0.5f, 16}, {1.0f, 31}};
    for (const auto& f : kFrames)
    {
        AnimFrameStepper stepper;
        stepper.SetFrame(f.time);
        EXPECT_EQ(stepper.frame, f.frame) << f.time;
    }
}

TEST_F(zAnimViewerTest, TheOrbitCameraKeepsItsPitchDistanceAndYawInRange)
{
    zAnimViewerCamera camera;
    camera.Aim({0, 0, 0}, 9.0f, 0.0f, 0.0f);
    // The cases share one camera and build on each other, so their order matters. Full deflection
    // turns the pitch by 1 radian a second, the yaw by 2 with the sign reversed, and the distance
    // by 5 units. The fifth case takes yaw from 0.5 to -0.5, which wraps to 2 * pi - 0.5, and one
    // second of zoom takes 9 to 4. Pitch stops at a quarter turn either way, distance at 1 and 30.
    const struct
    {
        zAnimViewerPad pad;
        float dt, pitch, yaw, distance;
    } kCases[] = {
        {{.pitchAxis = 1}, 0.5f, 0.5f, 0.0f, 9.0f},
        {{.pitchAxis = 1}, 10.0f, kPi / 2, 0.0f, 9.0f},
        {{.pitchAxis = -1}, 10.0f, -kPi / 2, 0.0f, 9.0f},
        {{.yawAxis = -1}, 0.25f, -kPi / 2, 0.5f, 9.0f},
        {{.yawAxis = 1}, 0.5f, -kPi / 2, 2 * kPi - 0.5f, 9.0f},
        {{.zoomAxis = 1}, 1.0f, -kPi / 2, 2 * kPi - 0.5f, 4.0f},
        {{.zoomAxis = 1}, 10.0f, -kPi / 2, 2 * kPi - 0.5f, 1.0f},
        {{.zoomAxis = -1}, 10.0f, -kPi / 2, 2 * kPi - 0.5f, 30.0f},
    };
    for (const auto& c : kCases)
    {
        camera.Orbit(c.pad, c.dt);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-5);
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-5);
        EXPECT_GE(camera.yaw, 0.0f);
        EXPECT_LT(camera.yaw, 2 * kPi);
        EXPECT_EQ(camera.distance, c.distance);
        const xVec3& p = camera.mat.pos;
        // The target is the origin, so the length of the position is the distance itself, even
        // when the camera is straight above or below.
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), c.distance, 1e-3) << "on the sphere";
    }
    // The camera's update reads the debug pad.
    g_pad.zoomAxis = -1;
    zScene scene;
    camera.update(scene, 0.1f);
    EXPECT_EQ(camera.distance, 30.0f);
}

} // namespace
