// Scripted mechanisms on a test platform (a quad model, a frame, the stored
// platform record written by the tools): the record's corrections, the
// trapezoid slide whatever the frame times, turning on for ever, the return
// wait taking the rest of a frame, reversing and going forwards again, scaling,
// and riders told of every step. Kinds the record does not define are refused,
// and an owner without a model moves its own placement.
#include "Core/x/xEntMotion.h"

#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Engine/Entities/CurveEntity.h"
#include "Tools/Records/CurveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace xEntMotionTest {

using Fixtures::RecordBlob;
using nlohmann::json;

constexpr float kPi = 3.14159265f;

// Counts the riders' move notices.
class CountingLinks : public zGameDrivenLinksStandIn
{
public:
    // The arguments are ignored: the tests care only about how many notices come, not whom they
    // name.
    void Moved(World::xOGEntity*, bool) override { ++moved; }
    int moved = 0;
};

// The distance covered after t seconds of a trapezoid profile that covers
// `distance` in `duration` seconds, ramping up for `accel` and down for `decel`.
double Trapezoid(double distance, double duration, double accel, double decel, double t)
{
    // The cruise speed follows from the area under the profile, where each ramp counts for half
    // its time: 10 units in 4 s with ramps of 1 s gives 10 / 3. Both ramps must be above 0, since
    // they are divisors below, and together no longer than the duration.
    const double v = distance / (duration - (accel + decel) / 2);
    // On the way up the distance grows with the square of the time: half a second into the example
    // gives 3.3333 * 0.25 / 2 = 0.41667.
    if (t <= accel)
        return v * t * t / (2 * accel);
    if (t <= duration - decel)
        return v * (accel / 2 + (t - accel));
    // The braking part is worked out from the end, as the mirror of the run up: the distance still
    // missing depends on the time left.
    const double left = duration - t;
    return distance - v * left * left / (2 * decel);
}

// Holds one platform at a time: its record in blob, its entity in ent and the mechanism's state in
// motion. MakeMotion overwrites ent without releasing the old entity, so a test that makes several
// platforms must deactivate each and set ent to null before the next.
class MotionWorld : public Fixtures::EntityTestWorld
{
protected:
    void TearDown() override
    {
        // Null here means that the test has already released its last platform, or that none was
        // made. The entity goes before the world it lives in is torn down.
        if (ent)
            ent->Deactivate();
        EntityTestWorld::TearDown();
    }

    // A platform whose mechanism has the given fields, made, initialised, set
    // up and reset as its owner would.
    void Make(json mech) { MakeMotion({{"type", "Mech"}, {"Mech", mech}}); }

    // A platform with the given motion fields (and entity fields); without a
    // model when asked, as when its model is missing or refused.
    void MakeMotion(json motionFields, bool withModel = true)
    {
        // Defaults for a plain platform. The update below replaces whole top-level keys, so a
        // caller that passes its own "base" or "modelInstance" must give the complete object.
        json record = {{"flags", 1},
                       {"base", {{"id", kOwner}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kQuadModel}}}};
        record.update(motionFields);
        blob = std::make_unique<RecordBlob>("Platform", record);
        std::string error;
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // calling test still runs on after the failure.
        ASSERT_TRUE(blob->Fix("Platform", &error)) << error;
        auto& asset = blob->As<Sext::xPlatformAsset>();
        ent = xBaseNew<xEnt>(nullptr);
        // Without a model the entity's matrix is its own placement, which is what the tests
        // without a model rely on.
        if (withModel)
        {
            ent->ogModel.data =
                World::xOGModel::Create(asset.modelInstance, World::ModelInstanceArticle::eDontCastShadow);
            ASSERT_NE(ent->ogModel.data, nullptr) << assets.reports;
        }
        xEntInit(ent, &asset);
        ent->typeID = 86;
        ent->collType = XENT_COLLTYPE_DYN;
        xMat4x3 unused{};
        xEntInitForType(ent, unused);
        xEntReset(ent);
        // The fixture reuses one motion object for each platform a test makes, so timers, state
        // and rotation of the previous run are cleared first.
        motion = xEntMotion();
        // The order matters: init corrects the record in place, and the later calls and the
        // running motion work from the corrected values.
        xEntMotionInit(&motion, ent, &asset.Motion);
        xEntMotionSetup(&motion, nullptr);
        xEntMotionReset(&motion, nullptr);
        // Taken last, because preparing the motion can itself place the owner, as it does on the
        // start of a curve. Distances are then counted from where the motion begins.
        start = Mat().pos;
    }

    static constexpr uint64_t kOwner = 0x4D;

    Sext::xEntMotionAsset::Mech_Type& Asset() { return blob->As<Sext::xPlatformAsset>().Motion.Mech; }
    xMat4x3& Mat() { return *ent->Mat(); }
    xEntMechData& Mech() { return motion.mech; }

    // One frame as the owner's move runs it: the motion writes the frame and
    // the model matrix, then the frame is applied to the model.
    bool Step(float dt)
    {
        // The motion adds its bits to the mode, so clearing it first leaves only what this step
        // has done.
        ent->frame->mode = 0;
        const bool moved = xEntMotionMove(&motion, nullptr, dt, ent->frame, &Mat());
        xEntMotionToMatrix(ent, ent->frame, &Mat());
        return moved;
    }

    // Measures along X only; tests that slide along another axis, or turn the axis, compare the
    // matrix position themselves.
    float Slid() const { return ent->Mat()->pos.x - start.x; }

    std::unique_ptr<RecordBlob> blob;
    xEnt* ent = nullptr;
    xEntMotion motion;
    xVec3 start = {0, 0, 0};
};

// Cruise speed is 10 / (4 - 1) = 3.3333: 1.6667 units in each ramp and 6.6667 between them. The
// long cycle delay keeps the platform waiting at the far end, so no second cycle disturbs the
// checks.
const json kSlide10In4 = {{"MechType", 0},    {"SlideAxis", 0},        {"SlideDistance", 10},
                          {"SlideDuration", 4}, {"SlideAccelTime", 1}, {"SlideDecelTime", 1},
                          {"EndCycleDelay", 100}};

// Random frame times between 5 and 50 ms put the ramp boundaries at different places within a
// frame for each seed. The position has to match the closed formula anyway, so the error must not
// depend on how the time is cut up.
TEST_F(MotionWorld, SlideFollowsTheTrapezoidAndEndsExactlyWhateverTheFrameTimes)
{
    for (const unsigned seed : {1u, 2u, 3u, 77u, 1234u})
    {
        SCOPED_TRACE(seed);
        Make(kSlide10In4);
        EXPECT_FLOAT_EQ(Mech().sliding_speed, 10.0f / 3.0f);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> frameTime(0.005f, 0.05f);
        double t = 0;
        while (t < 4.0)
        {
            // The last frame is cut to the time left, so that the run ends at 4 s and not
            // somewhere inside the wait.
            const float dt = static_cast<float>(std::min<double>(frameTime(random), 4.0 - t));
            EXPECT_TRUE(Step(dt));
            t += dt;
            // Close to the end, float rounding in the mechanism's timer may already have finished
            // the slide, so the state is only asserted before that.
            if (t < 4.0 - 1e-4)
            {
                ASSERT_EQ(Mech().state, XENT_MECH_SLIDING_FORTH) << "at " << t;
                ASSERT_NEAR(Slid(), Trapezoid(10, 4, 1, 1, t), 2e-4) << "at " << t;
            }
        }
        EXPECT_EQ(Mech().state, XENT_MECH_WAITING_CYCLE);
        EXPECT_NEAR(Slid(), 10.0f, 1e-4f);
        // Compared exactly: the slide ends by taking the destination itself, not the sum of its
        // many small steps, so errors cannot build up from cycle to cycle.
        EXPECT_EQ(Mech().current_diff.x, Mech().destination_diff.x);
        EXPECT_EQ(ent->frame->accumRelMat.pos.x, 10.0f) << "the riding transform ends on the cycle's offset";
        ent->Deactivate();
        ent = nullptr;
    }
}

// Ten frames of 0.05 s stop inside the first ramp, at 3.3333 * 0.5 * 0.5 / 2 = 0.41667. The single
// 3.5 s frame then has to finish that ramp, cruise and brake.
TEST_F(MotionWorld, SlideAfterHalfASecondAndInOneFrame)
{
    Make(kSlide10In4);
    for (int i = 0; i < 10; ++i)
        Step(0.05f);
    EXPECT_NEAR(Slid(), 0.41667f, 1e-5f);
    Step(3.5f);
    EXPECT_NEAR(Slid(), 10.0f, 1e-5f) << "one frame across all parts of the profile";
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_CYCLE);
}

// Fields not listed in a row are not checked. The order of the corrections shows in the slide and
// rotate row: the rotation's ramps of 2 + 2 would fit its own 8 s, but not the 3 s it takes from
// the slide, so they are cut to 1.5 each.
TEST_F(MotionWorld, InitCorrectsTheRecord)
{
    const struct
    {
        const char* what;
        json mech;
        // Ramps too long for the duration are not shortened in proportion: 3 and 4 in 2 s become 1
        // and 1. Ramps that exactly fill the duration, such as 1 + 3 in 4 s, are left alone.
        std::vector<std::pair<const char*, float>> expected; // field, value after init
    } cases[] = {
        {"durations below 0.00001 become 1",
         {{"SlideDuration", 0}, {"RotationDuration", -2}, {"ScaleDuration", 0.000001}},
         {{"SlideDuration", 1}, {"RotationDuration", 1}, {"ScaleDuration", 1}}},
        {"ramps longer than the duration take half each",
         {{"SlideDuration", 2}, {"SlideAccelTime", 3}, {"SlideDecelTime", 4}, {"RotationDuration", 1},
          {"RotationAccelTime", 1}, {"RotationDecelTime", 0.5}},
         {{"SlideAccelTime", 1}, {"SlideDecelTime", 1}, {"RotationAccelTime", 0.5}, {"RotationDecelTime", 0.5}}},
        {"ramps that fit stay", {{"SlideDuration", 4}, {"SlideAccelTime", 1}, {"SlideDecelTime", 3}},
         {{"SlideAccelTime", 1}, {"SlideDecelTime", 3}}},
        {"slide and rotate: the rotation takes the slide's duration, then its ramps fit it",
         {{"MechType", 2}, {"SlideDuration", 3}, {"RotationDuration", 8}, {"RotationAccelTime", 2},
          {"RotationDecelTime", 2}},
         {{"RotationDuration", 3}, {"RotationAccelTime", 1.5}, {"RotationDecelTime", 1.5}}},
        {"scale and slide: the slide takes the scale's duration",
         {{"MechType", 6}, {"SlideDuration", 3}, {"ScaleDuration", 5}}, {{"SlideDuration", 5}}},
        {"negative delays become 0", {{"ReturnDelay", -1}, {"EndCycleDelay", -0.5}},
         {{"ReturnDelay", 0}, {"EndCycleDelay", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Make(c.mech);
        // Read back from the record itself, since the corrections are written into it and not into
        // a copy.
        const json read = blob->Read("Platform")["Mech"];
        for (const auto& [field, value] : c.expected)
            EXPECT_FLOAT_EQ(read[field].get<float>(), value) << field;
        ent->Deactivate();
        ent = nullptr;
    }
}

// Ramps of 5 s each in a 2 s slide are cut to 1 s each, so there is no cruise at all: the speed
// rises to 6 / (2 - 1) = 6 and falls straight away.
TEST_F(MotionWorld, RampsLongerThanTheDurationGiveATriangleProfile)
{
    Make({{"SlideAxis", 1}, {"SlideDistance", 6}, {"SlideDuration", 2}, {"SlideAccelTime", 5},
          {"SlideDecelTime", 5}, {"EndCycleDelay", 10}});
    EXPECT_FLOAT_EQ(Mech().sliding_speed, 6.0f) << "6 units in 2 s, half of it ramping up, half down";
    // Forty frames of 0.05 s cover the 2 s exactly, and the slide runs along Y, so the height is
    // compared instead of Slid.
    for (int i = 1; i <= 40; ++i)
    {
        Step(0.05f);
        ASSERT_NEAR(Mat().pos.y - start.y, Trapezoid(6, 2, 1, 1, i * 0.05), 2e-4) << "frame " << i;
    }
}

// Nine quarter turns go round more than twice, so the expected yaw wraps: the fifth cycle ends at
// 450 degrees, which is 90 again. With no return asked for, the next cycle adds to the angle
// instead of undoing it.
TEST_F(MotionWorld, RotateOnlyTurnsOneMoreDistanceEveryCycleForEver)
{
    Make({{"MechType", 1}, {"RotationAxis", 1}, {"RotationDistance", 90}, {"RotationDuration", 1},
          {"RotationAccelTime", 0.25}, {"RotationDecelTime", 0.25}});
    for (int cycle = 1; cycle <= 9; ++cycle)
    {
        // Seven frames of a seventh of a second end on the cycle's boundary, though a seventh has
        // no exact float value. The mechanism must already be turning again, or still be, at that
        // moment.
        for (int i = 0; i < 7; ++i)
            Step(1.0f / 7);
        EXPECT_EQ(Mech().state, XENT_MECH_ROTATING_FORTH) << "cycle " << cycle;
        const float expected = xAngleClamp(cycle * kPi / 2);
        // The remainder compares angles by the shortest way round, so a value just under a full
        // turn counts as equal to 0.
        EXPECT_NEAR(std::remainder(motion.our_rotation.x - expected, 2 * kPi), 0.0f, 1e-4f) << "cycle " << cycle;
        // The yaw turns the model's forward row about Y.
        const xVec3 at = Mat().at;
        EXPECT_NEAR(at.x, std::sin(expected), 1e-4f) << "cycle " << cycle;
        EXPECT_NEAR(at.z, std::cos(expected), 1e-4f) << "cycle " << cycle;
    }
    EXPECT_TRUE(ent->frame->mode & XENT_FRAME_MOTION_ROWS);
}

// No ramps are given and the speed is an even 4 units a second, so the positions can be followed
// by hand. The frames of 0.3 s are chosen not to divide the 1 s slide, which puts its end inside
// the fourth.
TEST_F(MotionWorld, ReturnWaitTakesTheRestOfTheEndingFrame)
{
    Make({{"flags", 1}, {"SlideDistance", 4}, {"SlideDuration", 1}, {"ReturnDelay", 0.4}});
    for (int i = 0; i < 3; ++i)
        Step(0.3f);
    EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_FORTH);
    Step(0.3f); // 0.1 s of slide, 0.2 s of waiting
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_RETURN);
    EXPECT_NEAR(motion.tmr, 0.2f, 1e-6f);
    EXPECT_NEAR(Slid(), 4.0f, 1e-5f);
    // The speed's sign turns when the wait begins, not when the way back starts.
    EXPECT_LT(Mech().sliding_speed, 0.0f) << "going back";
    Step(0.3f);
    // The timer has passed the 0.4 s delay, but the change of state comes on the next frame. The
    // extra 0.1 s is not carried over into the way back.
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_RETURN);
    EXPECT_NEAR(motion.tmr, 0.5f, 1e-6f);
    // Past the delay: the frame's time goes to the way back, never more.
    Step(0.3f);
    EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_BACK);
    EXPECT_NEAR(motion.tmr, 0.3f, 1e-6f);
    // The timer restarts for the way back and the whole frame counts: 4 - 4 * 0.3 = 2.8.
    EXPECT_NEAR(Slid(), 4.0f - 4 * 0.3f, 1e-4f);
    Step(0.7f);
    EXPECT_NEAR(Slid(), 0.0f, 1e-5f);
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_CYCLE);
}

// Init turns both delays into 0, and a wait of 0 still has to end the frame it falls in. Ten
// seconds at a quarter second a frame gives room for several trips both ways.
TEST_F(MotionWorld, NegativeDelaysFromLevelDataStillEndTheFrame)
{
    Make({{"flags", 1}, {"SlideDistance", 2}, {"SlideDuration", 1}, {"ReturnDelay", -3}, {"EndCycleDelay", -3}});
    float t = 0;
    std::vector<int32_t> states;
    for (int i = 0; i < 40; ++i)
    {
        Step(0.25f);
        t += 0.25f;
        states.push_back(Mech().state);
        // Forth in 1 s, back in 1 s, a frame of waiting at each end: never
        // further than the slide, never behind the start.
        ASSERT_GE(Slid(), -1e-5f) << "at " << t;
        ASSERT_LE(Slid(), 2.0f + 1e-5f) << "at " << t;
    }
    // The limits above would also hold for a platform that never moved, so both directions must
    // have been seen.
    EXPECT_NE(std::find(states.begin(), states.end(), XENT_MECH_SLIDING_BACK), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), XENT_MECH_SLIDING_FORTH), states.end());
}

// The turning frames fall at 0.7 s in the run up, 1.5 s and 1.7 s in the cruise and 3.75 s while
// braking. Equal ramps make the profile symmetric, so going back from the mirrored time passes
// through the same positions.
TEST_F(MotionWorld, ReverseMidSlideRetracesTheProfileFromTheMirroredTime)
{
    for (const int turnFrame : {14, 30, 34, 75})
    {
        SCOPED_TRACE(turnFrame);
        Make(kSlide10In4);
        // forth[i] is the offset after i frames, with the start at index 0, and serves as the
        // reference for both later passes.
        std::vector<float> forth = {Slid()};
        for (int i = 0; i < turnFrame; ++i)
        {
            Step(0.05f);
            forth.push_back(Slid());
        }
        const int before = Mech().num_iterations;
        xEntMechReverse(&motion);
        EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_BACK);
        // Turning after 14 frames, 0.7 s into the slide, sets the timer to 3.3 s: the way back has
        // just the 0.7 s left that the way forth took.
        EXPECT_NEAR(motion.tmr, 4.0f - turnFrame * 0.05f, 1e-5f);
        // Reversing takes back the iteration that was counted for the way forth, and going
        // forwards counts it again, so turning round does not use up cycles.
        EXPECT_EQ(Mech().num_iterations, before - 1);
        // Stops two frames short of the start, so the slide back is still running when it is
        // turned round again.
        for (int i = turnFrame - 1; i >= 2; --i)
        {
            Step(0.05f);
            ASSERT_NEAR(Slid(), forth[i], 2e-4f) << "back at frame " << i;
        }
        // Forwards again, along the same profile.
        xEntMechForward(&motion);
        EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_FORTH);
        // Two frames, 0.1 s, were left on the way back, and mirroring makes that the time already
        // spent on the way forth.
        EXPECT_NEAR(motion.tmr, 0.1f, 1e-5f);
        EXPECT_EQ(Mech().num_iterations, before);
        for (int i = 3; i <= turnFrame; ++i)
        {
            Step(0.05f);
            ASSERT_NEAR(Slid(), forth[i], 2e-4f) << "forth again at frame " << i;
        }
        EXPECT_GT(Mech().sliding_speed, 0.0f);
        ent->Deactivate();
        ent = nullptr;
    }
}

// With these flags the platform halts at each end until the owner calls reverse or forward. Each
// call starts one slide, and a slide that ends goes to a stop state and not into a new cycle.
TEST_F(MotionWorld, StopStatesWaitForTheOwnerAndTellNoRiders)
{
    CountingLinks links;
    g_game.drivenLinks = &links;
    Make({{"flags", 2}, {"SlideDistance", 3}, {"SlideDuration", 1}});
    ent->isDriving = true;
    // Cleared after the set-up, so that notices sent while the platform was being made are not
    // counted.
    links.moved = 0;
    Step(0.5f);
    EXPECT_EQ(links.moved, 1) << "a slide step tells the riders";
    // Only 0.5 s of the 1 s slide is left, so the frame ends in the stop and the remaining 0.1 s
    // moves nothing.
    Step(0.6f);
    EXPECT_EQ(Mech().state, XENT_MECH_STOPPED_FAR);
    // The count so far, including the frame that ended the slide; the idle frames that follow must
    // not add to it.
    const int told = links.moved;
    for (int i = 0; i < 5; ++i)
        Step(0.5f);
    EXPECT_EQ(links.moved, told);
    EXPECT_NEAR(Slid(), 3.0f, 1e-5f);

    xEntMechReverse(&motion);
    EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_BACK);
    // Longer than the slide on purpose: the time left over must not start the way forth again.
    Step(1.5f);
    EXPECT_EQ(Mech().state, XENT_MECH_STOPPED_START);
    EXPECT_NEAR(Slid(), 0.0f, 1e-5f);
    xEntMechForward(&motion);
    EXPECT_EQ(Mech().state, XENT_MECH_SLIDING_FORTH);
    Step(1.5f);
    EXPECT_NEAR(Slid(), 3.0f, 1e-5f);
}

// The stopped flag is tested before the clock runs: the move returns false and the motion's time
// stays at 0, besides the platform staying put.
TEST_F(MotionWorld, AStoppedMotionDoesNothing)
{
    Make(kSlide10In4);
    motion.ent_motion_flags |= XENT_MOTION_STOPPED;
    EXPECT_FALSE(Step(1.0f));
    EXPECT_EQ(Slid(), 0.0f);
    EXPECT_EQ(motion.t, 0.0f);
}

// The axis value 3 scales X and Y together and leaves Z alone, so the forward row keeps its length
// of 1.
TEST_F(MotionWorld, ScaleReachesItsAmountOnceAndComesBack)
{
    Make({{"MechType", 5}, {"flags", 1}, {"ScaleAxis", 3}, {"ScaleAmount", 2}, {"ScaleDuration", 1},
          {"ReturnDelay", 0}});
    EXPECT_EQ(Mech().state, XENT_MECH_SCALING_FORTH);
    for (int i = 0; i < 4; ++i)
        Step(0.25f);
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_RETURN);
    EXPECT_NEAR(Mat().left.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(Mat().up.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(Mat().at.length(), 1.0f, 1e-5f) << "X and Y only";
    // The riding transform takes the scale as well as the model.
    EXPECT_NEAR(ent->frame->accumRelMat.left.length(), 2.0f, 1e-5f);
    // The way back takes four of the six frames; the others leave room for the waits at the ends,
    // which take a frame even without a delay.
    for (int i = 0; i < 6; ++i)
        Step(0.25f);
    EXPECT_NEAR(Mat().left.length(), 1.0f, 1e-5f);
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_CYCLE);
}

TEST_F(MotionWorld, EachKindRunsItsPhasesThereAndBackAgain)
{
    const json common = {{"flags", 1},          {"SlideAxis", 0},        {"SlideDistance", 2},
                         {"SlideDuration", 1},  {"RotationAxis", 1},     {"RotationDistance", 90},
                         {"RotationDuration", 1}, {"ScaleAxis", 6},      {"ScaleAmount", 3},
                         {"ScaleDuration", 1},  {"ReturnDelay", 0.2},   {"EndCycleDelay", 0.2}};
    // A plain slide reads 0, 2, 3, 5: sliding forth, waiting to return, sliding back, waiting for
    // the next cycle. Kinds 3 and 4 run two phases one after the other and undo the last one
    // first, while kinds 2 and 6 run both at once and report only one state for them.
    const struct
    {
        int type;
        std::vector<int32_t> states;
        xVec3 farOffset; // the model's offset while waiting at the far end
        float farYaw;    // radians
        float farScale;  // length of the left row there
    } cases[] = {
        {0, {0, 2, 3, 5}, {2, 0, 0}, 0, 1},
        {1, {1, 2, 4, 5}, {0, 0, 0}, kPi / 2, 1},
        {2, {0, 2, 3, 5}, {2, 0, 0}, kPi / 2, 1},
        {3, {0, 1, 2, 4, 3, 5}, {2, 0, 0}, kPi / 2, 1},
        // The slide is aimed along the rotated X axis, which now points along -Z.
        {4, {1, 0, 2, 3, 4, 5}, {0, 0, -2}, kPi / 2, 1},
        {5, {8, 2, 9, 5}, {0, 0, 0}, 0, 3},
        {6, {8, 2, 9, 5}, {2, 0, 0}, 0, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        json mech = common;
        mech["MechType"] = c.type;
        Make(mech);
        // Starts with the state before the first step and grows only on a change, so the list
        // shows the order of the phases and not their lengths.
        std::vector<int32_t> states = {Mech().state};
        bool checkedFar = false;
        // Six seconds is enough for the longest kinds, which need two phases of 1 s each way and
        // two short waits.
        for (int i = 0; i < 60; ++i)
        {
            Step(0.1f);
            if (states.back() != Mech().state)
                states.push_back(Mech().state);
            // Checked on the first waiting frame only, when both the offset and the turn have
            // reached their ends.
            if (Mech().state == XENT_MECH_WAITING_RETURN && !checkedFar)
            {
                checkedFar = true;
                const xVec3 offset = Mat().pos - start;
                EXPECT_NEAR(xVec3::Distance(offset, c.farOffset), 0.0f, 1e-4f);
                EXPECT_NEAR(std::remainder(motion.our_rotation.x - c.farYaw, 2 * kPi), 0.0f, 1e-4f);
                EXPECT_NEAR(Mat().left.length(), c.farScale, 1e-4f);
            }
        }
        // Checked with ASSERT because the comparison below takes that many elements from the list
        // and would read past its end if it were shorter.
        ASSERT_GE(states.size(), c.states.size());
        // Only the first cycle is compared; the shorter kinds have already begun another one
        // within the 6 s.
        EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + c.states.size()), c.states);
        EXPECT_TRUE(checkedFar);
        ent->Deactivate();
        ent = nullptr;
    }
}

// One frame twice as long as the slide: the second it has left over is dropped at the stop and
// does not start a way back.
TEST_F(MotionWorld, StopAtTheEndWithoutReturning)
{
    Make({{"flags", 2}, {"SlideDistance", 1}, {"SlideDuration", 1}});
    Step(2.0f);
    EXPECT_EQ(Mech().state, XENT_MECH_STOPPED_FAR);
    EXPECT_NEAR(Slid(), 1.0f, 1e-5f);
}

TEST_F(MotionWorld, AxesBeyondZFromLevelDataAreTakenAsXAndSaidOnce)
{
    // Must exist before the platform is made, as the reports come from the set-up. The exact text
    // compared after 20 frames also shows that running the motion repeats none of them.
    Fixtures::ReportCapture capture;
    Make({{"MechType", 2}, {"SlideAxis", 9}, {"RotationAxis", 200}, {"ScaleAxis", 7}, {"SlideDistance", 2},
          {"SlideDuration", 1}, {"RotationDistance", 90}, {"EndCycleDelay", 5}});
    for (int i = 0; i < 20; ++i)
        Step(0.05f);
    EXPECT_NEAR(Slid(), 2.0f, 1e-5f);
    // The bad rotation axis fell back to X, so the quarter turn is in the pitch and not in the
    // yaw, which a turn about Y would fill.
    EXPECT_NEAR(motion.our_rotation.y, kPi / 2, 1e-5f) << "pitch, the turn about X";
    EXPECT_EQ(capture.text, "xEntMotion 0x000000000000004D: slide axis 9 is none of 0-2; X is taken\n"
                            "xEntMotion 0x000000000000004D: rotation axis 200 is none of 0-2; X is taken\n"
                            "xEntMotion 0x000000000000004D: scale axis 7 is none of 0-6; X is taken\n");
    const json read = blob->Read("Platform")["Mech"];
    for (const char* axis : {"SlideAxis", "RotationAxis", "ScaleAxis"})
        EXPECT_EQ(read[axis], 0) << axis << ": corrected in place, so that every reader agrees";
}

// A motion type outside 0-5 or a mechanism type outside 0-6 gives no motion:
// said once, naming the owner; nothing moves, and the owner's events (run
// forwards or back, carried) start nothing. A mechanism type's record may come
// as one damaged word: 0x7FFFFFFF over the type, flags and two axes.
TEST_F(MotionWorld, KindsTheRecordDoesNotDefineAreNoMotion)
{
    const struct
    {
        json motion;
        const char* said;
    } cases[] = {
        {{{"type", "Mech"}, {"Mech", {{"MechType", 7}, {"SlideDistance", 2}}}}, "mechanism type 7 is none of 0-6"},
        {{{"type", "Mech"}, {"Mech", {{"MechType", 255}, {"RotationDistance", 90}}}},
         "mechanism type 255 is none of 0-6"},
        {{{"type", "Mech"},
          {"Mech", {{"MechType", 0x7F}, {"flags", 0xFF}, {"SlideAxis", 0xFF}, {"RotationAxis", 0xFF}}}},
         "mechanism type 127 is none of 0-6"},
        {{{"type", 6}}, "motion type 6 is none of 0-5"},
        {{{"type", 255}}, "motion type 255 is none of 0-5"},
    };
    // Each case gets its own capture, declared before the platform, so the text holds just the one
    // report of that record.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        Fixtures::ReportCapture capture;
        MakeMotion(c.motion);
        EXPECT_EQ(motion.type, XENT_MOTION_NONE);
        EXPECT_EQ(capture.text, "xEntMotion 0x000000000000004D: " + std::string(c.said) + "; it does not move\n");
        // A copy, since Mat() refers to the live matrix, which the comparisons at the end need in
        // its earlier state.
        const xMat4x3 placed = Mat();
        // Forward and reverse are called in the middle of the run, so the frames after each of
        // them show whether the call started anything.
        for (int i = 0; i < 30; ++i)
        {
            EXPECT_FALSE(Step(0.1f));
            if (i == 10)
                xEntMechForward(&motion);
            if (i == 20)
                xEntMechReverse(&motion);
        }
        xMat4x3 turn = g_I3;
        xMat3x3RotY(&turn, kPi / 2);
        // Carrying the owner normally turns the direction of the motion; with no motion it must
        // change neither the placement nor the stored rotation.
        xEntMotionTranslate(&motion, nullptr, &turn);
        EXPECT_FALSE(Step(0.1f));
        EXPECT_EQ(Mat().pos, placed.pos);
        EXPECT_EQ(Mat().left, placed.left);
        EXPECT_EQ(motion.our_rotation, (xVec3{0, 0, 0}));
        ent->Deactivate();
        ent = nullptr;
    }
}

// The owner's move callback as a platform's: its motion moves the matrix the
// update hands it.
xEntMotion* s_moving = nullptr;
// The matrix the last update passed to the callback, kept so that a test can check which one it
// was.
xMat4x3* s_handed = nullptr;
// The callback has no parameter for the motion, so a test sets s_moving before the first update
// and clears it at the end, when the fixture's motion is about to go away.
void MoveByMotion(xEnt*, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat)
{
    // Stored before the null test, so that a null matrix also shows up in the tests.
    s_handed = mat;
    if (mat)
        xEntMotionMove(s_moving, scene, dt, frame, mat);
}

// An owner whose model is missing or refused is updated as a platform is:
// its own placement is handed to the motion, which moves it as it would the
// model, the frame following it.
TEST_F(MotionWorld, AnOwnerWithoutAModelMovesItsOwnPlacementThroughTheUpdate)
{
    // The same slide as with a model, so the same formula gives the expected positions: 0.41667
    // after the first half second and 10 after the eighth.
    MakeMotion({{"type", "Mech"}, {"Mech", kSlide10In4}}, false);
    ASSERT_EQ(ent->Model(), nullptr);
    ent->move = MoveByMotion;
    s_moving = &motion;
    for (int i = 0; i < 8; ++i)
    {
        xEntUpdate(ent, nullptr, 0.5f);
        EXPECT_EQ(s_handed, &ent->ownMat);
        EXPECT_NEAR(Slid(), Trapezoid(10, 4, 1, 1, 0.5 * (i + 1)), 1e-4) << "after " << 0.5 * (i + 1) << " s";
        // The frame's old matrix must hold the position from before this update. In the second
        // update that is 0.41667, the end of the first.
        EXPECT_NEAR(ent->frame->oldmat.pos.x - start.x, Trapezoid(10, 4, 1, 1, 0.5 * i), 1e-4)
            << "the frame starts where the last update left the placement";
    }
    EXPECT_EQ(Mech().state, XENT_MECH_WAITING_CYCLE);
    s_moving = nullptr;
}

// Half of the 4 units are covered along X, then the carrying turns the axis by a quarter about Y,
// which takes X to -Z. The 2 units left must go that way.
TEST_F(MotionWorld, ACarriedMechanismSlidesAlongItsTurnedAxis)
{
    Make({{"SlideAxis", 0}, {"SlideDistance", 4}, {"SlideDuration", 1}, {"EndCycleDelay", 10}});
    Step(0.5f);
    xMat4x3 turn = g_I3;
    xMat3x3RotY(&turn, kPi / 2);
    xEntMotionTranslate(&motion, nullptr, &turn);
    // Taken after the turn, so that only the motion's own movement is measured and not what the
    // carrying may have done.
    const xVec3 before = Mat().pos;
    Step(0.5f);
    const xVec3 moved = Mat().pos - before;
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
    EXPECT_NEAR(moved.z, -2.0f, 1e-4f) << "the rest of the slide along the turned axis";
}

// --- Spline motion ------------------------------------------------------------------

constexpr uint64_t kCurve = 0x900;
// A straight path along X, 12 units, one segment.
const Tools::CurveDesc kStraight{{{0, 1, 0}, {12, 1, 0}}, false};
// A rough circle of radius 5 in the x-z plane.
const Tools::CurveDesc kLoop{{{5, 0, 0}, {0, 0, 5}, {-5, 0, 0}, {0, 0, -5}}, true};

// Adds a curve to the platform's world. The curve is made active before the platform, because
// preparing the motion has to find it by the id in StartingCurve.
class SplineMotion : public MotionWorld
{
protected:
    void MakeOn(const Tools::CurveDesc& desc, float speed, int flags, bool withModel = true)
    {
        assets.Record(kCurve, "Curve", Tools::CurveRecord(desc, "curve"));
        curve = assets.Activate<World::CurveEntity>(kCurve);
        ASSERT_NE(curve, nullptr) << assets.reports;
        MakeMotion({{"type", "Spline"},
                    {"Spline", {{"StartingCurve", kCurve}, {"Speed", speed}, {"MotionFlags", flags}}}},
                   withModel);
    }

    // Takes the curve's own parameter, which runs from 0 at the start to 1 at the end of an open
    // curve, and not a distance.
    xVec3 CurveAt(float u)
    {
        xVec3 p;
        p = curve->spline->GetPoint(u);
        return p;
    }

    World::CurveEntity* curve = nullptr;
};

// At 3 units a second a frame of 0.1 s covers 0.3 units. Twenty frames reach the middle of the 12
// units, and thirty more would go 3 units past the end if the motion did not stay there.
TEST_F(SplineMotion, AnOpenCurveIsFollowedToItsEndWhereTheMotionStays)
{
    MakeOn(kStraight, 3, 0);
    EXPECT_EQ(motion.spline.spline, curve);
    EXPECT_EQ(Mat().pos, CurveAt(0)) << "placed on the start";
    float last = Mat().pos.x;
    for (int i = 0; i < 20; ++i)
    {
        float expected = 0;
        // Worked out before the step, from the parameter the step will start with. The curve's own
        // advance gives the reference, so the match can be exact.
        curve->AdvanceU(motion.spline.u, 0.3f, true, expected, -1, -1);
        EXPECT_TRUE(Step(0.1f));
        EXPECT_EQ(motion.spline.u, expected) << "frame " << i;
        EXPECT_EQ(Mat().pos, CurveAt(motion.spline.u));
        // The distance is only roughly even, since the advance along the curve is approximate,
        // hence the wide tolerance.
        EXPECT_NEAR(Mat().pos.x - last, 0.3f, 0.02f) << "frame " << i;
        last = Mat().pos.x;
    }
    for (int i = 0; i < 30; ++i)
        Step(0.1f);
    EXPECT_TRUE(motion.spline.arrived);
    EXPECT_FLOAT_EQ(motion.spline.u, 1.0f);
    EXPECT_NEAR(Mat().pos.x, 12.0f, 1e-4f);
    Step(0.1f);
    EXPECT_NEAR(Mat().pos.x, 12.0f, 1e-4f) << "stays at the end";

    // Turned round, it goes back.
    xEntMotionSetSpeed(&motion, -3);
    // The new speed also clears the arrival; if it did not, the motion would stay at the end and
    // ignore the way back.
    EXPECT_FALSE(motion.spline.arrived);
    Step(0.1f);
    EXPECT_NEAR(Mat().pos.x, 11.7f, 0.02f);
}

TEST_F(SplineMotion, ALoopingMotionStartsTheCurveAgainAtItsEnd)
{
    MakeOn(kLoop, 10, XENT_MOTION_LOOP);
    bool wrapped = false;
    float previous = 0;
    // The loop is about 31 units round and a frame covers half a unit, so the end comes after some
    // 63 frames, well inside the limit of 100.
    for (int i = 0; i < 100 && !wrapped; ++i)
    {
        Step(0.05f);
        // The parameter only grows along the curve, so a drop marks the frame that started again.
        wrapped = motion.spline.u < previous;
        previous = motion.spline.u;
    }
    ASSERT_TRUE(wrapped);
    // Exactly 0: the part of the step that went past the end is dropped, not carried into the new
    // round.
    EXPECT_EQ(motion.spline.u, 0.0f);
    EXPECT_FALSE(motion.spline.arrived);
    EXPECT_EQ(Mat().pos, CurveAt(0));
}

TEST_F(SplineMotion, AnOwnerWithoutAModelFollowsTheCurveWithItsOwnPlacement)
{
    MakeOn(kStraight, 3, XENT_MOTION_TURN_ALONG, false);
    ASSERT_EQ(ent->Model(), nullptr);
    EXPECT_EQ(Mat().pos, CurveAt(0)) << "placed on the start";
    ent->move = MoveByMotion;
    s_moving = &motion;
    for (int i = 0; i < 20; ++i)
        xEntUpdate(ent, nullptr, 0.1f);
    EXPECT_EQ(s_handed, &ent->ownMat);
    // Twenty frames of 0.1 s at 3 units a second make 6 units, half of the path.
    EXPECT_NEAR(Mat().pos.x, 6.0f, 0.05f);
    EXPECT_NEAR(Mat().at.x, 1.0f, 1e-3f) << "turned along the curve";
    s_moving = nullptr;
}

TEST_F(SplineMotion, TurningAlongTheCurveSettlesThroughTheSpringKeepingRowLengths)
{
    MakeOn(kStraight, 2, XENT_MOTION_TURN_ALONG);
    // Scaled after the platform is made, so that turning the rows without keeping their lengths
    // would show as a length other than 2.
    xMat3x3MulScaleC(&Mat(), &Mat(), 2, 2, 2);
    // Facing +Z, the way is +X: a quarter turn left to settle.
    float angle = kPi / 2;
    // Three seconds at 2 units a second use half of the 12 units, so the platform is still under
    // way while the turn settles.
    for (int i = 0; i < 60; ++i)
    {
        Step(0.05f);
        // The rate of the turn must not change sign, which would mean that the spring had swung
        // past the direction of the curve.
        EXPECT_LE(motion.spline.orient_blend_v, 0.0f);
        xVec3 at = Mat().at;
        EXPECT_NEAR(at.length(), 2.0f, 1e-4f) << "frame " << i;
        at *= 0.5f;
        // With the scale taken out, the x of the forward row is the cosine of the angle to the
        // path. Rounding can put it just above 1, where acos gives NaN, so it is limited.
        const float now = std::acos(std::min(1.0f, at.x));
        // The angle may only shrink from frame to frame, so a turn that overshot and came back
        // would fail here.
        EXPECT_LE(now, angle + 1e-4f) << "frame " << i;
        angle = now;
    }
    EXPECT_LT(angle, 0.01f);
    EXPECT_NEAR(Mat().up.y, 2.0f, 1e-3f) << "upright on a straight level path";
}

} // namespace xEntMotionTest
