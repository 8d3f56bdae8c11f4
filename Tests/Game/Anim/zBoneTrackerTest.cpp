// The bone tracker and the jaw flapper on joint matrices of a small chain: the
// tracker's offers (limits, distance, the model's own position), its states
// and ease, the chain turned to face the target; the jaw's talking and yelling
// angles from the shared phase, its turn of the jaw bones and its closing, and
// its pooled effect at a bone.
#include "Core/x/xModel.h"
#include "Core/x/xBase.h"
#include "Game/Anim/zBoneTracker.h"
#include "Game/Services/zGameServices.h"
#include "Game/Anim/zJawFlapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Joints along +y, one unit apart, facing +z, in model space.
std::vector<Math::Matrix43> Chain(int bones)
{
    std::vector<Math::Matrix43> joints(bones);
    for (int i = 0; i < bones; ++i)
    {
        // Each joint is placed in model space and not relative to the one before: Chain(3) has
        // them at heights 0, 1 and 2. Turning one therefore moves no other unless the code under
        // test does it.
        xMat4x3 m = g_I3;
        m.pos = {0, float(i), 0};
        xMat4x3ToNGMatrix(joints[i], &m);
    }
    return joints;
}

// Converts a joint back to the form with named axes, so the checks can read at and pos directly.
xMat4x3 Joint(const std::vector<Math::Matrix43>& joints, int i)
{
    xMat4x3 m;
    xMat4x3FromNGMatrix(&m, joints[i]);
    return m;
}

// The model is an identity matrix at the origin, so directions in model space and in the world are
// the same here. In the checks, joint 1 is the root of the turned chain and joint 2 the head.
class zBoneTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xMath3Init();
        model.Mat = g_I3;
        tracker.InitBoneTracker(&model, 1, 2, 2);
    }
    // The first pair limits the pitch and the second the yaw, in radians; 50 is the greatest
    // distance.
    void OpenLimits() { tracker.SetLimits(-1.2f, 1.2f, -2.0f, 2.0f, 50.0f, false); }
    // One frame: the offer (when given), the update, the bones.
    void Frame(const xVec3* target, std::vector<Math::Matrix43>& joints)
    {
        // An offer counts for one update only. A null target leaves it out, which is how the tests
        // let the tracker go.
        if (target)
            tracker.LookAtLocation(target, false);
        tracker.Update(kDt);
        // The joints are changed in place, so a caller that wants the pose of one frame only must
        // rebuild the chain before each call.
        tracker.ApplyBoneModificationAfterAnimatrices(nullptr, joints.data(), int(joints.size()));
    }

    xModelInstance model{};
    zBoneTracker tracker{};
};

TEST_F(zBoneTrackerTest, OffersOutsideTheLimitsTheDistanceOrAtTheModelAreIgnored)
{
    const xVec3 ahead{0, 1, 5};
    tracker.LookAtLocation(&ahead, false);
    EXPECT_FALSE(tracker.lookAtSet) << "default limits admit nothing";

    OpenLimits();
    // Each refused target breaks a limit of its own: behind is pi against a yaw of 2, nearly
    // straight up is about 1.56 against a pitch of 1.2, and 60 straight ahead is over the distance
    // of 50.
    const struct
    {
        const char* what;
        xVec3 target;
        bool taken;
    } cases[] = {
        {"ahead", {0, 1, 5}, true},
        {"behind, past the yaw limit", {0, 0, -5}, false},
        {"straight up, past the pitch limit", {0, 10, 0.1f}, false},
        {"beyond the distance", {0, 0, 60}, false},
        {"at the model's own position", {0, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        // Drops the offer taken by the case before. The limits survive it, or the first case would
        // be refused.
        tracker.Reset();
        tracker.LookAtLocation(&c.target, false);
        EXPECT_EQ(tracker.lookAtSet, c.taken) << c.what;
        // A target at the model's position gives a direction of length zero, and normalising that
        // without a check would leave NaN in the stored vector.
        EXPECT_FALSE(std::isnan(tracker.lastAtVector.x)) << c.what;
    }
    tracker.ChangeState(9);
    EXPECT_EQ(tracker.trackingState, zBoneTracker::TRACKING_LOOK_AT) << "an unknown state";
}

TEST_F(zBoneTrackerTest, AnOfferForOneFrameBeginsThenEndsAndTurnsOffWithinTheEase)
{
    OpenLimits();
    std::vector<Math::Matrix43> joints = Chain(3);
    const xVec3 target{3, 2, 3};
    std::vector<int> states;
    Frame(&target, joints);
    states.push_back(tracker.trackingState);
    float seconds = kDt;
    while (tracker.trackingState != zBoneTracker::TRACKING_OFF && seconds < 2.0f)
    {
        Frame(nullptr, joints);
        // Counts time as well as frames so that the loop ends at 2 seconds even if the tracker
        // never turns off.
        seconds += kDt;
        // Only changes are stored, so the list is the path through the states and does not depend
        // on how many frames each one takes.
        if (states.back() != tracker.trackingState)
            states.push_back(tracker.trackingState);
    }
    // TRACKING_LOOK_AT is missing because the offer stops long before the ease in is complete; the
    // tracker goes straight from beginning to ending.
    EXPECT_EQ(states, (std::vector<int>{zBoneTracker::TRACKING_BEGIN_LOOK_AT, zBoneTracker::TRACKING_END_LOOK_AT,
                                        zBoneTracker::TRACKING_OFF}));
    EXPECT_LE(seconds, tracker.BLEND_TIME + 2 * kDt);
    EXPECT_EQ(tracker.blendAmt, 0.0f);
}

TEST_F(zBoneTrackerTest, AHeldOfferEasesTheHeadRoundToFaceTheTargetAboutTheRoot)
{
    OpenLimits();
    const xVec3 target{4, 0, 4}; // 45 degrees to the left of ahead, level with the model
    std::vector<Math::Matrix43> joints;
    float seconds = 0.0f;
    while (tracker.trackingState != zBoneTracker::TRACKING_LOOK_AT && seconds < 2.0f)
    {
        joints = Chain(3); // the animation's pose, every frame
        Frame(&target, joints);
        seconds += kDt;
    }
    // The tolerance of three frames leaves room for the updates on which the state changes.
    EXPECT_NEAR(seconds, tracker.BLEND_TIME, 3 * kDt);
    EXPECT_EQ(tracker.blendAmt, 1.0f);
    // One more frame from a fresh pose, now at full blend, so the joints hold the whole turn.
    joints = Chain(3);
    Frame(&target, joints);
    const xMat4x3 head = Joint(joints, 2), root = Joint(joints, 1), below = Joint(joints, 0);
    xVec3 want{4, 0, 4};
    // Gives about (0.707, 0, 0.707), which is the at axis the head should have.
    xVec3NormalizeSafe(&want);
    for (int i = 0; i < 3; ++i)
    {
        // Indexing from the address of x walks through x, y and z, so one loop checks all three
        // axes.
        EXPECT_NEAR((&head.at.x)[i], (&want.x)[i], 1e-3f) << "the head looks at the target, axis " << i;
        EXPECT_NEAR((&root.pos.x)[i], i == 1 ? 1.0f : 0.0f, 1e-4f) << "the root stays, axis " << i;
        EXPECT_NEAR((&head.pos.x)[i], i == 1 ? 2.0f : 0.0f, 1e-4f) << "turned about y, the head stays above it";
        EXPECT_NEAR((&below.at.x)[i], i == 2 ? 1.0f : 0.0f, 1e-6f) << "bones before the chain are left alone";
    }

    // Without offers it eases out and lets go.
    for (int f = 0; f < 60 && tracker.trackingState != zBoneTracker::TRACKING_OFF; ++f)
    {
        // The pose is rebuilt for each frame here too, so the ease out has to come from the
        // tracker's own state and not from joints turned earlier.
        joints = Chain(3);
        Frame(nullptr, joints);
    }
    EXPECT_EQ(tracker.trackingState, zBoneTracker::TRACKING_OFF);
    for (float v : {tracker.blendAmt, tracker.blendIncrement, tracker.prevResultQuat.s})
        EXPECT_FALSE(std::isnan(v));
}

class zJawFlapperTest : public ::testing::Test
{
protected:
    void SetUp() override { xMath3Init(); }
};

TEST_F(zJawFlapperTest, ATalkingJawCyclesAndAYellingOneOpensOnceAndHolds)
{
    struct Case
    {
        zJawFlapperNS::JawBoneMovementType type;
        // The limits are 0 and 0.5. Talking opens fully by 0.25 s, is shut again at 0.5 s and open
        // at 0.75 s, so a cycle takes half a second. Yelling opens in the same way but stays at
        // 0.5 afterwards.
        float time, angle;
    } const cases[] = {
        {zJawFlapperNS::JAWBONE_TALK, 0.0f, 0.0f},   {zJawFlapperNS::JAWBONE_TALK, 0.25f, 0.5f},
        {zJawFlapperNS::JAWBONE_TALK, 0.125f, 0.25f}, {zJawFlapperNS::JAWBONE_TALK, 0.5f, 0.0f},
        {zJawFlapperNS::JAWBONE_TALK, 0.75f, 0.5f},  {zJawFlapperNS::JAWBONE_YELL, 0.125f, 0.25f},
        {zJawFlapperNS::JAWBONE_YELL, 0.25f, 0.5f},  {zJawFlapperNS::JAWBONE_YELL, 0.5f, 0.5f},
        {zJawFlapperNS::JAWBONE_YELL, 2.0f, 0.5f},
    };
    // Sums of 1/64 carry no rounding error, so 0.125 s is exactly 8 updates and the phase lands on
    // the listed time.
    const float step = 1.0f / 64.0f; // exact in binary
    for (const Case& c : cases)
    {
        // The flapper is new for each case, but the phase is shared by all of them and would carry
        // over from the case before.
        zJawFlapper jaw;
        jaw.Init(nullptr, 0, 1, c.type);
        jaw.SetJawLimits(0.0f, 0.5f);
        jaw.Reset();
        jaw.Update(0.0f); // off: the shared phase goes back to 0
        jaw.Start();
        for (float t = 0.0f; t < c.time; t += step)
            jaw.Update(step);
        // Update takes the angle from the phase as it was before adding its own step, so one more
        // call is needed to see the angle at the listed time.
        jaw.Update(step);
        EXPECT_NEAR(jaw.rotationAmount, c.angle, 1e-4f) << (c.type ? "yell" : "talk") << " at " << c.time;
        jaw.Stop();
        jaw.Update(step);
    }
}

TEST_F(zJawFlapperTest, TwoTalkingFlappersAdvanceTheSharedPhaseTwiceAFrame)
{
    zJawFlapper a, b;
    a.Init(nullptr, 0, 0, zJawFlapperNS::JAWBONE_TALK);
    b.Init(nullptr, 0, 0, zJawFlapperNS::JAWBONE_TALK);
    // A period of 10 s keeps the phase from wrapping within the 0.75 it reaches below.
    a.SetJawCyclePeriod(10.0f);
    b.SetJawCyclePeriod(10.0f);
    a.Stop();
    a.Update(0.0f);
    EXPECT_EQ(zJawFlapper::PhaseCounter(), 0.0f);
    a.Start();
    b.Start();
    for (int f = 0; f < 3; ++f)
    {
        a.Update(0.125f);
        b.Update(0.125f);
    }
    // Two flappers, three frames and 0.125 a call make 0.75. All the values are exact in binary,
    // so the comparison can be exact.
    EXPECT_EQ(zJawFlapper::PhaseCounter(), 0.75f);
    a.Stop();
    b.Stop();
    a.Update(0.125f);
    // Updating one stopped flapper is enough to clear the phase for both; b has not been updated
    // since its Stop.
    EXPECT_EQ(zJawFlapper::PhaseCounter(), 0.0f);
}

TEST_F(zJawFlapperTest, TheJawTurnsItsBonesAndClosesAfterStop)
{
    zJawFlapper jaw;
    jaw.Init(nullptr, 1, 2, zJawFlapperNS::JAWBONE_YELL);
    jaw.SetJawLimits(0.0f, 0.5f);
    jaw.Start();
    // The angle is set by hand and Update is not called, so the bones ease towards a fixed target.
    // Half of the remaining turn is made each time, so after 30 evaluations the rest is far below
    // the tolerance.
    jaw.rotationAmount = 0.5f;
    std::vector<Math::Matrix43> joints;
    for (int f = 0; f < 30; ++f) // the turn eases half way each evaluation
    {
        // The pose starts over in each pass, so the progress of the turn lives in the flapper and
        // not in the joints.
        joints = Chain(3);
        jaw.ApplyBoneModificationAfterAnimatrices(joints.data(), 3);
    }
    const xMat4x3 jawBone = Joint(joints, 1), tip = Joint(joints, 2), root = Joint(joints, 0);
    // Turned by 0.5 rad about its own x axis: the at axis tips towards -y or +y,
    // the next bone swings about the jaw's position, the bone before stays.
    EXPECT_NEAR(std::fabs(jawBone.at.y), std::sin(0.5f), 1e-3f);
    EXPECT_NEAR(jawBone.at.z, std::cos(0.5f), 1e-3f);
    EXPECT_NEAR(std::fabs(tip.pos.z), std::sin(0.5f), 1e-3f);
    // The tip sits one unit above the jaw. Turned by 0.5 rad, that offset becomes about 0.878 up
    // and 0.479 to the front or back, so y is 1.878.
    EXPECT_NEAR(tip.pos.y, 1.0f + std::cos(0.5f), 1e-3f);
    EXPECT_NEAR(jawBone.pos.y, 1.0f, 1e-6f);
    EXPECT_NEAR(root.at.z, 1.0f, 1e-6f);

    jaw.Stop();
    for (int f = 0; f < 60 && jaw.jawAnimState != zJawFlapper::JAW_ANIM_OFF; ++f)
    {
        // Closing needs both calls to go on after Stop: a flapper that is stopped but no longer
        // updated and applied would not reach the off state.
        jaw.Update(kDt);
        joints = Chain(3);
        jaw.ApplyBoneModificationAfterAnimatrices(joints.data(), 3);
    }
    EXPECT_EQ(jaw.jawAnimState, zJawFlapper::JAW_ANIM_OFF);
    // The scalar part of a rotation is the cosine of half its angle, so 1 means no turn is left.
    EXPECT_NEAR(jaw.prevJawQuat.s, 1.0f, 1e-4f) << "closed";
}

// The effect spawn pool: what is taken, started and given back, in order.
class EffectPool : public zGameEffectSpawnsStandIn
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* name) override
    {
        // The request is logged before the pool is checked, so a refused one can be seen as well.
        log.push_back(std::string("take ") + name);
        // Handles are the numbers 1, 2, 3 and so on cast to pointers; they serve as names and must
        // not be dereferenced. A refused request uses up no number.
        return empty ? nullptr : reinterpret_cast<FX::zFXSpawn*>(++spawns);
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn* s) override
    {
        log.push_back("return " + std::to_string(reinterpret_cast<uintptr_t>(s)));
    }
    void InitSpawn(FX::zFXSpawn* s, xBase* script, xEffectAttachIntf* owner, World::xOGModelRef* model, int bone,
                   bool autoReturn) override
    {
        // The words for an owner and for automatic return are added only when they apply. A log
        // line without them therefore also proves that no owner was given and that the flapper
        // must return the spawn itself.
        log.push_back("start " + std::to_string(reinterpret_cast<uintptr_t>(s)) + " script " +
                      std::to_string(script->id) + " bone " + std::to_string(bone) +
                      (model == expectedModel ? " on the model" : " elsewhere") + (owner ? " owned" : "") +
                      (autoReturn ? " auto" : ""));
    }

    std::vector<std::string> log;
    uintptr_t spawns = 0;
    bool empty = false;
    World::xOGModelRef* expectedModel = nullptr;
};

TEST_F(zJawFlapperTest, TheEffectAtABoneRunsFromStartToStopOnePooledInstanceAtATime)
{
    EffectPool pool;
    // The flapper reaches the pool through this global, which points at a local variable, so the
    // services are reset at the end of the test.
    g_game.effectSpawns = &pool;
    // An address made up for comparison: the pool checks only that the flapper passes on the model
    // it was given.
    auto* model = reinterpret_cast<World::xOGModelRef*>(uintptr_t{0x40});
    pool.expectedModel = model;
    xBase script(nullptr);
    // The log prints ids in decimal, so this appears there as 153.
    script.id = 0x99;

    zJawFlapper jaw;
    jaw.Start();
    EXPECT_EQ(jaw.jawAnimState, zJawFlapper::JAW_ANIM_OFF) << "not enabled before Init";
    jaw.Init(model, 1, 2, zJawFlapperNS::JAWBONE_TALK);
    jaw.Start();
    jaw.Stop();
    EXPECT_TRUE(pool.log.empty()) << "no effect set up";

    jaw.SetupFXAtBone(&script, 7);
    jaw.Start();
    jaw.Start(); // a second start replaces the running instance
    jaw.Stop();
    jaw.Stop();
    // The first instance goes back before the second is taken, and the second Stop adds nothing,
    // so each instance is returned exactly once.
    EXPECT_EQ(pool.log, (std::vector<std::string>{"take PlayerJawFlapper", "start 1 script 153 bone 7 on the model",
                                                  "return 1", "take PlayerJawFlapper",
                                                  "start 2 script 153 bone 7 on the model", "return 2"}));

    // An empty pool leaves the jaw without its effect.
    pool.log.clear();
    pool.empty = true;
    jaw.Start();
    // The jaw itself runs even though no spawn came. With none held, the Stop that follows returns
    // nothing.
    EXPECT_EQ(jaw.jawAnimState, zJawFlapper::JAW_ANIM_ON);
    jaw.Stop();
    EXPECT_EQ(pool.log, std::vector<std::string>{"take PlayerJawFlapper"});

    // Init gives a running instance back and forgets the effect.
    pool.log.clear();
    pool.empty = false;
    jaw.Start();
    jaw.Init(model, 1, 2, zJawFlapperNS::JAWBONE_TALK);
    jaw.Start();
    // The number is 3 because the refused request did not advance the counter. The Start after
    // Init leaves no line, as the effect has to be set up again first.
    EXPECT_EQ(pool.log, (std::vector<std::string>{"take PlayerJawFlapper", "start 3 script 153 bone 7 on the model",
                                                  "return 3"}));
    EXPECT_EQ(jaw.fxSpawnAsset, nullptr);
    EXPECT_EQ(jaw.fxBone, 0);
    zGameServicesReset();
}

} // namespace
