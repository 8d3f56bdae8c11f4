// The camera-tweak stack and its placed objects: which tweak is in force, how
// the nine channels blend from the values reached to the new top's (the yaw
// the short way, the distance at once, preferences from their own angle), the
// forced default's nesting, a full stack, and curve tweaks along their beads.
#include "Core/x/xEvent.h"
#include "Core/x/xMath.h"
#include "Engine/System/StateDump.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamWorld.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Schema/RecordType.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Records/CurveWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zCameraTweakTest {

using json = nlohmann::json;
using zCameraTweakNS::zCamTweak;

// Most tests add or remove tweaks through the global functions, step the blend with an update, and
// compare the channel globals the cameras read with angles worked out by hand. The later ones
// reach the same stack through placed objects, which push and pop their own tweak when sent
// events. An add or remove just marks a change; it is the update that moves the channels, so a
// test has to step or settle before it reads them. Record values are in degrees and stored values
// in radians.
constexpr float kDeg = 0.017453292f;
constexpr uint64_t kCurve = 0x930, kTarget = 0x940;

// A tweak in record units: its priority, time and pitch (degrees) and distance.
zCamTweak Tweak(float priority, float time, float pitch = 0.0f, float dist = 0.0f)
{
    zCamTweak t;
    t.priority = priority;
    t.time = time;
    t.pitch = pitch;
    t.distAdjust = dist;
    // Ranges of 180 and 90 degrees are the neutral ones, stored as pi and half pi. A tweak built
    // here therefore prefers no direction until a test narrows a range.
    t.dirYawRange = 180.0f;
    t.dirPitchRange = 90.0f;
    return t;
}

// The stack, the channels and the forced-default count are globals, so they are reset on both
// sides of a test: before it, against what ran earlier, and after it, for tests outside this
// fixture.
class CameraTweaks : public ::testing::Test
{
protected:
    void SetUp() override { zCameraTweakGlobal_Reset(); }
    void TearDown() override { zCameraTweakGlobal_Reset(); }

    // Runs the blend until it has run out.
    static void Settle()
    {
        // A hundred steps of 0.1 cover ten seconds, well above the longest blend settled here (2
        // seconds). The cap keeps a blend that never ends from hanging the run; nothing is
        // reported then, so the checks after the call have to catch it.
        for (int i = 0; i < 100 && zCameraTweakNS::tweakChanged; ++i)
            zCameraTweakGlobal_Update(0.1f);
    }
};

TEST_F(CameraTweaks, TheHighestPriorityIsInForceAndTheLaterOfEqualOnesWins)
{
    zCameraTweakGlobal_Add(1, Tweak(5, 0.5f, 10));
    zCameraTweakGlobal_Add(2, Tweak(5, 0.5f, 20));
    Settle();
    // Index 0 is the top of the stack, the entry in force.
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).owner, 2u);
    EXPECT_NEAR(sCamTweakPitchCur, 20 * kDeg, 1e-6);

    // Below the top: nothing the cameras see changes, nor does tweakChanged.
    const float before = sCamTweakPitchCur;
    zCameraTweakGlobal_Add(3, Tweak(1, 0.5f, 40));
    EXPECT_FALSE(zCameraTweakNS::tweakChanged);
    zCameraTweakGlobal_Update(0.1f);
    // Compared exactly, not within a tolerance: with no blend running, an update must not touch
    // the channel at all.
    EXPECT_EQ(sCamTweakPitchCur, before);
    EXPECT_EQ(zCameraTweakNS::StackCount(), 3);

    // A duplicate owner is ignored even with other values.
    zCameraTweakGlobal_Add(2, Tweak(9, 0.5f, 80));
    EXPECT_EQ(zCameraTweakNS::StackCount(), 3);
    EXPECT_FALSE(zCameraTweakGlobal_Remove(77)) << "no entry";
}

TEST_F(CameraTweaks, RemovingTheTopBlendsOverTheRemovedTweaksOwnTime)
{
    zCameraTweakGlobal_Add(1, Tweak(1, 2.0f, 30));
    zCameraTweakGlobal_Add(2, Tweak(5, 0.4f, 10));
    Settle();
    ASSERT_TRUE(zCameraTweakGlobal_Remove(2));
    EXPECT_TRUE(zCameraTweakNS::tweakChanged);
    // The time belongs to the entry that left (0.4), not to the one now on top (2.0). With 2.0 the
    // next update of 0.2 would reach only 12 degrees instead of 20.
    EXPECT_FLOAT_EQ(zCameraTweakNS::BlendTime(), 0.4f);
    zCameraTweakGlobal_Update(0.2f);
    EXPECT_NEAR(sCamTweakPitchCur, 20 * kDeg, 1e-5) << "half-way from 10 to 30 degrees";
    // 0.2 + 0.21 passes 0.4 by a clear margin, so the end of the blend does not hang on rounding.
    zCameraTweakGlobal_Update(0.21f);
    EXPECT_FALSE(zCameraTweakNS::tweakChanged);
    EXPECT_NEAR(sCamTweakPitchCur, 30 * kDeg, 1e-6);

    // The last one gone: back to no offsets and no preference.
    ASSERT_TRUE(zCameraTweakGlobal_Remove(1));
    // The removed tweak's time of 2 seconds applies again, so this takes about twenty steps.
    Settle();
    EXPECT_EQ(sCamTweakPitchCur, 0.0f);
    EXPECT_FLOAT_EQ(sCamTweakDirYawRangeCur, PI);
    EXPECT_FLOAT_EQ(sCamTweakDirPitchRangeCur, 0.5f * PI);
}

TEST_F(CameraTweaks, TheYawBlendsTheShortWayAndTheDistanceJumpsWhilePitchBlends)
{
    // Stored yaws are the record's less 180 degrees: 170 gives -10 (350), 190 gives 10.
    zCamTweak from = Tweak(1, 0.1f);
    from.dirYaw = 170.0f;
    // The narrow range is what makes the yaw a direction. At 180 degrees it would take no part in
    // the blend and the test would show nothing.
    from.dirYawRange = 20.0f;
    zCameraTweakGlobal_Add(1, from);
    Settle();
    EXPECT_NEAR(xrmod(sCamTweakDirYawCur), 350 * kDeg, 1e-4);

    zCamTweak to = Tweak(2, 1.0f, 40, 3.0f);
    to.dirYaw = 190.0f;
    to.dirYawRange = 20.0f;
    zCameraTweakGlobal_Add(2, to);
    // Half of the 1 second blend: from 350 to 10 degrees the short way passes 0, while the long
    // way would be at 180.
    zCameraTweakGlobal_Update(0.5f);
    const float yaw = xrmod(sCamTweakDirYawCur);
    // Zero is where the wrapped angle jumps, so a tiny rounding error may land just under a full
    // turn; both ends are accepted.
    EXPECT_TRUE(yaw < 1e-3f || yaw > 2 * PI - 1e-3f) << "half-way between 350 and 10 degrees is 0, got " << yaw;
    EXPECT_EQ(sCamTweakDistAdjCur, 3.0f) << "the distance does not blend";
    EXPECT_NEAR(sCamTweakPitchCur, 20 * kDeg, 1e-5) << "the pitch does";
}

TEST_F(CameraTweaks, ATopChangeMidBlendStartsFromTheValuesReached)
{
    zCameraTweakGlobal_Add(1, Tweak(1, 1.0f, 40));
    zCameraTweakGlobal_Update(0.5f); // 20 degrees reached
    zCameraTweakGlobal_Add(2, Tweak(2, 1.0f, 0));
    // A step of zero lets no time pass, so the channel shows the value the new blend starts from.
    // Starting from the old top's goal would give 40 degrees here.
    zCameraTweakGlobal_Update(0.0f);
    EXPECT_NEAR(sCamTweakPitchCur, 20 * kDeg, 1e-5);
    zCameraTweakGlobal_Update(0.5f);
    // Half-way from 20 to 0. A start from 40 would give 20.
    EXPECT_NEAR(sCamTweakPitchCur, 10 * kDeg, 1e-5);
}

TEST_F(CameraTweaks, APreferenceThatAppearedBlendsOnFromItsOwnAngle)
{
    zCamTweak facing = Tweak(1, 1.0f);
    facing.dirYaw = 270.0f; // 90 degrees stored
    facing.dirYawRange = 30.0f;
    zCameraTweakGlobal_Add(1, facing);
    zCameraTweakGlobal_Update(0.5f);
    float yaw = 0, range = 0, rigidity = 0;
    // Half-way through, the yaw range lies between 180 and 30 degrees. Anything narrower than pi
    // already counts as a preference, so the call succeeds before the blend has ended.
    EXPECT_TRUE(zCameraTweakGlobal_GetDirectionYaw(yaw, range, rigidity));
    EXPECT_FALSE(zCameraTweakGlobal_GetDirectionPitch(yaw, range, rigidity)) << "the pitch range is 90 degrees";

    // Mid-blend the top changes: the yaw starts from the preference's own
    // angle, not from its mix with the neutral yaw before it.
    zCamTweak ahead = facing;
    ahead.priority = 2;
    ahead.dirYaw = 180.0f; // 0 degrees stored
    zCameraTweakGlobal_Add(2, ahead);
    zCameraTweakGlobal_Update(0.0f);
    // The zero step shows the start value again. Half a blend from the neutral yaw of 0 would have
    // left 45 degrees if the angle itself had been mixed.
    EXPECT_NEAR(sCamTweakDirYawCur, 90 * kDeg, 1e-5);
}

TEST_F(CameraTweaks, ADirectionThatIsNotActiveTakesNoPartInTheBlend)
{
    // A yaw and pitch preference that goes away keeps its angles while its
    // ranges widen back to none: the defaults' angles are no direction.
    zCamTweak facing = Tweak(1, 1.0f);
    facing.dirYaw = 270.0f; // 90 degrees stored
    facing.dirYawRange = 30.0f;
    facing.dirPitch = 20.0f;
    facing.dirPitchRange = 10.0f;
    zCameraTweakGlobal_Add(1, facing);
    Settle();
    ASSERT_TRUE(zCameraTweakGlobal_Remove(1));
    // Three quarters of a 1 second blend in all, so every check falls while the ranges are still
    // widening and the preference still counts.
    for (float step : {0.25f, 0.25f, 0.25f})
    {
        zCameraTweakGlobal_Update(step);
        float yaw = 0, range = 0, rigidity = 0;
        ASSERT_TRUE(zCameraTweakGlobal_GetDirectionYaw(yaw, range, rigidity)) << "still narrower than pi";
        EXPECT_NEAR(yaw, 90 * kDeg, 1e-5);
        EXPECT_GT(range, 30 * kDeg);
        // The same three variables are filled again, so from here yaw holds the pitch angle, which
        // is why the next line expects 20 degrees and not 90.
        ASSERT_TRUE(zCameraTweakGlobal_GetDirectionPitch(yaw, range, rigidity));
        EXPECT_NEAR(yaw, 20 * kDeg, 1e-5);
    }

    // Neither side with a preference: the yaw does not sweep between the
    // angles of two tweaks that prefer nothing (a record's 0 is stored as -pi).
    zCameraTweakGlobal_Reset();
    zCameraTweakGlobal_Add(2, Tweak(1, 0.5f));
    Settle();
    ASSERT_TRUE(zCameraTweakGlobal_Remove(2));
    // These steps reach 0.3 of a 0.5 second blend, so the checks are made while it runs; a sweep
    // from -pi would be visible in each of them.
    for (int i = 0; i < 3; ++i)
    {
        zCameraTweakGlobal_Update(0.1f);
        EXPECT_EQ(sCamTweakDirYawCur, 0.0f) << i;
        EXPECT_FLOAT_EQ(sCamTweakDirYawRangeCur, PI) << i;
    }
}

TEST_F(CameraTweaks, ARecordTimeOfZeroEndsTheBlendOnTheNextUpdate)
{
    zCameraTweakGlobal_Add(1, Tweak(1, 0.0f, 30));
    // A time of zero is stored as a thousandth of a second. One frame of 1/60, about 0.0167, is
    // longer than that, so a single update finishes the blend.
    EXPECT_FLOAT_EQ(zCameraTweakNS::StackEntry(0).time, 0.001f);
    zCameraTweakGlobal_Update(1.0f / 60);
    EXPECT_FALSE(zCameraTweakNS::tweakChanged);
    EXPECT_NEAR(sCamTweakPitchCur, 30 * kDeg, 1e-6);
}

TEST_F(CameraTweaks, TheForcedDefaultNestsAndAResetRemovesItAtAnyCount)
{
    zCameraTweakGlobal_Add(1, Tweak(1000, 0.1f, 30));
    Settle();
    zCameraTweakGlobal_ForceDefault(true);
    // Two requests share one entry in the stack; what grows is the count, and it takes as many
    // releases to bring the entry out.
    zCameraTweakGlobal_ForceDefault(true);
    Settle();
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).owner, zCameraTweakNS::kForcedDefaultOwner);
    EXPECT_EQ(sCamTweakPitchCur, 0.0f) << "the neutral tweak is above every record";
    zCameraTweakGlobal_ForceDefault(false);
    EXPECT_TRUE(zCameraTweakGlobal_IsForcedDefault()) << "one request still holds it";
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).owner, zCameraTweakNS::kForcedDefaultOwner);
    zCameraTweakGlobal_ForceDefault(false);
    EXPECT_FALSE(zCameraTweakGlobal_IsForcedDefault());
    // Only the second release takes the entry out, and the record's tweak below it is in force
    // again at once.
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).owner, 1u);
    zCameraTweakGlobal_ForceDefault(false); // an extra release does nothing
    EXPECT_EQ(zCameraTweakNS::StackCount(), 1);

    // A reset that gave back just one request would pass with a count of 1, so 3 is tried as well.
    for (int count : {1, 3})
    {
        for (int i = 0; i < count; ++i)
            zCameraTweakGlobal_ForceDefault(true);
        zCameraTweakGlobal_Reset();
        EXPECT_EQ(zCameraTweakNS::forcedDefaultCount, 0u) << count;
        EXPECT_EQ(zCameraTweakNS::StackCount(), 0) << count;
        // The forced default is an object of its own beside the stack. Its owner must be cleared
        // too, not merely its place in the stack.
        EXPECT_EQ(zCameraTweakNS::forcedDefault.owner, 0u) << count;
    }
}

TEST_F(CameraTweaks, ANinthTweakIsIgnored)
{
    // Priorities rise with the index, so each tweak lands on top of the one before and the eight
    // owners end as 107 down to 100.
    for (int i = 0; i < zCameraTweakNS::kMaxTweaks; ++i)
        zCameraTweakGlobal_Add(100 + i, Tweak(float(i), 0.1f, float(i)));
    // Priority 50 would put this one on top if there were room, so a full stack turns away even a
    // tweak that outranks all its entries.
    zCameraTweakGlobal_Add(999, Tweak(50, 0.1f, 45));
    EXPECT_EQ(zCameraTweakNS::StackCount(), zCameraTweakNS::kMaxTweaks);
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).owner, 107u);
    for (int i = 0; i < zCameraTweakNS::kMaxTweaks; ++i)
        EXPECT_EQ(zCameraTweakNS::StackEntry(i).owner, uint64_t(107 - i)) << "the stack is intact";
}

// --- The placed objects --------------------------------------------------------

class PlacedTweaks : public CameraTweaks
{
protected:
    void SetUp() override
    {
        CameraTweaks::SetUp();
        // A straight line of length 10 along z, so a player's z divided by 10 is the parameter: z
        // 2.5 is 0.25.
        const Tools::CurveDesc line{{{0, 0, 0}, {0, 0, 5}, {0, 0, 10}}, false};
        const Schema::RecordType& curve = *Schema::FindRecordType("Curve");
        // The curve has to be registered and active before a test makes a curve tweak that names
        // it by id.
        world.RegisterBytes(kCurve, curve.key, Tools::WriteRecord(curve, Tools::CurveRecord(line, "line")))
            ->Activate();
    }

    static void Send(xBase* to, uint32_t event) { zEntEvent(nullptr, 0, to, event, nullptr, 0, FE_NO); }

    // A curve tweak whose beads are (parameter, pitch degrees, distance).
    zCamTweakCurve* Curve(uint64_t id, std::vector<std::array<float, 3>> beads)
    {
        json values = json::array();
        // Each bead gets the neutral ranges, so a curve tweak made here moves only pitch and
        // distance.
        for (const auto& b : beads)
            values.push_back({{"u", b[0]},
                              {"pitch_adjust", b[1]},
                              {"dist_adjust", b[2]},
                              {"dir_adjust", {{"yaw_range", 180}, {"pitch_range", 90}, {"rigidity", 0.5}}}});
        auto* curve = world.Add<zCamTweakCurve>(
            id, "CamTweakCurve", {{"priority", 3}, {"time", 0.1}, {"Curve", kCurve}, {"BeadValues", values}});
        // GoogleTest's ASSERT macros need a function that returns void. This one returns a
        // pointer, so it records the failure, skips the setup on null and leaves the caller to
        // assert.
        EXPECT_NE(curve, nullptr);
        if (curve)
            curve->Setup();
        return curve;
    }

    // TearDown runs before the fixture's members are destroyed, so the stack is emptied while the
    // objects its entries point into still exist.
    Fixtures::LogicWorld world;
    CameraFixtures::TestPlayers players;
};

TEST_F(PlacedTweaks, RunAndStopPushAndPopTheRecordsTweakWhileEnabled)
{
    auto* tweak = world.Add<zCameraTweak>(0x901, "Camera_Tweak",
                                          {{"priority", 4},
                                           {"time", 0.5},
                                           {"pitch_adjust", 12},
                                           {"fov_adjust", 6},
                                           {"dir_adjust", {{"yaw_range", 180}, {"pitch_range", 90}}}});
    ASSERT_NE(tweak, nullptr);
    Send(tweak, eEventRun);
    ASSERT_EQ(zCameraTweakNS::StackCount(), 1);
    EXPECT_FLOAT_EQ(zCameraTweakNS::StackEntry(0).priority, 4.0f);
    Settle();
    EXPECT_NEAR(sCamTweakPitchCur, 12 * kDeg, 1e-6);
    EXPECT_NEAR(sCamTweakFOVCur, 6 * kDeg, 1e-6);
    // The object is the entry's owner, so a second Run meets the rule for duplicate owners.
    Send(tweak, eEventRun);
    EXPECT_EQ(zCameraTweakNS::StackCount(), 1) << "a second Run is ignored";

    // While disabled the object leaves its tweak in force. It has to be enabled again before a
    // Stop can take the entry out.
    Send(tweak, eEventDisable);
    Send(tweak, eEventStop);
    EXPECT_EQ(zCameraTweakNS::StackCount(), 1) << "disabled: Stop ignored";
    Send(tweak, eEventEnable);
    Send(tweak, eEventStop);
    EXPECT_EQ(zCameraTweakNS::StackCount(), 0);
}

TEST_F(PlacedTweaks, ATweakWithATargetFacesItFromThePlayers)
{
    players.Place(0, {0, 0, 0});
    world.Add(kTarget, "MovePoint", {{"Pos", {{"x", 10}, {"y", 0}, {"z", 0}}}});
    auto* tweak = world.Add<zCameraTweak>(
        0x902, "Camera_Tweak",
        {{"priority", 1}, {"time", 0.1}, {"dir_adjust", {{"target", kTarget}, {"yaw_range", 10}, {"pitch_range", 90}}}});
    ASSERT_NE(tweak, nullptr);
    // This event comes before Run because the tweak needs its target pointer, which the next line
    // checks, to work out a direction.
    Send(tweak, eEventSceneBegin);
    ASSERT_NE(tweak->target, nullptr);
    Send(tweak, eEventRun);
    Settle();
    xVec3 position{};
    ASSERT_TRUE(zCameraTweakGlobal_GetFirstTargetPosition(position));
    EXPECT_EQ(position.x, 10.0f);
    // The update refreshes the yaw from the look rotation towards the target.
    xMat3x3 look{};
    // From the player at the origin to the target at x 10. The expected yaw is computed with the
    // engine's own look and Euler functions, so the test does not fix a sign convention by hand.
    const xVec3 d{10, 0, 0};
    xMat3x3LookVec(&look, &d);
    xVec3 euler{};
    xMat3x3GetEuler(&look, &euler);
    EXPECT_NEAR(sCamTweakDirYawCur, euler.x, 1e-5);
}

TEST_F(PlacedTweaks, ACurveTweakBlendsItsBeadsByThePlayersPlaceAlongIt)
{
    // Two beads share parameter 0.5, which makes a jump there: pitch rises to 20 before it and
    // goes on from 40 after it.
    zCamTweakCurve* curve = Curve(0x903, {{0.0f, 0, 0}, {0.5f, 20, 2}, {0.5f, 40, 4}, {1.0f, 60, 6}});
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->curve, nullptr);
    ASSERT_EQ(curve->targetList.size(), 4u);
    // z 2.5 is parameter 0.25, half-way between the beads at 0 and 0.5, so pitch is 10 (from 0 to
    // 20) and distance 1 (from 0 to 2).
    players.Place(0, {0, 0, 2.5f});
    Send(curve, eEventRun);
    ASSERT_EQ(zCameraTweakNS::StackCount(), 1);
    Settle();
    EXPECT_NEAR(sCamTweakPitchCur, 10 * kDeg, 1e-3) << "a quarter along: half-way between beads 0 and 1";
    EXPECT_NEAR(sCamTweakDistAdjCur, 1.0f, 1e-2);

    // Past the last bead: no offsets and no preference.
    players.Place(0, {0, 0, 12});
    // The blend has already settled, yet the update reads the curve again, so the player's move
    // shows without a new Run.
    zCameraTweakGlobal_Update(0.1f);
    EXPECT_EQ(sCamTweakPitchCur, 0.0f);
    EXPECT_FLOAT_EQ(sCamTweakDirYawRangeCur, PI);
    EXPECT_FLOAT_EQ(sCamTweakDirPitchRangeCur, 0.5f * PI);
}

TEST_F(PlacedTweaks, BeadsAtOneParameterTakeTheEarlierBeadsValues)
{
    zCamTweak t;
    zCamTweakCurve* curve = Curve(0x904, {{0.5f, 10, 0}, {0.5f, 30, 0}, {1.0f, 50, 0}});
    ASSERT_NE(curve, nullptr);
    players.Place(0, {0, 0, -5}); // parameter 0, before beads 0 and 1
    // The fields are filled by hand and the sampling called directly, so neither the stack nor a
    // blend comes between the beads and the result.
    t.curve = curve->curve;
    t.beadAsset = curve->asset;
    t.UpdateFromCurve();
    // Both beads sit at 0.5, so dividing by their distance would divide by zero. The result has to
    // stay finite and be bead 0's 10 degrees.
    EXPECT_TRUE(std::isfinite(t.pitch));
    EXPECT_NEAR(t.pitch, 10 * kDeg, 1e-4) << "bead 1 is the first beyond u 0; t is 0 from bead 0";
}

TEST_F(PlacedTweaks, SetupAgainReplacesTheTargetList)
{
    zCamTweakCurve* curve = Curve(0x905, {{0.0f, 0, 0}, {1.0f, 10, 0}});
    ASSERT_NE(curve, nullptr);
    players.Place(0, {0, 0, 5});
    zEntEvent(nullptr, 0, curve, eEventRun, nullptr, 0, FE_NO);
    curve->Setup();
    curve->Setup();
    // The helper has set the curve up once already. A setup that appended would leave six entries
    // after these two calls.
    EXPECT_EQ(curve->targetList.size(), 2u);
    // The entry in the stack follows the new list.
    ASSERT_EQ(zCameraTweakNS::StackCount(), 1);
    // The entry points into the list's storage, which a rebuild may move. It has to be pointed at
    // the new data or it would dangle.
    EXPECT_EQ(zCameraTweakNS::StackEntry(0).target, curve->targetList.data());
}

TEST_F(PlacedTweaks, TheStateDumpShowsTheStackTheChannelsAndEachPoolSlotsOwner)
{
    CameraFixtures::GroupOnViewport cameras(0);
    zCameraTweakGlobal_Add(0x77, Tweak(2, 0.5f, 30, 1.5f));
    // 0.25 of a 0.5 second blend, so the pitch is at 15 of its 30 degrees, while the distance is
    // already at its full 1.5.
    zCameraTweakGlobal_Update(0.25f);
    auto* fixed = world.Add<zCamFixed>(0x78, "Camera", {{"TargetMode", "Fixed"}, {"fov", 60}});
    ASSERT_NE(fixed, nullptr);
    ASSERT_TRUE(fixed->Activate(0, nullptr, false));

    const json dump = json::parse(System::BuildStateDump());
    const json& tweaks = dump["cameras"]["tweaks"];
    ASSERT_EQ(tweaks["stack"].size(), 1u) << tweaks.dump();
    EXPECT_EQ(tweaks["stack"][0]["owner"], "0x77");
    EXPECT_EQ(tweaks["stack"][0]["priority"], 2.0);
    // The stack entry shows the goal, 30 degrees; the current channel below shows how far the
    // blend has come.
    EXPECT_NEAR(tweaks["stack"][0]["values"]["pitch"].get<float>(), 30 * kDeg, 1e-6);
    EXPECT_NEAR(tweaks["current"]["pitch"].get<float>(), 15 * kDeg, 1e-6) << "half-way through the blend";
    EXPECT_EQ(tweaks["current"]["distAdjust"], 1.5);
    EXPECT_EQ(tweaks["changed"], true);
    // The pool is looked up by name, so the order of the list does not matter. Without this flag
    // the loop would pass if no pool had that name.
    bool found = false;
    for (const json& pool : dump["cameras"]["pools"])
    {
        if (pool["name"] != "fixed")
            continue;
        found = true;
        ASSERT_EQ(pool["slots"].size(), 3u);
        EXPECT_EQ(pool["slots"][0]["owner"], "0x78");
        EXPECT_EQ(pool["slots"][0]["started"], true);
        EXPECT_EQ(pool["slots"][1]["started"], false);
    }
    EXPECT_TRUE(found);
    // The group lets go of its cameras before the pools they came from are shut down; keep this
    // order.
    cameras.group.reset();
    zCamPoolsSceneExit();
}

// A tweak whose record holds a value that is no number would make the camera's
// matrix none, and through the camera-relative movement the hero's place: the
// record is refused at its set-up, in one line, and "Run" adds nothing.
TEST_F(PlacedTweaks, ARecordValueThatIsNoNumberRefusesTheTweak)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* field;
        float value;
    } cases[] = {
        {"pitch_adjust", nan},
        {"dist_adjust", std::numeric_limits<float>::infinity()},
        {"pivot_height_adjust", nan},
    };
    uint64_t id = 0x910;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        // Made before the object, as the refusal is reported at set-up, and made anew for each
        // case, so its text holds that case's line alone.
        Fixtures::ReportCapture reports;
        auto* tweak = world.Add<zCameraTweak>(id, "Camera_Tweak",
                                              {{"priority", 4},
                                               {"time", 0.5},
                                               {c.field, c.value},
                                               {"dir_adjust", {{"yaw_range", 180}, {"pitch_range", 90}}}});
        ASSERT_NE(tweak, nullptr);
        Send(tweak, eEventRun);
        EXPECT_EQ(zCameraTweakNS::StackCount(), 0);
        char head[40];
        // The id is printed as sixteen upper-case hex digits, so 0x910 becomes 0x0000000000000910.
        std::snprintf(head, sizeof head, "Camera_Tweak 0x%016llX: its ", static_cast<unsigned long long>(id));
        // The whole captured text is compared, so a second line, for instance one from Run, would
        // fail as well.
        EXPECT_EQ(reports.text, std::string(head) + c.field + " is " + (std::isnan(c.value) ? "nan" : "inf") +
                                    ", not a finite number; the tweak is not run\n");
        ++id;
    }

    // A curve tweak with one bead of no number.
    Fixtures::ReportCapture reports;
    zCamTweakCurve* curve = Curve(0x920, {{0.0f, 0, 0}, {1.0f, nan, 0}});
    ASSERT_NE(curve, nullptr);
    // Parameter 0.5 lies between the good bead and the bad one, a place where the blend would have
    // taken in the bad value.
    players.Place(0, {0, 0, 5});
    Send(curve, eEventRun);
    EXPECT_EQ(zCameraTweakNS::StackCount(), 0);
    EXPECT_EQ(reports.text, "CamTweakCurve 0x0000000000000920: its BeadValues[1].pitch_adjust is nan, not a finite "
                            "number; the tweak is not run\n");
}

} // namespace zCameraTweakTest
